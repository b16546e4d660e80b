# The shipped library (what `cmake --install` puts in place) holds the C
# entries and the fast paths; the literal drivers live only in the reference
# library that tests, benchmarks and fuzzers link. Checked with nm on both.
# Included by tests/CMakeLists.txt; run with `cmake -P` (LIB set) to check.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  add_test(NAME shipped_library_without_literal_drivers
           COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIB=$<TARGET_FILE:orvik>
                   -DREF=$<TARGET_FILE:orvik_reference> -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(shipped_library_without_literal_drivers PROPERTIES LABELS unit)
  return()
endif()

function(defined_symbols file out)
  execute_process(COMMAND ${NM} -C --defined-only ${file} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${file}: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

defined_symbols(${LIB} shipped)
defined_symbols(${REF} reference)
foreach(sym internal_field_literal external_field_literal)
  if(shipped MATCHES "orvik::detail::${sym}\\(")
    message(FATAL_ERROR "the shipped library ${LIB} defines ${sym}")
  endif()
  if(NOT reference MATCHES "orvik::detail::${sym}\\(")
    message(FATAL_ERROR "the reference library ${REF} lacks ${sym}")
  endif()
endforeach()
# The C entries and the fast paths stay in the shipped library.
foreach(sym orvik_internal_field_mp orvik_external_field_mp plmbar magfdz sm2geo_green
            "orvik::detail::internal_field\\(" "orvik::detail::external_field\\(")
  if(NOT shipped MATCHES "${sym}")
    message(FATAL_ERROR "the shipped library ${LIB} lacks ${sym}")
  endif()
endforeach()
message(STATUS "shipped library without literal drivers: ok")
