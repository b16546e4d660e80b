/*
 * demo_degree - the model in D/ with its internal field restricted to degrees
 * 1 to 14: prints the result line of every one of 10000 evaluations.
 */
#include "demo_common.h"

static tmodel model;

int main(void) {
  double mx, my, mz, f, ex, ey, ez;
  int status, l, i;

  status = demo_load(&model);
  if (status != 0) return status;
  orvik_control(&model, "DEGREE 1 14");

  for (l = 1; l <= 1000; ++l) {
    for (i = 1; i <= 10; ++i) {
      demo_point p = demo_make_point(i);
      orvik_internal_field_mp(&model, p.fday, p.r, p.theta, p.phi, &mx, &my, &mz, &f);
      orvik_external_field_mp(&model, p.fday, p.r, p.theta, p.phi, p.E_st, p.I_st, p.IMF_By, &ex,
                              &ey, &ez);
      printf(DEMO_RESULT_FORMAT, mx, my, mz, f, ex, ey, ez);
    }
  }
  return 0;
}
