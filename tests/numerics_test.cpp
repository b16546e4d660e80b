// Legendre functions and the internal and external syntheses against closed
// forms, special functions of the standard library and finite differences of
// their own potential.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "orvik3d1.h"
#include "support/capture.hpp"

namespace {

// Checks plmbar, which tabulates Legendre functions, and the two syntheses that use its tables,
// magfdz for internal and magfdz_ext for external sources. Legendre fills p and dp for a
// cos(theta), synth passes them with coefficients g to the chosen routine, and the tests compare
// the sums and per-coefficient arrays with closed forms, scaling laws in r or the numerical
// gradient of the returned potential. synth does not check the table's status, so the field tests
// rest on plmbar working. Marker values in output arrays make a stray or absent write visible.
constexpr double kPi = std::numbers::pi;
// Reference radius a, in the unit of r. At r = kA the factor (a/r)^(n+2) is 1, so the field can be
// compared with bare coefficients.
constexpr double kA = 6371.2;

// Position of degree l, order m in a triangle stored by rows of degree: row l starts at l(l+1)/2,
// so (2, 1) is 3 + 1 = 4. Needs 0 <= m <= l; m = l + 1 would land in the next row.
int at(int l, int m) { return l * (l + 1) / 2 + m; }

using Capture = orvik::testing::MessageCapture;

struct Legendre {
  std::vector<double> p, dp;
  int status;
  // Allocates (lmax+1)(lmax+2)/2 + 1 slots, one more than the triangle needs: 11 for lmax 3, where
  // at(3, 3) is 9. dp takes its size from p, so p has to stay declared first. inorm 1 asks for
  // Schmidt values, 2 for full normalisation.
  Legendre(double z, int lmax, int inorm)
      : p(static_cast<size_t>((lmax + 1) * (lmax + 2) / 2 + 1), 0.0), dp(p.size(), 0.0) {
    status = plmbar(p.data(), dp.data(), &z, &lmax, &inorm);
  }
};

// Fully normalised value from the standard library's spherical harmonics:
// sph_legendre includes the Condon-Shortley phase and 1/sqrt(4 pi).
double full_norm(int l, int m, double theta) {
  const double y = std::sph_legendre(l, m, theta);
  // The sign removes the (-1)^m phase, and sqrt(2) merges orders +m and -m into one real term. For
  // l = m = 1 the library gives -sqrt(3/(8 pi)) sin(theta); times -1, sqrt(4 pi) and sqrt(2) that
  // is sqrt(3) sin(theta).
  return (m % 2 ? -1.0 : 1.0) * std::sqrt(4.0 * kPi) * (m ? std::sqrt(2.0) : 1.0) * y;
}

TEST(Plmbar, FullNormalisationAgainstSphericalHarmonics) {
  for (double theta : {0.0, 0.3, 1.0, kPi / 2, 2.0, 3.0, kPi}) {
    const Legendre L(std::cos(theta), 120, 2);
    ASSERT_EQ(L.status, 0);
    for (int l = 0; l <= 120; ++l)
      for (int m = 0; m <= l; ++m) {
        const double ref = full_norm(l, m, theta);
        EXPECT_NEAR(L.p[at(l, m)], ref, 1e-11 * (1.0 + std::fabs(ref)))
            << "l " << l << " m " << m << " theta " << theta;
      }
  }
}

TEST(Plmbar, SchmidtClosedFormsLowDegrees) {
  for (double theta : {0.0, 0.2, 0.9, 1.7, 2.9, kPi}) {
    const double c = std::cos(theta), s = std::sin(theta);
    const Legendre L(c, 3, 1);
    // Rows are {l, m, value}; small integers pass through double exactly, so l and m can be cast
    // back for the index.
    const double ref[][3] = {
        {0, 0, 1},
        {1, 0, c},
        {1, 1, s},
        {2, 0, 1.5 * c * c - 0.5},
        {2, 1, std::sqrt(3.0) * s * c},
        {2, 2, std::sqrt(3.0) / 2 * s * s},
        {3, 0, 0.5 * (5 * c * c * c - 3 * c)},
        {3, 1, std::sqrt(6.0) / 4 * s * (5 * c * c - 1)},
        {3, 2, std::sqrt(15.0) / 2 * c * s * s},
        {3, 3, std::sqrt(10.0) / 4 * s * s * s},
    };
    for (const auto &r : ref)
      EXPECT_NEAR(L.p[at(int(r[0]), int(r[1]))], r[2], 1e-15 * 8) << r[0] << " " << r[1];
  }
}

TEST(Plmbar, DerivativeAgainstFiniteDifferenceInTheta) {
  const int lmax = 40;
  const double h = 1e-5;
  for (double theta : {0.05, 0.4, 1.2, kPi / 2, 2.3, 3.0}) {
    // dp is the derivative by theta, not by z = cos(theta), so the shifted tables are built at
    // cos(theta +- h). The smallest theta, 0.05, is far above h, which keeps both points on the
    // same side of the pole.
    const Legendre L(std::cos(theta), lmax, 1);
    const Legendre Lp(std::cos(theta + h), lmax, 1);
    const Legendre Lm(std::cos(theta - h), lmax, 1);
    for (int l = 0; l <= lmax; ++l)
      for (int m = 0; m <= l; ++m) {
        const double fd = (Lp.p[at(l, m)] - Lm.p[at(l, m)]) / (2 * h);
        // The difference is off by about h^2/6 times the third derivative, which grows like l^3:
        // near 1e-6 for l = 40. The bound widens with l and allows 8.2e-5 there.
        EXPECT_NEAR(L.dp[at(l, m)], fd, 2e-6 * (1 + l)) << l << " " << m << " " << theta;
      }
  }
}

TEST(Plmbar, FullIsSqrtTwoLPlusOneTimesSchmidt) {
  for (double z : {-1.0, -0.7, 0.0, 0.123, 0.99, 1.0}) {
    const Legendre S(z, 120, 1), F(z, 120, 2);
    for (int l = 0; l <= 120; ++l)
      for (int m = 0; m <= l; ++m) {
        const double k = std::sqrt(2.0 * l + 1.0);
        EXPECT_NEAR(F.p[at(l, m)], k * S.p[at(l, m)], 1e-13 * (1 + std::fabs(F.p[at(l, m)])));
        EXPECT_NEAR(F.dp[at(l, m)], k * S.dp[at(l, m)], 1e-12 * (1 + std::fabs(F.dp[at(l, m)])));
      }
  }
}

TEST(Plmbar, EdgeCases) {
  {
    const Legendre L(0.3, 0, 1);
    EXPECT_EQ(L.status, 0);
    EXPECT_EQ(L.p[0], 1.0);
    EXPECT_EQ(L.dp[0], 0.0);
  }
  {
    const double z = 0.6;
    const Legendre L(z, 1, 1);
    EXPECT_DOUBLE_EQ(L.p[at(1, 0)], z);
    EXPECT_DOUBLE_EQ(L.p[at(1, 1)], std::sqrt(1 - z * z));
    EXPECT_DOUBLE_EQ(L.dp[at(1, 0)], -std::sqrt(1 - z * z));
    EXPECT_DOUBLE_EQ(L.dp[at(1, 1)], z);
  }
  // Poles: every order m >= 1 is exactly 0, dp(l,1) is not.
  for (double z : {1.0, -1.0}) {
    const Legendre L(z, 30, 1);
    for (int l = 1; l <= 30; ++l) {
      for (int m = 1; m <= l; ++m)
        EXPECT_EQ(L.p[at(l, m)], 0.0);
      EXPECT_NE(L.dp[at(l, 1)], 0.0);
      // Near a pole P(l,1) is sqrt(l(l+1)/2) sin(theta) up to sign, so its slope there is 1 for l
      // = 1 and sqrt(3) for l = 2. The absolute value is taken because at z = -1 the sign
      // alternates with l.
      EXPECT_NEAR(std::fabs(L.dp[at(l, 1)]), std::sqrt(l * (l + 1) / 2.0), 1e-12 * l * l);
    }
  }
  // Rejected arguments: message, status, arrays untouched.
  struct Bad {
    double z;
    int lmax, inorm, status;
    std::string message;
  };
  // The row with z = -2 and inorm 0 breaks two rules and expects -1, which fixes that z is tested
  // before inorm.
  const Bad bad[] = {
      {1.5, 3, 1, -1, "plmbar: bad arguments. lmax = 3, z =         1.5000\n"},
      {0.5, -1, 1, -1, "plmbar: bad arguments. lmax = -1, z =         0.5000\n"},
      {0.5, 3, 3, -2,
       "plmbar: plmbar: inorm incorrect: use inorm=1 for schmidt norm\n  inorm=2 for full norm.\n"},
      {-2.0, 3, 0, -1, "plmbar: bad arguments. lmax = 3, z =        -2.0000\n"},
      // z not a number is treated like |z| > 1.
      {std::nan(""), 3, 1, -1, "plmbar: bad arguments. lmax = 3, z =            nan\n"},
      {-std::nan(""), 0, 2, -1, "plmbar: bad arguments. lmax = 0, z =           -nan\n"},
  };
  for (const Bad &b : bad) {
    // Sixteen slots exceed the 10 entries of lmax 3, and 7 and 9 differ from the zeros a cleared
    // array would show.
    std::vector<double> p(16, 7.0), dp(16, 9.0);
    Capture cap;
    EXPECT_EQ(plmbar(p.data(), dp.data(), &b.z, &b.lmax, &b.inorm), b.status);
    EXPECT_EQ(cap.text, b.message);
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(p[k], 7.0);
      EXPECT_EQ(dp[k], 9.0);
    }
  }
}

// One synthesis with all outputs.
struct Synth {
  std::vector<double> dx, dy, dz, dpot;
  double x, y, z, h, f, ainc, d, pot;
};

using SynthFn = decltype(&magfdz);

Synth synth(SynthFn fn, const std::vector<double> &g, int lmax, double theta, double phi,
            double r) {
  // The table is built for at least degree 0, while fn still gets the caller's lmax, negative or
  // not.
  const Legendre L(std::cos(theta), lmax < 0 ? 0 : lmax, 1);
  Synth s;
  const size_t n = g.size() + 4;
  // The marker also fills four slots beyond the coefficients, so a write just past the end lands
  // in owned memory and is seen. ainc starts at 99 for a like reason: a later 0 must come from fn.
  s.dx.assign(n, 1234.5);
  s.dy.assign(n, 1234.5);
  s.dz.assign(n, 1234.5);
  s.dpot.assign(n, 1234.5);
  s.ainc = 99.0;
  fn(L.p.data(), L.dp.data(), &theta, &phi, &r, &lmax, g.data(), s.dx.data(), s.dy.data(),
     s.dz.data(), s.dpot.data(), &s.x, &s.y, &s.z, &s.h, &s.f, &s.ainc, &s.d, &s.pot);
  return s;
}

std::vector<double> random_coeffs(int lmax, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Number of terms for degrees 1 to lmax: 80 for lmax 8. Degree l fills l^2 - 1 to (l+1)^2 - 2,
  // so degree 2 is 3 to 7.
  std::vector<double> g(static_cast<size_t>(lmax * (lmax + 2)));
  for (auto &v : g)
    v = 1000.0 * u(rng);
  return g;
}

// x, y, z against central differences of the routine's own potential.
void check_potential_gradient(SynthFn fn, const char *name) {
  const int lmax = 8;
  const auto g = random_coeffs(lmax, 3);
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int k = 0; k < 30; ++k) {
    // theta stays within 0.1 to 3.0, because the y check divides by sin(theta); r spans 6000 to
    // 14000 and so lies on both sides of a.
    const double theta = 0.1 + 2.9 * u(rng), phi = 6.28 * u(rng), r = 6000.0 + 8000.0 * u(rng);
    const Synth s = synth(fn, g, lmax, theta, phi, r);
    const double ht = 1e-5, hp = 1e-5, hr = 1e-3;
    const double dvt =
        (synth(fn, g, lmax, theta + ht, phi, r).pot - synth(fn, g, lmax, theta - ht, phi, r).pot) /
        (2 * ht);
    const double dvp =
        (synth(fn, g, lmax, theta, phi + hp, r).pot - synth(fn, g, lmax, theta, phi - hp, r).pot) /
        (2 * hp);
    const double dvr =
        (synth(fn, g, lmax, theta, phi, r + hr).pot - synth(fn, g, lmax, theta, phi, r - hr).pot) /
        (2 * hr);
    const double scale = 1e-6 * (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z) + 1.0);
    // The field is minus the gradient of the potential. North runs against theta and down against
    // r, so those minus signs cancel; east runs with phi and keeps its own.
    EXPECT_NEAR(s.x, dvt / r, scale) << name << " theta " << theta;
    EXPECT_NEAR(s.y, -dvp / (r * std::sin(theta)), scale) << name;
    EXPECT_NEAR(s.z, dvr, scale) << name;
    // The sums are those of the per-coefficient arrays.
    double sx = 0, sy = 0, sz = 0, sp = 0;
    for (size_t i = 0; i < g.size(); ++i) {
      sx += g[i] * s.dx[i];
      sy += g[i] * s.dy[i];
      sz += g[i] * s.dz[i];
      sp += g[i] * s.dpot[i];
    }
    EXPECT_NEAR(sx, s.x, 1e-9 * (1 + std::fabs(s.x)));
    EXPECT_NEAR(sy, s.y, 1e-9 * (1 + std::fabs(s.y)));
    EXPECT_NEAR(sz, s.z, 1e-9 * (1 + std::fabs(s.z)));
    EXPECT_NEAR(sp, s.pot, 1e-9 * (1 + std::fabs(s.pot)));
    EXPECT_EQ(s.ainc, 0.0);
    EXPECT_DOUBLE_EQ(s.h, std::sqrt(s.x * s.x + s.y * s.y));
    EXPECT_DOUBLE_EQ(s.f, std::sqrt(s.h * s.h + s.z * s.z));
    EXPECT_DOUBLE_EQ(s.d, std::atan2(s.y, s.x));
    // Entries past lmax(lmax+2) are not touched.
    for (size_t i = g.size(); i < s.dx.size(); ++i)
      EXPECT_EQ(s.dx[i], 1234.5);
  }
}

TEST(Magfdz, ComponentsAreTheGradientOfItsPotential) {
  check_potential_gradient(&magfdz, "magfdz");
}

TEST(MagfdzExt, ComponentsAreTheGradientOfItsPotential) {
  check_potential_gradient(&magfdz_ext, "magfdz_ext");
}

TEST(Magfdz, DipoleAndScaling) {
  const double G = -29000.0;
  std::vector<double> g(3, 0.0);
  // Slot 0 is g(1,0), slot 1 is g(1,1) and slot 2 the sine term of order 1. The negative G gives
  // 29000 to the north at the equator and 58000 downward at the north pole.
  g[0] = G;
  const Synth eq = synth(&magfdz, g, 1, kPi / 2, 0.7, kA);
  EXPECT_NEAR(eq.x, -G, 1e-9);
  EXPECT_EQ(eq.y, 0.0);
  EXPECT_NEAR(eq.z, 0.0, 1e-9);
  const Synth pole = synth(&magfdz, g, 1, 0.0, 0.7, kA);
  EXPECT_NEAR(pole.x, 0.0, 1e-12);
  EXPECT_EQ(pole.y, 0.0);
  EXPECT_NEAR(pole.z, -2 * G, 1e-9);
  // Closed form of a general dipole at any point.
  g = {-29000.0, -1500.0, 4800.0};
  for (double theta : {0.3, 1.1, 2.5})
    for (double r : {kA, 7000.0, 20000.0}) {
      const double phi = 1.3, q = std::pow(kA / r, 3);
      const double ct = std::cos(theta), st = std::sin(theta);
      const double a = g[1] * std::cos(phi) + g[2] * std::sin(phi);
      const Synth s = synth(&magfdz, g, 1, theta, phi, r);
      EXPECT_NEAR(s.x, q * (-g[0] * st + a * ct), 1e-9);
      EXPECT_NEAR(s.y, q * (g[1] * std::sin(phi) - g[2] * std::cos(phi)), 1e-9);
      EXPECT_NEAR(s.z, -2 * q * (g[0] * ct + a * st), 1e-9);
    }
  // Doubling r divides the degree-n contribution by 2^(n+2).
  for (int n = 1; n <= 6; ++n) {
    std::vector<double> gn(static_cast<size_t>(6 * 8), 0.0);
    for (int k = n * n - 1; k < (n + 1) * (n + 1) - 1; ++k)
      gn[k] = 100.0 + k;
    const Synth a = synth(&magfdz, gn, 6, 1.0, 2.0, 9000.0);
    const Synth b = synth(&magfdz, gn, 6, 1.0, 2.0, 18000.0);
    const double k = std::ldexp(1.0, n + 2);
    EXPECT_NEAR(b.x * k, a.x, 1e-12 * std::fabs(a.x) + 1e-12);
    EXPECT_NEAR(b.z * k, a.z, 1e-12 * std::fabs(a.z) + 1e-12);
  }
}

TEST(Magfdz, EdgeCases) {
  const auto g = random_coeffs(5, 4);
  for (SynthFn fn : {&magfdz, &magfdz_ext}) {
    for (int lmax : {0, -3}) {
      const Synth s = synth(fn, g, lmax, 1.0, 1.0, 7000.0);
      EXPECT_EQ(s.x, 0.0);
      EXPECT_EQ(s.y, 0.0);
      EXPECT_EQ(s.z, 0.0);
      EXPECT_EQ(s.h, 0.0);
      EXPECT_EQ(s.f, 0.0);
      EXPECT_EQ(s.pot, 0.0);
      EXPECT_EQ(s.ainc, 0.0);
      EXPECT_EQ(s.d, 0.0);
      for (double v : s.dx)
        EXPECT_EQ(v, 1234.5);
      for (double v : s.dpot)
        EXPECT_EQ(v, 1234.5);
    }
    // At a pole the horizontal field is one vector seen in the meridian frame
    // of phi (north toward the pole along phi, east 90 degrees to its
    // right): at the north pole y(phi) = -x(phi + pi/2), at the south pole
    // y(phi) = x(phi + pi/2); y is the order-1 limit, not 0.
    for (double theta : {0.0, kPi}) {
      const double sign = theta == 0.0 ? -1.0 : 1.0;
      for (double phi : {0.4, -2.0, 3.0}) {
        const Synth s = synth(fn, g, 5, theta, phi, 7000.0);
        const Synth t = synth(fn, g, 5, theta, phi + kPi / 2, 7000.0);
        // Without this the next check would also pass with x and y both zero.
        EXPECT_NE(s.y, 0.0);
        EXPECT_NEAR(s.y, sign * t.x, 1e-9 * s.h);
        EXPECT_NEAR(s.z, t.z, 1e-9 * s.h);
        EXPECT_DOUBLE_EQ(s.d, std::atan2(s.y, s.x));
        double sy = 0.0; // the per-coefficient arrays hold the same limit
        for (size_t i = 0; i < g.size(); ++i)
          sy += g[i] * s.dy[i];
        EXPECT_NEAR(sy, s.y, 1e-9 * s.h);
      }
    }
  }
  // Near a pole the east component of a lone g(1,1) is its closed form
  // g11 sin(phi) (a/r)^3 (with the sign of sin(theta) for a colatitude
  // below 0), not a quotient by a clamped divisor.
  std::vector<double> g11(3, 0.0);
  g11[1] = 500.0;
  for (double theta : {0.0, 1e-300, 1e-12, 5e-11, 1e-7, -3e-11, kPi, kPi - 1e-9})
    for (SynthFn fn : {&magfdz, &magfdz_ext}) {
      const Synth s = synth(fn, g11, 1, theta, 0.9, kA);
      // At r = a both routines have radial factor 1, so one value, about 391.66, serves both. The
      // table is built from cos(theta), which drops the sign of theta, so the flip for -3e-11 has
      // to come from theta itself.
      EXPECT_NEAR(s.y, (theta < 0 ? -500.0 : 500.0) * std::sin(0.9), 1e-12) << theta;
      EXPECT_NEAR(s.x, 500.0 * std::cos(0.9) * std::cos(theta), 1e-12) << theta;
    }
}

// A fully normalised table (plmbar with inorm 2) keeps its normalisation in
// the cap around a pole: the sums are those of the fully normalised
// coefficients scaled to Schmidt ones.
TEST(Magfdz, FullNormalisationNearThePole) {
  const int lmax = 6;
  const auto g = random_coeffs(lmax, 8);
  std::vector<double> gs(g);
  // Full values are sqrt(2l+1) times Schmidt ones, so the factor can move onto the coefficients:
  // 1.732 for l = 1, 3.606 for l = 6.
  for (int l = 1; l <= lmax; ++l)
    for (int k = l * l - 1; k < (l + 1) * (l + 1) - 1; ++k)
      gs[static_cast<size_t>(k)] = g[static_cast<size_t>(k)] * std::sqrt(2.0 * l + 1);
  for (double theta : {0.0, 1e-9, kPi - 1e-5}) {
    const double z = std::cos(theta);
    const Legendre full(z, lmax, 2);
    Synth f;
    f.dx.assign(g.size(), 0.0);
    f.dy = f.dz = f.dpot = f.dx;
    double phi = 1.1, r = 7100.0;
    int l = lmax;
    magfdz(full.p.data(), full.dp.data(), &theta, &phi, &r, &l, g.data(), f.dx.data(), f.dy.data(),
           f.dz.data(), f.dpot.data(), &f.x, &f.y, &f.z, &f.h, &f.f, &f.ainc, &f.d, &f.pot);
    const Synth s = synth(&magfdz, gs, lmax, theta, 1.1, 7100.0);
    EXPECT_NEAR(f.x, s.x, 1e-9 * s.f);
    EXPECT_NEAR(f.y, s.y, 1e-9 * s.f);
    EXPECT_NEAR(f.z, s.z, 1e-9 * s.f);
  }
}

TEST(MagfdzExt, UniformFieldDegreeTwoAndComparisonWithMagfdz) {
  const double G = 25.0;
  std::vector<double> g(3, 0.0);
  g[0] = G;
  for (double r : {3000.0, kA, 20000.0})
    for (double theta : {0.0, 0.4, 1.9, kPi}) {
      // Degree 1 goes as (r/a)^0, so the field is the same at the three radii and has size G = 25.
      const Synth s = synth(&magfdz_ext, g, 1, theta, 0.3, r);
      EXPECT_NEAR(s.x, -G * std::sin(theta), 1e-12);
      EXPECT_EQ(s.y, 0.0);
      EXPECT_NEAR(s.z, G * std::cos(theta), 1e-12);
      EXPECT_NEAR(s.pot, G * r * std::cos(theta), 1e-9 * r);
    }
  // Degree 2 grows linearly with r.
  std::vector<double> g2(8, 0.0);
  for (int k = 3; k < 8; ++k)
    g2[k] = 3.0 + k;
  const Synth a = synth(&magfdz_ext, g2, 2, 1.0, 2.0, kA);
  const Synth b = synth(&magfdz_ext, g2, 2, 1.0, 2.0, 2 * kA);
  EXPECT_NEAR(b.x, 2 * a.x, 1e-12 * std::fabs(a.x));
  EXPECT_NEAR(b.z, 2 * a.z, 1e-12 * std::fabs(a.z));
  // At r = a: north, east and potential contributions equal magfdz's, the
  // downward one is -l/(l+1) times magfdz's.
  const auto gr = random_coeffs(4, 5);
  const Synth e = synth(&magfdz_ext, gr, 4, 0.8, 1.7, kA);
  const Synth i = synth(&magfdz, gr, 4, 0.8, 1.7, kA);
  for (int l = 1; l <= 4; ++l)
    for (int k = l * l - 1; k < (l + 1) * (l + 1) - 1; ++k) {
      // At r = a both radial powers are 1, so these compare equal without a tolerance. The
      // derivative by r brings in -(l+1)/r for magfdz and l/r for magfdz_ext, whence the ratio
      // -1/2 for l = 1 and -4/5 for l = 4.
      EXPECT_EQ(e.dx[k], i.dx[k]);
      EXPECT_EQ(e.dy[k], i.dy[k]);
      EXPECT_EQ(e.dpot[k], i.dpot[k]);
      EXPECT_NEAR(e.dz[k], -double(l) / (l + 1) * i.dz[k], 1e-13 * (1 + std::fabs(i.dz[k])));
    }
}

} // namespace
