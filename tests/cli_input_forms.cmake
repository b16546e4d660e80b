# The command line's input forms (tests/cli_input_forms_test.cpp) run the
# program built in this tree.
if(TARGET cli_input_forms_test AND TARGET orvik_cli)
  target_compile_definitions(cli_input_forms_test PRIVATE ORVIK_CLI="$<TARGET_FILE:orvik_cli>")
  add_dependencies(cli_input_forms_test orvik_cli)
endif()
if(TARGET orvik_cli AND COMMAND orvik_cli_test)
  set(_if_model ${CMAKE_CURRENT_SOURCE_DIR}/cli/model)
  set(_if_dir ${CMAKE_CURRENT_BINARY_DIR}/cli_input_forms)
  # A latitude out of range names its value and bound; a latitude beyond 90
  # beside a longitude that would be a latitude suggests swapped columns.
  # name | header | row | options | expected message (. for a ;, which would split the list)
  set(_lat_cases
    "lat_swapped|lat,lon,height,time|152.07,12.68,0,2005-01-01||latitude 152\\.07 out of range: it must lie within -90\\.\\.90 degrees. the longitude 12\\.68 would be a latitude: are the latitude and longitude columns swapped\\?"
    "lat_beyond|lat,lon,height,time|-100,120,0,2005-01-01||latitude -100 out of range: it must lie within -90\\.\\.90 degrees\n"
    "lat_radians|lat,lon,height,time|2,1,0,2005-01-01|--radians|latitude 2 rad out of range: it must lie within -pi/2\\.\\.pi/2 rad \\(-90\\.\\.90 degrees\\). the longitude 1 rad would be a latitude"
    "colat_beyond|colat,lon,r,time|180.5,10,7000,2005-01-01|--geocentric|colatitude 180\\.5 out of range: it must lie within 0\\.\\.180 degrees\n")
  # The help names the length units, the time forms and the series steps.
  orvik_cli_test(NAME help_input_forms ARGS --help
                 STDOUT_RE "--height-unit UNIT" "height_m, alt_km" "outside -100\\.\\.100 km"
                           "a month \\(2026-12: its first day\\) or now" "mo, y: a year is 365\\.25 days")
  # JSON lines are valid UTF-8: a byte that is not is replaced by U+FFFD.
  orvik_cli_test(NAME jsonl_invalid_utf8_replaced
                 ARGS --model-dir ${_if_model} --format jsonl ${CMAKE_CURRENT_SOURCE_DIR}/cli/invalid_utf8.csv
                 STDOUT_RE "^{\"name\":\"a\\\\ufffdb\",\"lat\":10,")
  foreach(_case IN LISTS _lat_cases)
    string(REPLACE "|" ";" _f "${_case}")
    list(GET _f 0 _name)
    list(GET _f 1 _head)
    list(GET _f 2 _row)
    list(GET _f 3 _opt)
    list(GET _f 4 _re)
    file(WRITE ${_if_dir}/${_name}.csv "${_head}\n${_row}\n")
    orvik_cli_test(NAME ${_name} ARGS --model-dir ${_if_model} ${_opt} ${_if_dir}/${_name}.csv
                   STATUS 1 STDERR_RE "orvik: line 2: ${_re}")
  endforeach()
endif()
