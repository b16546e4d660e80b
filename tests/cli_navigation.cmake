# The command line's navigation columns and driver tables
# (tests/cli_navigation_test.cpp) run the program built in this tree.
if(TARGET cli_navigation_test AND TARGET orvik_cli)
  target_compile_definitions(cli_navigation_test PRIVATE ORVIK_CLI="$<TARGET_FILE:orvik_cli>")
  add_dependencies(cli_navigation_test orvik_cli)
endif()
if(TARGET orvik_cli AND COMMAND orvik_cli_test)
  orvik_cli_test(NAME help_navigation ARGS --help STDOUT_RE "--uncertainty" "--zone"
                                                            "--grid-variation" "--drivers FILE")
endif()
