# End-to-end tests of the command line's magnetic-coordinate columns
# (--coords, --frame): the traced reference values of IGRF-14, the columns'
# names, and clean errors for wrong lists.
if(TARGET orvik_cli AND COMMAND orvik_cli_test)
  set(_cc_dir ${CMAKE_CURRENT_BINARY_DIR}/cli_coords_inputs)
  file(WRITE ${_cc_dir}/point.csv "lat,lon,height,time\n60,15,100,2000-01-01\n")
  # QD 56.5577, 94.1126, MA(300 km) 55.9754, apex height 14935.71 km.
  orvik_cli_test(NAME coords_reference_values
    ARGS --model igrf14 --part internal --coords cd,qd,apex,mlt,modip,conjugate,footpoint
         --ma-height 300 --foot-height 10000 --units
    INPUT ${_cc_dir}/point.csv
    STDOUT_RE "cd_lat_deg,cd_lon_deg,qd_lat_deg,qd_lon_deg,ma_lat_deg,apex_height_km,apex_lat_deg,apex_lon_deg,mlt_h,modip_deg,conj_lat_deg,conj_lon_deg,foot_lat_deg,foot_lon_deg,foot_conj_lat_deg,foot_conj_lon_deg,trace_failure\n"
              ",56\\.5577,94\\.1126,55\\.9754,14935\\.71[0-9][0-9],"
              ",31\\.883[0-9],17\\.905[0-9],-25\\.490[0-9],27\\.345[0-9],0\\.0000\n")
  orvik_cli_test(NAME coords_jsonl_and_frame
    ARGS --model igrf14 --part internal --coords qd --frame sm --format jsonl
    INPUT ${_cc_dir}/point.csv
    STDOUT_RE "\"qd_lat\":56\\.5577,\"qd_lon\":94\\.1126,\"ma_lat\":[-0-9.]+,\"trace_failure\":0\\.0000,"
              "\"Bx_sm\":[-0-9.]+,\"By_sm\":[-0-9.]+,\"Bz_sm\":[-0-9.]+,\"x_sm\":[-0-9.]+,\"y_sm\":[-0-9.]+,\"z_sm\":[-0-9.]+}")
  orvik_cli_test(NAME coords_unknown_item ARGS --model igrf14 --coords qd,xyz
    INPUT ${_cc_dir}/point.csv STATUS 2 STDERR_RE "--coords: unknown item 'xyz'")
  # One list per --coords: the input file named after it is the input, not
  # another item; --coords may be given again.
  orvik_cli_test(NAME coords_list_then_input_file
    ARGS --model igrf14 --part internal --coords cd,qd --coords mlt ${_cc_dir}/point.csv
    STDOUT_RE "I,cd_lat,cd_lon,qd_lat,qd_lon,ma_lat,mlt,trace_failure\n.*,56\\.5577,94\\.1126,")
  orvik_cli_test(NAME coords_unknown_frame ARGS --model igrf14 --frame gsx
    INPUT ${_cc_dir}/point.csv STATUS 2 STDERR_RE "unknown frame 'gsx'")
  orvik_cli_test(NAME coords_bad_mlt ARGS --model igrf14 --coords mlt --mlt noon
    INPUT ${_cc_dir}/point.csv STATUS 2 STDERR_RE "--mlt noon: use cd or qd")
endif()
