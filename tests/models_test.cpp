// Imported models (SHC, COF): agreement with GeographicLib's spherical
// harmonic sums on the same coefficients at the same time, bit-identity with
// the internal fast path on each interval's record, the WMMHR truncation
// bound, secular variation against central differences in time, validity
// ranges, the data search path, and a table of malformed files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
#include <GeographicLib/SphericalHarmonic.hpp>
#endif

#include "common/message.hpp"
#include "field/internal.hpp"
#include "modelgen/synthetic_model.hpp"
#include "models/import.hpp"
#include "orvik/orvik.hpp"
#include "orvik3d1.h"
#include "support/model_files.hpp"
#include "tmodel.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Multiplying by kDeg turns degrees into radians; the tolerances of the secular variation tests
// divide by it to go the other way.
constexpr double kDeg = kPi / 180.0;
const std::string kShared = "/work/shared/data";

// Builds the path from the compile-time source directory, so these files are found whatever the
// working directory or ORVIK_DATA_PATH is.
std::string data_file(const std::string &name) {
  return std::string(ORVIK_SOURCE_DIR) + "/data/" + name;
}

// Returns the bytes of the file unchanged, since binary mode does no line-end translation. A file
// that cannot be opened gives an empty string, not an error.
std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The file is parsed at the first call and the one model is shared by the tests after that. It is
// const: a test that changes settings, such as the degree range, has to work on its own copy.
const orvik::Model &igrf() {
  static const orvik::Model m = orvik::Model::from_shc(data_file("IGRF14.shc"));
  return m;
}
const orvik::Model &wmm() {
  static const orvik::Model m = orvik::Model::from_cof(data_file("WMM2025.COF"));
  return m;
}

// ---- An independent reading of the files, for the reference sums ---------------

// Coefficients (g, h of degrees 1..N; index [n][m]) of a model at a decimal year.
struct Coefficients {
  // Highest degree held. g and h are square, N + 1 by N + 1, so [n][m] can be indexed directly;
  // the entries with n = 0 or m > n stay 0.
  int N = 0;
  std::vector<std::vector<double>> g, h;
};

// SHC: linear interpolation between the two epochs around the year (the
// first or last interval extended), as the file's spline order 2 defines.
Coefficients shc_at(const std::string &path, double year) {
  std::istringstream in(read_text(path));
  std::string line;
  // Skips the leading comment lines. When the loop ends, `line` already holds the header, which is
  // why the header is parsed from its own stream while the epochs and coefficients go on from
  // `in`.
  while (std::getline(in, line) && line[0] == '#') {
  }
  std::istringstream hs(line);
  // order, steps, t0 and t1 are read but take no part in the sum: the interpolation below is
  // linear whatever they say, so this reader fits files of order 2 with at least two epochs.
  int nmin, nmax, nep, order, steps;
  double t0, t1;
  hs >> nmin >> nmax >> nep >> order >> steps >> t0 >> t1;
  std::vector<double> ep(static_cast<std::size_t>(nep));
  for (double &e : ep)
    in >> e;
  // Finds the interval [ep[i], ep[i + 1]]. A year equal to an epoch goes to the later interval:
  // with epochs 1900, 1905, 1910 the year 1905.0 gives i = 1. The bound i + 2 < size stops at the
  // last interval, so with the 27 epochs 1900 to 2030 the year 2031.5 gives i = 25 (2025 to 2030),
  // and 1899.0 stays at i = 0.
  std::size_t i = 0;
  while (i + 2 < ep.size() && year >= ep[i + 1])
    ++i;
  Coefficients c;
  c.N = nmax;
  c.g.assign(nmax + 1, std::vector<double>(nmax + 1, 0.0));
  c.h = c.g;
  int n, m;
  // Each row is n, m and one value per epoch. The loop ends when no further pair of integers can
  // be read, which is the end of a well-formed file.
  while (in >> n >> m) {
    std::vector<double> v(static_cast<std::size_t>(nep));
    for (double &x : v)
      in >> x;
    // Value at the start of the interval plus elapsed years times the slope. Outside the epochs
    // the same line is continued, with a negative offset before the first one. The sign of m picks
    // the table: m >= 0 is stored in g, m < 0 in h at |m|.
    const double value = v[i] + (year - ep[i]) * ((v[i + 1] - v[i]) / (ep[i + 1] - ep[i]));
    (m >= 0 ? c.g : c.h)[n][std::abs(m)] = value;
  }
  return c;
}

// COF: g + (year - epoch) dg.
Coefficients cof_at(const std::string &path, double year, int max_degree = 1000) {
  // max_degree cuts the model off above that degree; the default of 1000 is far above the degrees
  // of the files used here, so it keeps every row.
  std::istringstream in(read_text(path));
  double epoch;
  std::string name, date;
  in >> epoch >> name >> date;
  Coefficients c;
  // The rows are collected first because the highest degree, which sizes g and h, is known only
  // after the last one.
  std::vector<std::array<double, 6>> rows;
  for (;;) {
    std::array<double, 6> r;
    if (!(in >> r[0])) break;
    // The closing line of 9s reads as one huge number, about 1e48 for 48 digits, so a first value
    // above 9999 marks the end and not a degree.
    if (r[0] > 9999) break;
    for (int k = 1; k < 6; ++k)
      in >> r[k];
    // A row holds n, m, g, h, dg, dh in this order; the indices 2 to 5 below rely on it.
    rows.push_back(r);
    c.N = std::max(c.N, std::min(max_degree, static_cast<int>(r[0])));
  }
  c.g.assign(c.N + 1, std::vector<double>(c.N + 1, 0.0));
  c.h = c.g;
  for (const auto &r : rows) {
    const int n = static_cast<int>(r[0]), m = static_cast<int>(r[1]);
    // Rows above the cut must be skipped, since g and h have no place for them.
    if (n > c.N) continue;
    // The rates are per year and count from the header's epoch, so at the epoch itself the main
    // coefficients come out unchanged, and before it the offset is negative.
    c.g[n][m] = r[2] + (year - epoch) * r[4];
    c.h[n][m] = r[3] + (year - epoch) * r[5];
  }
  return c;
}

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
// North, east, down field of the coefficients at a geocentric point, from
// GeographicLib's Schmidt-normalised sum V and its Cartesian gradient:
// B = -a grad V.
std::array<double, 3> reference_field(const Coefficients &c, double r, double theta, double phi) {
  using GeographicLib::SphericalHarmonic;
  const int N = c.N;
  // GeographicLib stores the coefficients column by column in order m, each column running over n
  // = m..N. C has all columns; S leaves out the m = 0 column, so it is N + 1 entries shorter.
  std::vector<double> C((N + 1) * (N + 2) / 2, 0.0), S((N + 1) * (N + 2) / 2 - (N + 1), 0.0);
  for (int m = 0; m <= N; ++m)
    for (int n = std::max(m, 1); n <= N; ++n) {
      // Position of (n, m) in the packed C. For N = 2, column m = 0 takes 0, 1, 2, column m = 1
      // takes 3, 4 and column m = 2 takes 5, six entries in all. In S the same entry sits N + 1 =
      // 3 places earlier. n starts at 1, so the degree 0 term stays 0.
      const int k = m * N - m * (m - 1) / 2 + n;
      C[static_cast<std::size_t>(k)] = c.g[n][m];
      if (m > 0) S[static_cast<std::size_t>(k - (N + 1))] = c.h[n][m];
    }
  const double a = orvik::reference_radius;
  SphericalHarmonic sh(C, S, N, a, SphericalHarmonic::SCHMIDT);
  const double st = std::sin(theta), ct = std::cos(theta), sp = std::sin(phi), cp = std::cos(phi);
  double gx, gy, gz;
  // The value V returned by the call is not needed; only the gradient is. The factor -a below
  // makes up for the length in the gradient, so the field comes out in the unit of the
  // coefficients.
  sh(r * st * cp, r * st * sp, r * ct, gx, gy, gz);
  const double bx = -a * gx, by = -a * gy, bz = -a * gz;
  // Projects the Cartesian vector on the local directions; north is the direction of falling
  // colatitude. On the equator at longitude 0 this gives north = bz, east = by and up = bx. The
  // last component is returned as -up because z of orvik::Field points down.
  const double north = -ct * cp * bx - ct * sp * by + st * bz;
  const double east = -sp * bx + cp * by;
  const double up = st * cp * bx + st * sp * by + ct * bz;
  return {north, east, -up};
}

// One evaluation point: decimal year, geocentric radius in km, colatitude and longitude in
// radians.
struct Sample {
  double year, r, theta, phi;
};

// Gives three points for each listed year and for n_random further years drawn from y0 to y1.
// `years` is taken by value because the random years are appended to it. The fixed seed makes a
// run repeatable.
std::vector<Sample> samples(std::vector<double> years, unsigned seed, std::size_t n_random,
                            double y0, double y1) {
  std::mt19937_64 rng(seed);
  // The cosine of the colatitude is drawn, not the angle, which spreads the points evenly over the
  // sphere. The limit of 0.999 keeps them off the poles, where east and north have no direction of
  // their own.
  std::uniform_real_distribution<double> yr(y0, y1), rad(6356.0, 6371.2 + 2000.0),
      ct(-0.999, 0.999), ph(-kPi, kPi);
  for (std::size_t k = 0; k < n_random; ++k)
    years.push_back(yr(rng));
  std::vector<Sample> out;
  for (double y : years)
    for (int k = 0; k < 3; ++k)
      out.push_back({y, rad(rng), std::acos(ct(rng)), ph(rng)});
  return out;
}

// Largest difference in nT of x, y or z between the model and the reference over all points. `at`
// is the independent reader for the file's format; it reads the file anew for each sample, so
// nothing of the library's import enters the reference coefficients.
double max_difference(const orvik::Model &model, const std::vector<Sample> &pts,
                      Coefficients (*at)(const std::string &, double), const std::string &path) {
  double worst = 0;
  for (const Sample &s : pts) {
    const Coefficients c = at(path, s.year);
    const auto ref = reference_field(c, s.r, s.theta, s.phi);
    const orvik::Field f =
        model.internal(orvik::day_from_decimal_year(s.year), s.r, s.theta, s.phi);
    worst = std::max(
        {worst, std::fabs(f.x - ref[0]), std::fabs(f.y - ref[1]), std::fabs(f.z - ref[2])});
  }
  return worst;
}

// 27 epochs, two years outside and 60 random years make 89 years, or 267 points. The exact epochs
// test the choice of interval, the outside years the extension of the first and last lines.
TEST(ImportedModels, IgrfAgreesWithGeographicLib) {
  std::vector<double> boundaries;
  for (int y = 1900; y <= 2030; y += 5)
    boundaries.push_back(y);    // every epoch, the interval boundaries included
  boundaries.push_back(1899.0); // outside: the first interval extended
  boundaries.push_back(2031.5); // and the last
  const auto pts = samples(boundaries, 17, 60, 1900.0, 2030.0);
  const double worst = max_difference(igrf(), pts, shc_at, data_file("IGRF14.shc"));
  EXPECT_LT(worst, 1e-6) << "max |difference| " << worst << " nT";
  RecordProperty("max_difference_nT", orvik::detail::format("%.3g", worst));
}

// A default argument is not part of a function's type, so cof_at with its third parameter cannot
// be passed as `at`; this wrapper has the required signature.
Coefficients wmm_at(const std::string &path, double year) { return cof_at(path, year); }

// The random years run from 2024 to 2031, past both ends of the 2025 to 2030 validity range:
// evaluation outside the range goes on with the same rates and is not clamped.
TEST(ImportedModels, WmmAgreesWithGeographicLib) {
  const auto pts = samples({2025.0, 2030.0, 2026.97}, 19, 40, 2024.0, 2031.0);
  const double worst = max_difference(wmm(), pts, wmm_at, data_file("WMM2025.COF"));
  EXPECT_LT(worst, 1e-6) << "max |difference| " << worst << " nT";
  RecordProperty("max_difference_nT", orvik::detail::format("%.3g", worst));
}

// Truncation of WMMHR at degree 120: the field of degrees 121..133 on a
// global grid at the polar radius (below every point of the surface) and at
// the reference radius stays within the documented bound.
// The public WMMHR-2025 file (not bundled): beside the repository
// (../shared/data, as in the project's layout) or in the shared data folder.
std::string wmmhr_file() {
  // The first candidate that can be opened is used. An empty result means neither exists, and the
  // test then skips.
  for (const std::string &dir : {std::string(ORVIK_SOURCE_DIR) + "/../shared/data", kShared})
    if (std::ifstream(dir + "/WMMHR-2025.COF")) return dir + "/WMMHR-2025.COF";
  return {};
}

TEST(ImportedModels, WmmhrTruncationBound) {
  const std::string path = wmmhr_file();
  if (path.empty()) GTEST_SKIP() << "WMMHR-2025.COF not present";
  constexpr double kBound = 310.0; // nT, docs/models.md
  // Without max_degree the file is refused, with the way out in the message.
  try {
    (void)orvik::Model::from_cof(path);
    ADD_FAILURE() << "degree 133 accepted without max_degree";
  } catch (const orvik::Error &e) {
    EXPECT_EQ(e.status(), 40);
    EXPECT_EQ(std::string(e.what()),
              path + ":7382: degree 133 above the highest degree 120 a model record holds (ask "
                     "for max_degree 120 to load the model truncated)");
  }
  orvik::ImportOptions opt;
  opt.max_degree = 120;
  const orvik::Model m = orvik::Model::from_cof(path, opt);
  EXPECT_EQ(m.degree(), 120);
  // Read without a cut, so the reference has the degrees above 120 that the loaded model lacks.
  const Coefficients full = cof_at(path, 2025.0);
  double worst = 0;
  // Two radii, 60 latitudes and 120 longitudes, 14400 points. The half-step offset of 1.5 degrees
  // keeps the grid off the poles.
  for (double r : {6356.752, 6371.2})
    for (double lat = -88.5; lat < 90.0; lat += 3.0)
      for (double lon = -178.5; lon < 180.0; lon += 3.0) {
        const double th = (90.0 - lat) * kDeg, ph = lon * kDeg;
        const auto ref = reference_field(full, r, th, ph);
        const orvik::Field f = m.internal(orvik::day_from_decimal_year(2025.0), r, th, ph);
        worst = std::max(
            {worst, std::fabs(f.x - ref[0]), std::fabs(f.y - ref[1]), std::fabs(f.z - ref[2])});
      }
  // The difference is bounded from both sides: the upper limit is the documented one, and the
  // lower limit shows that the comparison really contains the dropped degrees, as a reference cut
  // at 120 by mistake would give nearly 0.
  EXPECT_LT(worst, kBound);
  EXPECT_GT(worst, 100.0); // the truncation is real (the Kursk anomaly)
  RecordProperty("max_truncation_nT", std::to_string(worst));
}
#endif

// ---- The records -------------------------------------------------------------------

TEST(ImportedModels, IntervalsAndEpochs) {
  const orvik::Model &m = igrf();
  EXPECT_TRUE(m.imported());
  // 27 epochs make 26 intervals, one record each. interval_epochs() gives the start of each
  // interval, so its last entry is 2025.0, while the validity range goes on to the last epoch,
  // 2030.0.
  EXPECT_EQ(m.intervals(), 26u);
  EXPECT_EQ(m.degree(), 13);
  EXPECT_EQ(m.epoch(), 1900.0);
  const auto ep = m.interval_epochs();
  ASSERT_EQ(ep.size(), 26u);
  EXPECT_EQ(ep.back(), orvik::day_from_decimal_year(2025.0));
  EXPECT_EQ(m.valid_time_range().first, orvik::day_from_decimal_year(1900.0));
  EXPECT_EQ(m.valid_time_range().second, orvik::day_from_decimal_year(2030.0));
  EXPECT_EQ(wmm().intervals(), 1u);
  EXPECT_EQ(wmm().name(), "WMM-2025");
  EXPECT_EQ(wmm().degree(), 12);
  EXPECT_EQ(wmm().valid_time_range().second, orvik::day_from_decimal_year(2030.0));
}

// Gives a writable heap copy of the first interval's record, for a test that spoils a field of it.
// The import status is not looked at: if the import left no record, at(0) throws and the test
// fails there.
std::unique_ptr<tmodel> igrf_record_for_check() {
  orvik::detail::ImportedModel im;
  std::string msg;
  orvik::detail::import_file(data_file("IGRF14.shc").c_str(), 0, &im, &msg);
  auto r = std::make_unique<tmodel>();
  std::memcpy(static_cast<void *>(r.get()), &im.records.at(0), sizeof(tmodel));
  return r;
}

// Each interval's evaluation is the internal fast path on that interval's
// record, bit for bit, and at an epoch the record holds the file's values.
TEST(ImportedModels, EachIntervalIsTheFastPathOnItsRecord) {
  orvik::detail::ImportedModel im;
  std::string msg;
  const std::string text = read_text(data_file("IGRF14.shc"));
  ASSERT_EQ(orvik::detail::import_shc_text(text, "IGRF14.shc", 0, &im, &msg), 0) << msg;
  ASSERT_EQ(im.records.size(), 26u);
  // Record i starts at 1900 + 5 i, so record 24 is 2020.0 and record 25 is 2025.0. g[0] is g(1,0);
  // the h coefficients share the array and are found with a negative order in indx.
  EXPECT_EQ(im.records[24].g[0], -29403.41);        // g(1,0) at 2020.0
  EXPECT_EQ(im.records[25].g[indx(1, -1)], 4545.5); // h(1,1) at 2025.0
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> yr(1895.0, 2035.0), u(0.0, 1.0);
  for (int k = 0; k < 200; ++k) {
    // The first 27 rounds hit the epochs 1900, 1905 up to 2030 exactly, where a wrong choice of
    // interval would show. The others are random and reach five years beyond both ends.
    const double fday = orvik::day_from_decimal_year(k < 27 ? 1900.0 + 5 * k : yr(rng));
    const double r = 6371.2 + 3000 * u(rng), th = kPi * u(rng), ph = 2 * kPi * u(rng) - kPi;
    // The index comes from the epochs of igrf() but is used on the records imported here, so both
    // imports have to give the same records in the same order.
    const std::size_t i = orvik::detail::interval_of(igrf().interval_epochs(), fday);
    double x, y, z, f;
    orvik::detail::internal_field(im.records[i], fday, r, th, ph, x, y, z, f);
    const orvik::Field got = igrf().internal(fday, r, th, ph);
    // memcmp is stricter than ==: it also tells 0.0 from -0.0.
    EXPECT_EQ(std::memcmp(&got.x, &x, sizeof x), 0);
    EXPECT_EQ(std::memcmp(&got.z, &z, sizeof z), 0);
    EXPECT_EQ(std::memcmp(&got.f, &f, sizeof f), 0);
  }
}

// Batches give the point results bit for bit: points in one interval (the
// lanes on that interval's record) and points spread over many intervals.
TEST(ImportedModels, BatchesAgreeWithPoints) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // A spread of 0 puts all points at 2026.0, in one interval. A spread of 120 scatters them over
  // 1966 to 2086, so one batch mixes many intervals with times after the last epoch.
  for (double spread : {0.0, 120.0}) {
    // 203 is 25 * 8 + 3, so groups of 2, 4 or 8 lanes do not come out even and a remainder has to
    // be handled too.
    std::vector<orvik::Point> pts(203);
    for (auto &p : pts)
      p = {orvik::day_from_decimal_year(2026.0 + spread * (u(rng) - 0.5)),
           6371.2 + 500 * u(rng),
           kPi * u(rng),
           2 * kPi * u(rng),
           0,
           0,
           0};
    std::vector<orvik::Field> out(pts.size());
    for (orvik::Source src : {orvik::Source::internal, orvik::Source::total}) {
      igrf().evaluate(src, pts, out);
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const orvik::Field want = igrf().evaluate(src, pts[i]);
        // Compares the whole Field in one go, so each component must agree to the bit. ASSERT
        // stops at the first mismatch, and the message tells which point and which spread it was.
        ASSERT_EQ(std::memcmp(&out[i], &want, sizeof want), 0) << i << " spread " << spread;
      }
    }
  }
}

// Grids and time series of an imported model: each value is the point
// evaluation (its interval's record).
TEST(ImportedModels, GridsAndSeriesAgreeWithPoints) {
  orvik::Grid g;
  g.latitudes = {-60.0, 0.0, 45.0};
  g.longitudes = {-120.0, 10.0, 170.0};
  g.levels = {6371.2, 7000.0};
  // With geodetic off, the latitudes are geocentric and the levels are radii in km, which is why
  // the point below can use 90 - latitude as colatitude and the level as radius.
  g.geodetic = false;
  g.fday = orvik::day_from_decimal_year(1957.3);
  for (orvik::Source src : {orvik::Source::internal, orvik::Source::total}) {
    const orvik::GridField r = igrf().grid(src, g);
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t k = 0; k < 2; ++k) {
          // The results are compared exactly, so the angles must have the same bits as those the
          // grid works with; changing the arithmetic here, even to an equivalent form, can break
          // the equality.
          const orvik::Field want =
              igrf().evaluate(src, {g.fday, g.levels[k], (90.0 - g.latitudes[i]) * kDeg,
                                    std::remainder(g.longitudes[j], 360.0) * kDeg, 0, 0, 0});
          EXPECT_EQ(r.x[r.index(i, j, k)], want.x);
          EXPECT_EQ(r.z[r.index(i, j, k)], want.z);
        }
  }
  // 44 times from 1900.5 to 2029.5, three years apart, so the series passes through many
  // intervals.
  std::vector<double> times;
  for (int y = 1900; y <= 2030; y += 3)
    times.push_back(orvik::day_from_decimal_year(y + 0.5));
  // The time in these points is left at 0 because series() takes its times from the separate list.
  const std::vector<orvik::Point> pts = {{0, 6400.0, 1.0, 2.0, 0, 0, 0},
                                         {0, 6371.2, 2.5, -1.0, 0, 0, 0}};
  std::vector<orvik::Field> out(pts.size() * times.size());
  igrf().series(orvik::Source::internal, pts, times, out);
  for (std::size_t p = 0; p < pts.size(); ++p)
    for (std::size_t t = 0; t < times.size(); ++t) {
      const orvik::Field want = igrf().internal(times[t], pts[p].rad, pts[p].theta, pts[p].phi);
      // The output is ordered point by point, with all times of a point together: with 44 times
      // the second point starts at index 44.
      EXPECT_EQ(out[p * times.size() + t].x, want.x);
      EXPECT_EQ(out[p * times.size() + t].y, want.y);
    }
}

TEST(ImportedModels, NoExternalPart) {
  const orvik::Model &m = wmm();
  const double fday = orvik::day_from_decimal_year(2026.5);
  // The last three arguments are nonzero on purpose, so an exact 0 shows that an imported model
  // has no external part and not that its input was zero.
  const orvik::Vector e = m.external(fday, 7000.0, 1.0, 2.0, {30.0, -10.0, 4.0});
  EXPECT_EQ(e.x, 0.0);
  EXPECT_EQ(e.y, 0.0);
  EXPECT_EQ(e.z, 0.0);
  const orvik::Field i = m.internal(fday, 7000.0, 1.0, 2.0);
  const orvik::Field t = m.total(fday, 7000.0, 1.0, 2.0, {30.0, -10.0, 4.0});
  EXPECT_EQ(t.x, i.x);
  EXPECT_EQ(t.z, i.z);
  // wmm() is shared and const, so the switch is tried on a copy. Asking for a part that the model
  // does not have leaves it disabled and does not throw.
  orvik::Model c = m;
  c.set_part(orvik::ExternalPart::sm, true);
  EXPECT_FALSE(c.part_enabled(orvik::ExternalPart::sm));
}

// Commands reach every interval's record.
TEST(ImportedModels, DegreeRangeAppliesToEveryInterval) {
  orvik::Model m = igrf();
  m.set_degree_range(1, 1);
  // The years lie in the intervals starting 1900, 1965 and 2025: a degree range applied to only
  // one record would leave higher degrees in at least two of the three results.
  for (double y : {1902.0, 1967.0, 2027.0}) {
    const double fday = orvik::day_from_decimal_year(y);
    const Coefficients c = shc_at(data_file("IGRF14.shc"), y);
    // The dipole alone at the equator, longitude 0, r = a: x = -g10, z = -2 g11.
    const orvik::Field f = m.internal(fday, orvik::reference_radius, kPi / 2, 0.0);
    EXPECT_NEAR(f.x, -c.g[1][0], 1e-9);
    EXPECT_NEAR(f.z, -2.0 * c.g[1][1], 1e-9);
  }
}

// The C entry: the record of the interval that holds the time, evaluated
// by the C entries like any record.
TEST(ImportedModels, CEntryGivesTheIntervalsRecord) {
  auto rec = std::make_unique<tmodel>();
  char msg[256];
  const double fday = orvik::day_from_decimal_year(2026.97);
  // The arguments are path, time, max_degree (0 asks for no truncation), the record with its size
  // in bytes, and the message buffer with its size. The time selects which interval's record is
  // written.
  ASSERT_EQ(orvik_import_model(data_file("IGRF14.shc").c_str(), fday, 0, rec.get(),
                               ORVIK_MODEL_NBYTES, msg, sizeof msg),
            0);
  // 2026.97 lies in the last interval, so the record's reference day is that interval's start,
  // 2025.0, and not the time asked for.
  EXPECT_EQ(rec->ref_day, orvik::day_from_decimal_year(2025.0));
  double x, y, z, f;
  orvik_internal_field_mp(rec.get(), fday, 6400.0, 1.0, 2.0, &x, &y, &z, &f);
  const orvik::Field g = igrf().internal(fday, 6400.0, 1.0, 2.0);
  EXPECT_EQ(std::memcmp(&x, &g.x, sizeof x), 0);
  EXPECT_EQ(std::memcmp(&z, &g.z, sizeof z), 0);
  orvik_external_field_mp(rec.get(), fday, 6400.0, 1.0, 2.0, 10.0, 5.0, 3.0, &x, &y, &z);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(z, 0.0);
  // A file of neither format gives status 40 and the reason in the message buffer, with the line
  // where reading stopped. A record buffer of the wrong size, 1000 bytes in the next call, gives
  // status 31.
  EXPECT_EQ(orvik_import_model(data_file("README.md").c_str(), fday, 0, rec.get(),
                               ORVIK_MODEL_NBYTES, msg, sizeof msg),
            40);
  EXPECT_NE(std::string(msg).find("README.md:3: not an SHC or COF model file"), std::string::npos)
      << msg;
  EXPECT_EQ(orvik_import_model(data_file("IGRF14.shc").c_str(), fday, 0, rec.get(), 1000, msg,
                               sizeof msg),
            31);
}

// Every record of an imported model passes the record check (a MATLAB model
// array holds one), and a model made from it evaluates that interval's field
// to the bit, external part 0.
TEST(ImportedModels, RecordsPassTheRecordCheck) {
  for (const char *name : {"IGRF14.shc", "WMM2025.COF"}) {
    orvik::detail::ImportedModel im;
    std::string msg;
    ASSERT_EQ(orvik::detail::import_file(data_file(name).c_str(), 0, &im, &msg), 0) << msg;
    const orvik::Model whole = orvik::Model::load(data_file(name));
    for (const tmodel &r : im.records) {
      const orvik::Model one = orvik::Model::from_record(&r, sizeof r);
      // 400 days after its start is still inside a five-year interval of about 1826 days, so the
      // whole model picks the same record that `one` was made from.
      const double fday = r.ref_day + 400.0;
      const orvik::Field a = one.internal(fday, 6500.0, 1.1, -2.0);
      const orvik::Field b = whole.internal(fday, 6500.0, 1.1, -2.0);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << name << " " << r.ref_day;
      const orvik::Field ta = one.total(fday, 6500.0, 1.1, -2.0, {-20.0, 5.0, 3.0});
      const orvik::Field tb = whole.total(fday, 6500.0, 1.1, -2.0, {-20.0, 5.0, 3.0});
      EXPECT_EQ(std::memcmp(&ta, &tb, sizeof ta), 0) << name << " " << r.ref_day;
      const orvik::Vector e = one.external(fday, 6500.0, 1.1, -2.0, {-20.0, 5.0, 3.0});
      EXPECT_EQ(e.x, 0.0);
      EXPECT_EQ(e.z, 0.0);
    }
  }
  // A record without rotation tables still needs an epoch within a million
  // years, and a record with tables keeps the 2000.0..2010.0 rule.
  const auto rec = igrf_record_for_check();
  // 2e9 days are about 5.5 million years, beyond the limit of a million.
  rec->ref_day = 2e9;
  EXPECT_THROW((void)orvik::Model::from_record(rec.get(), sizeof *rec), std::invalid_argument);
}

// Spline order 1: one epoch, a static model: the same field at every time,
// no rates, and the file's coefficient exactly (an axial dipole: x = -g10 on
// the equator, z = -2 g10 at the north pole, on the reference sphere).
TEST(ImportedModels, SingleEpochShcIsStatic) {
  // The header says degrees 1 to 2, one epoch, spline order 1 and step 1, and the eight rows give
  // each coefficient of those degrees once. Only g(1,0) is nonzero, so the expected values can be
  // worked out by hand: x = 30000 on the equator and z = 60000 at the pole.
  const orvik::Model m = orvik::Model::from_text(
      "# axial dipole\n1 2 1 1 1 2015.0 2015.0\n2015.0\n1 0 -30000\n1 1 0\n1 -1 0\n"
      "2 0 0\n2 1 0\n2 -1 0\n2 2 0\n2 -2 0\n",
      "dipole.shc");
  EXPECT_EQ(m.intervals(), 1u);
  const double a = orvik::reference_radius;
  for (double y : {1900.0, 2015.0, 2100.0}) {
    const double t = orvik::day_from_decimal_year(y);
    const orvik::Field eq = m.internal(t, a, kPi / 2, 0.3);
    EXPECT_NEAR(eq.x, 30000.0, 1e-9);
    EXPECT_NEAR(eq.z, 0.0, 1e-9);
    EXPECT_NEAR(m.internal(t, a, 0.0, 0.0).z, 60000.0, 1e-9);
    const orvik::SecularVariation sv = m.secular_variation(t, 7000.0, 1.0, 2.0);
    // The rates must be exactly 0, not merely small, and the field must have the same bits at any
    // time as at the epoch.
    EXPECT_EQ(sv.dx, 0.0);
    EXPECT_EQ(sv.dy, 0.0);
    EXPECT_EQ(sv.dz, 0.0);
    const orvik::Field f = m.internal(t, 7000.0, 1.0, 2.0);
    const orvik::Field g = m.internal(orvik::day_from_decimal_year(2015.0), 7000.0, 1.0, 2.0);
    EXPECT_EQ(std::memcmp(&f, &g, sizeof f), 0);
  }
  EXPECT_EQ(m.valid_time_range().first, orvik::day_from_decimal_year(2015.0));
}

// ---- Validity ----------------------------------------------------------------------

TEST(ImportedModels, CheckPoint) {
  const orvik::Model &m = wmm();
  const double in = orvik::day_from_decimal_year(2027.0);
  EXPECT_EQ(m.check_point(in, 6371.2), orvik::valid);
  // 2024.99 is just before the range and fails, while its last instant, 2030.0, still counts as
  // valid. The results are bit flags, so a point that is wrong in both time and radius reports
  // both, as the last check shows.
  EXPECT_EQ(m.check_point(orvik::day_from_decimal_year(2024.99), 6371.2), orvik::time_outside);
  EXPECT_EQ(m.check_point(orvik::day_from_decimal_year(2030.0), 6371.2), orvik::valid);
  EXPECT_EQ(m.check_point(in, 3000.0), orvik::radius_inside_core);
  EXPECT_EQ(m.check_point(in, 2e5), orvik::radius_beyond);
  EXPECT_EQ(igrf().check_point(orvik::day_from_decimal_year(2031.0), 1.0),
            orvik::time_outside | orvik::radius_inside_core);
}

// ---- Secular variation -------------------------------------------------------------

// Central difference of the internal field and its elements over +-h days,
// per year.
orvik::SecularVariation central_difference(const orvik::Model &m, double fday, double r, double th,
                                           double ph, double h) {
  // The two fields lie 2 h days apart, so 365.25 / (2 h) turns their difference into a rate per
  // year; for h = 0.5 the factor is 365.25.
  const orvik::Field a = m.internal(fday + h, r, th, ph), b = m.internal(fday - h, r, th, ph);
  const orvik::Elements ea = orvik::elements(a), eb = orvik::elements(b);
  const double s = 365.25 / (2 * h);
  // Declination jumps between 180 and -180 degrees. For 179.9 before and -179.9 after, the raw
  // difference is -359.8; adding 360 gives the true change of 0.2 degrees.
  double dd = ea.d - eb.d;
  if (dd > 180) dd -= 360;
  if (dd < -180) dd += 360;
  // Filled by position, so the order has to match the members of SecularVariation: x, y, z, H, F,
  // D, I.
  return {(a.x - b.x) * s,   (a.y - b.y) * s, (a.z - b.z) * s,  (ea.h - eb.h) * s,
          (ea.f - eb.f) * s, dd * s,          (ea.i - eb.i) * s};
}

// Compares the model's analytic rates with the central difference over +-h days. rel is the
// allowed error relative to the size of the rate vector, and h must be small enough that both
// times stay in one interval.
void expect_rates_match(const orvik::Model &m, double fday, double r, double th, double ph,
                        double h, double rel) {
  const orvik::SecularVariation sv = m.secular_variation(fday, r, th, ph);
  const orvik::SecularVariation fd = central_difference(m, fday, r, th, ph, h);
  const orvik::Field b = m.internal(fday, r, th, ph);
  const orvik::Elements e = orvik::elements(b);
  const double scale = std::sqrt(sv.dx * sv.dx + sv.dy * sv.dy + sv.dz * sv.dz);
  // The absolute 1e-9 keeps the tolerance above zero where the rates vanish.
  const double tol = rel * scale + 1e-9;
  const double atol_h = rel * scale / e.h / kDeg + 1e-9, atol_f = rel * scale / e.f / kDeg + 1e-9;
  EXPECT_NEAR(sv.dx, fd.dx, tol);
  EXPECT_NEAR(sv.dy, fd.dy, tol);
  EXPECT_NEAR(sv.dz, fd.dz, tol);
  EXPECT_NEAR(sv.dh, fd.dh, tol);
  EXPECT_NEAR(sv.df, fd.df, tol);
  EXPECT_NEAR(sv.dd, fd.dd, atol_h) << "H = " << e.h;
  EXPECT_NEAR(sv.di, fd.di, atol_f) << "H = " << e.h;
  EXPECT_TRUE(std::isfinite(sv.dd) && std::isfinite(sv.di));
}

TEST(SecularVariation, RatesAreCentralDifferencesForEachFormat) {
  orvik::testing::TempDir dir;
  // A synthetic model with main field to degree 30, rates to degree 12 and no external part stands
  // for the native format, beside one SHC and one COF model.
  orvik::modelgen::SyntheticOptions o;
  o.seed = 23;
  o.deg_int = 30;
  o.deg_sv = 12;
  o.external = false;
  const auto files = orvik::testing::write_model(dir, orvik::modelgen::synthetic_main_spec(o));
  const orvik::Model taylor(files.main, files.sm, files.gsm);
  struct Case {
    const orvik::Model *model;
    double y0, y1;
  } cases[] = {{&taylor, 2001.0, 2009.0}, {&igrf(), 1900.0, 2035.0}, {&wmm(), 2024.0, 2031.0}};
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (const Case &c : cases)
    for (int k = 0; k < 40; ++k) {
      double y = c.y0 + (c.y1 - c.y0) * u(rng);
      // At a five-year epoch the slope of the SHC model changes, and a difference across it would
      // mix two slopes. Years within 0.01 (about 3.7 days, well above the half-day step) of a
      // multiple of 5 move by 0.1: 1995.004 becomes 1995.104.
      if (std::fabs(y - 5 * std::round(y / 5)) < 0.01) y += 0.1; // off the boundaries
      // The cosine of the colatitude stays within 0.9, so the points keep about 26 degrees away
      // from the poles.
      expect_rates_match(*c.model, orvik::day_from_decimal_year(y), 6371.2 + 2000 * u(rng),
                         std::acos(1.8 * u(rng) - 0.9), 2 * kPi * u(rng) - kPi, 0.5, 1e-6);
    }
}

// Near the dip pole, where H is small, dD and dI stay finite and equal the
// central differences (with a step small against the time H takes to
// change direction).
TEST(SecularVariation, SmallHorizontalIntensity) {
  const orvik::Model &m = igrf();
  const double fday = orvik::day_from_decimal_year(2026.97), r = 6371.2;
  // Newton steps on (x, y) = 0 in colatitude and longitude from near the
  // north dip pole.
  double th = 4.0 * kDeg, ph = 140.0 * kDeg;
  for (int it = 0; it < 30; ++it) {
    const double e = 1e-7;
    const orvik::Field f = m.internal(fday, r, th, ph);
    // Forward differences over 1e-7 radians give the 2 by 2 matrix of derivatives: a and b are
    // those of x, c and d those of y, by colatitude and longitude. The two updates below solve the
    // linear system with its inverse; both use the field from before the step.
    const orvik::Field ft = m.internal(fday, r, th + e, ph), fp = m.internal(fday, r, th, ph + e);
    const double a = (ft.x - f.x) / e, b = (fp.x - f.x) / e, c = (ft.y - f.y) / e,
                 d = (fp.y - f.y) / e, det = a * d - b * c;
    th -= (d * f.x - b * f.y) / det;
    ph -= (a * f.y - c * f.x) / det;
  }
  const orvik::Field pole = m.internal(fday, r, th, ph);
  // The loop has a fixed count and no convergence test, so this check is what proves that it
  // reached the dip pole. The distances below mean nothing without it.
  ASSERT_LT(std::hypot(pole.x, pole.y), 1e-3);
  for (double dist : {1e-3, 1e-4, 1e-5}) { // radians from the dip pole: H about 60, 6, 0.6 nT
    // Dividing by sin(th) makes the step in longitude as long on the sphere as the step in
    // colatitude.
    const double t2 = th + dist, p2 = ph + dist / std::sin(th);
    const orvik::Elements e = orvik::elements(m.internal(fday, r, t2, p2));
    SCOPED_TRACE(e.h);
    // The time step is 1e-3 days, not 0.5 as in the test above, because so close to the pole the
    // horizontal direction turns quickly and a longer step would no longer measure a local rate.
    expect_rates_match(m, fday, r, t2, p2, 1e-3, 1e-6);
  }
}

TEST(SecularVariation, ElementRatesAtZeroHorizontal) {
  // With x = y = 0 the declination is undefined, so its rate is NaN. H can only grow from 0, at
  // the length of the horizontal rate: sqrt(3 * 3 + 4 * 4) = 5. F equals z here, so its rate is
  // that of z, 10.
  const orvik::SecularVariation s = orvik::element_rates(0.0, 0.0, 5e4, 3.0, 4.0, 10.0);
  EXPECT_TRUE(std::isnan(s.dd));
  EXPECT_EQ(s.dh, 5.0);
  EXPECT_EQ(s.df, 10.0);
  EXPECT_TRUE(std::isfinite(s.di));
}

// ---- Data search path --------------------------------------------------------------

TEST(DataPath, BundledModelsByName) {
  EXPECT_EQ(orvik::Model::named("igrf14").intervals(), 26u);
  // Names are matched without regard to case, while name() gives the model's own name from the
  // file. load() takes such a name as well as a path.
  EXPECT_EQ(orvik::Model::named("WMM2025").name(), "WMM-2025");
  EXPECT_FALSE(orvik::Model::named("example").imported());
  EXPECT_EQ(orvik::Model::load("wmm2025").degree(), 12);
  try {
    (void)orvik::Model::named("no-such-model");
    FAIL();
  } catch (const orvik::Error &e) {
    EXPECT_EQ(e.status(), 38);
    EXPECT_NE(std::string(e.what()).find("no-such-model"), std::string::npos);
  }
}

TEST(DataPath, EnvironmentComesFirst) {
  orvik::testing::TempDir dir;
  dir.write("mine.cof", read_text(data_file("WMM2025.COF")));
  // A degree 1 file under the name of the bundled IGRF, which has degree 13, so the degree alone
  // tells which of the two was loaded.
  dir.write("IGRF14.SHC", "1 1 1 1 1 2000.0 2000.0\n2000.0\n1 0 -1\n1 1 2\n1 -1 3\n");
  const char *old = std::getenv("ORVIK_DATA_PATH");
  // The value is copied before setenv, which may invalidate the pointer from getenv. After that,
  // `old` serves only to tell whether the variable was set, as unset and empty are different
  // states to restore.
  const std::string saved = old ? old : "";
  // The leading colon makes an empty entry, which is dropped. The directory that does not exist
  // stays in the path and does not stop the search from reaching the next one.
  setenv("ORVIK_DATA_PATH", (":/nonexistent:" + dir.path().string()).c_str(), 1);
  EXPECT_EQ(orvik::data_search_path().front(), "/nonexistent");
  EXPECT_EQ(orvik::Model::named("mine").degree(), 12);
  EXPECT_EQ(orvik::Model::named("igrf14").degree(), 1); // the environment's copy wins
  if (old)
    setenv("ORVIK_DATA_PATH", saved.c_str(), 1);
  else
    unsetenv("ORVIK_DATA_PATH");
  // The search path follows the environment at each call: once the variable is restored, the same
  // name leads to the bundled file again.
  EXPECT_EQ(orvik::Model::named("igrf14").degree(), 13);
}

// Directories added by add_data_directory (as the Python package adds its
// own copy of the bundled models) come after ORVIK_DATA_PATH, in the order
// added, before the install and source data directories.
TEST(DataPath, AddedDirectoriesAfterEnvironmentBeforeInstall) {
  orvik::testing::TempDir env, added, later;
  env.write("mine.cof", read_text(data_file("WMM2025.COF")));
  // The files differ in degree so that the loaded one can be recognised: `mine` has degree 12 in
  // env and 1 in added, igrf14 has degree 2 in added and 1 in later.
  const std::string degree1 = "1 1 1 1 1 2000.0 2000.0\n2000.0\n1 0 -1\n1 1 2\n1 -1 3\n";
  added.write("mine.shc", degree1);
  added.write("igrf14.shc", "1 2 1 1 1 2000.0 2000.0\n2000.0\n1 0 -1\n1 1 2\n1 -1 3\n"
                            "2 0 1\n2 1 1\n2 -1 1\n2 2 1\n2 -2 1\n");
  later.write("igrf14.shc", degree1);
  const char *old = std::getenv("ORVIK_DATA_PATH");
  const std::string saved = old ? old : "";
  // The variable is cleared before the base path is read; otherwise a value set by the caller
  // would end up in `want` behind the added directories.
  unsetenv("ORVIK_DATA_PATH");
  std::vector<std::string> want = orvik::data_search_path(); // install and source data dirs
  for (const auto *d : {&added, &later, &added})             // adding again keeps the first place
    orvik::add_data_directory(d->path().string());
  orvik::add_data_directory(""); // changes nothing
  setenv("ORVIK_DATA_PATH", env.path().c_str(), 1);
  want.insert(want.begin(), {env.path().string(), added.path().string(), later.path().string()});
  EXPECT_EQ(orvik::data_search_path(), want);
  EXPECT_EQ(orvik::find_model_file("mine"), (env.path() / "mine.cof").string());
  EXPECT_EQ(orvik::Model::named("mine").degree(), 12);     // the environment first,
  EXPECT_EQ(orvik::Model::named("igrf14").degree(), 2);    // then the first added,
  EXPECT_FALSE(orvik::Model::named("example").imported()); // then the install or source tree
  // Without the environment's directory, the same name now falls through to the first added one.
  // The variable is already unset here, so only a former value needs restoring.
  unsetenv("ORVIK_DATA_PATH");
  EXPECT_EQ(orvik::Model::named("mine").degree(), 1);
  if (old) setenv("ORVIK_DATA_PATH", saved.c_str(), 1);
}

// ---- Malformed files ---------------------------------------------------------------

std::string cof_of_degree(int nmax, int sv_degree) {
  std::string t = "2025.0 TEST 01/01/2025\n";
  // Each degree n has n + 1 rows, with 0 for h and its rate at m = 0. Rates are nonzero up to
  // sv_degree and 0 above, so the two limits, on degree and on secular variation, can be exceeded
  // separately.
  for (int n = 1; n <= nmax; ++n)
    for (int m = 0; m <= n; ++m)
      t += std::to_string(n) + " " + std::to_string(m) + (m ? " 1.5 -0.5 " : " 1.5 0 ") +
           (n <= sv_degree ? (m ? "0.25 0.125\n" : "0.25 0\n") : "0 0\n");
  return t + "999999999999999999999999999999999999999999999999\n";
}

// A piecewise-linear SHC file of degree nmax whose coefficients above
// degree `static_to` change between its two epochs.
std::string shc_of_degree(int nmax, int static_to) {
  std::string t = "1 " + std::to_string(nmax) + " 2 2 1 2000.0 2005.0\n2000.0 2005.0\n";
  for (int n = 1; n <= nmax; ++n)
    for (int m = 0; m <= n; ++m)
      for (int sign : {1, -1}) {
        // Order 0 has no h coefficient; a second row for it would be a duplicate of m = 0.
        if (m == 0 && sign < 0) continue;
        t += std::to_string(n) + " " + std::to_string(sign * m) + " 1.5 " +
             (n <= static_to ? "1.5\n" : "2.5\n");
      }
  return t;
}

struct Malformed {
  const char *what;
  std::string text;
  std::string expected; // part of the message
  // 0 sets no truncation, and a file above the highest degree is then refused.
  int max_degree = 0;
};

const std::string kShcHead = "# test\n1 2 2 2 1 2000.0 2005.0\n 2000.0 2005.0\n";
const std::string kShcBody = "1 0 -1 -2\n1 1 2 3\n1 -1 4 5\n2 0 1 1\n2 1 1 1\n2 -1 1 1\n"
                             "2 2 1 1\n2 -2 1 1\n";
const std::string kCofHead = "2025.0 TEST 01/01/2025\n";
const std::string kNines = "999999999999999999999999999999999999999999999999\n";

TEST(ImportErrors, TableOfMalformedFiles) {
  const Malformed cases[] = {
      {"empty file", "", "no line"},
      {"only comments", "# a\n# b\n", "no line"},
      {"shc header short", "1 2 2 2 1 2000.0\n", "not an SHC or COF model file"},
      {"shc header text", "1 2 x 2 1 2000 2005\n", "t.shc:1: not an SHC or COF"},
      {"shc order 3 on two epochs", "1 2 2 3 1 2000.0 2005.0\n",
       "t.shc:1: spline order 3 with N = 2 epochs and step 1: 2 breaks need 3 B-spline "
       "coefficients, more than the 2 epochs"},
      {"shc order 0", "1 2 2 0 1 2000.0 2005.0\n", "spline order 0 is not supported"},
      {"shc huge N", "1 2 999999999 2 1 2000.0 2005.0\n", "N = 999999999 epochs outside 1..256"},
      {"shc huge nmax", "1 99999999 2 2 1 2000.0 2005.0\n", "nmax = 99999999 outside 1..3000"},
      {"shc nmin above nmax", "3 2 2 2 1 2000.0 2005.0\n", "nmin = 3 outside 1..nmax"},
      {"shc nmax 121", "1 121 1 1 1 2000.0 2000.0\n", "degree 121 above the highest degree 120"},
      {"shc order 2 one epoch", "1 2 1 2 1 2000.0 2000.0\n", "expected N >= 2"},
      {"shc first after last", "1 2 2 2 1 2005.0 2000.0\n", "expected t_first <= t_last"},
      {"shc no epochs", "1 2 2 2 1 2000.0 2005.0\n", "t.shc:1: expected the row of 2 epochs"},
      {"shc epoch row short", "1 2 2 2 1 2000.0 2005.0\n2000.0\n",
       "t.shc:2: expected the row of 2"},
      {"shc epochs decreasing", "1 2 2 2 1 2000.0 2005.0\n2005.0 2000.0\n",
       "expected increasing epochs"},
      {"shc epoch text", "1 2 2 2 1 2000.0 2005.0\n2000.0 20x5\n", "expected epoch 2"},
      {"shc truncated", kShcHead + "1 0 -1 -2\n1 1 2 3\n", "t.shc:5: the file ends after 2 of 8"},
      {"shc wrong count", kShcHead + "1 0 -1 -2 7\n", "t.shc:4: expected 4 numbers"},
      {"shc n out of range", kShcHead + "3 0 1 1\n", "degree n = 3 outside nmin..nmax"},
      {"shc m out of range", kShcHead + "1 2 1 1\n", "order m = 2 outside -n..n"},
      {"shc duplicate", kShcHead + "1 0 -1 -2\n1 0 -1 -2\n",
       "t.shc:5: coefficient n = 1, m = 0 given twice"},
      {"shc text in value", kShcHead + "1 0 -1 abc\n", "expected a number for epoch 2"},
      {"shc nan value", kShcHead + "1 0 nan 1\n", "found 'nan'"},
      {"shc n text", kShcHead + "one 0 1 1\n", "expected an integer degree n"},
      {"shc trailing text", kShcHead + kShcBody + "extra\n",
       "t.shc:12: expected the end of the file"},
      {"cof no nines", kCofHead + "1 0 1 0 0 0\n", "without the closing line of 9s"},
      {"cof header epoch text", "20x5 TEST date\n", "t.shc:1: not an SHC or COF"},
      {"cof header two words", "2025.0 TEST\n", "(3 values), found 2"},
      {"cof short line", kCofHead + "1 0 1 0 0\n" + kNines, "t.shc:2: expected 6 numbers"},
      {"cof m above n", kCofHead + "1 2 1 0 0 0\n" + kNines, "order m = 2 outside 0..n"},
      {"cof negative m", kCofHead + "1 -1 1 0 0 0\n" + kNines, "order m = -1 outside 0..n"},
      {"cof huge n", kCofHead + "100000000 0 1 0 0 0\n" + kNines, "degree n = 100000000 outside"},
      {"cof missing", kCofHead + "1 0 1 0 0 0\n1 1 1 1 0 0\n2 0 1 0 0 0\n" + kNines,
       "t.shc:5: coefficient n = 2, m = 1 missing"},
      {"cof duplicate", kCofHead + "1 0 1 0 0 0\n1 0 1 0 0 0\n" + kNines, "given twice"},
      {"cof text in number", kCofHead + "1 0 1 0 abc 0\n" + kNines, "expected a number for dg"},
      {"cof no lines", kCofHead + kNines, "no coefficient line"},
      // Whole-file limits name the first line beyond them: degrees 1..120
      // take lines 2..7381, degrees 1..20 lines 2..231 (SHC: 3..442).
      {"cof degree 121", cof_of_degree(121, 0),
       "t.shc:7382: degree 121 above the highest degree 120"},
      {"cof sv degree 21", cof_of_degree(21, 21),
       "t.shc:232: secular variation up to degree 21 (the first: n = 21, m = 0)"},
      {"shc sv degree 22", shc_of_degree(22, 20),
       "t.shc:443: coefficients of degree 22 change with time (the first: n = 21, m = 0)"},
      {"max_degree out of range", cof_of_degree(2, 2), "max_degree 121 outside 0..120", 121},
  };
  for (const Malformed &c : cases) {
    SCOPED_TRACE(c.what);
    orvik::ImportOptions opt;
    opt.max_degree = c.max_degree;
    try {
      (void)orvik::Model::from_text(c.text, "t.shc", opt);
      // Reached only if no exception was thrown. An exception of a type other than orvik::Error is
      // not caught here and fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const orvik::Error &e) {
      EXPECT_EQ(e.status(), 40);
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
      // rfind with position 0 tests whether the message starts with the file's name, so a user can
      // tell which file is meant.
      EXPECT_EQ(std::string(e.what()).rfind("t.shc", 0), 0u) << e.what();
    }
  }
}

TEST(ImportErrors, WellFormedSmallFilesLoad) {
  EXPECT_EQ(orvik::Model::from_text(kShcHead + kShcBody, "t.shc").intervals(), 1u);
  // Degree 120 with rates to degree 20 is exactly at both limits and must load.
  EXPECT_EQ(orvik::Model::from_text(cof_of_degree(120, 20), "t.cof").degree(), 120);
  orvik::ImportOptions opt;
  opt.max_degree = 20;
  // Files beyond a limit load once max_degree cuts the offending degrees off: degree 121 with
  // rates to 21 becomes 20, and so do SHC files whose time changes reach degree 22.
  EXPECT_EQ(orvik::Model::from_text(cof_of_degree(121, 21), "t.cof", opt).degree(), 20);
  EXPECT_EQ(orvik::Model::from_text(shc_of_degree(22, 20), "t.shc", opt).degree(), 20);
  EXPECT_EQ(orvik::Model::from_text(shc_of_degree(22, 0), "t.shc", opt).degree(), 20);
}

TEST(ImportErrors, FilesThatCannotBeOpenedOrHaveTheWrongFormat) {
  try {
    (void)orvik::Model::from_shc("/nonexistent/x.shc");
    FAIL();
  } catch (const orvik::Error &e) {
    // Status 38 means that the file could not be found or opened, 40 that it was read but its
    // content was refused.
    EXPECT_EQ(e.status(), 38);
  }
  try {
    (void)orvik::Model::from_shc(data_file("WMM2025.COF"));
    FAIL();
  } catch (const orvik::Error &e) {
    EXPECT_EQ(e.status(), 40);
    EXPECT_NE(std::string(e.what()).find("WMM2025.COF:1: expected the header line"),
              std::string::npos)
        << e.what();
  }
  try {
    (void)orvik::Model::load(std::string(ORVIK_SOURCE_DIR) + "/D/orvik-3.1.cof");
    FAIL();
  } catch (const orvik::Error &e) {
    EXPECT_NE(std::string(e.what()).find("not an SHC or COF model file"), std::string::npos);
  }
}

} // namespace
