// Batch engine: every lane width and every sharing path against the point
// path, bit for bit, over random points (poles, tiny sin(theta), radii from
// the core to far out, overflowing radii, +-20 years) and degree ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "batch/lanes.hpp"
#include "modelgen/synthetic_model.hpp"
#include "orvik/orvik.hpp"
#include "support/model_files.hpp"

namespace {

using orvik::testing::TempDir;
constexpr double kPi = std::numbers::pi;

// A synthetic model of the given degree with external parts, written once.
orvik::Model make_model(int degree, std::uint64_t seed) {
  static TempDir dir;
  orvik::modelgen::SyntheticOptions o;
  o.seed = seed;
  o.deg_int = degree;
  const std::string tag = std::to_string(degree) + "-" + std::to_string(seed);
  orvik::ModelPaths p;
  p.main = dir.write("main-" + tag + ".cof",
                     orvik::modelgen::main_file_text(orvik::modelgen::synthetic_main_spec(o)));
  p.sm = dir.write("sm-" + tag, orvik::modelgen::synthetic_sm_text(seed + 1));
  p.gsm = dir.write("gsm-" + tag, orvik::modelgen::synthetic_gsm_text(seed + 2));
  return orvik::Model(p);
}

const orvik::Model &model120() {
  static const orvik::Model m = make_model(120, 5);
  return m;
}

// Structure-of-arrays batch with runs of shared times, radii, colatitudes
// and longitudes of random lengths, so that groups of lanes share some
// values and not others.
struct Batch {
  std::vector<double> fday, rad, theta, phi, est, ist, by;
  std::size_t size() const { return fday.size(); }
  orvik::PointSpans spans() const { return {fday, rad, theta, phi, est, ist, by}; }
  orvik::Point point(std::size_t i) const {
    return {fday[i], rad[i], theta[i], phi[i], est[i], ist[i], by[i]};
  }
  // Appends point k of r with the longitude lon.
  void push(const Batch &r, std::size_t k, double lon) {
    fday.push_back(r.fday[k]);
    rad.push_back(r.rad[k]);
    theta.push_back(r.theta[k]);
    phi.push_back(lon);
    est.push_back(r.est[k]);
    ist.push_back(r.ist[k]);
    by.push_back(r.by[k]);
  }
};

Batch random_batch(std::size_t n, double epoch_day, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> runlen(1, 20);
  Batch b;
  double v[4] = {};
  int left[4] = {};
  for (std::size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 4; ++c) {
      if (left[c]-- > 0 && u(rng) < 0.9) continue; // keep the shared value
      left[c] = u(rng) < 0.5 ? 0 : runlen(rng);
      const double k = u(rng);
      switch (c) {
      case 0:
        v[0] = epoch_day + (u(rng) - 0.5) * 40.0 * 365.25;
        break;
      case 1:
        v[1] = k < 0.01   ? 1.0 + 60.0 * u(rng) // overflowing powers
               : k < 0.02 ? 1e5 + 1e7 * u(rng)  // far out
                          : 3480.0 + (66000.0 - 3480.0) * u(rng);
        break;
      case 2:
        v[2] = k < 0.04   ? 0.0
               : k < 0.08 ? kPi
               : k < 0.11 ? 1e-11 * u(rng)
               : k < 0.14 ? kPi - 1e-11 * u(rng)
               : k < 0.16 ? 1e-6 * u(rng)
               : k < 0.17 ? 3e-4 * (1.0 + u(rng)) // just outside the pole caps
               : k < 0.18 ? kPi - 3e-4 * (1.0 + u(rng))
               : k < 0.19 ? (u(rng) < 0.5 ? 3e-4 : std::nextafter(3e-4, 1.0)) // the cap's edge
                          : kPi * u(rng);
        break;
      default:
        v[3] = k < 0.05 ? 0.0 : (u(rng) - 0.5) * 4.0 * kPi;
      }
    }
    b.fday.push_back(v[0]);
    b.rad.push_back(v[1]);
    b.theta.push_back(v[2]);
    b.phi.push_back(v[3]);
    b.est.push_back(20.0 * (u(rng) - 0.5));
    b.ist.push_back(10.0 * (u(rng) - 0.5));
    b.by.push_back(5.0 * (u(rng) - 0.5));
  }
  return b;
}

std::vector<int> widths() {
  std::vector<int> w;
  for (int k : {2, 4, 8})
    if (orvik::detail::batch::resolve_width(k) == k) w.push_back(k);
  return w;
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Counts the points whose batch result differs in any bit from evaluate(p).
std::size_t differing(const orvik::Model &m, orvik::Source src, const Batch &b, unsigned lanes,
                      unsigned threads = 1) {
  const std::size_t n = b.size();
  std::vector<double> x(n), y(n), z(n), f(n);
  orvik::BatchOptions opt;
  opt.threads = threads;
  opt.lanes = lanes;
  m.evaluate(src, b.spans(), {x, y, z, f}, opt);
  std::size_t bad = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const orvik::Field r = m.evaluate(src, b.point(i));
    if (!(same(r.x, x[i]) && same(r.y, y[i]) && same(r.z, z[i]) && same(r.f, f[i]))) {
      if (bad < 3)
        ADD_FAILURE() << "lanes " << lanes << " point " << i << " fday " << b.fday[i] << " rad "
                      << b.rad[i] << " theta " << b.theta[i] << " phi " << b.phi[i];
      ++bad;
    }
  }
  return bad;
}

// Every width, degree ranges of the degree-120 model.
TEST(BatchLanes, EveryWidthEqualsThePointPathToTheBit) {
  orvik::Model m = model120();
  const std::pair<int, int> ranges[] = {{1, 120}, {1, 14},  {1, 13}, {5, 60},  {20, 120},
                                        {1, 1},   {13, 13}, {3, 21}, {1, 119}, {2, 2}};
  unsigned seed = 1;
  for (const auto &[lo, hi] : ranges) {
    m.command("DEGREE " + std::to_string(lo) + " " + std::to_string(hi));
    const Batch b = random_batch(hi > 60 ? 1000 : 2500, m.epoch_day(), seed++);
    for (int w : widths())
      EXPECT_EQ(differing(m, orvik::Source::internal, b, static_cast<unsigned>(w)), 0u)
          << "DEGREE " << lo << " " << hi << " lanes " << w;
  }
}

// Small models (every last degree 1..16) and the total field, threads on.
TEST(BatchLanes, SmallModelsAndTotalFieldEqualThePointPath) {
  for (int deg = 1; deg <= 16; ++deg) {
    const orvik::Model m = make_model(deg, 100 + static_cast<unsigned>(deg));
    const Batch b =
        random_batch(deg <= 4 ? 300 : 800, m.epoch_day(), 50u + static_cast<unsigned>(deg));
    for (int w : widths()) {
      EXPECT_EQ(differing(m, orvik::Source::internal, b, static_cast<unsigned>(w), 3), 0u)
          << "degree " << deg << " lanes " << w;
      if (deg == 13 || deg == 1) {
        EXPECT_EQ(differing(m, orvik::Source::total, b, static_cast<unsigned>(w), 3), 0u)
            << "degree " << deg << " lanes " << w;
      }
    }
  }
}

// The sharing tests inside a group change nothing: shared and unshared runs
// give the same bits, for whole batches at one time, one radius, one
// colatitude or one longitude (declared by a span of one element).
TEST(BatchLanes, SharedTimeRadiusColatitudeLongitudeGiveTheSameBits) {
  const orvik::Model &m = model120();
  const Batch b = random_batch(700, m.epoch_day(), 77);
  const std::size_t n = b.size();
  for (int mask = 1; mask < 16; mask <<= 1) {
    Batch s = b;
    std::vector<double> one[4] = {{b.fday[3]}, {6371.2}, {1.1}, {0.3}};
    orvik::PointSpans sp = s.spans();
    std::span<const double> *field[4] = {&sp.fday, &sp.rad, &sp.theta, &sp.phi};
    std::vector<double> *col[4] = {&s.fday, &s.rad, &s.theta, &s.phi};
    for (int c = 0; c < 4; ++c)
      if (mask & (1 << c)) {
        *field[c] = one[c];
        col[c]->assign(n, one[c][0]);
      }
    for (int w : widths()) {
      std::vector<double> x(n), y(n), z(n), f(n);
      orvik::BatchOptions opt;
      opt.threads = 2;
      opt.lanes = static_cast<unsigned>(w);
      m.evaluate(orvik::Source::internal, sp, {x, y, z, f}, opt);
      std::size_t bad = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const orvik::Field r = m.internal(s.fday[i], s.rad[i], s.theta[i], s.phi[i]);
        bad += !(same(r.x, x[i]) && same(r.y, y[i]) && same(r.z, z[i]) && same(r.f, f[i]));
      }
      EXPECT_EQ(bad, 0u) << "shared mask " << mask << " lanes " << w;
      // The lane kernel with its sharing tests off.
      std::vector<double> x2(n), y2(n), z2(n), f2(n);
      orvik::detail::batch::internal_points(
          *static_cast<const tmodel *>(m.record_data()), n, s.fday.data(), s.rad.data(),
          s.theta.data(), s.phi.data(), x2.data(), y2.data(), z2.data(), f2.data(), w, false);
      EXPECT_EQ(std::memcmp(x.data(), x2.data(), n * sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(z.data(), z2.data(), n * sizeof(double)), 0);
    }
  }
}

// Every width on 2 threads gives the internal field of b with the bits of the
// point path under each degree range, and the widest lanes on `total_threads`
// threads the total field (under the last range).
void expect_point_path_bits(orvik::Model &m, const Batch &b,
                            std::initializer_list<const char *> ranges, unsigned total_threads) {
  for (const char *range : ranges) {
    m.command(range);
    for (int w : widths())
      EXPECT_EQ(differing(m, orvik::Source::internal, b, static_cast<unsigned>(w), 2), 0u)
          << range << " lanes " << w;
  }
  EXPECT_EQ(differing(m, orvik::Source::total, b, 0, total_threads), 0u);
}

// Runs of points at one time, radius and colatitude (a latitude circle in a
// batch) go through the circle kernel; the bits stay those of the point path.
TEST(BatchLanes, RunsOfOneCircleEqualThePointPath) {
  orvik::Model m = model120();
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> len(1, 70);
  const Batch r = random_batch(600, m.epoch_day(), 22);
  Batch b;
  for (std::size_t i = 0; b.size() < 3000; ++i) {
    const int n = len(rng);
    const std::size_t k = i % r.size();
    for (int j = 0; j < n; ++j)
      b.push(r, k, j % 7 == 3 ? 0.0 : 8.0 * (u(rng) - 0.5));
  }
  expect_point_path_bits(m, b, {"DEGREE 1 120", "DEGREE 4 17"}, 2);
}

// Interleaved runs (a grid listed by latitude, longitude, then level): each
// point repeats the time, radius and colatitude of the point p before it, for
// p = 2..9 (9 is beyond the periods detected); the bits stay those of the
// point path.
TEST(BatchLanes, InterleavedRunsEqualThePointPath) {
  orvik::Model m = model120();
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> per(2, 9), len(1, 60), gap(0, 5);
  const Batch r = random_batch(900, m.epoch_day(), 24);
  Batch b;
  std::size_t k = 0;
  while (b.size() < 4000) {
    const int p = per(rng), n = len(rng) * p + gap(rng); // gap: a broken last longitude
    for (int j = 0; j < n; ++j) {
      const std::size_t q = (k + static_cast<std::size_t>(j % p)) % r.size();
      b.push(r, q, j % 11 == 5 ? 0.0 : 8.0 * (u(rng) - 0.5));
    }
    k += static_cast<std::size_t>(p);
  }
  expect_point_path_bits(m, b, {"DEGREE 1 120", "DEGREE 3 15"}, 3);
}

// Runs of points at one position and their own times (a time series)
// share the circle's products and cos/sin(m phi); the bits stay those of the
// point path, for every width and degree ranges below and above the degree
// of the time terms.
TEST(BatchLanes, TimeSeriesRunsEqualThePointPath) {
  orvik::Model m = model120();
  std::mt19937_64 rng(25);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> len(1, 80);
  const Batch r = random_batch(400, m.epoch_day(), 26);
  Batch b;
  for (std::size_t k = 0; b.size() < 4000; ++k) {
    const int n = len(rng);
    for (int j = 0; j < n; ++j) {
      b.push(r, k % r.size(), r.phi[k % r.size()]);
      if (j % 13 != 6) b.fday.back() = m.epoch_day() + (u(rng) - 0.5) * 40.0 * 365.25;
    }
  }
  expect_point_path_bits(m, b, {"DEGREE 1 120", "DEGREE 5 60", "DEGREE 1 14", "DEGREE 2 3"}, 3);
}

// Points the lanes do not take go through the point path; the array form of
// the batch gives the same bits as the span form.
TEST(BatchLanes, OutsidePointsAndPointArrays) {
  const orvik::Model &m = model120();
  Batch b = random_batch(64, m.epoch_day(), 9);
  const double nan = std::nan("");
  b.rad[1] = 0.0;
  b.rad[2] = -7000.0;
  b.theta[3] = -0.5;
  b.theta[4] = 4.0;
  b.fday[5] = nan;
  b.phi[6] = INFINITY;
  for (int w : widths())
    EXPECT_EQ(differing(m, orvik::Source::total, b, static_cast<unsigned>(w)), 0u);
  std::vector<orvik::Point> pts(b.size());
  std::vector<orvik::Field> out(b.size());
  for (std::size_t i = 0; i < b.size(); ++i)
    pts[i] = b.point(i);
  m.evaluate(orvik::Source::total, pts, out);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const orvik::Field r = m.evaluate(orvik::Source::total, pts[i]);
    EXPECT_TRUE(same(r.x, out[i].x) && same(r.y, out[i].y) && same(r.z, out[i].z) &&
                same(r.f, out[i].f))
        << i;
  }
}

} // namespace

namespace {

// The point a grid documents for (latitude i, longitude j, level k).
orvik::Field grid_point(const orvik::Model &m, orvik::Source src, const orvik::Grid &g,
                        std::size_t i, std::size_t j, std::size_t k) {
  const double lat = g.latitudes[i], lon = g.longitudes[j], lev = g.levels[k];
  orvik::Point p{g.fday, 0, 0, 0, g.drivers.est, g.drivers.ist, g.drivers.imf_by};
  if (g.geodetic) {
    const orvik::Geocentric c = orvik::geocentric_from_geodetic(lat, lon, lev);
    p.rad = c.rad;
    p.theta = c.theta;
    p.phi = c.phi;
    return orvik::to_geodetic_frame(m.evaluate(src, p), c);
  }
  p.rad = lev;
  p.theta = (90.0 - lat) * (kPi / 180.0);
  p.phi = std::remainder(lon, 360.0) * (kPi / 180.0);
  return m.evaluate(src, p);
}

orvik::Grid test_grid(bool geodetic, double fday) {
  orvik::Grid g;
  g.latitudes = {90.0, 89.99, 60.0, 1e-9, 0.0, -33.3, -89.999, -90.0};
  for (double lon = -180.0; lon <= 360.0; lon += 27.5)
    g.longitudes.push_back(lon);
  g.longitudes.push_back(0.0);
  g.levels =
      geodetic ? std::vector<double>{0.0, 450.0} : std::vector<double>{3480.0, 6371.2, 66000.0};
  g.geodetic = geodetic;
  g.fday = fday;
  g.drivers = {12.0, -3.0, 2.5};
  return g;
}

// Exact grids: shapes, coordinates and the bits of point-by-point evaluation
// for every source, every lane width, geodetic and geocentric.
TEST(BatchGrid, ExactGridEqualsPointEvaluationToTheBit) {
  orvik::Model m = model120();
  for (const char *range : {"DEGREE 1 120", "DEGREE 2 14"}) {
    m.command(range);
    for (bool geodetic : {true, false}) {
      const orvik::Grid g = test_grid(geodetic, m.epoch_day() + 1234.5);
      for (auto src : {orvik::Source::internal, orvik::Source::total, orvik::Source::external})
        for (int w : widths()) {
          orvik::GridOptions opt;
          opt.threads = 3;
          opt.lanes = static_cast<unsigned>(w);
          const orvik::GridField r = m.grid(src, g, opt);
          ASSERT_EQ(r.nlat, g.latitudes.size());
          ASSERT_EQ(r.nlon, g.longitudes.size());
          ASSERT_EQ(r.nlev, g.levels.size());
          ASSERT_EQ(r.x.size(), r.nlat * r.nlon * r.nlev);
          std::size_t bad = 0;
          for (std::size_t i = 0; i < r.nlat; ++i)
            for (std::size_t j = 0; j < r.nlon; ++j)
              for (std::size_t k = 0; k < r.nlev; ++k) {
                const orvik::Field e = grid_point(m, src, g, i, j, k);
                const std::size_t o = r.index(i, j, k);
                bad += !(same(e.x, r.x[o]) && same(e.y, r.y[o]) && same(e.z, r.z[o]) &&
                         same(e.f, r.f[o]));
              }
          EXPECT_EQ(bad, 0u) << range << " geodetic " << geodetic << " source "
                             << static_cast<int>(src) << " lanes " << w;
        }
    }
  }
  orvik::Grid empty = test_grid(true, 0.0);
  empty.levels.clear();
  const orvik::GridField r = m.grid(orvik::Source::total, empty);
  EXPECT_EQ(r.nlev, 0u);
  EXPECT_TRUE(r.x.empty());
}

// The regrouped circle sums differ from the exact path by rounding only:
// within 1e-13 of |B| on random models to degree 120, poles included.
TEST(BatchGrid, RegroupedCirclesStayWithinTheirBound) {
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  double worst = 0.0;
  std::size_t differ = 0, total = 0;
  for (int deg : {120, 60, 14, 13, 3}) {
    for (std::uint64_t seed : {1u, 2u}) {
      const orvik::Model m = make_model(deg, 200 + seed);
      orvik::Grid g;
      g.latitudes = {90.0, -90.0, 89.9999, -89.98, 89.982, -89.982, 89.9828, -89.9828};
      for (int i = 0; i < 12; ++i)
        g.latitudes.push_back(180.0 * u(rng) - 90.0);
      for (int j = 0; j < 37; ++j)
        g.longitudes.push_back(720.0 * u(rng) - 360.0);
      g.levels = {0.0, 100.0 + 3000.0 * u(rng)};
      g.fday = m.epoch_day() + 7300.0 * (u(rng) - 0.5);
      for (bool geodetic : {true, false}) {
        g.geodetic = geodetic;
        if (!geodetic) g.levels = {3480.0, 6371.2 + 60000.0 * u(rng)};
        orvik::GridOptions opt;
        const orvik::GridField ex = m.grid(orvik::Source::internal, g, opt);
        opt.method = orvik::GridMethod::circle_regrouped;
        const orvik::GridField rg = m.grid(orvik::Source::internal, g, opt);
        for (std::size_t o = 0; o < ex.x.size(); ++o) {
          const double b = std::sqrt(ex.x[o] * ex.x[o] + ex.y[o] * ex.y[o] + ex.z[o] * ex.z[o]);
          const double d = std::max({std::fabs(rg.x[o] - ex.x[o]), std::fabs(rg.y[o] - ex.y[o]),
                                     std::fabs(rg.z[o] - ex.z[o])});
          worst = std::max(worst, d / b);
          differ += d != 0.0;
          ++total;
        }
      }
    }
  }
  EXPECT_LE(worst, 1e-13);
  EXPECT_GT(differ, total / 10) << "the regrouped sums should round differently";
  std::printf("regrouped circles: worst |difference| / |B| = %.3g over %zu points\n", worst, total);
}

// A time series at fixed points: every value the bits of evaluate().
TEST(BatchSeries, SeriesEqualsPointEvaluationToTheBit) {
  const orvik::Model &m = model120();
  const Batch b = random_batch(5, m.epoch_day(), 3);
  std::vector<orvik::Point> pts;
  for (std::size_t i = 0; i < b.size(); ++i)
    pts.push_back(b.point(i));
  std::vector<double> times;
  for (int t = 0; t < 37; ++t)
    times.push_back(m.epoch_day() - 3000.0 + 170.25 * t);
  std::vector<orvik::Field> out(pts.size() * times.size());
  for (auto src : {orvik::Source::internal, orvik::Source::total}) {
    m.series(src, pts, times, out);
    for (std::size_t p = 0; p < pts.size(); ++p)
      for (std::size_t t = 0; t < times.size(); ++t) {
        orvik::Point q = pts[p];
        q.fday = times[t];
        const orvik::Field e = m.evaluate(src, q);
        const orvik::Field &r = out[p * times.size() + t];
        EXPECT_TRUE(same(e.x, r.x) && same(e.y, r.y) && same(e.z, r.z) && same(e.f, r.f))
            << p << " " << t;
      }
  }
  std::vector<orvik::Field> wrong(3);
  EXPECT_THROW(m.series(orvik::Source::internal, pts, times, wrong), std::invalid_argument);
}

} // namespace
