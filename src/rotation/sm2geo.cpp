// SM-to-geographic rotation: the rotation of SM coefficients at one time and
// the transfer arrays (complex daily amplitudes of every rotation factor) for
// the induced field. Each table value is visited once, in storage order, and
// its harmonic factor is evaluated afresh.
#include "common/limits.hpp"
#include "rotation/table_walk.hpp"
#include "x2geo.h"

using orvik::harmonic_factor;
using orvik::harmonic_pair;
using orvik::max_external_degree;
using orvik::max_harmonics;
using orvik::omega_day;
using orvik::detail::for_each_order_pair;

extern "C" int sm2geo(double fday, int deg_want, int deg_ext, int deg_day, const double *coeff,
                      const double *smcoeff, double *geocoeff) {
  const int ncoeff_ext = deg_ext * (deg_ext + 2);
  for (int i = 0; i < ncoeff_ext; ++i)
    geocoeff[i] = 0.0;
  int ic = 0;
  for_each_order_pair(deg_want, [&](int ism, int igeo) {
    for (int md = -deg_day; md <= deg_day; ++md) {
      const double hd = harmonic_factor(md, omega_day, fday);
      geocoeff[igeo] += smcoeff[ism] * hd * coeff[ic];
      ++ic;
    }
  });
  return 0;
}

// The transfer arrays hold degrees 1..3 and harmonics 0..6. Degrees and
// harmonics beyond that have no element to go to: they are left out (their
// table values are still stepped over), so no call writes outside the arrays.
extern "C" int sm2geo_green(double fday, int deg_want, int deg_ext, int deg_day,
                            const double *coeff, tsm2geo_green green_day_r,
                            tsm2geo_green green_day_i) {
  const int ncoeff_ext = deg_ext * (deg_ext + 2);
  const int nclear = ncoeff_ext < ORVIK_NCOEFF_EXT ? ncoeff_ext : ORVIK_NCOEFF_EXT;
  const int kclear = deg_day < max_harmonics ? deg_day : max_harmonics;
  for (int ism = 0; ism < nclear; ++ism)
    for (int igeo = 0; igeo < nclear; ++igeo)
      for (int k = 0; k <= kclear; ++k) {
        green_day_r[ism][igeo][k] = 0.0;
        green_day_i[ism][igeo][k] = 0.0;
      }
  const int nmax = deg_want < max_external_degree ? deg_want : max_external_degree;
  int ic = 0;
  for_each_order_pair(nmax, [&](int ism, int igeo) {
    for (int md = -deg_day; md <= deg_day; ++md) {
      const int k = md < 0 ? -md : md;
      if (k <= max_harmonics) {
        const double c = coeff[ic];
        double hr, hi;
        harmonic_pair(md, omega_day, fday, hr, hi);
        green_day_r[ism][igeo][k] += hr * c;
        green_day_i[ism][igeo][k] += hi * c;
      }
      ++ic;
    }
  });
  return 0;
}
