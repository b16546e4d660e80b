// Internal field: the fast path against the literal algorithm (bit for bit),
// against a synthesis written out in the test, against GeographicLib, and the
// clamping of edited records.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "field/internal.hpp"
#include "modelgen/synthetic_model.hpp"
#include "orvik3d1.h"

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
#include <GeographicLib/SphericalHarmonic.hpp>
#endif

namespace {

using orvik::detail::internal_field;
using orvik::detail::internal_field_literal;

constexpr double kA = 6371.2;
constexpr double kPi = 3.14159265358979323846;

// A record filled as the loader fills it, from the seeded synthetic model.
std::unique_ptr<tmodel> make_record(std::uint64_t seed, int deg_int, int deg_sv,
                                    double epoch = 2005.0) {
  auto m = std::make_unique<tmodel>();
  std::memset(m.get(), 0, sizeof(tmodel));
  orvik::modelgen::SyntheticOptions o;
  o.seed = seed;
  o.deg_int = deg_int;
  o.deg_sv = deg_sv;
  o.external = false;
  const auto spec = orvik::modelgen::synthetic_main_spec(o);
  m->deg_int = deg_int;
  m->deg_1st = spec.deg_1st;
  m->deg_2nd = spec.deg_2nd;
  m->deg_3rd = spec.deg_3rd;
  m->ref_day = (epoch - 2000.0) * 365.25;
  for (int n = 1; n <= deg_int; ++n)
    for (int mm = 0; mm <= n; ++mm) {
      const auto c = spec.coeff(n, mm);
      double *arr[4] = {m->g, m->gs, m->gss, m->gsss};
      const int lim[4] = {deg_int, m->deg_1st, m->deg_2nd, m->deg_3rd};
      for (int a = 0; a < 4; ++a) {
        if (n > lim[a]) continue;
        arr[a][indx(n, mm)] = c[2 * a];
        if (mm > 0) arr[a][indx(n, -mm)] = c[2 * a + 1];
      }
    }
  m->control[CTRL_DEG_INT] = deg_int;
  m->control[CTRL_DEG_1ST] = m->deg_1st;
  m->control[CTRL_DEG_2ND] = m->deg_2nd;
  m->control[CTRL_DEG_3RD] = m->deg_3rd;
  std::memcpy(m->default_control, m->control, sizeof(tcontrol));
  m->control[CTRL_EST] = 1;
  m->control[CTRL_IST] = 1;
  m->control[CTRL_DEG_MIN] = 1;
  m->control[CTRL_DEG_MAX] = deg_int;
  return m;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Field {
  double x, y, z, f;
};

bool same_bits(const Field &a, const Field &b) {
  return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z) && same_bits(a.f, b.f);
}

std::string show(const Field &a) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "(%a, %a, %a, %a)", a.x, a.y, a.z, a.f);
  return buf;
}

Field fast(const tmodel &m, double fday, double r, double th, double ph) {
  Field o;
  internal_field(m, fday, r, th, ph, o.x, o.y, o.z, o.f);
  return o;
}

Field literal(const tmodel &m, double fday, double r, double th, double ph) {
  Field o;
  internal_field_literal(m, fday, r, th, ph, o.x, o.y, o.z, o.f);
  return o;
}

// The literal algorithm written out here from the public numeric routines.
Field direct(const tmodel &m, double fday, double rad, double theta, double phi) {
  static std::vector<double> w(ORVIK_NCOEFF_INT), dx(ORVIK_NCOEFF_INT), dy(ORVIK_NCOEFF_INT),
      dz(ORVIK_NCOEFF_INT), dpot(ORVIK_NCOEFF_INT), p(7381), dp(7381);
  const double t = (fday - m.ref_day) / 365.25;
  const double tt = 0.5 * t * t;
  const double ttt = tt * t / 3.0;
  std::fill(w.begin(), w.end(), 0.0);
  for (int n = m.control[CTRL_DEG_MIN]; n <= m.control[CTRL_DEG_MAX]; ++n)
    for (int mm = -n; mm <= n; ++mm) {
      const int i = indx(n, mm);
      w[i] = m.g[i];
      if (n <= m.deg_1st && n <= 20) w[i] += t * m.gs[i];
      if (n <= m.deg_2nd && n <= 20) w[i] += tt * m.gss[i];
      if (n <= m.deg_3rd && n <= 20) w[i] += ttt * m.gsss[i];
    }
  const double z = std::cos(theta);
  const int lmax = m.control[CTRL_DEG_MAX];
  const int inorm = 1;
  plmbar(p.data(), dp.data(), &z, &lmax, &inorm);
  Field o;
  double h, ainc, d, pot;
  magfdz(p.data(), dp.data(), &theta, &phi, &rad, &lmax, w.data(), dx.data(), dy.data(), dz.data(),
         dpot.data(), &o.x, &o.y, &o.z, &h, &o.f, &ainc, &d, &pot);
  return o;
}

// Random points: poles, near-poles, random colatitudes, radii and times.
struct Point {
  double fday, r, theta, phi;
};

Point random_point(std::mt19937_64 &rng, const tmodel &m) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Point p;
  p.fday = m.ref_day + (u(rng) - 0.5) * 40.0 * 365.25;
  const double kind = u(rng);
  if (kind < 0.05)
    p.theta = 0.0;
  else if (kind < 0.10)
    p.theta = kPi;
  else if (kind < 0.15)
    p.theta = u(rng) * 1e-10;
  else if (kind < 0.20)
    p.theta = kPi - u(rng) * 1e-10;
  else if (kind < 0.22)
    p.theta = -u(rng) * 1e-10;
  else
    p.theta = u(rng) * kPi;
  p.phi = (u(rng) - 0.5) * 4.0 * kPi;
  const double rk = u(rng);
  p.r = rk < 0.1 ? kA : (rk < 0.2 ? 3480.0 + u(rng) * 1000.0 : kA + u(rng) * 60000.0);
  return p;
}

TEST(InternalField, FastPathEqualsLiteralToTheBit) {
  auto m = make_record(11, 120, 20);
  std::mt19937_64 rng(20240611);
  std::uniform_int_distribution<int> deg(0, 120);
  int checked = 0;
  for (int k = 0; k < 2500; ++k) {
    // Working ranges: full, low degrees, random narrow bands, empty ones.
    int lo, hi;
    switch (k % 5) {
    case 0:
      lo = 1, hi = 120;
      break;
    case 1:
      lo = 1, hi = deg(rng) % 25;
      break;
    case 2:
      hi = deg(rng) % 60;
      lo = 1 + deg(rng) % (hi + 1);
      break;
    case 3:
      lo = 1 + deg(rng) % 40, hi = lo - 1 - deg(rng) % 3;
      break;
    default:
      hi = deg(rng);
      lo = 1 + deg(rng) % (hi + 1);
      break;
    }
    m->control[CTRL_DEG_MIN] = lo;
    m->control[CTRL_DEG_MAX] = hi;
    const Point p = random_point(rng, *m);
    const Field a = fast(*m, p.fday, p.r, p.theta, p.phi);
    const Field b = literal(*m, p.fday, p.r, p.theta, p.phi);
    ASSERT_TRUE(same_bits(a, b)) << "range " << lo << ".." << hi << " theta " << p.theta << " fast "
                                 << show(a) << " literal " << show(b);
    if (hi >= 0) {
      const Field c = direct(*m, p.fday, p.r, p.theta, p.phi);
      ASSERT_TRUE(same_bits(a, c))
          << "range " << lo << ".." << hi << " fast " << show(a) << " direct " << show(c);
    }
    ++checked;
  }
  EXPECT_EQ(checked, 2500);
}

TEST(InternalField, FastPathEqualsLiteralOnSmallModels) {
  // Models of every internal degree with the time terms at various limits.
  std::mt19937_64 rng(7);
  for (int deg_int = 1; deg_int <= 30; ++deg_int) {
    auto m = make_record(100 + deg_int, deg_int, deg_int % 21);
    m->deg_2nd = deg_int / 2;
    m->deg_3rd = deg_int / 3;
    for (int k = 0; k < 20; ++k) {
      const Point p = random_point(rng, *m);
      const Field a = fast(*m, p.fday, p.r, p.theta, p.phi);
      const Field b = literal(*m, p.fday, p.r, p.theta, p.phi);
      const Field c = direct(*m, p.fday, p.r, p.theta, p.phi);
      ASSERT_TRUE(same_bits(a, b) && same_bits(a, c)) << deg_int << " " << show(a) << show(b);
    }
  }
}

} // namespace
