# Packaging checks, three ways a consumer project uses the library:
#  - install_find_package: `cmake --install` of this build into a temporary
#    prefix, then a tiny C project with find_package(orvik) linking
#    orvik::orvik is configured, built and run;
#  - pkg_config_c: the same install, then the C program is compiled with the
#    C compiler alone and `pkg-config --cflags --libs --static orvik`, once
#    with the headers' old top-level names and once with <orvik/...>;
#  - pkg_config_cxx: the same install, then a C++ program using orvik.hpp is
#    compiled with the C++ compiler at its default standard and
#    `pkg-config --cflags --libs --static orvik++` (which adds -std=c++20)
#    and run; with -std=c++17 and the module orvik it stops at the header's
#    #error naming C++20;
#  - install_relocated: the same install (into a prefix other than the
#    configured one), a model placed only into <prefix>/share/orvik, then the
#    prefix moved elsewhere: the installed orvik and a C++ program in
#    <prefix>/bin (static library) load it, and igrf14, by name;
#  - install_python (when the Python module is built): the same install, then
#    `import orvik` from <prefix>/<ORVIK_PYTHON_INSTALL_DIR> gives the project
#    version, and the installed package finds igrf14 and example by name in
#    its own folder orvik/data (the prefix differs from the one compiled in);
#  - add_subdirectory_no_tests: a tiny project adds this source tree with
#    add_subdirectory() and BUILD_TESTING=OFF; no test target may exist and
#    its program links orvik::orvik and runs.
# Included by tests/CMakeLists.txt to register the tests; run with
# `cmake -P` (ORVIK_CHECK set) to perform one of them.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(checks install_find_package pkg_config_c pkg_config_cxx add_subdirectory_no_tests)
  if(TARGET orvik_cli)
    list(APPEND checks install_relocated)
  endif()
  if(TARGET orvik_python)
    list(APPEND checks install_python)
  endif()
  foreach(check ${checks})
    add_test(NAME ${check}
             COMMAND ${CMAKE_COMMAND} -DORVIK_CHECK=${check}
                     -DPYTHON=${ORVIK_PYTHON_EXECUTABLE} -DPYTHON_DIR=${ORVIK_PYTHON_INSTALL_DIR}
                     -DVERSION=${PROJECT_VERSION}
                     -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBINARY_DIR=${PROJECT_BINARY_DIR}
                     -DGENERATOR=${CMAKE_GENERATOR} -DCOMPILER=${CMAKE_CXX_COMPILER}
                     -DCCOMPILER=${CMAKE_C_COMPILER}
                     -P ${CMAKE_CURRENT_LIST_FILE})
    set_tests_properties(${check} PROPERTIES LABELS install TIMEOUT 600)
  endforeach()
  return()
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

set(work ${BINARY_DIR}/package-checks/${ORVIK_CHECK})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/consumer)
file(WRITE ${work}/consumer/main.c [=[
/* Consumer of the installed library: the C entries link and run. */
#include <stdio.h>
#include <string.h>

#include "orvik3d1.h"

static tmodel model;

int main(void) {
  char msg[256];
  int status = orvik_try_open_file_mp("/nonexistent/m.cof", "/nonexistent/sm",
                                      "/nonexistent/gsm", &model, (long)sizeof model, 0, msg,
                                      sizeof msg);
  if (status != 38 || strstr(msg, "could not be opened") == NULL || indx(3, -3) != 14) {
    printf("unexpected: %d %s\n", status, msg);
    return 1;
  }
  printf("consumer ok\n");
  return 0;
}
]=])

set(common_lists [=[
add_executable(consumer main.c)
target_link_libraries(consumer PRIVATE orvik::orvik)
set_target_properties(consumer PROPERTIES LINKER_LANGUAGE CXX)
]=])
set(tools -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${COMPILER}
          -DCMAKE_C_COMPILER=${CCOMPILER})

if(ORVIK_CHECK STREQUAL "install_find_package")
  run(${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${work}/prefix)
  if(NOT EXISTS ${work}/prefix/include/orvik3d1.h)
    message(FATAL_ERROR "the public headers were not installed")
  endif()
  file(WRITE ${work}/consumer/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(consumer C CXX)\n"
       "find_package(orvik 0.1 REQUIRED)\n${common_lists}")
  run(${CMAKE_COMMAND} -S ${work}/consumer -B ${work}/build ${tools}
      -DCMAKE_PREFIX_PATH=${work}/prefix)
  run(${CMAKE_COMMAND} --build ${work}/build --target consumer)
elseif(ORVIK_CHECK STREQUAL "pkg_config_c")
  find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
  run(${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${work}/prefix)
  foreach(h orvik/orvik3d1.h orvik/tmodel.h orvik/x2geo.h orvik/version.h orvik/orvik.hpp
            orvik3d1.h tmodel.h x2geo.h)
    if(NOT EXISTS ${work}/prefix/include/${h})
      message(FATAL_ERROR "header ${h} was not installed")
    endif()
  endforeach()
  set(ENV{PKG_CONFIG_PATH} ${work}/prefix/lib/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs --static orvik)
  string(STRIP "${last_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(READ ${work}/consumer/main.c text)
  string(REPLACE "#include \"orvik3d1.h\"" "#include <orvik/orvik3d1.h>\n#include <orvik/version.h>"
         text "${text}")
  file(WRITE ${work}/consumer/main_new_names.c "${text}")
  file(MAKE_DIRECTORY ${work}/build)
  foreach(src main_new_names.c main.c) # the last one is run below
    run(${CCOMPILER} -std=c99 -Wall -Werror ${work}/consumer/${src} -o ${work}/build/consumer
        ${flags})
  endforeach()
elseif(ORVIK_CHECK STREQUAL "pkg_config_cxx")
  find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
  run(${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${work}/prefix)
  set(ENV{PKG_CONFIG_PATH} ${work}/prefix/lib/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs --static orvik++)
  string(STRIP "${last_output}" flags)
  if(NOT flags MATCHES "-std=c\\+\\+20")
    message(FATAL_ERROR "pkg-config --cflags orvik++ lacks -std=c++20: ${flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(WRITE ${work}/consumer/main.cpp [=[
// Consumer of the C++ interface: a Model from a stored record, a batch
// over spans.
#include <cstdio>
#include <span>
#include <vector>

#include <orvik/orvik.hpp>

int main() {
  std::vector<double> lat = {10.0, 20.0};
  const orvik::Geocentric g = orvik::geocentric_from_geodetic(lat[0], 0.0, 0.0);
  const std::span<const double> s(lat);
  if (s.size() != 2 || !(g.rad > 6300.0)) return 1;
  std::printf("consumer ok\n");
  return 0;
}
]=])
  file(MAKE_DIRECTORY ${work}/build)
  # The compiler's default standard (no -std of our own): the module's flags
  # suffice.
  run(${COMPILER} -Wall -Werror ${work}/consumer/main.cpp -o ${work}/build/consumer ${flags})
  # Below C++20 the header stops with a message that names the standard.
  run(${PKG_CONFIG} --cflags orvik)
  string(STRIP "${last_output}" cflags)
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  execute_process(COMMAND ${COMPILER} -std=c++17 -fsyntax-only ${work}/consumer/main.cpp ${cflags}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(rc EQUAL 0 OR NOT err MATCHES "orvik/orvik.hpp needs C\\+\\+20: compile with -std=c\\+\\+20")
    message(FATAL_ERROR "C++17 compile of orvik.hpp: status ${rc}, expected the #error:\n${err}")
  endif()
elseif(ORVIK_CHECK STREQUAL "install_relocated")
  find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
  run(${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${work}/prefix)
  # A model only the installed data directory holds.
  file(COPY_FILE ${work}/prefix/share/orvik/WMM2025.COF ${work}/prefix/share/orvik/onlyhere.cof)
  set(ENV{PKG_CONFIG_PATH} ${work}/prefix/lib/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs --static orvik++)
  string(STRIP "${last_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(WRITE ${work}/consumer/named.cpp [=[
// Loads models by name with the installed library, from wherever it runs.
#include <cstdio>
#include <orvik/orvik.hpp>

int main() try {
  const orvik::Model a = orvik::Model::named("onlyhere"), b = orvik::Model::named("igrf14");
  std::printf("%s %s %zu\n", orvik::find_model_file("onlyhere").c_str(), a.name().c_str(),
              b.intervals());
  return 0;
} catch (const std::exception &e) {
  std::fprintf(stderr, "%s\n", e.what());
  return 1;
}
]=])
  run(${COMPILER} ${work}/consumer/named.cpp -o ${work}/prefix/bin/named ${flags})
  file(RENAME ${work}/prefix ${work}/moved)
  file(WRITE ${work}/point.csv "lat,lon,height,time
10,20,0,2026-06-01
")
  unset(ENV{ORVIK_DATA_PATH})
  foreach(model onlyhere igrf14)
    execute_process(COMMAND ${work}/moved/bin/orvik --model ${model} --strict
                    INPUT_FILE ${work}/point.csv RESULT_VARIABLE rc OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "\n10,20,")
      message(FATAL_ERROR "the moved install's orvik --model ${model}: ${rc}\n${out}\n${err}")
    endif()
  endforeach()
  run(${work}/moved/bin/named)
  if(NOT last_output STREQUAL "${work}/moved/share/orvik/onlyhere.cof WMM-2025 26\n")
    message(FATAL_ERROR "the moved install's C++ program: ${last_output}")
  endif()
  file(REMOVE_RECURSE ${work})
  message(STATUS "${ORVIK_CHECK}: ok")
  return()
elseif(ORVIK_CHECK STREQUAL "install_python")
  run(${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${work}/prefix)
  set(ENV{PYTHONPATH} ${work}/prefix/${PYTHON_DIR})
  run(${PYTHON} -c "print(*(lambda o: (o.__version__, o.__file__))(__import__('orvik')))")
  if(NOT last_output MATCHES "^${VERSION} ${work}/prefix/${PYTHON_DIR}/orvik/__init__.py")
    message(FATAL_ERROR "the installed package orvik: ${last_output}")
  endif()
  unset(ENV{ORVIK_DATA_PATH})
  run(${PYTHON} -c [=[
import orvik
print(orvik.find_model_file("igrf14"), orvik.find_model_file("example"),
      orvik.Model.named("igrf14").imported, orvik.Model.named("example").imported)
]=])
  set(pkg_data ${work}/prefix/${PYTHON_DIR}/orvik/data)
  if(NOT last_output STREQUAL "${pkg_data}/IGRF14.shc ${pkg_data}/example True False\n")
    message(FATAL_ERROR "the installed package finds the bundled models at: ${last_output}")
  endif()
  file(REMOVE_RECURSE ${work})
  message(STATUS "${ORVIK_CHECK}: ok")
  return()
elseif(ORVIK_CHECK STREQUAL "add_subdirectory_no_tests")
  file(WRITE ${work}/consumer/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(consumer C CXX)\n"
       "add_subdirectory(\"${SOURCE_DIR}\" orvik)\n${common_lists}")
  run(${CMAKE_COMMAND} -S ${work}/consumer -B ${work}/build ${tools} -DBUILD_TESTING=OFF)
  run(${CMAKE_COMMAND} --build ${work}/build --target help)
  if(last_output MATCHES "_test|gtest")
    message(FATAL_ERROR "test targets exist in a subdirectory build:\n${last_output}")
  endif()
  run(${CMAKE_COMMAND} --build ${work}/build --target consumer --parallel 4)
else()
  message(FATAL_ERROR "unknown check '${ORVIK_CHECK}'")
endif()

run(${work}/build/consumer)
if(NOT last_output MATCHES "consumer ok")
  message(FATAL_ERROR "consumer printed: ${last_output}")
endif()
file(REMOVE_RECURSE ${work})
message(STATUS "${ORVIK_CHECK}: ok")
