# pytest suites of the Python package (python/tests), run with the build
# tree's package on PYTHONPATH. One ctest test per suite; pytest's status
# (1 failures, 5 nothing collected ...) fails the test.
if(TARGET orvik_python)
  file(GLOB _py_suites CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/tests/test_*.py)
  foreach(_suite ${_py_suites})
    get_filename_component(_name ${_suite} NAME_WE)
    string(REGEX REPLACE "^test_" "" _name ${_name})
    add_test(NAME python_${_name}
             COMMAND ${ORVIK_PYTHON_EXECUTABLE} -m pytest -q -p no:cacheprovider ${_suite})
    set_tests_properties(python_${_name} PROPERTIES
      LABELS python TIMEOUT 300
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      ENVIRONMENT "PYTHONPATH=${PROJECT_BINARY_DIR}/python;MPLBACKEND=Agg;ORVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endif()
