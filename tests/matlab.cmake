# Octave-side tests of the MATLAB plug-ins (label octave). Each test file
# under matlab/tests holds the %!test / %!error blocks of one plug-in; Octave's
# test() always exits 0, so its result is turned into the exit status.
# Not registered in the sanitizer build (the plug-ins are not built there).
if(TARGET orvik_calc_mex AND TARGET orvik_mex_fixture)
  find_program(ORVIK_OCTAVE_CLI NAMES octave-cli)
  if(ORVIK_OCTAVE_CLI)
    set(orvik_mex_fixture_dir ${PROJECT_BINARY_DIR}/matlab/fixture)
    add_test(NAME octave_fixture
             COMMAND orvik_mex_fixture ${orvik_mex_fixture_dir})
    set_tests_properties(octave_fixture PROPERTIES LABELS octave FIXTURES_SETUP orvik_octave)

    set(orvik_octave_cmd ${ORVIK_OCTAVE_CLI} --no-gui --norc --no-history --eval)
    foreach(name orvik_init orvik_control orvik_calc)
      set(file ${PROJECT_SOURCE_DIR}/matlab/tests/test_${name}.m)
      add_test(NAME octave_${name}
               COMMAND ${orvik_octave_cmd}
                       "addpath('${ORVIK_MEX_DIR}'); addpath('${PROJECT_SOURCE_DIR}/matlab/tests', '-end'); exit(~test('${file}', 'quiet', stdout))")
      set_tests_properties(octave_${name} PROPERTIES
        LABELS octave FIXTURES_REQUIRED orvik_octave TIMEOUT 300
        ENVIRONMENT "ORVIK_MEX_FIXTURE=${orvik_mex_fixture_dir};ORVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    endforeach()

    # The example script on the bundled model, without the plot; skipped
    # (status 77) while the bundled model is not there.
    set(file ${PROJECT_SOURCE_DIR}/matlab/tests/test_orvik_example.m)
    add_test(NAME octave_orvik_example
             COMMAND ${orvik_octave_cmd}
                     "if ~exist('${PROJECT_SOURCE_DIR}/D/gsm2geo_coeff', 'file') || ~exist('${PROJECT_SOURCE_DIR}/D/sm2geo_coeff', 'file') || ~exist('${PROJECT_SOURCE_DIR}/D/orvik-3.1.cof', 'file'), disp('bundled model D/ not there yet'); exit(77); end; addpath('${ORVIK_MEX_DIR}'); addpath('${PROJECT_SOURCE_DIR}/matlab', '-end'); exit(~test('${file}', 'quiet', stdout))")
    set_tests_properties(octave_orvik_example PROPERTIES
      LABELS octave SKIP_RETURN_CODE 77 TIMEOUT 300
      ENVIRONMENT "ORVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endif()
