# Smoke run of the libFuzzer targets (label fuzz): a separate clang build of
# fuzz/ into fuzz-build/, then every fuzzer for a bounded time on a scratch
# copy of its committed corpus. Skipped (status 77) without clang or its
# libFuzzer runtime; not registered in the sanitizer build, whose compiler
# flags would not apply to the clang build anyway.
if(NOT ORVIK_SANITIZE)
  set(ORVIK_FUZZ_SMOKE_SECONDS 45 CACHE STRING "Seconds each fuzzer runs in the smoke test")
  set(_fuzz_build ${CMAKE_BINARY_DIR}/fuzz-build)
  add_test(NAME fuzz_build COMMAND bash ${PROJECT_SOURCE_DIR}/fuzz/run.sh build ${_fuzz_build})
  set_tests_properties(fuzz_build PROPERTIES LABELS fuzz SKIP_RETURN_CODE 77 TIMEOUT 1200
                                             FIXTURES_SETUP orvik_fuzzers)
  foreach(t main_reader sm_reader gsm_reader commands record_bytes model_import)
    add_test(NAME fuzz_smoke_${t}
             COMMAND bash ${PROJECT_SOURCE_DIR}/fuzz/run.sh smoke ${_fuzz_build} ${t}
                     ${ORVIK_FUZZ_SMOKE_SECONDS})
    set_tests_properties(fuzz_smoke_${t} PROPERTIES LABELS fuzz SKIP_RETURN_CODE 77
                                                    TIMEOUT 300 FIXTURES_REQUIRED orvik_fuzzers)
  endforeach()
endif()
