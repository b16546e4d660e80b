// Tests of the rotation-file generator: ephemeris, frames, exact rotation
// factors, the field they carry, the least-squares fit, the accuracy of the
// fitted tables and their round trip through the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "orvik3d1.h"
#include "rotgen/rotgen.hpp"
#include "support/model_files.hpp"
#include "x2geo.h"

namespace {

using namespace orvik::rotgen;

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
// Test points lie at multiples of this radius, so a draw of 2.0 from ur becomes rad = 12742.4, in
// the length unit that synth and the library take.
constexpr double kA = 6371.2;

// Order is g10, g11, h11. The axis is minus the vector (g11, h11, g10) over its length 30034.1, so
// the negative g10 gives z = +0.984, a latitude of 79.748 degrees, and the other two give a
// longitude of -71.805 degrees.
const Dipole kDipole{-29554.63, -1669.05, 5077.99};

double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3 &a, const Vec3 &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Length of the difference vector. For unit vectors a small value is also the angle between them
// in radians, which is how the 1e-9 and 1e-14 limits below can be read.
double dist(const Vec3 &a, const Vec3 &b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// ---- Reference values ---------------------------------------------------------

struct RefTime {
  // Days since 2000-01-01T00:00 UT, then three angles in degrees.
  double fday = 0, dec = 0, lon = 0, psi = 0;
  Vec3 s{};
  // Each row is one source axis X, Y, Z in GEO components, the same layout that sm_frame and
  // gsm_frame return, so the dot products of the rows with a GEO vector give its source
  // components.
  Mat3 sm{}, gsm{};
  // r[frame][n] rows ms, columns mg in index order; maxerr[frame][n].
  std::array<std::array<std::vector<std::vector<double>>, 4>, 2> r;
  // Largest |table - exact| the file quotes for that frame and degree. The second index is n
  // itself, so slot 0 stays unused.
  std::array<std::array<double, 4>, 2> maxerr{};
};

// The parsed reference file: one dipole axis, and one RefTime for each "fday" line in file order.
struct Reference {
  Vec3 d{};
  std::vector<RefTime> times;
};

// Takes the next three numbers, so the caller must first have skipped the words before them on the
// line.
Vec3 read_vec(std::istringstream &in) {
  Vec3 v;
  in >> v[0] >> v[1] >> v[2];
  return v;
}

// Reads line by line and chooses the action by the first word. An "fday" line opens a new RefTime
// and later lines fill the newest one, so it has to come before them. An "SM" or "GSM" heading
// sets frame and n, which hold for the "ms" rows and the "max" line that follow.
Reference load_reference() {
  std::ifstream in(std::string(ORVIK_SOURCE_DIR) + "/tests/data/rotation-reference-values.txt");
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // If the file cannot be opened, the loop does not run and an empty Reference comes back, which
  // the size check in MatchesReferenceTimes reports.
  EXPECT_TRUE(in.good());
  Reference ref;
  std::string line;
  int frame = 0, n = 0;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string w;
    ls >> w;
    if (w == "dipole") {
      ls >> w >> w >> w >> w; // axis D (GEO) =
      ref.d = read_vec(ls);
    } else if (w == "fday") {
      ref.times.emplace_back();
      ls >> ref.times.back().fday;
    } else if (w == "S_GEO") {
      RefTime &t = ref.times.back();
      ls >> w;
      t.s = read_vec(ls);
      // One word stands before the declination, and three words stand before both the longitude
      // and the tilt. The skips depend on this exact spacing.
      ls >> w >> t.dec >> w >> w >> w >> t.lon >> w >> w >> w >> t.psi;
    } else if (w == "X_SM" || w == "Y_SM" || w == "Z_SM" || w == "X_GSM" || w == "Y_GSM" ||
               w == "Z_GSM") {
      RefTime &t = ref.times.back();
      // 'X', 'Y' and 'Z' are consecutive characters, so the first letter gives row 0, 1 or 2.
      const int row = w[0] - 'X';
      // Tells "X_GSM" with five characters from "X_SM" with four.
      const bool gsm = w.size() == 5;
      ls >> w;
      (gsm ? t.gsm : t.sm)[row] = read_vec(ls);
    } else if (w == "SM" || w == "GSM") {
      frame = w == "GSM";
      ls >> w >> w; // exact R(n=N),
      // The second word read has the form "R(n=2),", whose character 4 is the digit, so '2' - '0'
      // gives n = 2.
      n = w[4] - '0';
    } else if (w == "ms") {
      std::vector<double> row;
      ls >> w;
      double v;
      // Stops at the end of the line or at the first word that is not a number. Rows are appended,
      // so the file must list them in index order for r[frame][n][i1] to be the right row.
      while (ls >> v)
        row.push_back(v);
      ref.times.back().r[frame][n].push_back(row);
    } else if (w == "max") {
      ls >> w >> w >> w >> w >> w; // |table - exact| for n=N:
      // Stored under the frame and n of the last heading. The "n=N:" word on this line is skipped,
      // not parsed.
      ls >> ref.times.back().maxerr[frame][n];
    }
  }
  return ref;
}

// The file is parsed once, on the first call, and then shared by the tests. A failure to read it
// is therefore reported in whichever test calls this first.
const Reference &reference() {
  static const Reference ref = load_reference();
  return ref;
}

// ---- Independent field synthesis --------------------------------------------------

Vec3 local_axis(int k, double theta, double phi) {
  // Unit vectors in the Cartesian axes of whichever frame theta (colatitude) and phi belong to.
  // North cross east is down: at theta = 90 degrees and phi = 0 they are (0, 0, 1), (0, 1, 0) and
  // (-1, 0, 0).
  const double ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
  if (k == 0) return {-ct * cp, -ct * sp, st}; // north
  if (k == 1) return {-sp, cp, 0.0};           // east
  return {-st * cp, -st * sp, -ct};            // down
}

// North, east, down field of external coefficients q at (r, theta, phi).
Vec3 synth(const std::array<double, 15> &q, double r, double theta, double phi) {
  // Degrees 0 to 3 have 10 pairs (n, m) with m >= 0, the size of p and dp. The external
  // coefficients of degrees 1 to 3 number 3 + 5 + 7 = 15, the size of the other arrays.
  double p[10], dp[10], dx[15], dy[15], dz[15], dpot[15];
  double x, y, z, h, f, ainc, d, pot;
  const double ct = std::cos(theta);
  const int lmax = 3, inorm = 1;
  EXPECT_EQ(plmbar(p, dp, &ct, &lmax, &inorm), 0);
  magfdz_ext(p, dp, &theta, &phi, &r, &lmax, q.data(), dx, dy, dz, dpot, &x, &y, &z, &h, &f, &ainc,
             &d, &pot);
  return {x, y, z};
}

// The field of source-frame coefficients q, synthesised in the source frame
// at the point's source coordinates and rotated back to GEO north/east/down.
Vec3 synth_in_source(const Mat3 &a, const std::array<double, 15> &q, double r, double theta,
                     double phi) {
  const Vec3 u{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
  // The rows of a are the source axes, so these dot products are a times u. A rotation keeps the
  // length, so r is passed on unchanged.
  const Vec3 v{dot(a[0], u), dot(a[1], u), dot(a[2], u)};
  // Rounding can leave v[2] just outside [-1, 1], where acos returns NaN; the clamp prevents that.
  const double ts = std::acos(std::clamp(v[2], -1.0, 1.0)), ps = std::atan2(v[1], v[0]);
  const Vec3 bl = synth(q, r, ts, ps);
  Vec3 bs{};
  // Turns the local north, east, down components into a Cartesian vector in source axes, using the
  // local axes at the source angles.
  for (int k = 0; k < 3; ++k) {
    const Vec3 e = local_axis(k, ts, ps);
    for (int c = 0; c < 3; ++c)
      bs[c] += bl[k] * e[c];
  }
  Vec3 b{};
  // Multiplies by the transpose of a, which is its inverse, to go from source axes to GEO.
  for (int c = 0; c < 3; ++c)
    b[c] = a[0][c] * bs[0] + a[1][c] * bs[1] + a[2][c] * bs[2];
  return {dot(b, local_axis(0, theta, phi)), dot(b, local_axis(1, theta, phi)),
          dot(b, local_axis(2, theta, phi))};
}

// Four normal deviates scaled to unit length form a uniformly distributed unit quaternion, and the
// matrix built from it is a proper rotation. This reaches orientations that the SM and GSM frames
// never take.
Mat3 random_rotation(std::mt19937_64 &rng) {
  std::normal_distribution<double> g;
  double w = g(rng), x = g(rng), y = g(rng), z = g(rng);
  const double nq = std::sqrt(w * w + x * x + y * y + z * z);
  w /= nq, x /= nq, y /= nq, z /= nq;
  return {Vec3{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
          Vec3{2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
          Vec3{2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
}

// Row of the frame matrix that is the source axis of degree-1 order m.
int axis_of_order(int m) { return m == 0 ? 2 : (m == 1 ? 0 : 1); }

// ---- 1. Sun ---------------------------------------------------------------------------

TEST(RotgenSun, MatchesReferenceTimes) {
  const Reference &ref = reference();
  // Also guards the other tests that loop over the reference times, since those loops would do
  // nothing on an empty list.
  ASSERT_EQ(ref.times.size(), 5u);
  for (const RefTime &t : ref.times) {
    SCOPED_TRACE(t.fday);
    const Sun sun = sun_position(t.fday);
    EXPECT_LT(dist(sun.s, t.s), 1e-9);
    // The file prints the angles to 1e-6 degree.
    EXPECT_NEAR(sun.dec, t.dec, 6e-7);
    EXPECT_NEAR(sun.lon, t.lon, 6e-7);
    EXPECT_NEAR(tilt(dipole_axis(kDipole), sun.s), t.psi, 6e-7);
    EXPECT_NEAR(dot(sun.s, sun.s), 1.0, 1e-15);
  }
  // Values quoted in the design of the generator.
  EXPECT_NEAR(sun_position(0.0).dec, -23.0721, 5e-5);
  // fday 0.0 is midnight UT, so the subsolar point is near the 180 degree meridian. The other
  // case, 171.5, is noon and lies near Greenwich.
  EXPECT_NEAR(sun_position(0.0).lon, -179.2342, 5e-5);
  EXPECT_NEAR(sun_position(171.5).dec, 23.4378, 5e-5);
  EXPECT_NEAR(sun_position(171.5).lon, 0.4024, 5e-5);
}

TEST(RotgenSun, EquinoxAndSolstice) {
  // Day 1905 counts 1827 days to 2005-01-01 and 78 more to March 20; 0.523 of a day is 12:33.
  EXPECT_NEAR(sun_position(1905.523).dec, 0.00, 0.005);  // 2005-03-20T12:33 UT
  EXPECT_NEAR(sun_position(1998.282).dec, 23.44, 0.005); // 2005-06-21T06:46 UT
  // At noon UT the subsolar point is near Greenwich (equation of time only).
  for (int k : {0, 400, 1000, 2500, 3652})
    EXPECT_LT(std::fabs(sun_position(k + 0.5).lon), 4.5);
}

TEST(RotgenSun, DipoleAxis) {
  const Vec3 d = dipole_axis(kDipole);
  // Compares with the axis printed in the reference file, so kDipole has to stay the dipole that
  // file was made from.
  EXPECT_LT(dist(d, reference().d), 1e-14);
  EXPECT_NEAR(std::asin(d[2]) / kDeg, 79.748, 5e-4);
  EXPECT_NEAR(std::atan2(d[1], d[0]) / kDeg, -71.805, 5e-4);
  // A zero dipole has no direction, and an infinite or NaN component leaves none that can be
  // normalised, so these must throw instead of returning NaN.
  EXPECT_THROW(dipole_axis({0, 0, 0}), std::invalid_argument);
  EXPECT_THROW(dipole_axis({INFINITY, 1, 1}), std::invalid_argument);
  EXPECT_THROW(dipole_axis({NAN, 1, 1}), std::invalid_argument);
}

TEST(RotgenSun, DipoleAxisOfAnyFiniteSize) {
  // For ordinary dipoles the axis has the bits of the plain formula (the
  // bundled rotation files depend on them).
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> u(-40000.0, 40000.0);
  for (int k = 0; k < 2000; ++k) {
    // Every seventh dipole has h11 = 0, so a vanishing component is covered too.
    const Dipole dip{u(rng), u(rng), k % 7 == 0 ? 0.0 : u(rng)};
    const double m = std::sqrt(dip.g10 * dip.g10 + dip.g11 * dip.g11 + dip.h11 * dip.h11);
    const Vec3 plain{-dip.g11 / m, -dip.h11 / m, -dip.g10 / m};
    const Vec3 d = dipole_axis(dip);
    // Exact equality, not a tolerance: a change to how the length is computed or scaled must not
    // alter even the last bit for dipoles of this size.
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(d[i], plain[i]) << k;
  }
  // Huge and subnormal dipoles, whose squares overflow or vanish, give the
  // axis of the same direction at ordinary size.
  const Vec3 want = dipole_axis({-3.0, 1.0, 2.0});
  // Every product with -3, 1 and 2 stays finite and nonzero, but the squares do not: (1e308)^2
  // overflows and (1e-310)^2 becomes zero. The scales are still coarse enough to keep the 3:1:2
  // ratios, so the direction survives.
  for (double scale : {1e308 / 3.0, 1e-310, 4.9e-324 * 1000.0, 0x1p1020, 0x1p-1060}) {
    const Vec3 d = dipole_axis({-3.0 * scale, 1.0 * scale, 2.0 * scale});
    EXPECT_LT(dist(d, want), 1e-12) << scale;
    EXPECT_NEAR(dot(d, d), 1.0, 1e-15) << scale;
  }
  // The length here is 1.732e308, just under the largest double of about 1.797e308, while the sum
  // of squares overflows.
  EXPECT_LT(dist(dipole_axis({1e308, 1e308, 1e308}), dipole_axis({1, 1, 1})), 1e-15);
  const Vec3 tiny = dipole_axis({1e-310, 0.0, 0.0});
  // With g10 alone the axis is exactly -Z. The x component may be -0.0, which compares equal to
  // 0.0.
  EXPECT_EQ(tiny[2], -1.0);
  EXPECT_EQ(tiny[0], 0.0);
  // The fit takes them as well.
  FitOptions opt;
  opt.t0 = 0.0;
  opt.t1 = 400.0;
  opt.step = 1.0 / 16.0;
  // The three fits differ only in the size of the dipole, so their tables should agree. The
  // subnormal literals hold fewer significant bits than normal doubles, and their comparison has
  // the wider limit of 1e-6 instead of 1e-9.
  const Tables a = fit_tables({-29554.63e300, -1669.05e300, 5077.99e300}, opt);
  const Tables b = fit_tables({-29554.63e-315, -1669.05e-315, 5077.99e-315}, opt);
  const Tables c = fit_tables(kDipole, opt);
  for (std::size_t i = 0; i < c.gsm.size(); ++i) {
    ASSERT_NEAR(a.gsm[i], c.gsm[i], 1e-9) << i;
    ASSERT_NEAR(b.gsm[i], c.gsm[i], 1e-6) << i;
  }
}

// ---- 2. Frames -------------------------------------------------------------------------

TEST(RotgenFrames, AxesAndTilt) {
  const Vec3 d = dipole_axis(kDipole);
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> ut(-18262.5, 18262.5); // 1950..2050
  double psi_max = 0.0;
  for (int it = 0; it < 20000; ++it) {
    const double fday = ut(rng);
    const Vec3 s = sun_position(fday).s;
    const Mat3 sm = sm_frame(d, s), gsm = gsm_frame(d, s);
    const double psi = tilt(d, s);
    psi_max = std::max(psi_max, std::fabs(psi));
    // Signs that fix the frames: SM X points to the sunward side, and GSM Z to the side of the
    // dipole axis.
    ASSERT_GT(dot(sm[0], s), 0.0);
    ASSERT_GT(dot(gsm[2], d), 0.0);
    // Both frames share the Y axis, so they differ only by a turn about Y through the tilt angle.
    ASSERT_LT(dist(sm[1], gsm[1]), 1e-14);
    const double sp = std::sin(psi * kDeg), cp = std::cos(psi * kDeg);
    // That turn written out: SM Z = sin(psi) X_GSM + cos(psi) Z_GSM. A positive tilt means the
    // dipole axis leans towards the Sun.
    const Vec3 z{sp * gsm[0][0] + cp * gsm[2][0], sp * gsm[0][1] + cp * gsm[2][1],
                 sp * gsm[0][2] + cp * gsm[2][2]};
    ASSERT_LT(dist(sm[2], z), 1e-14);
    for (const Mat3 *a : {&sm, &gsm}) {
      // Rows must be orthonormal. The comparison i == j converts to 1 on the diagonal and 0
      // elsewhere.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          ASSERT_NEAR(dot((*a)[i], (*a)[j]), i == j, 1e-14);
      ASSERT_NEAR(dot(cross((*a)[0], (*a)[1]), (*a)[2]), 1.0, 1e-14); // right-handed
    }
  }
  // The largest possible tilt is the obliquity plus the colatitude of the dipole, 23.44 + (90 -
  // 79.748) = 33.69 degrees. The lower limit shows that the random dates come close to it.
  EXPECT_LE(psi_max, 33.7);
  EXPECT_GT(psi_max, 33.5);
}

TEST(RotgenFrames, MatchReferenceTimes) {
  const Vec3 d = dipole_axis(kDipole);
  for (const RefTime &t : reference().times) {
    SCOPED_TRACE(t.fday);
    const Vec3 s = sun_position(t.fday).s;
    const Mat3 sm = sm_frame(d, s), gsm = gsm_frame(d, s);
    for (int k = 0; k < 3; ++k) {
      EXPECT_LT(dist(sm[k], t.sm[k]), 1e-9);
      EXPECT_LT(dist(gsm[k], t.gsm[k]), 1e-9);
    }
  }
}

// ---- 3. Exact rotation factors -------------------------------------------------------

TEST(RotgenExact, OrthogonalAndDegreeOneClosedForm) {
  const ExactRotation rot;
  std::mt19937_64 rng(3);
  for (int it = 0; it < 300; ++it) {
    const Mat3 a = random_rotation(rng);
    const Factors r = rot.factors(a);
    for (int n = 1; n <= 3; ++n)
      for (int i = 0; i <= 2 * n; ++i)
        for (int j = 0; j <= 2 * n; ++j) {
          double s = 0.0;
          // Product of rows i and j of the degree-n block. The rows must be orthonormal, so each
          // block is an orthogonal matrix of size 2n + 1.
          for (int k = 0; k <= 2 * n; ++k)
            s += r[factor_index(n, i, k)] * r[factor_index(n, j, k)];
          ASSERT_NEAR(s, i == j, 1e-13) << "n " << n;
        }
    // At degree 1 the factors are the matrix elements reordered. For example i1 = 0 and i2 = 1
    // mean orders 0 and +1, thus source Z and GEO X, and the factor is a[2][0].
    for (int i1 = 0; i1 < 3; ++i1)
      for (int i2 = 0; i2 < 3; ++i2)
        ASSERT_NEAR(r[factor_index(1, i1, i2)], a[axis_of_order(i2m(i1))][axis_of_order(i2m(i2))],
                    1e-14);
  }
}

TEST(RotgenExact, IdentityAndRotationAboutZ) {
  const ExactRotation rot;
  const Mat3 id{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
  const Factors r0 = rot.factors(id);
  for (int n = 1; n <= 3; ++n)
    for (int i = 0; i <= 2 * n; ++i)
      for (int j = 0; j <= 2 * n; ++j)
        EXPECT_NEAR(r0[factor_index(n, i, j)], i == j, 1e-14);

  for (double beta : {0.3, -1.1, 2.0, 3.1, 5.5}) {
    const double c = std::cos(beta), s = std::sin(beta);
    // The source frame is turned by beta about Z, so source longitude is phi - beta. Expanding
    // cos(m(phi - beta)) and sin(m(phi - beta)) gives the expected factors below. For beta = 0.3
    // and m = 2, the diagonal factor is cos 0.6 = 0.825 and the +2 to -2 factor is sin 0.6 =
    // 0.565.
    const Factors r = rot.factors({Vec3{c, s, 0}, Vec3{-s, c, 0}, Vec3{0, 0, 1}});
    for (int n = 1; n <= 3; ++n)
      for (int i1 = 0; i1 <= 2 * n; ++i1)
        for (int i2 = 0; i2 <= 2 * n; ++i2) {
          const int ms = i2m(i1), mg = i2m(i2), m = std::abs(ms);
          // Stays zero when |ms| and |mg| differ, because a turn about Z does not mix different
          // orders.
          double want = 0.0;
          if (ms == 0 && mg == 0)
            want = 1.0;
          else if (m == std::abs(mg) && m > 0) {
            if (ms == mg)
              want = std::cos(m * beta);
            else if (ms > 0)
              want = std::sin(m * beta); // m -> -m
            else
              want = -std::sin(m * beta); // -m -> m
          }
          EXPECT_NEAR(r[factor_index(n, i1, i2)], want, 1e-14)
              << "beta " << beta << " n " << n << " ms " << ms << " mg " << mg;
        }
  }
}

TEST(RotgenExact, MatchesReferenceFactors) {
  const ExactRotation rot;
  const Vec3 d = dipole_axis(kDipole);
  for (const RefTime &t : reference().times) {
    const Vec3 s = sun_position(t.fday).s;
    for (int frame = 0; frame < 2; ++frame) {
      const Factors r = rot.factors(frame ? gsm_frame(d, s) : sm_frame(d, s));
      for (int n = 1; n <= 3; ++n) {
        const auto &rows = t.r[frame][n];
        // ASSERT, because the loops below index rows by position and would run past the end of a
        // short block.
        ASSERT_EQ(rows.size(), static_cast<size_t>(2 * n + 1));
        for (int i1 = 0; i1 <= 2 * n; ++i1) {
          ASSERT_EQ(rows[i1].size(), static_cast<size_t>(2 * n + 1));
          for (int i2 = 0; i2 <= 2 * n; ++i2)
            EXPECT_NEAR(r[factor_index(n, i1, i2)], rows[i1][i2], 1e-9)
                << "fday " << t.fday << " frame " << frame << " n " << n;
        }
      }
    }
  }
}

// A degree-1 axial source is a uniform field along the source Z axis. Its GEO field must therefore
// be -20 Z_src at any radius and position, which checks the signs and the direction of the factors
// without a second synthesis.
TEST(RotgenExact, UniformSourceIsMinusQ10TimesZ) {
  const ExactRotation rot;
  const Vec3 d = dipole_axis(kDipole);
  std::mt19937_64 rng(4);
  // Drawing the cosine of the colatitude uniformly spreads the points evenly over the sphere. The
  // limit 0.999 keeps them off the poles, where longitude, and with it north and east, is
  // undefined.
  std::uniform_real_distribution<double> ut(0.0, 3652.5), uz(-0.999, 0.999), up(0.0, 2 * kPi),
      ur(1.0, 10.0);
  for (int it = 0; it < 2000; ++it) {
    const Vec3 s = sun_position(ut(rng)).s;
    // Cycles through a random rotation, an SM frame and a GSM frame.
    const Mat3 a =
        it % 3 == 0 ? random_rotation(rng) : (it % 3 == 1 ? sm_frame(d, s) : gsm_frame(d, s));
    const Factors r = rot.factors(a);
    std::array<double, 15> q{};
    // Row 0 of the degree-1 block holds the weights with which a source of order 0 enters the GEO
    // coefficients, here for a 20 nT source.
    for (int i2 = 0; i2 < 3; ++i2)
      q[i2] = 20.0 * r[factor_index(1, 0, i2)];
    const double theta = std::acos(uz(rng)), phi = up(rng), rad = kA * ur(rng);
    const Vec3 b = synth(q, rad, theta, phi);
    for (int k = 0; k < 3; ++k)
      ASSERT_NEAR(b[k], -20.0 * dot(a[2], local_axis(k, theta, phi)), 1e-12);
  }
}

// ---- 4. Field path -------------------------------------------------------------------

TEST(RotgenField, RotatedCoefficientsGiveRotatedField) {
  const ExactRotation rot;
  const Vec3 d = dipole_axis(kDipole);
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> ut(0.0, 3652.5), uz(-0.999, 0.999), up(0.0, 2 * kPi),
      ur(1.0, 2.0);
  for (int it = 0; it < 400; ++it) {
    const Vec3 s = sun_position(ut(rng)).s;
    const Mat3 a = it % 2 ? sm_frame(d, s) : gsm_frame(d, s);
    const Factors r = rot.factors(a);
    const double theta = std::acos(uz(rng)), phi = up(rng), x = ur(rng), rad = kA * x;
    for (int n = 1; n <= 3; ++n)
      for (int i1 = 0; i1 <= 2 * n; ++i1) {
        std::array<double, 15> qsrc{}, qgeo{};
        // Coefficients of degree n start at n * n - 1, so degrees 1, 2 and 3 begin at 0, 3 and 8,
        // and the last one is 8 + 6 = 14.
        qsrc[n * n - 1 + i1] = 20.0;
        // Row i1 of the block is the GEO image of that single source coefficient. A rotation does
        // not mix degrees, so the other entries stay zero.
        for (int i2 = 0; i2 <= 2 * n; ++i2)
          qgeo[n * n - 1 + i2] = 20.0 * r[factor_index(n, i1, i2)];
        const Vec3 bg = synth(qgeo, rad, theta, phi),
                   bs = synth_in_source(a, qsrc, rad, theta, phi);
        // 1e-11 nT per 20 nT of field at this radius.
        ASSERT_LT(dist(bg, bs), 1e-11 * std::pow(x, n - 1)) << "n " << n << " ms " << i2m(i1);
      }
  }
}

// ---- 5. Fit (short spans) ---------------------------------------------------------------

TEST(RotgenFit, SameBitsForAnyThreadCount) {
  FitOptions o;
  o.t0 = 100.0;
  o.t1 = 100.0 + 365.25;
  o.step = 1.0 / 16.0; // 5844 samples, 6 blocks
  o.threads = 1;
  const Tables one = fit_tables(kDipole, o);
  o.threads = 3;
  const Tables three = fit_tables(kDipole, o);
  o.threads = 8;
  const Tables eight = fit_tables(kDipole, o);
  EXPECT_EQ(one.samples, 5844);
  // Compared bit for bit. Floating-point sums depend on their order, so partial sums must be
  // combined in an order that does not depend on the number of threads.
  EXPECT_TRUE(one.sm == three.sm && one.sm == eight.sm);
  EXPECT_TRUE(one.gsm == three.gsm && one.gsm == eight.gsm);
  EXPECT_EQ(sm_file_text(one), sm_file_text(eight));
  EXPECT_EQ(gsm_file_text(one), gsm_file_text(eight));
}

// The residual of a least-squares fit is orthogonal to every basis column
// over the samples.
TEST(RotgenFit, ResidualIsOrthogonalToBasis) {
  FitOptions o;
  o.t0 = 1826.25;
  o.t1 = 1826.25 + 365.25;
  o.step = 1.0 / 16.0;
  const Tables t = fit_tables(kDipole, o);
  ASSERT_EQ(t.samples, 5844);
  const ExactRotation rot;
  const Vec3 d = dipole_axis(kDipole);
  // Indexed by basis column first and factor second, the reverse of the tables, where the factor
  // comes first.
  std::vector<double> dot_sm(kNBasisSm * kNFactors, 0.0), dot_gsm(kNBasisGsm * kNFactors, 0.0);
  for (std::int64_t k = 0; k < t.samples; ++k) {
    // Samples sit at the middle of each step, the first at t0 + 1/32 day. These must be the times
    // the fit used, because the residual is orthogonal only over its own samples.
    const double fday = o.t0 + (k + 0.5) * o.step;
    const Vec3 s = sun_position(fday).s;
    const Factors esm = rot.factors(sm_frame(d, s)), egsm = rot.factors(gsm_frame(d, s));
    const Factors tsm = sm_table_factors(t, fday), tgsm = gsm_table_factors(t, fday);
    for (int md = -6; md <= 6; ++md) {
      const double hd = harm_d(md, fday);
      for (int f = 0; f < kNFactors; ++f)
        dot_sm[(md + 6) * kNFactors + f] += hd * (esm[f] - tsm[f]);
      for (int ma = -6; ma <= 6; ++ma) {
        // Every fifth GSM column keeps the test quick in debug builds.
        if (((md + 6) * 13 + ma + 6) % 5 != 0) continue;
        // Basis column (md, ma) is the product of a daily and an annual harmonic, numbered (md +
        // 6) * 13 + ma + 6, which runs from 0 to 168. The columns left out above keep sums of
        // zero.
        const double b = hd * harm_a(ma, fday);
        for (int f = 0; f < kNFactors; ++f)
          dot_gsm[((md + 6) * 13 + ma + 6) * kNFactors + f] += b * (egsm[f] - tgsm[f]);
      }
    }
  }
  // Each sum has 5844 terms of size up to 1 (SM) and 1e-3 (GSM).
  for (double v : dot_sm)
    ASSERT_LT(std::fabs(v), 1e-9);
  for (double v : dot_gsm)
    ASSERT_LT(std::fabs(v), 1e-9);
}

// Covers a reversed span, a zero step, a fractional sample count (10.01 * 48 = 480.48), too few
// samples and aliasing. At 12 samples a day the sixth daily harmonic gets only two samples per
// cycle, so the fit cannot resolve it.
TEST(RotgenFit, RejectsBadSpans) {
  EXPECT_THROW(sample_count(10.0, 0.0, 1.0 / 48), std::invalid_argument);
  EXPECT_THROW(sample_count(0.0, 10.0, 0.0), std::invalid_argument);
  EXPECT_THROW(sample_count(0.0, 10.01, 1.0 / 48), std::invalid_argument);  // not whole
  EXPECT_THROW(sample_count(0.0, 1.0, 1.0 / 48), std::invalid_argument);    // too few
  EXPECT_THROW(sample_count(0.0, 3652.5, 1.0 / 12), std::invalid_argument); // aliased
  EXPECT_EQ(sample_count(0.0, 3652.5, 1.0 / 48), 175320);
  // A span of more samples than the limit names the limit, whole or not.
  for (auto [t1, step] : {std::pair{1000.0, 1.0 / 1048576}, {2000.0, 1e-6}, {1000.0, 3e-7}}) {
    try {
      sample_count(0.0, t1, step);
      // Reached only if no exception was thrown. The handler then checks the message, so a refusal
      // for some other reason fails as well.
      ADD_FAILURE() << t1 << " " << step << " accepted";
    } catch (const std::invalid_argument &e) {
      EXPECT_NE(std::string(e.what()).find("more than the limit of 1000000000 samples"),
                std::string::npos)
          << e.what();
    }
  }
  // 1e-6 has no exact binary form, so the quotient has to be rounded to the nearest whole count
  // and not truncated.
  EXPECT_EQ(sample_count(0.0, 1000.0, 1e-6), 1000000000); // at the limit
  // Spans outside 1950-01-01 .. 2050-01-01, where the ephemeris is not
  // accurate, are refused; spans at the ends are taken.
  EXPECT_EQ(sample_count(-18262.0, -18252.0, 1.0 / 48), 480);
  // 2050-01-01 is day 18263, fifty years of 365 days plus 13 leap days, and is the last end time
  // accepted. The refused spans below leave the range at its start, at its end or entirely.
  EXPECT_EQ(sample_count(18253.0, 18263.0, 1.0 / 48), 480);
  for (auto [t0, t1] : {std::pair{-18263.0, -18253.0},
                        {18254.0, 18264.0},
                        {365250.0, 365260.0},
                        {-1e6, 0.0},
                        {-18262.0, 18263.5}}) {
    try {
      sample_count(t0, t1, 1.0 / 48);
      ADD_FAILURE() << t0 << " " << t1 << " accepted";
    } catch (const std::invalid_argument &e) {
      EXPECT_NE(std::string(e.what()).find("1950-01-01 to 2050-01-01"), std::string::npos)
          << e.what();
    }
  }
}

// ---- 5-7. The full-span tables ----------------------------------------------------------
//
// The default span is fitted once with a 1-hour step (half the default cost;
// it moves the coefficients by less than 1e-6). All checks that need the
// full-span tables run in this one test so that the fit is made once.

void check_axial_sm_rows(const Tables &t) {
  SCOPED_TRACE("axial SM rows");
  const ExactRotation rot;
  const Vec3 d = dipole_axis(kDipole);
  // An axial source depends only on SM Z, which is the dipole axis and fixed in GEO. These rows
  // are therefore constant in time, and any date gives the same exact value.
  const Factors exact = rot.factors(sm_frame(d, sun_position(777.7).s));
  for (int n = 1; n <= 3; ++n)
    for (int i2 = 0; i2 <= 2 * n; ++i2) {
      const int f = factor_index(n, 0, i2);
      for (int md = -6; md <= 6; ++md) {
        // Coefficients are stored by factor, then by daily order shifted by 6. Only the constant
        // term md = 0 may differ from zero.
        const double c = t.sm[f * kNBasisSm + md + 6];
        if (md == 0) {
          EXPECT_NEAR(c, exact[f], 1e-12);
        } else {
          EXPECT_LE(std::fabs(c), 1e-12) << "n " << n << " mg " << i2m(i2) << " md " << md;
        }
      }
    }
}

void check_noon_and_midnight(const Tables &t) {
  SCOPED_TRACE("noon and midnight");
  const int f = factor_index(1, 1, 1); // R_SM(1; +1 -> +1)
  for (int k : {0, 1, 171, 1000, 1826, 3000, 3651}) {
    // This factor is the GEO X component of SM X, near +1 at noon and near -1 at midnight. It
    // cannot reach 1: SM X is perpendicular to the dipole axis, whose x component is 0.0556, which
    // limits it to sqrt(1 - 0.0556^2) = 0.9985.
    const double noon = sm_table_factors(t, k + 0.5)[f], midnight = sm_table_factors(t, k)[f];
    EXPECT_GE(noon, 0.991);
    EXPECT_LE(noon, 0.999);
    EXPECT_GE(midnight, -0.999);
    EXPECT_LE(midnight, -0.991);
  }
}

void check_table_against_exact(const Tables &t) {
  SCOPED_TRACE("table against exact");
  const ExactRotation rot;
  const Vec3 d = dipole_axis(kDipole);
  std::mt19937_64 rng(6);
  std::uniform_real_distribution<double> ut(0.0, 3652.5);
  // [frame][n][|ms|]
  double mx[2][4][4] = {}, ss[2][4][4] = {};
  long cnt[2][4][4] = {};
  for (int it = 0; it < 10000; ++it) {
    const double fday = ut(rng);
    const Vec3 s = sun_position(fday).s;
    const Factors e[2] = {rot.factors(sm_frame(d, s)), rot.factors(gsm_frame(d, s))};
    const Factors tab[2] = {sm_table_factors(t, fday), gsm_table_factors(t, fday)};
    for (int fr = 0; fr < 2; ++fr)
      for (int n = 1; n <= 3; ++n)
        for (int i1 = 0; i1 <= 2 * n; ++i1)
          for (int i2 = 0; i2 <= 2 * n; ++i2) {
            // Indices 0, 1, 2, 3, 4 hold orders 0, +1, -1, +2, -2, so (i1 + 1) / 2 is the absolute
            // order.
            const int f = factor_index(n, i1, i2), ams = (i1 + 1) / 2;
            const double err = std::fabs(tab[fr][f] - e[fr][f]);
            mx[fr][n][ams] = std::max(mx[fr][n][ams], err);
            ss[fr][n][ams] += err * err;
            ++cnt[fr][n][ams];
          }
  }
  // Limits by degree, with slot 0 unused. The GSM errors are pooled over the orders of each
  // degree, while the SM errors are judged for each |ms| separately.
  const double gsm_max[4] = {0, 3e-4, 5e-4, 7e-4}, gsm_rms[4] = {0, 8e-5, 1.1e-4, 1.5e-4};
  for (int n = 1; n <= 3; ++n) {
    double gmax = 0, gss = 0;
    long gcnt = 0;
    for (int ams = 0; ams <= n; ++ams) {
      const double rms = std::sqrt(ss[0][n][ams] / cnt[0][n][ams]);
      if (ams == 0) {
        EXPECT_LE(mx[0][n][0], 1e-12) << "SM n " << n;
      } else {
        // An error in the SM azimuth is multiplied by the order, so the limits grow with |ms|:
        // 0.13, 0.26 and 0.39.
        EXPECT_LE(mx[0][n][ams], 0.13 * ams) << "SM n " << n << " |ms| " << ams;
        EXPECT_LE(rms, 0.035 * ams) << "SM n " << n << " |ms| " << ams;
        // The SM limitation is real: the daily-only series misses the annual
        // modulation of the azimuth by several per cent per unit of |ms|.
        EXPECT_GE(mx[0][n][ams], 0.09 * ams) << "SM n " << n << " |ms| " << ams;
      }
      gmax = std::max(gmax, mx[1][n][ams]);
      gss += ss[1][n][ams];
      gcnt += cnt[1][n][ams];
    }
    EXPECT_LE(gmax, gsm_max[n]) << "GSM n " << n;
    EXPECT_LE(std::sqrt(gss / gcnt), gsm_rms[n]) << "GSM n " << n;
  }
}

void check_reference_errors(const Tables &t) {
  SCOPED_TRACE("reference table errors");
  const ExactRotation rot;
  const Vec3 d = dipole_axis(kDipole);
  for (const RefTime &rt : reference().times) {
    const Vec3 s = sun_position(rt.fday).s;
    const Factors e[2] = {rot.factors(sm_frame(d, s)), rot.factors(gsm_frame(d, s))};
    const Factors tab[2] = {sm_table_factors(t, rt.fday), gsm_table_factors(t, rt.fday)};
    for (int fr = 0; fr < 2; ++fr)
      for (int n = 1; n <= 3; ++n) {
        // The file gives one number per frame and degree, so this is the largest error over the
        // whole block, 49 factors for n = 3.
        double m = 0.0;
        for (int i1 = 0; i1 <= 2 * n; ++i1)
          for (int i2 = 0; i2 <= 2 * n; ++i2) {
            const int f = factor_index(n, i1, i2);
            m = std::max(m, std::fabs(tab[fr][f] - e[fr][f]));
          }
        // Three significant digits in the file.
        EXPECT_NEAR(m, rt.maxerr[fr][n], 0.006 * rt.maxerr[fr][n] + 1e-8)
            << "fday " << rt.fday << " frame " << fr << " n " << n;
      }
  }
}

void check_field_accuracy(const Tables &t) {
  SCOPED_TRACE("field accuracy");
  const auto rows = accuracy(t, 2000, 9);
  // Two frames times the 2 + 3 + 4 values of |ms| for degrees 1 to 3.
  ASSERT_EQ(rows.size(), 18u);
  for (const AccuracyRow &r : rows) {
    SCOPED_TRACE(std::to_string(r.frame) + " " + std::to_string(r.n) + " " + std::to_string(r.ams));
    if (r.frame == 0 && r.ams == 0) {
      EXPECT_LE(r.max_db, 2.2e-11);
    } else if (r.frame == 0) {
      const double lim[4] = {0, 2.8, 4.9, 7.0}; // |ms| = 1 per degree; larger |ms| scale
      // Grows with the order as the SM factor errors do: for n = 3 and |ms| = 2 the limit is 7.0 *
      // 2 * 1.05 = 14.7. The factor 1.05 is headroom.
      EXPECT_LE(r.max_db, lim[r.n] * r.ams * 1.05);
    } else {
      const double lim[4] = {0, 5.5e-3, 1.9e-2, 4.0e-2};
      EXPECT_LE(r.max_db, lim[r.n]);
    }
  }
}

// Files written from the tables read back through the library's readers with
// every value unchanged.
void check_files_read_back(const Tables &t, const orvik::testing::TempDir &dir, std::string *sm,
                           std::string *gsm) {
  SCOPED_TRACE("files");
  const std::string smt = sm_file_text(t), gsmt = gsm_file_text(t);
  EXPECT_EQ(std::count(smt.begin(), smt.end(), '\n'), 1083);
  EXPECT_EQ(std::count(gsmt.begin(), gsmt.end(), '\n'), 1083);
  EXPECT_NE(smt.find("fday = days since 2000-01-01T00:00 UT"), std::string::npos);
  EXPECT_NE(gsmt.find("fday = days since 2000-01-01T00:00 UT"), std::string::npos);
  // Both searches must give the same position, which puts the line of degrees directly after the
  // first newline, as the second line of the file.
  EXPECT_EQ(smt.find("\n3 6   deg_ext deg_day\n"), smt.find('\n'));
  EXPECT_EQ(gsmt.find("\n3 6 6   deg_ext deg_day deg_ann\n"), gsmt.find('\n'));
  *sm = dir.write("sm2geo_coeff", smt);
  *gsm = dir.write("gsm2geo_coeff", gsmt);
  // Filled with -7.0 so that an entry the reader leaves unwritten shows up as a mismatch in the
  // comparisons below.
  std::vector<double> smc(ORVIK_SM2GEO_NCOEFF, -7.0), gsmc(ORVIK_GSM2GEO_NCOEFF, -7.0);
  int de = 0, dd = 0, da = 0;
  EXPECT_EQ(sm2geo_init(sm->c_str(), &de, &dd, ORVIK_SM2GEO_NCOEFF, smc.data()), 2925);
  EXPECT_EQ(de, 3);
  EXPECT_EQ(dd, 6);
  EXPECT_EQ(gsm2geo_init(gsm->c_str(), &de, &dd, &da, ORVIK_GSM2GEO_NCOEFF, gsmc.data()), 38025);
  EXPECT_EQ(da, 6);
  // 83 is the number of factors, 9 + 25 + 49 for degrees 1 to 3, and 13 the number of daily terms.
  // The GSM table has 13 * 13 = 169 terms per factor.
  for (int i = 0; i < 83 * 13; ++i)
    ASSERT_EQ(smc[i], t.sm[i]) << i;
  for (int i = 0; i < 83 * 169; ++i)
    ASSERT_EQ(gsmc[i], t.gsm[i]) << i;
}

// A 20 nT q10 source through the library's external field gives -20 Z_src.
void check_round_trip(const orvik::testing::TempDir &dir, const std::string &sm,
                      const std::string &gsm) {
  SCOPED_TRACE("round trip");
  const Vec3 d = dipole_axis(kDipole);
  auto model = std::make_unique<tmodel>();
  for (int frame = 0; frame < 2; ++frame) {
    orvik::modelgen::MainContent content;
    // The SM pass keeps the default content and gets its source from the est argument. The GSM
    // pass puts q10 = 20 into the main file instead.
    if (frame == 1) {
      content.gsm_deg = 1;
      content.gsm = {20.0, 0.0, 0.0};
    }
    const std::string main = dir.write(frame ? "gsm.cof" : "sm.cof", main_file_text(content));
    char msg[256];
    ASSERT_EQ(orvik_try_open_file_mp(main.c_str(), sm.c_str(), gsm.c_str(), model.get(),
                                     ORVIK_MODEL_NBYTES, 0, msg, sizeof msg),
              0)
        << msg;
    if (frame == 1) {
      // Turns the GSM_IND switch off in the opened model and checks that the control entry is zero
      // before any field is computed.
      ASSERT_NE(orvik_control(model.get(), "NO GSM_IND"), -1);
      ASSERT_EQ(model->control[CTRL_GSM_IND], 0);
    }
    std::mt19937_64 rng(10 + frame);
    std::uniform_real_distribution<double> ut(0.0, 3652.5), uz(-0.999, 0.999), up(0.0, 2 * kPi),
        ur(1.0, 3.0);
    double worst = 0.0;
    for (int it = 0; it < 3000; ++it) {
      const double fday = ut(rng), theta = std::acos(uz(rng)), phi = up(rng), rad = kA * ur(rng);
      double x = 0, y = 0, z = 0;
      // The GSM pass expects no contribution from est: the wanted field below has no such term, so
      // a leak of 9999.0 would break the limit on worst.
      const double est = frame ? 9999.0 : -20.0;
      orvik_external_field_mp(model.get(), fday, rad, theta, phi, est, 0.0, 0.0, &x, &y, &z);
      const Vec3 s = sun_position(fday).s;
      const Vec3 zsrc = (frame ? gsm_frame(d, s) : sm_frame(d, s))[2];
      const Vec3 want{-20.0 * dot(zsrc, local_axis(0, theta, phi)),
                      -20.0 * dot(zsrc, local_axis(1, theta, phi)),
                      -20.0 * dot(zsrc, local_axis(2, theta, phi))};
      worst = std::max(worst, dist({x, y, z}, want));
    }
    std::printf("round trip %s: largest error %.3g nT\n", frame ? "GSM" : "SM", worst);
    // The SM source is axial and its table rows are constant, so only rounding remains. The GSM
    // limit has to allow for the error of the fitted table, compare 5.5e-3 for degree 1 in
    // check_field_accuracy.
    if (frame == 0) {
      EXPECT_LE(worst, 1e-10) << "SM, Est = -20";
    } else {
      EXPECT_LE(worst, 6e-3) << "GSM, q10 = 20";
    }
  }
}

TEST(RotgenFit, FullSpanTables) {
  FitOptions o;
  // The start and end keep their defaults. At 24 samples a day, 87660 samples make a span of
  // 3652.5 days, the range from which the checks draw their times.
  o.step = 1.0 / 24.0;
  const Tables t = fit_tables(kDipole, o);
  ASSERT_EQ(t.samples, 87660);
  check_axial_sm_rows(t);
  check_noon_and_midnight(t);
  check_table_against_exact(t);
  check_reference_errors(t);
  check_field_accuracy(t);
  orvik::testing::TempDir dir;
  std::string sm, gsm;
  // Must run before the round trip, because it writes both coefficient files and sets the paths.
  // An ASSERT failing inside a helper leaves only that helper, so the next check still runs, and
  // the paths are set before the first ASSERT there.
  check_files_read_back(t, dir, &sm, &gsm);
  check_round_trip(dir, sm, gsm);
}

} // namespace
