# The README's commands in the order written (tests/readme/build_order.cmake).
add_test(NAME readme_build_before_use
         COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/readme/build_order.cmake)
set_tests_properties(readme_build_before_use PROPERTIES LABELS unit)
