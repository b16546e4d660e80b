# The command line's input forms (tests/cli_input_forms_test.cpp) run the
# program built in this tree.
if(TARGET cli_input_forms_test AND TARGET orvik_cli)
  target_compile_definitions(cli_input_forms_test PRIVATE ORVIK_CLI="$<TARGET_FILE:orvik_cli>")
  add_dependencies(cli_input_forms_test orvik_cli)
endif()
