/*
 * demo_timing - the timing program: 1000 internal and 1000 external field
 * evaluations on the model in D/ with no output inside the loops; prints the
 * results of the last evaluation only.
 */
#include "demo_common.h"

static tmodel model;

int main(void) {
  double mx = 0, my = 0, mz = 0, f = 0, ex = 0, ey = 0, ez = 0;
  int status, l, i;

  status = demo_load(&model);
  if (status != 0) return status;

  for (l = 1; l <= 100; ++l) {
    for (i = 1; i <= 10; ++i) {
      demo_point p = demo_make_point(i);
      orvik_internal_field_mp(&model, p.fday, p.r, p.theta, p.phi, &mx, &my, &mz, &f);
      orvik_external_field_mp(&model, p.fday, p.r, p.theta, p.phi, p.E_st, p.I_st, p.IMF_By, &ex,
                              &ey, &ez);
    }
  }
  printf(DEMO_RESULT_FORMAT, mx, my, mz, f, ex, ey, ez);
  return 0;
}
