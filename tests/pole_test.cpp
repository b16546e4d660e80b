// The field at and near the poles: the cap predicate, the internal field
// against GeographicLib's Cartesian gradient projected on the meridian frame
// of phi (exact at theta = 0 and pi) from d = 0 to 1e-2 rad off each pole,
// the intensity at a pole for every longitude, and the fast paths against the
// literal ones to the bit in and around the cap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "field/internal.hpp"
#include "numerics/pole.hpp"
#include "orvik/orvik.hpp"
#include "orvik3d1.h"
#include "reference/literal.hpp"
#include "support/synthetic_record.hpp"

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
#include <GeographicLib/SphericalHarmonic.hpp>

#include "support/geographiclib_model.hpp"
#endif

namespace {

using orvik::detail::in_pole_cap;
using orvik::detail::pole_cap;
using orvik::testing::make_record;

constexpr double kA = 6371.2;
constexpr double kPi = std::numbers::pi;

struct F4 {
  double x, y, z, f;
};

F4 fast(const tmodel &m, double fday, double r, double th, double ph) {
  F4 o;
  orvik::detail::internal_field(m, fday, r, th, ph, o.x, o.y, o.z, o.f);
  return o;
}
F4 literal(const tmodel &m, double fday, double r, double th, double ph) {
  F4 o;
  orvik::detail::internal_field_literal(m, fday, r, th, ph, o.x, o.y, o.z, o.f);
  return o;
}
bool same_bits(const F4 &a, const F4 &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PoleCap, Predicate) {
  for (double t : {0.0, -0.0, pole_cap, -pole_cap, 1e-300, kPi, kPi - 0.999 * pole_cap,
                   kPi + 0.999 * pole_cap})
    EXPECT_TRUE(in_pole_cap(t)) << t;
  for (double t : {std::nextafter(pole_cap, 1.0), -std::nextafter(pole_cap, 1.0), 0.5, kPi / 2,
                   kPi - 2 * pole_cap, 2 * kPi, -kPi, std::nan("")})
    EXPECT_FALSE(in_pole_cap(t)) << t;
}

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
// Every component within 1e-6 nT + 1e-11 |B| of the exact reference, at the
// distances d from each pole, for models of degree 120, 13 and 1, with the
// fast path, the literal path and the C entry.
TEST(PoleField, TableAgainstGeographicLib) {
  const double ds[] = {0.0, 1e-14, 1e-10, 1e-8, 1e-6, 1e-4, 1e-2};
  for (int N : {120, 13, 1}) {
    auto m = make_record(40 + N, N, 0);
    const orvik::testing::GeographicLibModel gl(*m, N, kA);
    const GeographicLib::SphericalHarmonic &sh = gl.sh;
    std::mt19937_64 rng(N);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (double d : ds)
      for (int k = 0; k < 24; ++k) {
        const double th = k % 2 ? kPi - d : d, ph = (u(rng) - 0.5) * 2 * kPi,
                     r = 6371.2 + u(rng) * 30000.0;
        const double st = std::sin(th), ct = std::cos(th), sp = std::sin(ph), cp = std::cos(ph);
        double gx, gy, gz;
        sh(r * st * cp, r * st * sp, r * ct, gx, gy, gz);
        // Meridian frame of phi: north -e_theta, east e_phi, down -e_r.
        const double north = kA * (gx * ct * cp + gy * ct * sp - gz * st);
        const double east = -kA * (-gx * sp + gy * cp);
        const double down = kA * (gx * st * cp + gy * st * sp + gz * ct);
        const double tol = 1e-6 + 1e-11 * std::sqrt(north * north + east * east + down * down);
        F4 c;
        orvik_internal_field_mp(m.get(), m->ref_day, r, th, ph, &c.x, &c.y, &c.z, &c.f);
        for (const F4 &f :
             {fast(*m, m->ref_day, r, th, ph), literal(*m, m->ref_day, r, th, ph), c}) {
          EXPECT_NEAR(f.x, north, tol) << "N " << N << " theta " << th;
          EXPECT_NEAR(f.y, east, tol) << "N " << N << " theta " << th;
          EXPECT_NEAR(f.z, down, tol) << "N " << N << " theta " << th;
        }
      }
  }
}
#endif

// At a pole the intensity does not depend on the longitude (the meridian
// frames of all longitudes see one vector).
TEST(PoleField, IntensityAtThePoleIsTheSameForEveryLongitude) {
  auto m = make_record(3, 120, 20);
  for (double th : {0.0, kPi}) {
    const F4 ref = fast(*m, m->ref_day + 1000.0, 6900.0, th, 0.0);
    for (int k = 1; k < 36; ++k) {
      const double ph = -kPi + k * (2 * kPi / 36);
      const F4 f = fast(*m, m->ref_day + 1000.0, 6900.0, th, ph);
      EXPECT_NEAR(f.f, ref.f, 1e-9 * ref.f) << th << " " << ph;
      // Horizontal intensity and the down component do not change either.
      EXPECT_NEAR(std::hypot(f.x, f.y), std::hypot(ref.x, ref.y), 1e-9 * ref.f);
      EXPECT_NEAR(f.z, ref.z, 1e-9 * ref.f);
    }
  }
  // Through the C++ API on the bundled example model, from geodetic
  // latitude +-90 (total field, geodetic frame).
  const orvik::Model model = orvik::Model::from_directory(ORVIK_SOURCE_DIR "/D");
  for (double lat : {90.0, -90.0}) {
    double f0 = 0.0;
    for (int k = 0; k < 24; ++k) {
      const double lon = -180.0 + 15.0 * k;
      const orvik::Geocentric g = orvik::geocentric_from_geodetic(lat, lon, 0.4);
      const orvik::Field f = orvik::to_geodetic_frame(
          model.total(1900.0, g.rad, g.theta, g.phi, {-20.0, 5.0, 2.0}), g);
      const double ff = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
      if (k == 0) f0 = ff;
      EXPECT_NEAR(ff, f0, 1e-9 * f0) << lat << " " << lon;
    }
  }
}

// The fast path gives the bits of the literal path (and of plmbar + magfdz
// called directly) in the cap, at its edges and just outside it.
TEST(PoleField, FastPathEqualsLiteralInAndAroundTheCap) {
  auto m = make_record(17, 120, 20);
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> deg(1, 120);
  std::vector<double> w(ORVIK_NCOEFF_INT), dx(w.size()), dy(w.size()), dz(w.size()), dpot(w.size()),
      p(7381), dp(7381);
  for (int k = 0; k < 3000; ++k) {
    m->control[CTRL_DEG_MIN] = k % 3 == 0 ? deg(rng) % 5 + 1 : 1;
    m->control[CTRL_DEG_MAX] = k % 2 == 0 ? 120 : deg(rng);
    double d;
    switch (k % 5) {
    case 0:
      d = u(rng) * pole_cap;
      break;
    case 1:
      d = pole_cap * (1.0 + (u(rng) - 0.5) * 1e-12);
      break;
    case 2:
      d = std::pow(10.0, -16.0 * u(rng)) * pole_cap;
      break;
    case 3:
      d = pole_cap * (1.0 + 10.0 * u(rng));
      break;
    default:
      d = u(rng) * kPi / 2;
      break;
    }
    const double th = k % 4 < 2 ? d : (k % 4 == 2 ? kPi - d : -d);
    const double ph = (u(rng) - 0.5) * 4 * kPi, r = 3480.0 + u(rng) * 40000.0;
    const double fday = m->ref_day + (u(rng) - 0.5) * 7300.0;
    const F4 a = fast(*m, fday, r, th, ph), b = literal(*m, fday, r, th, ph);
    ASSERT_TRUE(same_bits(a, b)) << "theta " << th;
    // The public numerics: the coefficients at the time, plmbar, magfdz.
    const double t = (fday - m->ref_day) / 365.25, tt = 0.5 * t * t, ttt = tt * t / 3.0;
    std::fill(w.begin(), w.end(), 0.0);
    const int lo = m->control[CTRL_DEG_MIN], lmax = m->control[CTRL_DEG_MAX], inorm = 1;
    for (int n = lo; n <= lmax; ++n)
      for (int mm = -n; mm <= n; ++mm) {
        const int i = indx(n, mm);
        w[i] = m->g[i];
        if (n <= 20) w[i] += t * m->gs[i];
        if (n <= 20) w[i] += tt * m->gss[i];
        if (n <= 20) w[i] += ttt * m->gsss[i];
      }
    const double z = std::cos(th);
    plmbar(p.data(), dp.data(), &z, &lmax, &inorm);
    F4 c;
    double h, ainc, dd, pot;
    magfdz(p.data(), dp.data(), &th, &ph, &r, &lmax, w.data(), dx.data(), dy.data(), dz.data(),
           dpot.data(), &c.x, &c.y, &c.z, &h, &c.f, &ainc, &dd, &pot);
    ASSERT_TRUE(same_bits(a, c)) << "theta " << th;
  }
}

} // namespace
