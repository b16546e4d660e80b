// Field synthesis from internal-source (magfdz) and external-source
// (magfdz_ext) spherical-harmonic coefficients at one point. This is the
// literal reference: per-coefficient arrays are always filled, and sin/cos of
// m*phi are evaluated afresh for every (degree, order) pair. In the cap
// around each pole (numerics/pole.hpp) the sums are formed with the
// formulation that is exact there, from theta itself; p and dp then only
// tell the normalisation (a table of plmbar: p(1,0) is cos(theta) when
// Schmidt semi-normalised, sqrt(3) cos(theta) when fully normalised).
#include <cmath>

#include "common/limits.hpp"
#include "numerics/pole.hpp"
#include "numerics/pole_synthesis.hpp"
#include "orvik3d1.h"

namespace {

using orvik::reference_radius;
using orvik::detail::ExternalSource;
using orvik::detail::InternalSource;

template <class Source>
void synthesise(const double *p, const double *dp, double theta, double phi, double r, int lmax,
                const double *g, double *dx, double *dy, double *dz, double *dpot, double *xo,
                double *yo, double *zo, double *ho, double *fo, double *ainc, double *d,
                double *pot_o) {
  const double b = reference_radius / r;
  double x = 0.0, y = 0.0, z = 0.0, pot = 0.0;
  double s = std::sin(theta);
  if (std::fabs(s) < 1e-10) s = 1e-10;

  if (lmax >= 1 && orvik::detail::in_pole_cap(theta)) {
    const int inorm = std::fabs(p[1]) > 1.4 ? 2 : 1;
    const orvik::detail::PoleSums ps = orvik::detail::pole_synthesis<Source>(
        theta, phi, r, lmax, inorm, [g](int k, int) { return g[k]; }, dx, dy, dz, dpot);
    x = ps.x;
    y = ps.y;
    z = ps.z;
    pot = ps.pot;
    lmax = 0; // nothing left for the literal sums below
  }

  for (int l = 1; l <= lmax; ++l) {
    const double bb = Source::radial(b, l);
    const double down = Source::down(l);
    const int k = l * l - 1;
    const int j0 = l * (l + 1) / 2;
    dx[k] = dp[j0] * bb;
    dy[k] = 0.0;
    dz[k] = down * p[j0] * bb;
    dpot[k] = r * p[j0] * bb;
    x += g[k] * dx[k];
    z += g[k] * dz[k];
    pot += g[k] * dpot[k];
    for (int m = 1; m <= l; ++m) {
      const double c = std::cos(static_cast<double>(m) * phi);
      const double sm = std::sin(static_cast<double>(m) * phi);
      const int kg = l * l + 2 * m - 2;
      const int kh = kg + 1;
      const int j = j0 + m;
      const double qn = dp[j] * bb;
      dx[kg] = qn * c;
      dx[kh] = qn * sm;
      const double qe = static_cast<double>(m) * p[j] * bb / s;
      dy[kg] = qe * sm;
      dy[kh] = -qe * c;
      const double qd = down * p[j] * bb;
      dz[kg] = qd * c;
      dz[kh] = qd * sm;
      const double qv = r * p[j] * bb;
      dpot[kg] = qv * c;
      dpot[kh] = qv * sm;
      x = (x + g[kg] * dx[kg]) + g[kh] * dx[kh];
      y = (y + g[kg] * dy[kg]) + g[kh] * dy[kh];
      z = (z + g[kg] * dz[kg]) + g[kh] * dz[kh];
      pot = (pot + g[kg] * dpot[kg]) + g[kh] * dpot[kh];
    }
  }
  const double h = std::sqrt(x * x + y * y);
  *xo = x;
  *yo = y;
  *zo = z;
  *ho = h;
  *fo = std::sqrt(h * h + z * z);
  *ainc = 0.0;
  *d = std::atan2(y, x);
  *pot_o = pot;
}

} // namespace

// The two C entries (declared in orvik3d1.h) are one synthesis over the
// traits of their source.
#define ORVIK_SYNTHESIS_ENTRY(name, Source)                                                        \
  extern "C" int name(const double *p, const double *dp, const double *theta, const double *phi,   \
                      const double *r, const int *lmax, const double *g, double *dx, double *dy,   \
                      double *dz, double *dpot, double *x, double *y, double *z, double *h,        \
                      double *f, double *ainc, double *d, double *pot) {                           \
    synthesise<Source>(p, dp, *theta, *phi, *r, *lmax, g, dx, dy, dz, dpot, x, y, z, h, f, ainc,   \
                       d, pot);                                                                    \
    return 0;                                                                                      \
  }

ORVIK_SYNTHESIS_ENTRY(magfdz, InternalSource)
ORVIK_SYNTHESIS_ENTRY(magfdz_ext, ExternalSource)
#undef ORVIK_SYNTHESIS_ENTRY
