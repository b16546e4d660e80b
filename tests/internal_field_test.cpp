// Internal field: the fast path against the literal algorithm (bit for bit),
// against a synthesis written out in the test, against GeographicLib, and the
// clamping of edited records.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "field/internal.hpp"
#include "modelgen/synthetic_model.hpp"
#include "numerics/fast_synthesis.hpp"
#include "orvik3d1.h"
#include "reference/literal.hpp"
#include "support/capture.hpp"
#include "support/synthetic_record.hpp"

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
#include <GeographicLib/SphericalHarmonic.hpp>

#include "support/geographiclib_model.hpp"
#endif

namespace {

using orvik::detail::internal_field;
using orvik::detail::internal_field_literal;

// Radius at which the dipole factor (kA / r)^3 is exactly 1; random_point lands on it in about a
// tenth of its draws.
constexpr double kA = 6371.2;
constexpr double kPi = std::numbers::pi;

using orvik::testing::make_record;

// Compares the stored bytes, so it is stricter than ==: 0.0 and -0.0 differ, while two NaNs with
// the same bits count as equal.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Field {
  double x, y, z, f;
};

bool same_bits(const Field &a, const Field &b) {
  return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z) && same_bits(a.f, b.f);
}

std::string show(const Field &a) {
  char buf[160];
  // %a prints each double exactly in hexadecimal, so values that differ only in the last bit still
  // look different in a failure message.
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
  // The buffers are static and shared by all calls, so this function must not run on two threads
  // at once. 7381 is 121 * 122 / 2, one entry for each pair 0 <= m <= n with n up to 120.
  static std::vector<double> w(ORVIK_NCOEFF_INT), dx(ORVIK_NCOEFF_INT), dy(ORVIK_NCOEFF_INT),
      dz(ORVIK_NCOEFF_INT), dpot(ORVIK_NCOEFF_INT), p(7381), dp(7381);
  // Years of 365.25 days since the record's reference day, then t^2/2 and t^3/6 built by
  // successive products. Two years give 2, 2 and 4/3. The grouping of the operations matters,
  // because the result is compared bit for bit.
  const double t = (fday - m.ref_day) / 365.25;
  const double tt = 0.5 * t * t;
  const double ttt = tt * t / 3.0;
  // The buffer still holds the previous call's weights, and the loop below writes only the working
  // degrees; without this, an earlier, wider range would leak into a narrower one. An empty range
  // leaves all weights zero.
  std::fill(w.begin(), w.end(), 0.0);
  for (int n = m.control[CTRL_DEG_MIN]; n <= m.control[CTRL_DEG_MAX]; ++n)
    for (int mm = -n; mm <= n; ++mm) {
      const int i = indx(n, mm);
      w[i] = m.g[i];
      // The fixed bound of 20 holds whatever the record's own limits say: with deg_1st = 25,
      // degree 21 still keeps its constant coefficient alone.
      if (n <= m.deg_1st && n <= 20) w[i] += t * m.gs[i];
      if (n <= m.deg_2nd && n <= 20) w[i] += tt * m.gss[i];
      if (n <= m.deg_3rd && n <= 20) w[i] += ttt * m.gsss[i];
    }
  const double z = std::cos(theta);
  const int lmax = m.control[CTRL_DEG_MAX];
  const int inorm = 1;
  // The Legendre values are taken at cos(theta) and up to the last working degree, not the model's
  // full degree. They must be filled before magfdz, which reads both arrays.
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

// The number of draws depends on the branches taken, so changing a threshold here shifts every
// later point of a seeded run.
Point random_point(std::mt19937_64 &rng, const tmodel &m) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Point p;
  // Up to 20 years either side of the reference day, so the time factors take both signs.
  p.fday = m.ref_day + (u(rng) - 0.5) * 40.0 * 365.25;
  // One draw picks the kind of colatitude: 5% each for exactly 0, exactly pi, within 1e-10 above 0
  // and within 1e-10 below pi, 2% slightly negative, and the remaining 78% uniform.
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
  // Spans -2 pi to 2 pi, so longitudes outside a single turn are covered too.
  p.phi = (u(rng) - 0.5) * 4.0 * kPi;
  const double rk = u(rng);
  // A tenth of the points sit exactly on kA, a tenth between 3480 and 4480, and the rest reach up
  // to 60000 above kA.
  p.r = rk < 0.1 ? kA : (rk < 0.2 ? 3480.0 + u(rng) * 1000.0 : kA + u(rng) * 60000.0);
  return p;
}

// Runs three computations on one record whose working range is rewritten each round: the fast
// path, the library's literal algorithm and direct(). The seed is fixed, so a failing round comes
// back on the next run.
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
      // The remainder is 0 to 24, and 0 gives the empty range 1..0.
      lo = 1, hi = deg(rng) % 25;
      break;
    case 2:
      hi = deg(rng) % 60;
      // Can reach hi + 1, which makes the band empty: hi = 4 with a draw of 9 gives 9 % 5 = 4, so
      // lo = 5.
      lo = 1 + deg(rng) % (hi + 1);
      break;
    case 3:
      // The last degree lies one to three below the first, so this range is empty each time; lo =
      // 1 can give hi = 0, -1 or -2.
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
    // direct() hands the last degree straight to plmbar, which rejects a negative one with a
    // message, so such rounds compare only the two library paths.
    if (hi >= 0) {
      const Field c = direct(*m, p.fday, p.r, p.theta, p.phi);
      ASSERT_TRUE(same_bits(a, c))
          << "range " << lo << ".." << hi << " fast " << show(a) << " direct " << show(c);
    }
    ++checked;
  }
  EXPECT_EQ(checked, 2500);
}

// The kernel's coefficients of a record at a time, degrees lo..hi.
orvik::detail::InternalCoefficients kernel_coefficients(const tmodel &m, int lo, int hi,
                                                        double fday) {
  orvik::detail::InternalCoefficients c;
  c.g = m.g;
  c.gs = m.gs;
  c.gss = m.gss;
  c.gsss = m.gsss;
  // The limits go in as given, with no clamping on this route, so callers must supply a range that
  // fits the record.
  c.nmin = lo;
  c.lmax = hi;
  c.d1 = m.deg_1st;
  c.d2 = m.deg_2nd;
  c.d3 = m.deg_3rd;
  // Same expressions in the same order as in direct(); another grouping could round differently
  // and break the equality to the bit.
  c.t = (fday - m.ref_day) / 365.25;
  c.tt = 0.5 * c.t * c.t;
  c.ttt = c.tt * c.t / 3.0;
  return c;
}

// Working range k of a series: the last degree 1, 2, ..., 120 (so that it
// ends anywhere in a vector block), then random; every third with a random
// lowest degree.
std::pair<int, int> kernel_range(std::mt19937_64 &rng, int k) {
  std::uniform_int_distribution<int> deg(1, 120);
  // Rounds 0 to 119 walk through last degrees 1 to 120 in turn, so a series needs at least 120
  // rounds to meet each of them.
  const int hi = k < 120 ? k + 1 : deg(rng);
  // The remainder is below hi, so lo stays within 1..hi and the range is never empty. Round 3, for
  // example, has hi = 4 and lo somewhere in 1..4.
  const int lo = k % 3 == 0 ? 1 + deg(rng) % hi : 1;
  return {lo, hi};
}

// The kernel widths this processor has.
std::vector<int> kernel_widths() {
  // Width counts doubles per vector: 2 is tested everywhere, 4 only where the library reports it
  // as its widest, so a machine without it passes with less coverage.
  std::vector<int> widths = {2};
  if (orvik::detail::internal_sums_widest() == 4) widths.push_back(4);
  return widths;
}

// Each kernel width (128-bit and, where the processor has it, 256-bit) on
// its own: same bits as the literal algorithm for every working range whose
// last degree ends anywhere in a vector block, at random points.
TEST(InternalField, EveryKernelWidthEqualsLiteralToTheBit) {
  auto m = make_record(5, 120, 20);
  std::mt19937_64 rng(99);
  const std::vector<int> widths = kernel_widths();
  for (int k = 0; k < 1200; ++k) {
    const auto [lo, hi] = kernel_range(rng, k);
    m->control[CTRL_DEG_MIN] = lo;
    m->control[CTRL_DEG_MAX] = hi;
    const Point p = random_point(rng, *m);
    const Field b = literal(*m, p.fday, p.r, p.theta, p.phi);
    const auto c = kernel_coefficients(*m, lo, hi, p.fday);
    for (int w : widths) {
      // The kernel returns only x, y and z. Zeroing the struct keeps f defined for show(), which
      // therefore prints 0 for it in a failure message.
      Field a{};
      orvik::detail::internal_sums(c, p.theta, p.phi, p.r, a.x, a.y, a.z, w);
      ASSERT_TRUE(same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z))
          << "width " << w << " range " << lo << ".." << hi << " theta " << p.theta << " fast "
          << show(a) << " literal " << show(b);
    }
  }
}

// A latitude circle (colatitude stage once, longitude stage per point) gives
// the bits of the literal algorithm at each of its longitudes, for every
// kernel width, every working range whose last degree ends anywhere in a
// vector block, colatitudes at and around the poles and random times.
TEST(InternalField, CircleEqualsLiteralToTheBit) {
  auto m = make_record(13, 120, 20);
  std::mt19937_64 rng(4242);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const std::vector<int> widths = kernel_widths();
  int checked = 0;
  for (int k = 0; k < 240; ++k) {
    const auto [lo, hi] = kernel_range(rng, k);
    m->control[CTRL_DEG_MIN] = lo;
    m->control[CTRL_DEG_MAX] = hi;
    const Point p = random_point(rng, *m);
    const auto c = kernel_coefficients(*m, lo, hi, p.fday);
    // Built once per colatitude and radius, then asked for eight longitudes at each width, so the
    // test also shows that one sums() call does not disturb the next.
    const orvik::detail::InternalCircle circle(c, p.theta, p.r);
    for (int j = 0; j < 8; ++j) {
      const double phi = j == 0 ? p.phi : (u(rng) - 0.5) * 4.0 * kPi;
      const Field b = literal(*m, p.fday, p.r, p.theta, phi);
      for (int w : widths) {
        Field a{};
        circle.sums(phi, a.x, a.y, a.z, w);
        ASSERT_TRUE(same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z))
            << "width " << w << " range " << lo << ".." << hi << " theta " << p.theta << " phi "
            << phi << " circle " << show(a) << " literal " << show(b);
        ++checked;
      }
    }
  }
  // 1920 comparisons with one width, 3840 with two.
  EXPECT_EQ(checked, 240 * 8 * static_cast<int>(widths.size()));
}

TEST(InternalField, FastPathEqualsLiteralOnSmallModels) {
  // Models of every internal degree with the time terms at various limits.
  std::mt19937_64 rng(7);
  for (int deg_int = 1; deg_int <= 30; ++deg_int) {
    // The third argument cycles through 0 to 20, so degree 21 gets 0 and degree 30 gets 9. The
    // second and third order limits below are set separately: for degree 30 they are 15 and 10,
    // above that 9.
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

using Capture = orvik::testing::MessageCapture;

// Records edited by a caller: both paths stay inside the arrays (checked by
// the sanitizer build), agree to the bit, and equal the valid record the
// clamping rule maps them to.
TEST(InternalField, EditedRecordsAreClamped) {
  // Each case starts from two identical records: tamper spoils one, equivalent turns the other
  // into the valid record that must give the same field.
  struct Case {
    const char *name;
    std::function<void(tmodel &)> tamper;
    std::function<void(tmodel &)> equivalent;
  };
  // An empty equivalent means the edit must have no effect: the records have degree 60, so a last
  // degree of 121 or INT_MAX acts as 60.
  const Case cases[] = {
      {"DEG_MAX 121", [](tmodel &m) { m.control[CTRL_DEG_MAX] = 121; }, [](tmodel &) {}},
      {"DEG_MAX INT_MAX", [](tmodel &m) { m.control[CTRL_DEG_MAX] = INT_MAX; }, [](tmodel &) {}},
      {"DEG_MIN 0", [](tmodel &m) { m.control[CTRL_DEG_MIN] = 0; }, [](tmodel &) {}},
      {"DEG_MIN INT_MIN", [](tmodel &m) { m.control[CTRL_DEG_MIN] = INT_MIN; }, [](tmodel &) {}},
      {"DEG_MIN INT_MAX", [](tmodel &m) { m.control[CTRL_DEG_MIN] = INT_MAX; },
       [](tmodel &m) {
         // A first degree above the last must mean an empty range, written here as 61..60, and not
         // be pulled down to 60, which would keep one degree.
         m.control[CTRL_DEG_MIN] = 61;
         m.control[CTRL_DEG_MAX] = 60;
       }},
      {"DEG_MAX -7", [](tmodel &m) { m.control[CTRL_DEG_MAX] = -7; },
       [](tmodel &m) { m.control[CTRL_DEG_MAX] = 0; }},
      {"DEG_MAX INT_MIN", [](tmodel &m) { m.control[CTRL_DEG_MAX] = INT_MIN; },
       [](tmodel &m) { m.control[CTRL_DEG_MAX] = 0; }},
      {"deg_int 500",
       [](tmodel &m) {
         m.deg_int = 500;
         m.control[CTRL_DEG_MAX] = 500;
       },
       [](tmodel &m) {
         // 500 is cut to 120, not to the 60 the record was made with, so degrees 61 to 120 take
         // part with whatever make_record left there.
         m.deg_int = 120;
         m.control[CTRL_DEG_MAX] = 120;
       }},
      {"deg_int -3", [](tmodel &m) { m.deg_int = -3; },
       [](tmodel &m) { m.control[CTRL_DEG_MAX] = 0; }},
      {"deg_int 40 below DEG_MAX", [](tmodel &m) { m.deg_int = 40; },
       [](tmodel &m) {
         // Lowering deg_int alone must also pull the last working degree down from 60 to 40.
         m.deg_int = 40;
         m.control[CTRL_DEG_MAX] = 40;
       }},
      {"deg_1st 90", [](tmodel &m) { m.deg_1st = 90; }, [](tmodel &m) { m.deg_1st = 20; }},
      {"deg_2nd INT_MAX", [](tmodel &m) { m.deg_2nd = INT_MAX; },
       [](tmodel &m) { m.deg_2nd = 20; }},
      {"deg_3rd -50", [](tmodel &m) { m.deg_3rd = -50; }, [](tmodel &m) { m.deg_3rd = 0; }},
      {"slot 0 above deg_int", [](tmodel &m) { m.control[CTRL_DEG_INT] = 1000; }, [](tmodel &) {}},
  };
  std::mt19937_64 rng(99);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto bad = make_record(5, 60, 20);
    auto good = make_record(5, 60, 20);
    // Set before the edits, so that a case changing the last degree overrides it.
    bad->control[CTRL_DEG_MAX] = good->control[CTRL_DEG_MAX] = 60;
    c.tamper(*bad);
    c.equivalent(*good);
    for (int k = 0; k < 40; ++k) {
      const Point p = random_point(rng, *good);
      const Field a = fast(*bad, p.fday, p.r, p.theta, p.phi);
      const Field b = literal(*bad, p.fday, p.r, p.theta, p.phi);
      // direct() cannot serve as the reference for edited records: it uses the limits as they
      // stand, and a last degree of 500 would run past its arrays.
      const Field e = literal(*good, p.fday, p.r, p.theta, p.phi);
      ASSERT_TRUE(same_bits(a, b)) << show(a) << " " << show(b);
      ASSERT_TRUE(same_bits(a, e)) << show(a) << " " << show(e);
    }
    // The C entry neither crashes nor reads outside the record.
    Capture cap;
    double x, y, z, f;
    EXPECT_EQ(orvik_internal_field_mp(bad.get(), bad->ref_day, 7000.0, 1.0, 2.0, &x, &y, &z, &f),
              0);
  }
}

TEST(InternalField, CEntryEchoesAndSettlesSlotZero) {
  auto m = make_record(3, 13, 13);
  m->control[CTRL_DEG_INT] = 20;
  {
    Capture cap;
    double x, y, z, f;
    EXPECT_EQ(orvik_internal_field_mp(m.get(), 2000.5, 6371.2, 1.25, -0.5, &x, &y, &z, &f), 0);
    EXPECT_EQ(cap.text, "");
    // The entry writes to the caller's record: slot 0 falls from 20 to the model's degree 13,
    // without a message while verbose is off.
    EXPECT_EQ(m->control[CTRL_DEG_INT], 13);
    const Field ref = literal(*m, 2000.5, 6371.2, 1.25, -0.5);
    EXPECT_TRUE(same_bits(Field{x, y, z, f}, ref));
  }
  // The call above has already lowered the slot, so it must be raised again for the reset line to
  // appear.
  m->control[CTRL_DEG_INT] = 20;
  m->verbose = 1;
  {
    Capture cap;
    double x, y, z, f;
    orvik_internal_field_mp(m.get(), 2000.5, 6371.2, 1.25, -0.5, &x, &y, &z, &f);
    EXPECT_EQ(cap.text, "fday:      2000.50 rad:      6371.20 theta:     1.25 phi:    -0.50 \n"
                        "reset degree(control)= 20 to maximal value=13\n");
    // Once lowered, no further reset line.
    cap.text.clear();
    orvik_internal_field_mp(m.get(), 1.0, 7000.0, 0.5, 0.5, &x, &y, &z, &f);
    EXPECT_EQ(cap.text, "fday:         1.00 rad:      7000.00 theta:     0.50 phi:     0.50 \n");
  }
  // A negative working degree is rejected by the Legendre step: its message,
  // and a zero field.
  m->verbose = 0;
  m->control[CTRL_DEG_MAX] = -3;
  {
    Capture cap;
    // Starting from 1 shows that the entry really stores zeros on rejection instead of leaving the
    // outputs untouched. Colatitude 0 makes the z in the message cos(0) = 1.
    double x = 1, y = 1, z = 1, f = 1;
    orvik_internal_field_mp(m.get(), 1.0, 7000.0, 0.0, 0.5, &x, &y, &z, &f);
    EXPECT_EQ(cap.text, "plmbar: bad arguments. lmax = -3, z =         1.0000\n");
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 0.0);
    EXPECT_EQ(f, 0.0);
  }
}

TEST(InternalField, TaylorTermsOneYearAfterTheEpochEachWithinItsLimit) {
  // Time terms on every degree up to 20, limits 9, 6 and 3, degrees to 25.
  auto m = make_record(8, 25, 20);
  m->deg_1st = 9;
  m->deg_2nd = 6;
  m->deg_3rd = 3;
  // Same seed, hence the same coefficients; the loop then folds one year of change into the
  // constant ones.
  auto fixed = make_record(8, 25, 20);
  for (int n = 1; n <= 25; ++n)
    for (int mm = -n; mm <= n; ++mm) {
      const int i = indx(n, mm);
      double v = m->g[i];
      if (n <= 9) v += 1.0 * m->gs[i];
      if (n <= 6) v += 0.5 * m->gss[i];
      // At t = 1 the factors are 1, 1/2 and 1/6, the last written as 0.5 * 1.0 / 3.0 to round as
      // the library does. Degree 5 gets the first two terms, degree 8 only the first.
      if (n <= 3) v += (0.5 * 1.0 / 3.0) * m->gsss[i];
      fixed->g[i] = v;
      if (n <= 20) fixed->gs[i] = fixed->gss[i] = fixed->gsss[i] = 0.0;
    }
  std::mt19937_64 rng(4);
  for (int k = 0; k < 50; ++k) {
    Point p = random_point(rng, *m);
    // Exactly one year on for the record with time terms, and the reference day itself for the one
    // with the terms folded in; the random time of p is not used.
    const Field a = fast(*m, m->ref_day + 365.25, p.r, p.theta, p.phi);
    const Field b = fast(*fixed, fixed->ref_day, p.r, p.theta, p.phi);
    ASSERT_TRUE(same_bits(a, b)) << show(a) << " " << show(b);
  }
  // A degree above 20 never gets a time term, whatever the limits say.
  auto wide = make_record(8, 25, 20);
  // Limits of 25 on a degree 25 record would add terms to degrees 21 to 25 if the cap of 20 were
  // missing, and nearly ten years of drift would then show.
  wide->deg_1st = wide->deg_2nd = wide->deg_3rd = 25;
  auto plain = make_record(8, 25, 20);
  const Field a = fast(*wide, wide->ref_day + 3650.0, 7000.0, 1.0, 1.0);
  const Field b = fast(*plain, plain->ref_day + 3650.0, 7000.0, 1.0, 1.0);
  EXPECT_TRUE(same_bits(a, b));
}

TEST(InternalField, DegreeRangesAndDipole) {
  auto m = make_record(21, 120, 20);
  Capture cap;
  ASSERT_EQ(orvik_control(m.get(), "DEGREE 3 5"), 0);
  auto only = make_record(21, 120, 20);
  for (int i = 0; i < ORVIK_NCOEFF_INT; ++i) {
    // Relies on coefficients being stored degree by degree, with (n, 0) first and (n, -n) last, so
    // that degrees 3 to 5 form one unbroken block.
    const bool keep = i >= indx(3, 0) && i <= indx(5, -5);
    if (!keep) only->g[i] = 0.0;
    // The time coefficient arrays are shorter than g, hence the extra bound on the index.
    if (!keep && i < ORVIK_NCOEFF_SV) only->gs[i] = only->gss[i] = only->gsss[i] = 0.0;
  }
  std::mt19937_64 rng(6);
  for (int k = 0; k < 200; ++k) {
    const Point p = random_point(rng, *m);
    const Field a = fast(*m, p.fday, p.r, p.theta, p.phi);
    // This record keeps its full working range, so the test sets skipping degrees against summing
    // them with zero coefficients.
    const Field b = fast(*only, p.fday, p.r, p.theta, p.phi);
    ASSERT_TRUE(same_bits(a, b)) << show(a) << " " << show(b);
  }
  // Range 1..1: the dipole in closed form.
  ASSERT_EQ(orvik_control(m.get(), "DEGREE 1 1"), 0);
  for (int k = 0; k < 50; ++k) {
    const Point p = random_point(rng, *m);
    // All the polar kinds of random_point fall out here, so about 39 of the 50 points are compared
    // on average.
    if (std::fabs(std::sin(p.theta)) < 1e-6) continue;
    const double t = (p.fday - m->ref_day) / 365.25;
    double g[3];
    // Indices 0, 1 and 2 are the axial, cosine and sine terms of degree 1. The powers of t are
    // grouped differently from the library, so the comparison below uses a tolerance, not bits.
    for (int i = 0; i < 3; ++i)
      g[i] = m->g[i] + t * m->gs[i] + 0.5 * t * t * m->gss[i] + t * t * t / 6 * m->gsss[i];
    const double q = std::pow(kA / p.r, 3), ct = std::cos(p.theta), st = std::sin(p.theta);
    const double a = g[1] * std::cos(p.phi) + g[2] * std::sin(p.phi);
    const Field f = fast(*m, p.fday, p.r, p.theta, p.phi);
    const double tol = 1e-10 * 40000.0;
    // For example, at r = kA on the equator with longitude 0, this gives x = -g[0], y = -g[2] and
    // z = -2 g[1].
    EXPECT_NEAR(f.x, q * (-g[0] * st + a * ct), tol);
    EXPECT_NEAR(f.y, q * (g[1] * std::sin(p.phi) - g[2] * std::cos(p.phi)), tol);
    EXPECT_NEAR(f.z, -2 * q * (g[0] * ct + a * st), tol);
  }
}

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
// An independent synthesis: GeographicLib's Clenshaw summation of the same
// Schmidt coefficients, gradient turned into north, east, down.
TEST(InternalField, AgreesWithGeographicLib) {
  for (int N : {120, 14, 3}) {
    auto m = make_record(31 + N, N, 20);
    const orvik::testing::GeographicLibModel gl(*m, N, kA);
    const GeographicLib::SphericalHarmonic &sh = gl.sh;
    std::mt19937_64 rng(N);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 40; ++k) {
      // Stays 0.05 radians away from both poles and covers radii from 6000 to 36000, on both sides
      // of kA.
      const double th = 0.05 + u(rng) * (kPi - 0.1), ph = u(rng) * 2 * kPi,
                   r = 6000.0 + u(rng) * 30000.0;
      const double st = std::sin(th), ct = std::cos(th), sp = std::sin(ph), cp = std::cos(ph);
      double gx, gy, gz;
      sh(r * st * cp, r * st * sp, r * ct, gx, gy, gz);
      // The field is minus the gradient of the potential, which carries a factor kA. North and
      // down point against growing colatitude and radius, so the two minus signs cancel there,
      // while east keeps one.
      const double north = kA * (gx * ct * cp + gy * ct * sp - gz * st);
      const double east = -kA * (-gx * sp + gy * cp);
      const double down = kA * (gx * st * cp + gy * st * sp + gz * ct);
      // Evaluated on the reference day, where t = 0 removes the time terms and only the constant
      // coefficients count.
      const Field f = fast(*m, m->ref_day, r, th, ph);
      // Relative to the field strength, with a small floor for weak fields: a strength of 50000
      // allows about 5e-6.
      const double tol = 1e-10 * f.f + 1e-9;
      EXPECT_NEAR(f.x, north, tol) << N;
      EXPECT_NEAR(f.y, east, tol) << N;
      EXPECT_NEAR(f.z, down, tol) << N;
    }
  }
}
#endif

} // namespace
