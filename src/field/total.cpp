// Total field: the internal field plus the external and induced field, with
// the total intensity formed anew from the summed components.
#include "common/exact_order.hpp"
#include "orvik3d1.h"

extern "C" int orvik_field_mp(tmodel *model, double fday, double rad, double theta, double phi,
                              double est, double ist, double imf_by, double *x, double *y,
                              double *z, double *f) {
  orvik_internal_field_mp(model, fday, rad, theta, phi, x, y, z, f);
  double xe, ye, ze;
  orvik_external_field_mp(model, fday, rad, theta, phi, est, ist, imf_by, &xe, &ye, &ze);
  *x += xe;
  *y += ye;
  *z += ze;
  *f = orvik::detail::order::magnitude(*x, *y, *z);
  return 0;
}
