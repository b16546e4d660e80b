# The CLI's number text against std::to_chars (the fast fixed-point path).
if(TARGET orvik_cli_stages)
  add_executable(cli_numbers_test ${CMAKE_CURRENT_SOURCE_DIR}/cli/numbers_test.cpp)
  target_include_directories(cli_numbers_test PRIVATE ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(cli_numbers_test PRIVATE orvik_cli_stages orvik_flags GTest::gtest
                                                 GTest::gtest_main)
  gtest_discover_tests(cli_numbers_test PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endif()
