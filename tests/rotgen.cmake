# The generator's tests call its core library.
if(TARGET rotgen_test AND TARGET orvik_rotgen)
  target_link_libraries(rotgen_test PRIVATE orvik_rotgen)
endif()
