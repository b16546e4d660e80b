// Field synthesis from internal-source (magfdz) and external-source
// (magfdz_ext) spherical-harmonic coefficients at one point. This is the
// literal reference: per-coefficient arrays are always filled, and sin/cos of
// m*phi are evaluated afresh for every (degree, order) pair.
#include <cmath>

#include "common/limits.hpp"
#include "orvik3d1.h"

namespace {

using orvik::reference_radius;

// Internal sources: radial factor b^(l+2), downward factor -(l+1).
struct InternalSource {
  static double radial(double b, int l) { return std::pow(b, l + 2); }
  static double down(int l) { return -static_cast<double>(l + 1); }
};

// External sources: radial factor b^(1-l), downward factor l.
struct ExternalSource {
  static double radial(double b, int l) { return std::pow(b, 1 - l); }
  static double down(int l) { return static_cast<double>(l); }
};

template <class Source>
void synthesise(const double *p, const double *dp, double theta, double phi, double r, int lmax,
                const double *g, double *dx, double *dy, double *dz, double *dpot, double *xo,
                double *yo, double *zo, double *ho, double *fo, double *ainc, double *d,
                double *pot_o) {
  const double b = reference_radius / r;
  double x = 0.0, y = 0.0, z = 0.0, pot = 0.0;
  double s = std::sin(theta);
  if (std::fabs(s) < 1e-10) s = 1e-10;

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

extern "C" int magfdz(const double *p, const double *dp, const double *theta, const double *phi,
                      const double *r, const int *lmax, const double *g, double *dx, double *dy,
                      double *dz, double *dpot, double *x, double *y, double *z, double *h,
                      double *f, double *ainc, double *d, double *pot) {
  synthesise<InternalSource>(p, dp, *theta, *phi, *r, *lmax, g, dx, dy, dz, dpot, x, y, z, h, f,
                             ainc, d, pot);
  return 0;
}

extern "C" int magfdz_ext(const double *p, const double *dp, const double *theta, const double *phi,
                          const double *r, const int *lmax, const double *g, double *dx, double *dy,
                          double *dz, double *dpot, double *x, double *y, double *z, double *h,
                          double *f, double *ainc, double *d, double *pot) {
  synthesise<ExternalSource>(p, dp, *theta, *phi, *r, *lmax, g, dx, dy, dz, dpot, x, y, z, h, f,
                             ainc, d, pot);
  return 0;
}
