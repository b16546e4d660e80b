# End-to-end tests of the command line's --method: the regrouped internal
# field gives the golden output at four decimals (its difference from the
# exact one is about 1e-10 nT there), on a grid too; an unknown method is
# refused.
if(TARGET orvik_cli AND COMMAND orvik_cli_test)
  set(_cr_dir ${CMAKE_CURRENT_SOURCE_DIR}/cli)
  orvik_cli_test(NAME method_regrouped_golden
                 ARGS --model-dir ${_cr_dir}/model --method regrouped ${_cr_dir}/points.csv
                 EXPECT ${_cr_dir}/points.expected.csv)
  orvik_cli_test(NAME method_regrouped_geocentric
                 ARGS --main ${_cr_dir}/model/orvik-3.1.cof --sm ${_cr_dir}/model/sm2geo_coeff
                      --gsm ${_cr_dir}/model/gsm2geo_coeff --geocentric --radians --part internal
                      --degree 1 5 --method REGROUPED --exact -j 2
                 INPUT ${_cr_dir}/geocentric.csv STDOUT_RE "^year,colat,lon,r,X,Y,Z,F,H,D,I\n2005.0,0.5,0.2,6371.2,-65005.367417061")
  orvik_cli_test(NAME method_unknown ARGS --model-dir ${_cr_dir}/model --method fast
                 STATUS 2 STDERR_RE "--method: fast not in \\{exact,regrouped\\}")
endif()
