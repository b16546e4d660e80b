# The programs print the project version (project(VERSION) in CMakeLists.txt).
foreach(tool orvik_cli orvik-rotgen)
  if(TARGET ${tool})
    get_target_property(_name ${tool} OUTPUT_NAME)
    if(NOT _name)
      set(_name ${tool})
    endif()
    string(REPLACE "." "\\." _v "${PROJECT_VERSION}")
    add_test(NAME version_${_name} COMMAND ${tool} --version)
    set_tests_properties(version_${_name} PROPERTIES LABELS unit
                         PASS_REGULAR_EXPRESSION "^${_name} ${_v}\n$")
  endif()
endforeach()
