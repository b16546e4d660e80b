/*
 * demo_points - evaluates the internal and the external field of the model in
 * D/ at eleven synthetic points and prints, for each, its inputs and results.
 */
#include "demo_common.h"

static tmodel model;

int main(void) {
  double mx, my, mz, f, ex, ey, ez;
  int status, i;

  printf("opening %s\n", DEMO_MAIN_FILE);
  status = demo_load(&model);
  if (status != 0) return status;

  for (i = 0; i <= 10; ++i) {
    demo_point p = demo_make_point(i);
    printf(DEMO_ECHO_FORMAT, p.fday, p.r, p.theta, p.phi, p.E_st, p.I_st, p.IMF_By);
    orvik_internal_field_mp(&model, p.fday, p.r, p.theta, p.phi, &mx, &my, &mz, &f);
    orvik_external_field_mp(&model, p.fday, p.r, p.theta, p.phi, p.E_st, p.I_st, p.IMF_By, &ex, &ey,
                            &ez);
    printf(DEMO_RESULT_FORMAT, mx, my, mz, f, ex, ey, ez);
  }
  return 0;
}
