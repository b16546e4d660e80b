// External (magnetospheric) and induced field at one point: the per-time
// work (the part sets of rotation/fast_rotation.inc and
// field/external_parts.inc at one time), the per-point synthesis, and the
// degree limits of a record.
//
// Sources: the static SM set, the Est and Ist sets (degree-1 axial SM terms),
// the static GSM set and the IMF-By set (GSM, degree 1). Each is rotated into
// geographic coefficients for the time; the daily (and, for the static GSM
// set, annual) harmonics of each rotation factor times the Q-response of the
// Earth give the induced coefficients. The Ist part counts as induced. The
// external sets are summed with magfdz_ext, the induced ones with magfdz, both
// to degree 3.
//
// The fast path computes each harmonic factor once per call (same phase
// expression as the rotation entries) and otherwise runs every product and
// sum in the order of the literal algorithm, so both give the same bits.
#include "field/external.hpp"

#include <cmath>

#include "common/limits.hpp"
#include "numerics/pole.hpp"
#include "numerics/pole_synthesis.hpp"
#include "orvik3d1.h"
#include "rotation/frame.hpp"
#include "x2geo.h"

namespace orvik::detail {
namespace {

constexpr int kExtDeg = max_external_degree; // synthesis degree
constexpr int kNSet = external_coefficients; // coefficients of degrees 1..3
constexpr int kNLeg = kExternalLegendre;
constexpr int kMaxH = max_harmonics;

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
int count(int n) { return n * (n + 2); }

// One time per call: the value types of the included templates are double.
template <class R> constexpr int lanes_of = 1;
double lane(double v, int) { return v; }
void set_lane(double &v, int, double x) { v = x; }

#include "rotation/fast_rotation.inc"
// The part sets over the rotation templates above.
#include "field/external_parts.inc"

// The sums of magfdz (Source = InternalSource) or magfdz_ext (ExternalSource)
// of degree 3 outside the pole cap, with the Legendre values p, dp, the
// cos/sin of m*phi cm, sm, the clamped sin(theta) s and b = a/r: the
// operations of the literal synthesis in its order, without the
// per-coefficient arrays.
template <class Source>
void synthesise(const double *p, const double *dp, const double *cm, const double *sm, double s,
                double b, const double *g, double &xo, double &yo, double &zo) {
  double x = 0.0, y = 0.0, z = 0.0;
  for (int l = 1; l <= kExtDeg; ++l) {
    const double bb = Source::radial(b, l), down = Source::down(l);
    const int k = l * l - 1, j0 = l * (l + 1) / 2;
    x += g[k] * (dp[j0] * bb);
    z += g[k] * (down * p[j0] * bb);
    for (int m = 1; m <= l; ++m) {
      const double c = cm[m], sn = sm[m];
      const int kg = l * l + 2 * m - 2, kh = kg + 1, j = j0 + m;
      const double qn = dp[j] * bb, qe = static_cast<double>(m) * p[j] * bb / s,
                   qd = down * p[j] * bb;
      x = (x + g[kg] * (qn * c)) + g[kh] * (qn * sn);
      y = (y + g[kg] * (qe * sn)) + g[kh] * (-qe * c);
      z = (z + g[kg] * (qd * c)) + g[kh] * (qd * sn);
    }
  }
  xo = x;
  yo = y;
  zo = z;
}

// magfdz of the induced set plus magfdz_ext of the external set at one point,
// with sin and cos of m*phi formed once per order for both.
void synthesise_pair(const double *p, const double *dp, double theta, double phi, double r,
                     const double *gi, const double *ge, double &x, double &y, double &z) {
  double xi, yi, zi, xe, ye, ze;
  if (in_pole_cap(theta)) {
    // The exact formulation, as magfdz and magfdz_ext use it there.
    auto set = [](const double *g) { return [g](int k, int) { return g[k]; }; };
    const PoleSums i = pole_synthesis<InternalSource>(theta, phi, r, kExtDeg, 1, set(gi));
    const PoleSums e = pole_synthesis<ExternalSource>(theta, phi, r, kExtDeg, 1, set(ge));
    xi = i.x, yi = i.y, zi = i.z;
    xe = e.x, ye = e.y, ze = e.z;
  } else {
    const double b = reference_radius / r;
    double s = std::sin(theta);
    if (std::fabs(s) < 1e-10) s = 1e-10;
    double cm[kExtDeg + 1], sm[kExtDeg + 1];
    for (int m = 1; m <= kExtDeg; ++m) {
      cm[m] = std::cos(static_cast<double>(m) * phi);
      sm[m] = std::sin(static_cast<double>(m) * phi);
    }
    synthesise<InternalSource>(p, dp, cm, sm, s, b, gi, xi, yi, zi);
    synthesise<ExternalSource>(p, dp, cm, sm, s, b, ge, xe, ye, ze);
  }
  x = xe + xi;
  y = ye + yi;
  z = ze + zi;
}

void add_set(double *sum, const double *set, int n) {
  for (int i = 0; i < n; ++i)
    sum[i] += set[i];
}

} // namespace

ExternalLimits external_limits(const tmodel &m) {
  ExternalLimits L;
  L.sm_deg_ext = clampi(m.sm2geo_deg_ext, 0, kExtDeg);
  L.sm_deg_day = clampi(m.sm2geo_deg_day, 0, kMaxH);
  L.gsm_deg_ext = clampi(m.gsm2geo_deg_ext, 0, kExtDeg);
  L.gsm_deg_day = clampi(m.gsm2geo_deg_day, 0, kMaxH);
  L.gsm_deg_ann = clampi(m.gsm2geo_deg_ann, 0, kMaxH);
  L.sm = clampi(m.control[CTRL_SM], 0, L.sm_deg_ext);
  L.sm_ind = clampi(m.control[CTRL_SM_IND], 0, L.sm_deg_ext);
  L.est_deg = L.sm_deg_ext < 1 ? L.sm_deg_ext : 1;
  L.gsm = clampi(m.control[CTRL_GSM], 0, L.gsm_deg_ext);
  L.gsm_ind = clampi(m.control[CTRL_GSM_IND], 0, L.gsm_deg_ext);
  const int imf_max = L.gsm_deg_ext < 1 ? L.gsm_deg_ext : 1;
  L.imfby = clampi(m.control[CTRL_IMFBY], 0, imf_max);
  L.imfby_ind = clampi(m.control[CTRL_IMFBY_IND], 0, imf_max);
  return L;
}

void compose_sets(const tmodel &m, const ExternalLimits &L, bool est_on, const ExternalParts &P,
                  ExternalSets &S) {
  for (int i = 0; i < kNSet; ++i)
    S.ext[i] = S.ind[i] = 0.0;
  if (L.sm > 0) add_set(S.ext, P.sm_in_geo, count(L.sm));
  if (L.sm_ind > 0) add_set(S.ind, P.induc_sm, kNSet);
  if (est_on) {
    if (m.control[CTRL_EST] > 0) add_set(S.ext, P.est_in_geo, 3);
    if (m.control[CTRL_IST] > 0) add_set(S.ind, P.ist_in_geo, 3);
  }
  if (L.gsm > 0) add_set(S.ext, P.gsm_in_geo, count(L.gsm));
  if (L.gsm_ind > 0) add_set(S.ind, P.induc_gsm, kNSet);
  if (L.imfby > 0) add_set(S.ext, P.imfby_in_geo, count(L.imfby));
  if (L.imfby_ind > 0) add_set(S.ind, P.induc_imfby, kNSet);
}

void external_sets(const tmodel &m, const ExternalLimits &L, double fday, double est, double ist,
                   double imf_by, ExternalSets &sets, ExternalParts *parts) {
  Harmonics<double> h;
  const int ndays = L.sm_deg_day > L.gsm_deg_day ? L.sm_deg_day : L.gsm_deg_day;
  fill_harmonics(fday, ndays, L.gsm_deg_ann, h);
  ExternalParts P{};
  const bool est_on = est != est_off;
  build_parts(m, L, h, est, ist, imf_by, est_on, P);
  compose_sets(m, L, est_on, P, sets);
  if (parts) *parts = P;
}

void external_synthesis(const ExternalSets &sets, double rad, double theta, double phi, double &x,
                        double &y, double &z) {
  double p[kNLeg], dp[kNLeg];
  external_legendre(theta, p, dp);
  synthesise_pair(p, dp, theta, phi, rad, sets.ind, sets.ext, x, y, z);
}

void external_legendre(double theta, double *p, double *dp) {
  const double costh = std::cos(theta);
  const int lmax = kExtDeg, inorm = 1;
  plmbar(p, dp, &costh, &lmax, &inorm);
}

void synthesise_set(bool internal, const double *p, const double *dp, double theta, double phi,
                    double rad, const double *g, double &x, double &y, double &z) {
  double dx[kNSet], dy[kNSet], dz[kNSet], dpot[kNSet], h, f, ainc, d, pot;
  const int lmax = kExtDeg;
  if (internal)
    magfdz(p, dp, &theta, &phi, &rad, &lmax, g, dx, dy, dz, dpot, &x, &y, &z, &h, &f, &ainc, &d,
           &pot);
  else
    magfdz_ext(p, dp, &theta, &phi, &rad, &lmax, g, dx, dy, dz, dpot, &x, &y, &z, &h, &f, &ainc, &d,
               &pot);
}

void external_field(const tmodel &m, double fday, double rad, double theta, double phi, double est,
                    double ist, double imf_by, double &x, double &y, double &z) {
  ExternalSets S;
  external_sets(m, external_limits(m), fday, est, ist, imf_by, S);
  external_synthesis(S, rad, theta, phi, x, y, z);
}

void external_field_parts(const tmodel &m, double fday, double rad, double theta, double phi,
                          double est, double ist, double imf_by, double &x, double &y, double &z,
                          ExternalParts &parts) {
  ExternalSets S;
  external_sets(m, external_limits(m), fday, est, ist, imf_by, S, &parts);
  external_synthesis(S, rad, theta, phi, x, y, z);
}

} // namespace orvik::detail
