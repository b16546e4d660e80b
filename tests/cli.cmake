# End-to-end tests of the command-line evaluator orvik (tools/cli).
if(TARGET orvik_cli)
  set(_cli_dir ${CMAKE_CURRENT_SOURCE_DIR}/cli)
  set(_cli_model ${_cli_dir}/model)
  # orvik_cli_test(NAME <name> ARGS <args...> [INPUT f] [STATUS n] [EXPECT f]
  #                [STDOUT_RE re...] [STDOUT_NOT_RE re...] [STDERR_RE re...])
  function(orvik_cli_test)
    cmake_parse_arguments(T "" "NAME;INPUT;STATUS;EXPECT" "ARGS;STDOUT_RE;STDOUT_NOT_RE;STDERR_RE"
                          ${ARGN})
    set(defs -DCLI=$<TARGET_FILE:orvik_cli>)
    foreach(v INPUT STATUS EXPECT)
      if(DEFINED T_${v})
        list(APPEND defs -D${v}=${T_${v}})
      endif()
    endforeach()
    foreach(v ARGS STDOUT_RE STDOUT_NOT_RE STDERR_RE)
      if(DEFINED T_${v})
        string(REPLACE ";" "\\;" _list "${T_${v}}")
        list(APPEND defs "-D${v}=${_list}")
      endif()
    endforeach()
    add_test(NAME cli_${T_NAME} COMMAND ${CMAKE_COMMAND} ${defs} -P ${_cli_dir}/run_cli.cmake)
    set_tests_properties(cli_${T_NAME} PROPERTIES LABELS unit)
  endfunction()

  orvik_cli_test(NAME golden_geodetic ARGS --model-dir ${_cli_model} ${_cli_dir}/points.csv
                 EXPECT ${_cli_dir}/points.expected.csv)
  orvik_cli_test(NAME golden_geocentric_stdin
                 ARGS --main ${_cli_model}/orvik-3.1.cof --sm ${_cli_model}/sm2geo_coeff
                      --gsm ${_cli_model}/gsm2geo_coeff --geocentric --radians --part internal
                      --degree 1 5 --exact -j 2
                 INPUT ${_cli_dir}/geocentric.csv EXPECT ${_cli_dir}/geocentric.expected.csv)
  orvik_cli_test(NAME external_switches
                 ARGS --model-dir ${_cli_model} --part external --no-sm --no-sm-induced --no-est
                      --no-ist --no-gsm --no-gsm-induced --no-imf-by --no-imf-by-induced
                      --est 10 ${_cli_dir}/points.csv
                 STDOUT_RE "NGK,[^\n]*,0\\.0000,0\\.0000,0\\.0000,0\\.0000,0\\.0000,0\\.0000,0\\.0000\n")
  orvik_cli_test(NAME bad_line ARGS --model-dir ${_cli_model} ${_cli_dir}/bad.csv STATUS 1
                 STDERR_RE "orvik: line 3: cannot read the latitude \"abc\""
                 STDOUT_RE "^time,lat,lon,height,X,Y,Z,F,H,D,I\n2005-01-01,[^\n]*\n$")
  orvik_cli_test(NAME skip_invalid ARGS --model-dir ${_cli_model} --skip-invalid ${_cli_dir}/bad.csv
                 STDERR_RE "line 3: cannot read the latitude \"abc\" \\(skipped\\)"
                           "line 4: expected 4 fields, found 3 \\(skipped\\)"
                           "line 5: cannot read the time \"2005-13-01\""
                           "skipped 3 invalid lines"
                 STDOUT_RE "\n2005-01-01,[^\n]*\n2005-01-04,[^\n]*\n$"
                 STDOUT_NOT_RE "abc")
  orvik_cli_test(NAME help ARGS --help
                 STDOUT_RE "--model-dir" "--degree" "--skip-invalid" "INPUT COLUMNS" "EXIT STATUS")
  orvik_cli_test(NAME no_model ARGS ${_cli_dir}/points.csv STATUS 2 STDERR_RE "--model-dir DIR")
  orvik_cli_test(NAME missing_model ARGS --model-dir ${_cli_dir}/nonexistent ${_cli_dir}/points.csv
                 STATUS 3 STDERR_RE "cannot load the model: file .* could not be opened \\(status 38\\)")
  orvik_cli_test(NAME illegal_command ARGS --model-dir ${_cli_model} --command "NO XYZ"
                 ${_cli_dir}/points.csv
                 STATUS 2 STDERR_RE "Illegal command string NO XYZ in orvik_control!")
  orvik_cli_test(NAME missing_column ARGS --model-dir ${_cli_model} --geocentric
                 ${_cli_dir}/points.csv
                 STATUS 1 STDERR_RE "line 2: no radius column")
endif()
