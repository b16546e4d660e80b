// The literal external and induced field: each source rotated with sm2geo or
// gsm2geo, the transfer arrays of sm2geo_green and gsm2geo_green times the
// Q-response for the induced sets, then magfdz (induced) and magfdz_ext
// (external) to degree 3.
#include "common/limits.hpp"
#include "field/external.hpp"
#include "orvik/x2geo.h"
#include "reference/literal.hpp"

namespace orvik::detail {
namespace {

constexpr int kNSet = external_coefficients;
int count(int n) { return n * (n + 2); }

// Calls fn(n, isrc, igeo) for every pair of a source and a geographic
// coefficient of the same degree 1..deg, in the order of the induced sums:
// degree ascending, source order -n..n, geographic order -n..n.
template <class Fn> void for_pairs(int deg, Fn fn) {
  for (int n = 1; n <= deg; ++n)
    for (int msrc = -n; msrc <= n; ++msrc)
      for (int mgeo = -n; mgeo <= n; ++mgeo)
        fn(n, indx(n, msrc), indx(n, mgeo));
}

// sum[i] += set[i] for i = 0..count-1.
void add_set(double *sum, const double *set, int count) {
  for (int i = 0; i < count; ++i)
    sum[i] += set[i];
}

} // namespace

void external_field_literal(const tmodel &m, double fday, double rad, double theta, double phi,
                            double est, double ist, double imf_by, double &x, double &y,
                            double &z) {
  const ExternalLimits L = external_limits(m);
  double geo_ext_field[kNSet] = {}, geo_ind_field[kNSet] = {};
  double sm_in_geo[kNSet] = {}, induc_sm[kNSet] = {}, est_in_geo[kNSet] = {},
         ist_in_geo[kNSet] = {}, gsm_in_geo[kNSet] = {}, induc_gsm[kNSet] = {},
         imfby_in_geo[kNSet] = {}, induc_imfby[kNSet] = {};
  double sm_est_field[3] = {}, sm_ist_field[3] = {}, gsm_imfby_field[3] = {};
  // Cleared here as well, so that no element is ever read unset.
  tsm2geo_green green_day_r = {}, green_day_i = {}, green_ann_r = {}, green_ann_i = {};

  if (L.sm > 0) {
    sm2geo(fday, L.sm, L.sm_deg_ext, L.sm_deg_day, m.coeff_sm2geo, m.sm, sm_in_geo);
    add_set(geo_ext_field, sm_in_geo, count(L.sm));
  }
  if (L.sm_ind > 0) {
    sm2geo_green(fday, L.sm_ind, L.sm_deg_ext, L.sm_deg_day, m.coeff_sm2geo, green_day_r,
                 green_day_i);
    for_pairs(L.sm_ind, [&](int n, int ism, int igeo) {
      for (int k = 1; k <= L.sm_deg_day; ++k)
        induc_sm[igeo] += q_day_r(n, k) * m.sm[ism] * green_day_r[ism][igeo][k] -
                          q_day_i(n, k) * m.sm[ism] * green_day_i[ism][igeo][k];
    });
    add_set(geo_ind_field, induc_sm, kNSet);
  }
  if (est != est_off) {
    const double fac = m.control[CTRL_EST_FAC] > 0 ? m.est_fac : 1.0;
    // The degree-1 axial SM source ((-fac) * value, 0, 0), rotated and added.
    auto axial_part = [&](double value, double *src, double *set, double *sum) {
      src[0] = (-fac) * value;
      src[1] = 0.0;
      src[2] = 0.0;
      sm2geo(fday, L.est_deg, L.sm_deg_ext, L.sm_deg_day, m.coeff_sm2geo, src, set);
      add_set(sum, set, 3);
    };
    if (m.control[CTRL_EST] > 0) axial_part(est, sm_est_field, est_in_geo, geo_ext_field);
    if (m.control[CTRL_IST] > 0) axial_part(ist, sm_ist_field, ist_in_geo, geo_ind_field);
  }
  const int gsm2geo_deg = imax(L.gsm_ind, L.imfby_ind);
  gsm2geo_green(fday, gsm2geo_deg, L.gsm_deg_ext, L.gsm_deg_day, L.gsm_deg_ann, m.coeff_gsm2geo,
                green_day_r, green_day_i, green_ann_r, green_ann_i);
  if (L.gsm > 0) {
    gsm2geo(fday, L.gsm, L.gsm_deg_ext, L.gsm_deg_day, L.gsm_deg_ann, m.coeff_gsm2geo, m.gsm,
            gsm_in_geo);
    add_set(geo_ext_field, gsm_in_geo, count(L.gsm));
  }
  if (L.gsm_ind > 0) {
    for_pairs(L.gsm_ind, [&](int n, int igsm, int igeo) {
      for (int k = 1; k <= L.gsm_deg_day; ++k)
        induc_gsm[igeo] += q_day_r(n, k) * m.gsm[igsm] * green_day_r[igsm][igeo][k] -
                           q_day_i(n, k) * m.gsm[igsm] * green_day_i[igsm][igeo][k];
      for (int j = 1; j <= L.gsm_deg_ann; ++j)
        induc_gsm[igeo] += q_ann_r(n, j) * m.gsm[igsm] * green_ann_r[igsm][igeo][j] -
                           q_ann_i(n, j) * m.gsm[igsm] * green_ann_i[igsm][igeo][j];
    });
    add_set(geo_ind_field, induc_gsm, kNSet);
  }
  for (int i = 0; i < count(L.imfby); ++i)
    gsm_imfby_field[i] = imf_by * m.imfby[i];
  if (L.imfby > 0) {
    gsm2geo(fday, L.imfby, L.gsm_deg_ext, L.gsm_deg_day, L.gsm_deg_ann, m.coeff_gsm2geo,
            gsm_imfby_field, imfby_in_geo);
    add_set(geo_ext_field, imfby_in_geo, count(L.imfby));
  }
  if (L.imfby_ind > 0) {
    for_pairs(L.imfby_ind, [&](int n, int igsm, int igeo) {
      for (int k = 1; k <= L.gsm_deg_day; ++k)
        induc_imfby[igeo] +=
            (m.imfby[igsm] * imf_by) * (q_day_r(n, k) * green_day_r[igsm][igeo][k] -
                                        q_day_i(n, k) * green_day_i[igsm][igeo][k]);
    });
    add_set(geo_ind_field, induc_imfby, kNSet);
  }

  double p[kExternalLegendre], dp[kExternalLegendre];
  external_legendre(theta, p, dp);
  double xi, yi, zi, xe, ye, ze;
  synthesise_set(true, p, dp, theta, phi, rad, geo_ind_field, xi, yi, zi);
  synthesise_set(false, p, dp, theta, phi, rad, geo_ext_field, xe, ye, ze);
  x = xe + xi;
  y = ye + yi;
  z = ze + zi;
}

} // namespace orvik::detail
