# The command line with a model without an external part (an SHC or COF
# model): --part external, the part switches and the driver options are
# usage errors that say why; driver columns get one note that the total field
# is the internal field. And --max-degree with a three-file model given by
# --model: the degrees up to N, as --degree 1 N gives them.
if(TARGET orvik_cli AND COMMAND orvik_cli_test)
  orvik_cli_input(ngk.csv "lat,lon,height,time\n52.07,12.68,0.078,2026-12-21\n")
  orvik_cli_input(ngk_est.csv
    "lat,lon,height,time,est\n52.07,12.68,0.078,2026-12-21,-50\n52.07,12.68,0.078,2026-12-22,-80\n")
  set(_no_ext "has no external part \\(an SHC or COF model holds the internal field only")
  # Each case: test name, what the message names, the arguments.
  foreach(_case "part_external|--part external|--part;external"
                "est|--est/--ist/--imf-by|--est;-50" "ist|--est/--ist/--imf-by|--ist;-3"
                "imf_by|--est/--ist/--imf-by|--imf-by;2" "no_gsm|--no-gsm|--no-gsm"
                "no_sm_induced|--no-sm-induced|--no-sm-induced"
                "command_no|--command \"NO GSM_IND\"|--command;NO GSM_IND"
                "command_reset|--command \"RESET EST\"|--command;RESET EST")
    string(REPLACE "|" ";" _case "${_case}")
    list(POP_FRONT _case _name _what)
    orvik_cli_test(NAME no_external_${_name} ARGS --model igrf14 ${_case} INPUT ${_cli_gen}/ngk.csv
                   STATUS 2 STDERR_RE "orvik: ${_what}: the model .*IGRF14.shc ${_no_ext}"
                   STDOUT_NOT_RE "[0-9]")
  endforeach()
  # DEGREE commands act on the internal field: taken.
  orvik_cli_test(NAME no_external_degree_command ARGS --model igrf14 --command "DEGREE 1 5"
                 INPUT ${_cli_gen}/ngk.csv STDOUT_RE "^lat,lon,height,time,X,Y,Z")
  orvik_cli_test(NAME no_external_wmm_part ARGS --model wmm2025 --part external
                 INPUT ${_cli_gen}/ngk.csv STATUS 2
                 STDERR_RE "${_no_ext}.*: use --part total or internal, or give a model")
  # Driver columns: evaluated (the internal field), with one note.
  orvik_cli_test(NAME no_external_driver_columns ARGS --model igrf14 INPUT ${_cli_gen}/ngk_est.csv
                 STDERR_RE "^orvik: the model .*IGRF14.shc has no external part: the total field is the internal field \\(the driver columns est, ist, imf_by have no effect\\)\n$"
                 STDOUT_RE "^lat,lon,height,time,est,X,Y,Z,F,H,D,I\n52.07,12.68,0.078,2026-12-21,-50,18879.7718,1647.8222,46220.5936,")
  # A model with an external part takes them all without a word.
  orvik_cli_test(NAME external_part_three_file ARGS --model ${PROJECT_SOURCE_DIR}/D --part external
                      --est -50 --no-gsm INPUT ${_cli_gen}/ngk.csv
                 STDOUT_RE "^lat,lon,height,time,X,Y,Z,F,H,D,I\n52.07,")
  # --max-degree 5 of the three-file model D: the field of --degree 1 5.
  orvik_cli_test(NAME max_degree_three_file ARGS --model ${PROJECT_SOURCE_DIR}/D --max-degree 5
                 INPUT ${_cli_gen}/ngk.csv
                 STDOUT_RE "\n52.07,12.68,0.078,2026-12-21,18670.4865,2136.2278,46223.9955,49897.9789,")
  orvik_cli_test(NAME max_degree_three_file_by_name ARGS --model example --max-degree 5 --degree 1 13
                 INPUT ${_cli_gen}/ngk.csv
                 STDOUT_RE "\n52.07,12.68,0.078,2026-12-21,18670.4865,2136.2278,46223.9955,49897.9789,"
                 STDERR_RE "exeeds current limit of 5")
endif()
