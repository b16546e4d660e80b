# Every code snippet of README.md and docs/*.md runs as written
# (scripts/snippets.py: fenced blocks with a language tag run in a scratch copy
# of the repository against this build; marked output blocks are compared).
# One test per Markdown file, label docs. They need every front end built, so
# they are registered only when the CLI, the Python module and the Octave
# plug-ins are (never in the sanitizer build).
if(ORVIK_SANITIZE OR NOT (TARGET orvik_cli AND TARGET orvik_python AND TARGET orvik_mex))
  message(STATUS "orvik: documentation snippets not tested (needs the CLI, Python and Octave front ends)")
  return()
endif()
file(GLOB _doc_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
foreach(_doc ${PROJECT_SOURCE_DIR}/README.md ${_doc_files})
  get_filename_component(_name ${_doc} NAME_WE)
  add_test(NAME docs_${_name}
           COMMAND ${ORVIK_PYTHON_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/snippets.py run ${_doc}
                   --source ${PROJECT_SOURCE_DIR} --build ${PROJECT_BINARY_DIR}
                   --python ${ORVIK_PYTHON_EXECUTABLE})
  set_tests_properties(docs_${_name} PROPERTIES LABELS docs TIMEOUT 900
    ENVIRONMENT "CC=${CMAKE_C_COMPILER};CXX=${CMAKE_CXX_COMPILER}")
endforeach()
