# End-to-end tests of the command line's generated inputs (--grid, --series):
# each against the same points given as an input file.
if(TARGET orvik_cli AND COMMAND orvik_cli_test)
  set(_cb_model ${CMAKE_CURRENT_SOURCE_DIR}/cli/model)
  set(_cb_dir ${CMAKE_CURRENT_BINARY_DIR}/cli_batch_inputs)
  function(orvik_cli_compare name)
    cmake_parse_arguments(T "" "INPUT_B" "ARGS_A;ARGS_B" ${ARGN})
    string(REPLACE ";" "\\;" a "${T_ARGS_A}")
    string(REPLACE ";" "\\;" b "${T_ARGS_B}")
    set(defs -DCLI=$<TARGET_FILE:orvik_cli> "-DARGS_A=${a}" "-DARGS_B=${b}")
    if(DEFINED T_INPUT_B)
      list(APPEND defs -DINPUT_B=${T_INPUT_B})
    endif()
    add_test(NAME cli_${name} COMMAND ${CMAKE_COMMAND} ${defs}
                                      -P ${CMAKE_CURRENT_SOURCE_DIR}/batch/compare_cli.cmake)
    set_tests_properties(cli_${name} PROPERTIES LABELS unit)
  endfunction()

  # The grid's points, latitudes outermost, then longitudes, then heights.
  set(_rows "lat,lon,height\n")
  foreach(lat -90 -45 0 45 90)
    foreach(lon -180 -60 60 180)
      foreach(h 0 400)
        string(APPEND _rows "${lat},${lon},${h}\n")
      endforeach()
    endforeach()
  endforeach()
  file(WRITE ${_cb_dir}/grid_points.csv "${_rows}")
  orvik_cli_compare(grid_equals_its_points
    ARGS_A --model-dir ${_cb_model} --grid -90:90:45 -180:180:120 --height 0,400 --at 2005-06-30
           --exact
    ARGS_B --model-dir ${_cb_model} --at 2005-06-30 --exact ${_cb_dir}/grid_points.csv)
  file(WRITE ${_cb_dir}/grid_radii.csv "lat,lon,radius\n-10,0,6371.2\n-10,0,7000\n0,0,6371.2\n0,0,7000\n10,0,6371.2\n10,0,7000\n")
  orvik_cli_compare(grid_radii_equals_its_points
    ARGS_A --model-dir ${_cb_model} --grid -10:10:10 0:0:1 --radius 6371.2,7000 --at 2005.5
           --time year --part internal --exact
    ARGS_B --model-dir ${_cb_model} --geocentric --at 2005.5 --time year --part internal --exact
           ${_cb_dir}/grid_radii.csv)
  # A series: each input line once per time, the time first.
  file(WRITE ${_cb_dir}/series_in.csv "# stations\nst,lat,lon,height\nA,52.07,12.68,0.078\nB,-10,200,1\n")
  # The time column is in the form of the times: ISO-8601 by default, decimal
  # years with --time year, day counts with --time day.
  file(WRITE ${_cb_dir}/series_points.csv "fday,st,lat,lon,height\n1827,A,52.07,12.68,0.078\n1827.25,A,52.07,12.68,0.078\n1827.5,A,52.07,12.68,0.078\n1827,B,-10,200,1\n1827.25,B,-10,200,1\n1827.5,B,-10,200,1\n")
  file(WRITE ${_cb_dir}/series_iso.csv "time,st,lat,lon,height\n2005-01-01T00:00:00Z,A,52.07,12.68,0.078\n2005-01-01T06:00:00Z,A,52.07,12.68,0.078\n2005-01-01T12:00:00Z,A,52.07,12.68,0.078\n2005-01-01T00:00:00Z,B,-10,200,1\n2005-01-01T06:00:00Z,B,-10,200,1\n2005-01-01T12:00:00Z,B,-10,200,1\n")
  file(WRITE ${_cb_dir}/series_years.csv "year,st,lat,lon,height\n2005,A,52.07,12.68,0.078\n2005.1,A,52.07,12.68,0.078\n2005.2,A,52.07,12.68,0.078\n2005,B,-10,200,1\n2005.1,B,-10,200,1\n2005.2,B,-10,200,1\n")
  # A month is a twelfth of a 365.25-day year: 30 days 10.5 hours.
  file(WRITE ${_cb_dir}/series_months.csv "time,st,lat,lon,height\n2005-01-01T00:00:00Z,A,52.07,12.68,0.078\n2005-01-31T10:30:00Z,A,52.07,12.68,0.078\n2005-03-02T21:00:00Z,A,52.07,12.68,0.078\n2005-01-01T00:00:00Z,B,-10,200,1\n2005-01-31T10:30:00Z,B,-10,200,1\n2005-03-02T21:00:00Z,B,-10,200,1\n")
  orvik_cli_compare(series_equals_its_points
    ARGS_A --model-dir ${_cb_model} --series 2005-01-01T00:00Z 2005-01-01T12:00Z 6h --exact
           ${_cb_dir}/series_in.csv
    ARGS_B --model-dir ${_cb_model} --exact ${_cb_dir}/series_iso.csv)
  orvik_cli_compare(series_in_days_equals_its_points
    ARGS_A --model-dir ${_cb_model} --series 1827 1827.5 6h --time day --exact
           ${_cb_dir}/series_in.csv
    ARGS_B --model-dir ${_cb_model} --exact ${_cb_dir}/series_points.csv)
  orvik_cli_compare(series_in_years_equals_its_points
    ARGS_A --model-dir ${_cb_model} --series 2005 2005.2 0.1y --time year --exact
           ${_cb_dir}/series_in.csv
    ARGS_B --model-dir ${_cb_model} --exact ${_cb_dir}/series_years.csv)
  orvik_cli_compare(series_in_months_equals_its_points
    ARGS_A --model-dir ${_cb_model} --series 2005-01 2005-03-03 1mo --exact
           ${_cb_dir}/series_in.csv
    ARGS_B --model-dir ${_cb_model} --exact ${_cb_dir}/series_months.csv)
  orvik_cli_test(NAME grid_needs_a_time ARGS --model-dir ${_cb_model} --grid 0:10:5 0:10:5
                 STATUS 2 STDERR_RE "--grid needs --at TIME")
  orvik_cli_test(NAME grid_bad_range ARGS --model-dir ${_cb_model} --grid 0:10 0:1:1 --at 2005
                 STATUS 2 STDERR_RE "give the latitudes as FIRST:LAST:STEP")
  orvik_cli_test(NAME series_with_a_time_column
                 ARGS --model-dir ${_cb_model} --series 2005 2006 100 ${CMAKE_CURRENT_SOURCE_DIR}/cli/points.csv
                 STATUS 1 STDERR_RE "--series gives the times: the input has a time column")
endif()
