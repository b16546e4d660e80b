# An unknown model name on the command line: the names there are and the
# nearest one, the load's status 38 named.
if(TARGET orvik_cli AND COMMAND orvik_cli_test)
  orvik_cli_test(NAME unknown_model_name ARGS --model wmm2052 INPUT ${_cli_gen}/one.csv
                 STATUS 3
                 STDERR_RE "no model named 'wmm2052' \\(did you mean 'wmm2025'\\?\\)"
                           "the models available by name: example, igrf14, wmm2025"
                           "status 38")
  orvik_cli_test(NAME unknown_model_name_igrf ARGS --model IGRF-14 INPUT ${_cli_gen}/one.csv
                 STATUS 3 STDERR_RE "did you mean 'igrf14'")
endif()
