# The example programs and the example model: examples_test runs the demo
# programs as child processes, so it needs them built.
if(TARGET examples_test)
  foreach(t demo_points demo_timing demo_degree orvik-synth-model)
    if(TARGET ${t})
      add_dependencies(examples_test ${t})
    endif()
  endforeach()
endif()

if(TARGET orvik-make-example)
  # The generator rebuilds D/orvik-3.1.cof byte for byte from the IGRF table.
  add_test(NAME example_model_rebuild
    COMMAND sh -c "\"$1\" \"$2\" \"$3\" && cmp \"$3\" \"$4\""
            sh $<TARGET_FILE:orvik-make-example> ${PROJECT_SOURCE_DIR}/data/igrf12-2000-2015.txt
            ${CMAKE_CURRENT_BINARY_DIR}/example-orvik-3.1.cof ${PROJECT_SOURCE_DIR}/D/orvik-3.1.cof)
  set_tests_properties(example_model_rebuild PROPERTIES LABELS unit)
endif()

if(TARGET orvik-rotgen)
  # A full refit of the example model's rotation files (default span and step)
  # gives the committed files byte for byte. About 9 CPU seconds in a release
  # build, so it runs with the release tests only, not under the sanitizers.
  add_test(NAME example_model_rotation_rebuild
    COMMAND sh -c "\"$1\" --model D/orvik-3.1.cof --sm \"$2/example-sm2geo_coeff\" --gsm \"$2/example-gsm2geo_coeff\" --quiet && cmp \"$2/example-sm2geo_coeff\" D/sm2geo_coeff && cmp \"$2/example-gsm2geo_coeff\" D/gsm2geo_coeff"
            sh $<TARGET_FILE:orvik-rotgen> ${CMAKE_CURRENT_BINARY_DIR}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(example_model_rotation_rebuild PROPERTIES LABELS examples)
endif()
