# Runs the orvik command-line evaluator twice and requires the same exit
# status 0 and the same standard output.
#   CLI            path of the program
#   ARGS_A, ARGS_B the two argument lists (;-lists)
#   INPUT_B        file fed to the second run's standard input (optional)
execute_process(COMMAND ${CLI} ${ARGS_A} RESULT_VARIABLE sa OUTPUT_VARIABLE oa ERROR_VARIABLE ea)
if(DEFINED INPUT_B)
  set(input_arg INPUT_FILE ${INPUT_B})
endif()
execute_process(COMMAND ${CLI} ${ARGS_B} ${input_arg} RESULT_VARIABLE sb OUTPUT_VARIABLE ob
                ERROR_VARIABLE eb)
if(NOT sa EQUAL 0 OR NOT sb EQUAL 0)
  message(FATAL_ERROR "exit status ${sa} / ${sb}\n${ea}\n${eb}")
endif()
if(NOT oa STREQUAL ob)
  message(FATAL_ERROR "outputs differ:\n--- first\n${oa}\n--- second\n${ob}")
endif()
if(oa STREQUAL "")
  message(FATAL_ERROR "empty output")
endif()
