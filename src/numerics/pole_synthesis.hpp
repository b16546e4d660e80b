// Field synthesis in the cap around each pole (numerics/pole.hpp), in a
// formulation that is exact there. magfdz and magfdz_ext (and through them
// the literal field paths) and every fast path use it for points in the cap,
// so all of them give the same bits there.
//
// The Legendre functions are formed degree by degree from cos(theta) and
// sin(theta), both taken from theta itself (never sin^2 as (1 - z)(1 + z)
// from a rounded z = cos(theta)). For orders m >= 1 the recurrences run on
// P(n,m)/sin(theta), whose sectoral seeds are sqrt(3) (m = 1) and
// sqrt((2m+1)/(2m)) sin(theta) times the previous seed: the quotient stays
// finite at sin(theta) = 0, where it is the order-1 limit of the east
// component, and P(n,m) is sin(theta) times it. No division by sin(theta)
// remains. At theta = 0 and pi the components are those of the meridian
// frame of phi: north toward the pole along phi, east 90 degrees to its right.
//
// The summation order is that of magfdz: degrees ascending, order 0 first,
// then each order with its g term before its h term.
#pragma once

#include <cmath>
#include <vector>

#include "common/limits.hpp"
#include "tmodel.h"

namespace orvik::detail {

// Legendre functions of one degree at a time, exact near the poles.
// Degree 0 after construction; next() moves to the next degree.
class PoleLegendre {
public:
  // inorm: 1 Schmidt semi-normalised, 2 fully normalised (as plmbar).
  PoleLegendre(double theta, int lmax, int inorm);
  PoleLegendre(const PoleLegendre &) = delete;
  PoleLegendre &operator=(const PoleLegendre &) = delete;

  void next();
  int degree() const { return l_; }
  // Values of the current degree l, orders m = 0..l.
  const double *p() const { return p_; }   // P(l,m)
  const double *dp() const { return dp_; } // dP(l,m)/dtheta
  // P(l,m)/sin(theta) for m >= 1, finite at sin(theta) = 0 (index 0 unused).
  const double *q() const { return q_; }

private:
  int lmax_, inorm_, l_ = 0;
  double z_, t_, sign_;          // cos(theta), |sin(theta)|, sign of sin(theta)
  double pz1_ = 1.0, pz2_ = 0.0; // unnormalised zonal polynomials of degrees l, l-1
  double seed_ = 0.0;            // fully normalised P(l,l)/sin(theta)
  // Fully normalised quotients P/sin of degrees l, l-1, l-2 (rotating).
  double *qf_[3];
  double *p_, *dp_, *q_;
  static constexpr int kFixed = MAX_0_DEG + 2;
  double fixed_[6 * kFixed];
  std::vector<double> heap_; // only for degrees beyond MAX_0_DEG
};

// Radial dependence of the two kinds of sources, as magfdz and magfdz_ext.
struct InternalSource {
  static double radial(double b, int l) { return std::pow(b, l + 2); }
  static double down(int l) { return -static_cast<double>(l + 1); }
};
struct ExternalSource {
  static double radial(double b, int l) { return std::pow(b, 1 - l); }
  static double down(int l) { return static_cast<double>(l); }
};

struct PoleSums {
  double x = 0.0, y = 0.0, z = 0.0, pot = 0.0;
};

// The sums of magfdz (Source = InternalSource) or magfdz_ext (ExternalSource)
// of degrees 1..lmax at (theta, phi, r) with the coefficient coef(k, n) of
// position k, degree n. dx, dy, dz, dpot: per-coefficient arrays, filled as
// magfdz fills them, or all null.
template <class Source, class Coef>
PoleSums pole_synthesis(double theta, double phi, double r, int lmax, int inorm, Coef &&coef,
                        double *dx = nullptr, double *dy = nullptr, double *dz = nullptr,
                        double *dpot = nullptr) {
  PoleSums s;
  if (lmax < 1) return s;
  const double b = reference_radius / r;
  PoleLegendre leg(theta, lmax, inorm);
  // cos(m phi) and sin(m phi), once per order.
  double trig_fixed[2 * (MAX_0_DEG + 1)];
  std::vector<double> trig_heap;
  double *cm = trig_fixed;
  if (lmax > MAX_0_DEG) {
    trig_heap.resize(2 * static_cast<std::size_t>(lmax + 1));
    cm = trig_heap.data();
  }
  double *smv = cm + lmax + 1;
  for (int m = 1; m <= lmax; ++m) {
    cm[m] = std::cos(static_cast<double>(m) * phi);
    smv[m] = std::sin(static_cast<double>(m) * phi);
  }
  double x = 0.0, y = 0.0, z = 0.0, pot = 0.0;
  for (int l = 1; l <= lmax; ++l) {
    leg.next();
    const double *p = leg.p(), *dp = leg.dp(), *q = leg.q();
    const double bb = Source::radial(b, l);
    const double down = Source::down(l);
    const int k = l * l - 1;
    const double qn0 = dp[0] * bb, qd0 = down * p[0] * bb, qv0 = r * p[0] * bb;
    if (dx) {
      dx[k] = qn0;
      dy[k] = 0.0;
      dz[k] = qd0;
      dpot[k] = qv0;
    }
    const double g0 = coef(k, l);
    x += g0 * qn0;
    z += g0 * qd0;
    pot += g0 * qv0;
    for (int m = 1; m <= l; ++m) {
      const double c = cm[m], sm = smv[m];
      const int kg = l * l + 2 * m - 2, kh = kg + 1;
      const double qn = dp[m] * bb;
      const double qe = static_cast<double>(m) * q[m] * bb;
      const double qd = down * p[m] * bb;
      const double qv = r * p[m] * bb;
      const double ux = qn * c, vx = qn * sm, uy = qe * sm, vy = -qe * c, uz = qd * c, vz = qd * sm,
                   uv = qv * c, vv = qv * sm;
      if (dx) {
        dx[kg] = ux;
        dx[kh] = vx;
        dy[kg] = uy;
        dy[kh] = vy;
        dz[kg] = uz;
        dz[kh] = vz;
        dpot[kg] = uv;
        dpot[kh] = vv;
      }
      const double gg = coef(kg, l), gh = coef(kh, l);
      x = (x + gg * ux) + gh * vx;
      y = (y + gg * uy) + gh * vy;
      z = (z + gg * uz) + gh * vz;
      pot = (pot + gg * uv) + gh * vv;
    }
  }
  s.x = x;
  s.y = y;
  s.z = z;
  s.pot = pot;
  return s;
}

} // namespace orvik::detail
