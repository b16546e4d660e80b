// External (magnetospheric) and induced field of a loaded model at one point.
//
// Two implementations that give the same bits:
//  - external_field: the fast path. Every daily and annual harmonic factor is
//    computed once per call and the rotation, transfer and induction sums run
//    in the same order with the same operations as the literal algorithm.
//  - external_field_literal (reference library, reference/literal.hpp): the
//    algorithm as written, over the rotation entries sm2geo, sm2geo_green,
//    gsm2geo, gsm2geo_green and the numerics plmbar, magfdz, magfdz_ext.
// external_field is external_sets (the per-time work) then external_synthesis
// (the per-point work); external_points runs the first once per distinct time
// and drivers of a batch, in lanes of times, with the same bits.
// All clamp the degrees of an edited record with external_limits(), so no
// record makes them read or write outside an array. None prints.
#pragma once

#include <cstddef>

#include "tmodel.h"

namespace orvik::detail {

// Working degrees of one external evaluation, taken from the record and
// limited to what the arrays and the rotation tables can hold. For a record
// the loader produced every value equals the record's own.
struct ExternalLimits {
  int sm_deg_ext, sm_deg_day;                // SM rotation table header, 0..3 / 0..6
  int gsm_deg_ext, gsm_deg_day, gsm_deg_ann; // GSM rotation table header, 0..3 / 0..6 / 0..6
  int sm, sm_ind;                            // CTRL_SM, CTRL_SM_IND: 0..sm_deg_ext
  int est_deg;                               // degree of the Est/Ist rotation: min(1, sm_deg_ext)
  int gsm, gsm_ind;                          // CTRL_GSM, CTRL_GSM_IND: 0..gsm_deg_ext
  int imfby, imfby_ind;                      // CTRL_IMFBY, CTRL_IMFBY_IND: 0..min(1, gsm_deg_ext)
};

// The one place where the degrees of a record are limited.
ExternalLimits external_limits(const tmodel &m);

// The eight part sets (geographic coefficients, degrees 1..3) of one
// evaluation, as the verbose echo synthesises them one by one. R is double,
// or a vector of times (one per lane) inside the fast paths.
template <class R> struct ExternalPartsOf {
  R sm_in_geo[ORVIK_NCOEFF_EXT], induc_sm[ORVIK_NCOEFF_EXT], est_in_geo[ORVIK_NCOEFF_EXT],
      ist_in_geo[ORVIK_NCOEFF_EXT];
  R gsm_in_geo[ORVIK_NCOEFF_EXT], induc_gsm[ORVIK_NCOEFF_EXT], imfby_in_geo[ORVIK_NCOEFF_EXT],
      induc_imfby[ORVIK_NCOEFF_EXT];
};
using ExternalParts = ExternalPartsOf<double>;

// The two sets that depend on the time and the drivers only: the external
// coefficients (synthesised with magfdz_ext) and the induced ones (magfdz).
struct ExternalSets {
  double ext[ORVIK_NCOEFF_EXT], ind[ORVIK_NCOEFF_EXT];
};

// The per-time work of one evaluation: the sets at fday with the drivers est,
// ist, imf_by (and, if parts is not null, the eight part sets).
void external_sets(const tmodel &m, const ExternalLimits &L, double fday, double est, double ist,
                   double imf_by, ExternalSets &sets, ExternalParts *parts = nullptr);

// The per-point work: the sets synthesised at (rad, theta, phi) and added,
// x = external + induced (same for y, z).
void external_synthesis(const ExternalSets &sets, double rad, double theta, double phi, double &x,
                        double &y, double &z);

// The per-time work of n times at once (time i with the drivers est[i],
// ist[i], imf_by[i] into out[i]), W times side by side in vector lanes;
// each set equals external_sets' to the bit. width: a lane request as
// simd::exact_resolve takes it (0 the widest the processor runs).
void external_sets_lanes(const tmodel &m, const ExternalLimits &L, std::size_t n,
                         const double *fday, const double *est, const double *ist,
                         const double *imf_by, ExternalSets *out, int width);

// The external field of n points with finite positions: input k (0 fday,
// 1 rad, 2 theta, 3 phi, 4 est, 5 ist, 6 imf_by) of point i is in[k][i]. The
// per-time work runs once per distinct (time, drivers) among the points (bits
// compared), in lanes of times (width as external_sets_lanes); each point then
// only has its synthesis. Each x[i], y[i], z[i] equals external_field's to
// the bit. Working storage once per thread.
void external_points(const tmodel &m, std::size_t n, const double *const in[7], double *x,
                     double *y, double *z, int width);

// The eight part sets of one time combined into the two sets, in the order
// of the literal algorithm: SM, Est, GSM, IMF-By into the external set; SM
// induced, Ist, GSM induced, IMF-By induced into the induced one. est_on:
// the Est value differs from est_off.
void compose_sets(const tmodel &m, const ExternalLimits &L, bool est_on, const ExternalParts &parts,
                  ExternalSets &sets);

// Fast path: same bits as the literal algorithm; const, thread-safe, allocates
// nothing, prints nothing.
void external_field(const tmodel &m, double fday, double rad, double theta, double phi, double est,
                    double ist, double imf_by, double &x, double &y, double &z);

// The same evaluation that also hands out the eight part sets.
void external_field_parts(const tmodel &m, double fday, double rad, double theta, double phi,
                          double est, double ist, double imf_by, double &x, double &y, double &z,
                          ExternalParts &parts);

// Schmidt Legendre values (plmbar, inorm 1) of degrees 0..3 of cos(theta),
// kExternalLegendre of each, shared by every synthesis of one evaluation.
inline constexpr int kExternalLegendre = 10;
void external_legendre(double theta, double *p, double *dp);

// One coefficient set (degrees 1..3) alone, with the literal synthesis:
// magfdz for an internal (induced) set, magfdz_ext for an external one.
void synthesise_set(bool internal, const double *p, const double *dp, double theta, double phi,
                    double rad, const double *g, double &x, double &y, double &z);

// Q-response of the Earth: induced / inducing coefficient, degree n = 1..3
// (rows), harmonic 1..6 (columns), daily and annual, real and imaginary.
using QTable = double[ORVIK_MAX_EXT_DEG][ORVIK_MAX_HARM];
extern const QTable kQDayR, kQDayI, kQAnnR, kQAnnI;
inline double q_day_r(int n, int k) { return kQDayR[n - 1][k - 1]; }
inline double q_day_i(int n, int k) { return kQDayI[n - 1][k - 1]; }
inline double q_ann_r(int n, int k) { return kQAnnR[n - 1][k - 1]; }
inline double q_ann_i(int n, int k) { return kQAnnI[n - 1][k - 1]; }

} // namespace orvik::detail
