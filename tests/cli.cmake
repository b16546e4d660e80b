# End-to-end tests of the command-line evaluator orvik (tools/cli).
if(TARGET orvik_cli)
  set(_cli_dir ${CMAKE_CURRENT_SOURCE_DIR}/cli)
  set(_cli_model ${_cli_dir}/model)
  # orvik_cli_test(NAME <name> ARGS <args...> [INPUT f] [STATUS n] [EXPECT f]
  #                [OUTPUT f] [STDOUT_RE re...] [STDOUT_NOT_RE re...] [STDERR_RE re...]
  #                [STDERR_NOT_RE re...] [SAME_COLUMNS name...])
  function(orvik_cli_test)
    cmake_parse_arguments(T "" "NAME;INPUT;STATUS;EXPECT;OUTPUT"
                          "ARGS;STDOUT_RE;STDOUT_NOT_RE;STDERR_RE;STDERR_NOT_RE;SAME_COLUMNS"
                          ${ARGN})
    set(defs -DCLI=$<TARGET_FILE:orvik_cli>)
    foreach(v INPUT STATUS EXPECT OUTPUT)
      if(DEFINED T_${v})
        list(APPEND defs -D${v}=${T_${v}})
      endif()
    endforeach()
    foreach(v ARGS STDOUT_RE STDOUT_NOT_RE STDERR_RE STDERR_NOT_RE SAME_COLUMNS)
      if(DEFINED T_${v})
        string(REPLACE ";" "\\;" _list "${T_${v}}")
        list(APPEND defs "-D${v}=${_list}")
      endif()
    endforeach()
    add_test(NAME cli_${T_NAME} COMMAND ${CMAKE_COMMAND} ${defs} -P ${_cli_dir}/run_cli.cmake)
    set_tests_properties(cli_${T_NAME} PROPERTIES LABELS unit)
  endfunction()

  # The stages of the CLI (CSV fields, header, numbers, writes) as units.
  add_executable(cli_stages_test ${_cli_dir}/stages_test.cpp)
  target_include_directories(cli_stages_test PRIVATE ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(cli_stages_test PRIVATE orvik_cli_stages orvik_flags GTest::gtest
                                                GTest::gtest_main)
  gtest_discover_tests(cli_stages_test PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

  # Small inputs written at configure time.
  set(_cli_gen ${CMAKE_CURRENT_BINARY_DIR}/cli_inputs)
  function(orvik_cli_input name text)
    file(WRITE ${_cli_gen}/${name} "${text}")
  endfunction()
  set(_rows "lat,lon,height,time\n")
  foreach(i RANGE 1 200)
    string(APPEND _rows "10,20,0,2005-01-01\n")
  endforeach()
  orvik_cli_input(rows200.csv "${_rows}")
  orvik_cli_input(one.csv "lat,lon,height,time\n10,20,0,2005-01-01\n")
  orvik_cli_input(colat_beside_lat.csv "lat,colat,lon,height,time\n10,30,20,0,2005-01-01\n")
  orvik_cli_input(quote_then_text.csv "x,lat,lon,height,time\n\"1\"0,10,20,0,2005-01-01\n")
  orvik_cli_input(outside.csv "lat,lon,height,time\n10,20,400000,2005-01-01\n10,20,400000,2005-01-01\n10,20,-4000,2405-01-01\n10,20,0,2005-01-01\n")
  orvik_cli_input(no_header.csv "10,20,0,2005-01-01\n")
  orvik_cli_input(semicolons.csv "lat;lon;height;time\n10;20;0;2005-01-01\n")
  orvik_cli_input(blanks.csv "lat lon  height time\n10  20 0 2005-01-01\n")
  orvik_cli_input(below_centre.csv "lat,lon,height,time\n10,20,-7000,2005-01-01\n10,20,0,2005-01-01\n")
  foreach(_pole 90 -90)
    set(_rows "lat,lon,height,time\n")
    foreach(_k RANGE 0 360 15)
      math(EXPR _lon "${_k} - 180")
      string(APPEND _rows "${_pole},${_lon},0.4,2005-06-30T12:00\n")
    endforeach()
    orvik_cli_input(pole${_pole}.csv "${_rows}")
  endforeach()
  orvik_cli_input(station.csv "st,lat,lon,height,time\n\"N \"\"x\"\"\",10,20,0,2005-01-01\nB,NaN,20,0,2005-01-01\n")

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
  # A decimal year in an ISO time column: the message says how to read numbers.
  orvik_cli_input(year_in_time_column.csv "lat,lon,height,time\n52.07,12.68,0.078,2026.97\n")
  orvik_cli_test(NAME year_in_time_column ARGS --model igrf14 ${_cli_gen}/year_in_time_column.csv
                 STATUS 1
                 STDERR_RE "line 2: cannot read the time \"2026\\.97\" \\(expected an ISO-8601 date[^)]*\\); a number is read with --time year")
  orvik_cli_test(NAME help ARGS --help
                 STDOUT_RE "--model-dir" "--degree" "--skip-invalid" "--strict" "--delimiter" "--units"
                           "--format" "INPUT COLUMNS" "documented ranges" "EXIT STATUS")
  orvik_cli_test(NAME no_model ARGS ${_cli_dir}/points.csv STATUS 2 STDERR_RE "--model-dir DIR")
  orvik_cli_test(NAME missing_model ARGS --model-dir ${_cli_dir}/nonexistent ${_cli_dir}/points.csv
                 STATUS 3 STDERR_RE "cannot load the model: file .* could not be opened \\(status 38\\)")
  # The GSM rotation file given as the SM file is refused (its header holds
  # one number more than the SM layout), not loaded with a wrong table.
  orvik_cli_test(NAME gsm_file_as_sm_file
                 ARGS --main ${PROJECT_SOURCE_DIR}/D/orvik-3.1.cof --sm ${PROJECT_SOURCE_DIR}/D/gsm2geo_coeff
                      --gsm ${PROJECT_SOURCE_DIR}/D/gsm2geo_coeff ${_cli_gen}/one.csv
                 STATUS 3 STDERR_RE "the header holds more numbers than its layout \"deg_ext deg_day\": found \"6\" \\(status 23\\)")
  orvik_cli_test(NAME illegal_command ARGS --model-dir ${_cli_model} --command "NO XYZ"
                 ${_cli_dir}/points.csv
                 STATUS 2 STDERR_RE "Illegal command string NO XYZ in orvik_control!")
  orvik_cli_test(NAME missing_column ARGS --model-dir ${_cli_model} --geocentric
                 ${_cli_dir}/points.csv
                 STATUS 1 STDERR_RE "line 2: no radius column")
  # Faults found by trying to break it, and the rough edges.
  set(_num "-?[0-9]+\\.[0-9][0-9][0-9][0-9]")
  string(REPEAT ",${_num}" 7 _seven)
  string(REPEAT "[0-9]" 90 _long)
  orvik_cli_test(NAME huge_values_written_in_full
                 ARGS --model-dir ${_cli_model} --est 1e100 --part external INPUT ${_cli_gen}/one.csv
                 STDOUT_RE "^lat,lon,height,time,X,Y,Z,F,H,D,I\n10,20,0,2005-01-01${_seven}\n$"
                           "2005-01-01,${_long}")
  orvik_cli_test(NAME write_failure_is_an_error
                 ARGS --model-dir ${_cli_model} ${_cli_gen}/rows200.csv -o /dev/full STATUS 1
                 STDERR_RE "orvik: cannot write to /dev/full: No space left on device")
  orvik_cli_test(NAME write_failure_at_the_end
                 ARGS --model-dir ${_cli_model} ${_cli_gen}/one.csv -o /dev/full STATUS 1
                 STDERR_RE "orvik: cannot write to /dev/full")
  orvik_cli_test(NAME colatitude_beside_latitude
                 ARGS --model-dir ${_cli_model} ${_cli_gen}/colat_beside_lat.csv STATUS 1
                 STDERR_RE "line 1: both latitude and colatitude columns")
  orvik_cli_test(NAME text_after_quoted_field
                 ARGS --model-dir ${_cli_model} ${_cli_gen}/quote_then_text.csv STATUS 1
                 STDERR_RE "line 2: text after the closing quote of field 1"
                 STDOUT_RE "^x,lat,lon,height,time,X,Y,Z,F,H,D,I\n$")
  orvik_cli_test(NAME bom_before_comment
                 ARGS --model-dir ${_cli_model} ${_cli_dir}/bom_comment.csv
                 STDOUT_RE "^lat,lon,height,time,X,Y,Z,F,H,D,I\n10,20,0,2005-01-01,")
  orvik_cli_test(NAME misspelt_command ARGS --model-dir ${_cli_model} --command "NO EST_FAC "
                 ${_cli_gen}/one.csv STATUS 2
                 STDERR_RE "orvik: Illegal command string NO EST_FAC  in orvik_control! \\(the commands are DEGREE MIN MAX, [^\n]*NO GSM_IMFBY_IND")
  orvik_cli_test(NAME prefix_command ARGS --model-dir ${_cli_model} --command "NO IMFBY_IND"
                 ${_cli_gen}/one.csv STATUS 2 STDERR_RE "Illegal command string NO IMFBY_IND")
  orvik_cli_test(NAME documented_command ARGS --model-dir ${_cli_model} --command "NO GSM_IMFBY_IND"
                 --command "RESET IMFBY_IND" ${_cli_gen}/one.csv STDOUT_RE "^lat,lon")
  orvik_cli_test(NAME outside_ranges_warn ARGS --model-dir ${_cli_model} ${_cli_gen}/outside.csv
                 STDERR_RE "orvik: warning: 1 point outside the model's valid time range \\(1905\\.0 to 2105\\.0\\), the first on line 4"
                           "orvik: warning: 1 point with a radius below 3480 km \\(inside the Earth's core\\), the first on line 4"
                           "orvik: warning: 2 points with a radius above 100000 km \\(a height in metres\\?\\), the first on line 2"
                 STDOUT_RE "I\n10,20,[^\n]*\n10,20,[^\n]*\n10,20,[^\n]*\n10,20,[^\n]*\n$")
  orvik_cli_test(NAME outside_ranges_strict ARGS --model-dir ${_cli_model} --strict
                 --height-unit km ${_cli_gen}/outside.csv STATUS 1
                 STDERR_RE "orvik: line 2: the radius 406377\\.5 km is above 100000 km \\(a height in metres\\?\\)"
                 STDOUT_RE "^lat,lon,height,time,X,Y,Z,F,H,D,I\n$")
  orvik_cli_test(NAME outside_ranges_strict_skip ARGS --model-dir ${_cli_model} --strict
                 --skip-invalid --height-unit km ${_cli_gen}/outside.csv
                 STDERR_RE "line 4: the time 2405\\.0 is outside the model's valid time range \\(1905\\.0 to 2105\\.0\\); the radius 2[0-9.]+ km is below 3480 km \\(inside the Earth's core\\) \\(skipped\\)"
                           "skipped 3 invalid lines"
                 STDOUT_RE "^lat,lon,height,time,X,Y,Z,F,H,D,I\n10,20,0,2005-01-01,[^\n]*\n$")
  # A geodetic height that reaches the Earth's centre is a malformed line,
  # like a geocentric radius of 0 or below (a point inside the core is only
  # outside the documented range).
  orvik_cli_test(NAME height_below_centre ARGS --model-dir ${_cli_model} ${_cli_gen}/below_centre.csv
                 STATUS 1
                 STDERR_RE "orvik: line 2: the height -7000\\.0 km lies at or below the Earth's centre\n"
                 STDOUT_RE "^lat,lon,height,time,X,Y,Z,F,H,D,I\n$")
  orvik_cli_test(NAME height_below_centre_skipped ARGS --model-dir ${_cli_model} --skip-invalid
                 ${_cli_gen}/below_centre.csv
                 STDERR_RE "line 2: the height -7000\\.0 km lies at or below the Earth's centre \\(skipped\\)"
                 STDOUT_RE "^lat,lon,height,time,X,Y,Z,F,H,D,I\n10,20,0,2005-01-01,${_num}")
  # At latitude +-90 every longitude gives the same Z, F and H (the total
  # field with every external part, point by point and as a grid).
  foreach(_pole 90 -90)
    orvik_cli_test(NAME pole${_pole}_same_intensity_every_longitude
                   ARGS --model-dir ${_cli_model} --est -20 --ist 5 --imf-by 2 ${_cli_gen}/pole${_pole}.csv
                   SAME_COLUMNS Z F H)
    orvik_cli_test(NAME pole${_pole}_grid_same_intensity_every_longitude
                   ARGS --model-dir ${_cli_model} --est -20 --ist 5 --imf-by 2
                        --grid ${_pole}:${_pole}:1 -180:180:5 --at 2005-06-30T12:00 --height 0.4
                   SAME_COLUMNS Z F H)
  endforeach()
  # --help and --version into a full disk: an error, not success.
  orvik_cli_test(NAME version_write_failure ARGS --version OUTPUT /dev/full STATUS 1
                 STDERR_RE "orvik: cannot write to standard output: No space left on device")
  orvik_cli_test(NAME help_write_failure ARGS --help OUTPUT /dev/full STATUS 1
                 STDERR_RE "orvik: cannot write to standard output")
  orvik_cli_test(NAME degree_min_above_max ARGS --model-dir ${_cli_model} --degree 5 2
                 ${_cli_gen}/one.csv STATUS 2
                 STDERR_RE "orvik: --degree 5 2: MIN is greater than MAX")
  orvik_cli_test(NAME no_header ARGS --model-dir ${_cli_model} ${_cli_gen}/no_header.csv STATUS 1
                 STDERR_RE "line 1: the first line \"10,20,0,2005-01-01\" holds data, not a header")
  orvik_cli_test(NAME semicolons ARGS --model-dir ${_cli_model} ${_cli_gen}/semicolons.csv STATUS 1
                 STDERR_RE "separated by ';', not ',' \\(give --delimiter ';'\\)")
  orvik_cli_test(NAME blanks ARGS --model-dir ${_cli_model} ${_cli_gen}/blanks.csv STATUS 1
                 STDERR_RE "separated by a blank, not ',' \\(give --delimiter ' '\\)")
  orvik_cli_test(NAME delimiter_semicolon ARGS --model-dir ${_cli_model} --delimiter semicolon
                 ${_cli_gen}/semicolons.csv
                 STDOUT_RE "^lat.lon.height.time.X.Y.Z.F.H.D.I\n10.20.0.2005-01-01.${_num}.${_num}.${_num}.${_num}.${_num}.${_num}.${_num}\n$"
                 STDOUT_NOT_RE ",")
  orvik_cli_test(NAME delimiter_space ARGS --model-dir ${_cli_model} --delimiter space
                 ${_cli_gen}/blanks.csv
                 STDOUT_RE "^lat lon  height time X Y Z F H D I\n10  20 0 2005-01-01 ${_num} ${_num} ${_num} ${_num} ${_num} ${_num} ${_num}\n$")
  orvik_cli_test(NAME delimiter_refused ARGS --model-dir ${_cli_model} --delimiter x
                 ${_cli_gen}/one.csv STATUS 2 STDERR_RE "--delimiter x: give one of")
  orvik_cli_test(NAME units ARGS --model-dir ${_cli_model} --units ${_cli_gen}/one.csv
                 STDOUT_RE "^lat,lon,height,time,X_nT,Y_nT,Z_nT,F_nT,H_nT,D_deg,I_deg\n")
  orvik_cli_test(NAME jsonl ARGS --model-dir ${_cli_model} --format jsonl --units
                 ${_cli_gen}/station.csv
                 STDOUT_RE "^{\"st\":\"N \\\\\"x\\\\\"\",\"lat\":10,\"lon\":20,\"height\":0,\"time\":\"2005-01-01\",\"X_nT\":${_num},\"Y_nT\":${_num},\"Z_nT\":${_num},\"F_nT\":${_num},\"H_nT\":${_num},\"D_deg\":${_num},\"I_deg\":${_num}}\n{\"st\":\"B\",\"lat\":null,[^\n]*\"X_nT\":null,[^\n]*}\n$")
endif()
