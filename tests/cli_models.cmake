# The command line with imported models (tests/cli_models_test.cpp) runs the
# program built in this tree.
if(TARGET cli_models_test AND TARGET orvik_cli)
  target_compile_definitions(cli_models_test PRIVATE ORVIK_CLI="$<TARGET_FILE:orvik_cli>")
  add_dependencies(cli_models_test orvik_cli)
endif()
if(TARGET orvik_cli AND COMMAND orvik_cli_test)
  orvik_cli_test(NAME help_models ARGS --help STDOUT_RE "--model FILE\\|NAME" "--max-degree"
                                                        "--rates" "igrf14, wmm2025")
endif()
