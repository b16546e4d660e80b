# Install test of the C++ interface: installs the build tree into a temporary
# prefix, then configures, builds and runs a small consumer project that finds
# the package with find_package(orvik), links orvik::orvik and evaluates a
# point through orvik/orvik.hpp, and runs the installed orvik program.
#
# Included from tests/CMakeLists.txt it registers the test; run with -P it
# performs it (variables BUILD_DIR, WORK_DIR, MODEL_DIR, CXX, GENERATOR).
if(NOT CMAKE_SCRIPT_MODE_FILE)
  add_test(NAME api_install
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/api_install
                   -DMODEL_DIR=${CMAKE_CURRENT_SOURCE_DIR}/cli/model
                   -DCXX=${CMAKE_CXX_COMPILER} -DGENERATOR=${CMAKE_GENERATOR}
                   -P ${CMAKE_CURRENT_LIST_FILE})
  # Not a unit test: the sanitizer build's library cannot be linked without
  # the sanitizer flags.
  set_tests_properties(api_install PROPERTIES LABELS install TIMEOUT 300)
  return()
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(src ${WORK_DIR}/consumer)
file(WRITE ${src}/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(orvik_consumer LANGUAGES CXX)
find_package(orvik REQUIRED)
add_executable(consumer main.cpp)
target_link_libraries(consumer PRIVATE orvik::orvik)
]=])
file(WRITE ${src}/main.cpp [=[
#include <cstdio>
#include <orvik/orvik.hpp>

int main(int argc, char **argv) {
  const orvik::Model model = orvik::Model::from_directory(argc > 1 ? argv[1] : "D");
  const double fday = orvik::day_from_iso("2005-06-30T12:00Z");
  const orvik::Geocentric p = orvik::geocentric_from_geodetic(52.07, 12.68, 0.078); // Niemegk
  const orvik::Field f = orvik::to_geodetic_frame(model.internal(fday, p.rad, p.theta, p.phi), p);
  const orvik::Elements e = orvik::elements(f);
  std::printf("X %.1f Y %.1f Z %.1f nT  F %.1f nT  D %.2f I %.2f deg\n", f.x, f.y, f.z, e.f, e.d, e.i);
  return 0;
}
]=])
run(${CMAKE_COMMAND} -S ${src} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer ${MODEL_DIR})
if(NOT last_output MATCHES "^X -?[0-9]+\\.[0-9] Y -?[0-9]+\\.[0-9] Z ")
  message(FATAL_ERROR "unexpected consumer output: ${last_output}")
endif()
message(STATUS "consumer: ${last_output}")

# The installed command-line evaluator.
run(${prefix}/bin/orvik --help)
if(NOT last_output MATCHES "--model-dir")
  message(FATAL_ERROR "installed orvik --help lacks --model-dir:\n${last_output}")
endif()
