// GSM-to-geographic rotation: as the SM rotation, with a second, annual
// Fourier series inside the daily one. Each table value is visited once, in
// storage order, and its harmonic factors are evaluated afresh.
#include "common/limits.hpp"
#include "rotation/table_walk.hpp"
#include "x2geo.h"

using orvik::harmonic_factor;
using orvik::harmonic_pair;
using orvik::max_external_degree;
using orvik::max_harmonics;
using orvik::omega_day;
using orvik::omega_year;
using orvik::detail::for_each_order_pair;

extern "C" int gsm2geo(double fday, int deg_want, int /*deg_ext*/, int deg_day, int deg_ann,
                       const double *coeff, const double *gsmcoeff, double *geocoeff) {
  // Only the entries of the wanted degrees are cleared (unlike sm2geo).
  const int ncoeff_want = deg_want * (deg_want + 2);
  for (int i = 0; i < ncoeff_want; ++i)
    geocoeff[i] = 0.0;
  int ic = 0;
  for_each_order_pair(deg_want, [&](int igsm, int igeo) {
    for (int md = -deg_day; md <= deg_day; ++md) {
      const double hd = harmonic_factor(md, omega_day, fday);
      for (int ma = -deg_ann; ma <= deg_ann; ++ma) {
        const double ha = harmonic_factor(ma, omega_year, fday);
        geocoeff[igeo] += gsmcoeff[igsm] * hd * ha * coeff[ic];
        ++ic;
      }
    }
  });
  return 0;
}

// As sm2geo_green: degrees above 3 and harmonics above 6 have no element in
// the transfer arrays and are left out.
extern "C" int gsm2geo_green(double fday, int deg_want, int deg_ext, int deg_day, int deg_ann,
                             const double *coeff, tgsm2geo_green green_day_r,
                             tgsm2geo_green green_day_i, tgsm2geo_green green_ann_r,
                             tgsm2geo_green green_ann_i) {
  const int ncoeff_ext = deg_ext * (deg_ext + 2);
  const int nclear = ncoeff_ext < ORVIK_NCOEFF_EXT ? ncoeff_ext : ORVIK_NCOEFF_EXT;
  const int kclear = deg_day < max_harmonics ? deg_day : max_harmonics;
  const int jclear = deg_ann < max_harmonics ? deg_ann : max_harmonics;
  for (int igsm = 0; igsm < nclear; ++igsm)
    for (int igeo = 0; igeo < nclear; ++igeo) {
      for (int k = 0; k <= kclear; ++k)
        green_day_r[igsm][igeo][k] = 0.0;
      for (int j = 0; j <= jclear; ++j)
        green_ann_r[igsm][igeo][j] = 0.0;
      for (int k = 0; k <= kclear; ++k)
        green_day_i[igsm][igeo][k] = 0.0;
      for (int j = 0; j <= jclear; ++j)
        green_ann_i[igsm][igeo][j] = 0.0;
    }
  const int nmax = deg_want < max_external_degree ? deg_want : max_external_degree;
  int ic = 0;
  for_each_order_pair(nmax, [&](int igsm, int igeo) {
    for (int md = -deg_day; md <= deg_day; ++md) {
      const int k = md < 0 ? -md : md;
      double hdr, hdi;
      harmonic_pair(md, omega_day, fday, hdr, hdi);
      for (int ma = -deg_ann; ma <= deg_ann; ++ma) {
        const int j = ma < 0 ? -ma : ma;
        if (k <= max_harmonics && j <= max_harmonics) {
          const double c = coeff[ic];
          double har, hai;
          harmonic_pair(ma, omega_year, fday, har, hai);
          green_day_r[igsm][igeo][k] += hdr * har * c;
          green_day_i[igsm][igeo][k] += hdi * har * c;
          if (md == 0) {
            green_ann_r[igsm][igeo][j] += hdr * har * c;
            green_ann_i[igsm][igeo][j] += hdr * hai * c;
          }
        }
        ++ic;
      }
    }
  });
  return 0;
}
