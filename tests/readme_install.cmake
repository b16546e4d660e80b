# The README's Python install command names an interpreter whose virtual
# environment has the build tools pip needs without build isolation
# (tests/support/readme_install_check.py; the full pip install runs in
# scripts/fresh_install_check.sh).
if(EXISTS /usr/bin/python3)
  add_test(NAME readme_python_install
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/support/readme_install_check.py
                   ${PROJECT_SOURCE_DIR}/README.md)
  set_tests_properties(readme_python_install PROPERTIES LABELS unit TIMEOUT 120)
endif()
