# The generator's tests call its core library.
if(TARGET rotgen_test AND TARGET orvik_rotgen)
  target_link_libraries(rotgen_test PRIVATE orvik_rotgen)
endif()

# The command line: progress updates (\r) only on a terminal, huge and
# subnormal dipoles taken, spans outside the ephemeris' range refused.
if(TARGET orvik-rotgen)
  add_test(NAME rotgen_cli_no_progress_into_a_file
    COMMAND sh -c "\"$1\" --g10 -29554.63 --g11 -1669.05 --h11 5077.99 --span 0 400 --step 1/16 --sm \"$2/rotgen-cli-sm\" 2>\"$2/rotgen-cli-err\" && ! grep -q \"$(printf '\\r')\" \"$2/rotgen-cli-err\" && grep -qx 'orvik-rotgen: fitted 6400 samples in .* s on .* threads*' \"$2/rotgen-cli-err\""
            sh $<TARGET_FILE:orvik-rotgen> ${CMAKE_CURRENT_BINARY_DIR})
  add_test(NAME rotgen_cli_huge_and_subnormal_dipoles
    COMMAND sh -c "\"$1\" --g10 1e308 --g11 -1e308 --h11 1e308 --span 0 400 --step 1/16 --threads 2 --quiet --sm \"$2/rotgen-cli-big\" && \"$1\" --g10 1e-310 --g11 0 --h11 -1e-310 --span 0 400 --step 1/16 --threads 2 --quiet --sm \"$2/rotgen-cli-tiny\""
            sh $<TARGET_FILE:orvik-rotgen> ${CMAKE_CURRENT_BINARY_DIR})
  add_test(NAME rotgen_cli_span_outside_ephemeris
    COMMAND sh -c "\"$1\" --g10 -29554.63 --g11 -1669.05 --h11 5077.99 --span 365250 369000 --quiet --check 1 2>\"$2/rotgen-cli-span-err\"; test $? -eq 1 && grep -q 'the span must lie within fday -18262 to 18263 (1950-01-01 to 2050-01-01)' \"$2/rotgen-cli-span-err\""
            sh $<TARGET_FILE:orvik-rotgen> ${CMAKE_CURRENT_BINARY_DIR})
  # A span of more samples than the limit names the limit.
  add_test(NAME rotgen_cli_sample_limit
    COMMAND sh -c "\"$1\" --g10 -29554.63 --g11 -1669.05 --h11 5077.99 --span 0 1000 --step 1/1048576 --quiet --check 1 2>\"$2/rotgen-cli-limit-err\"; test $? -eq 1 && grep -q 'the span holds 1048576000 steps, more than the limit of 1000000000 samples' \"$2/rotgen-cli-limit-err\""
            sh $<TARGET_FILE:orvik-rotgen> ${CMAKE_CURRENT_BINARY_DIR})
  # --version into a full disk: an error, not success.
  add_test(NAME rotgen_cli_version_write_failure
    COMMAND sh -c "\"$1\" --version >/dev/full 2>\"$2/rotgen-cli-full-err\"; test $? -eq 1 && grep -q 'orvik-rotgen: cannot write to standard output: No space left on device' \"$2/rotgen-cli-full-err\""
            sh $<TARGET_FILE:orvik-rotgen> ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(rotgen_cli_no_progress_into_a_file rotgen_cli_huge_and_subnormal_dipoles
                       rotgen_cli_span_outside_ephemeris rotgen_cli_sample_limit
                       rotgen_cli_version_write_failure
                       PROPERTIES LABELS unit)
  find_program(ORVIK_SCRIPT_PROGRAM script)
  if(ORVIK_SCRIPT_PROGRAM)
    # On a terminal (a pseudo-terminal made by script) the updates are there.
    add_test(NAME rotgen_cli_progress_on_a_terminal
      COMMAND sh -c "\"$1\" -qec \"'$2' --g10 -29554.63 --g11 -1669.05 --h11 5077.99 --span 0 400 --step 1/16 --sm '$3/rotgen-cli-tty-sm'\" /dev/null </dev/null | grep -q \"$(printf '\\r')orvik-rotgen: fitting 6400 samples: 100%\""
              sh ${ORVIK_SCRIPT_PROGRAM} $<TARGET_FILE:orvik-rotgen> ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(rotgen_cli_progress_on_a_terminal PROPERTIES LABELS unit)
  endif()
endif()
