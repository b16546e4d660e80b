// SM-to-geographic rotation: the rotation of SM coefficients at one time and
// the transfer arrays (complex daily amplitudes of every rotation factor) for
// the induced field. Each table value is visited once, in storage order, and
// its harmonic factor is evaluated afresh.
#include "rotation/rotation.hpp"
#include "tmodel.h"
#include "x2geo.h"

using orvik::detail::harmonic_factor;
using orvik::detail::harmonic_pair;
using orvik::detail::kGreenMaxHarm;
using orvik::detail::kGreenNCoeff;
using orvik::detail::kOmegaDay;

extern "C" int sm2geo(double fday, int deg_want, int deg_ext, int deg_day, const double *coeff,
                      const double *smcoeff, double *geocoeff) {
  const int ncoeff_ext = deg_ext * (deg_ext + 2);
  for (int i = 0; i < ncoeff_ext; ++i)
    geocoeff[i] = 0.0;
  int ic = 0;
  for (int n = 1; n <= deg_want; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1) {
      const int ism = indx(n, i2m(i1));
      for (int i2 = 0; i2 <= 2 * n; ++i2) {
        const int igeo = indx(n, i2m(i2));
        for (int md = -deg_day; md <= deg_day; ++md) {
          const double hd = harmonic_factor(md, kOmegaDay, fday);
          geocoeff[igeo] += smcoeff[ism] * hd * coeff[ic];
          ++ic;
        }
      }
    }
  return 0;
}

// The transfer arrays hold degrees 1..3 and harmonics 0..6. Degrees and
// harmonics beyond that have no element to go to: they are left out (their
// table values are still stepped over), so no call writes outside the arrays.
extern "C" int sm2geo_green(double fday, int deg_want, int deg_ext, int deg_day,
                            const double *coeff, tsm2geo_green green_day_r,
                            tsm2geo_green green_day_i) {
  const int ncoeff_ext = deg_ext * (deg_ext + 2);
  const int nclear = ncoeff_ext < kGreenNCoeff ? ncoeff_ext : kGreenNCoeff;
  const int kclear = deg_day < kGreenMaxHarm ? deg_day : kGreenMaxHarm;
  for (int ism = 0; ism < nclear; ++ism)
    for (int igeo = 0; igeo < nclear; ++igeo)
      for (int k = 0; k <= kclear; ++k) {
        green_day_r[ism][igeo][k] = 0.0;
        green_day_i[ism][igeo][k] = 0.0;
      }
  const int nmax = deg_want < 3 ? deg_want : 3;
  int ic = 0;
  for (int n = 1; n <= nmax; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1) {
      const int ism = indx(n, i2m(i1));
      for (int i2 = 0; i2 <= 2 * n; ++i2) {
        const int igeo = indx(n, i2m(i2));
        for (int md = -deg_day; md <= deg_day; ++md) {
          const int k = md < 0 ? -md : md;
          if (k <= kGreenMaxHarm) {
            const double c = coeff[ic];
            double hr, hi;
            harmonic_pair(md, kOmegaDay, fday, hr, hi);
            green_day_r[ism][igeo][k] += hr * c;
            green_day_i[ism][igeo][k] += hi * c;
          }
          ++ic;
        }
      }
    }
  return 0;
}
