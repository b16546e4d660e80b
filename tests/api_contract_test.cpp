// What the C++ interface promises about the model it holds: whether it has
// an external part (and what external() and total() give without one), the
// highest degree kept of a three-file model loaded with max_degree (the same
// bits as the degree range 1..N), and the sizes of grids and time series,
// whose products are checked instead of wrapping around.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvik/orvik.hpp"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const std::string kModelDir = std::string(ORVIK_SOURCE_DIR) + "/D";

std::vector<orvik::Point> points(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> fday(0.0, 4000.0), rad(6371.2, 20000.0), theta(0.0, 3.14),
      phi(-3.14, 3.14), drv(-60.0, 30.0);
  std::vector<orvik::Point> p(n);
  for (auto &q : p)
    q = {fday(rng), rad(rng), theta(rng), phi(rng), drv(rng), drv(rng), drv(rng)};
  return p;
}

// ---- A model without an external part ----------------------------------------------

TEST(ApiExternalPart, ThreeFileModelHasOneImportedModelsHaveNone) {
  EXPECT_TRUE(orvik::Model::from_directory(kModelDir).has_external());
  EXPECT_TRUE(orvik::Model::named("example").has_external());
  for (const char *name : {"igrf14", "wmm2025"}) {
    const orvik::Model m = orvik::Model::named(name);
    EXPECT_FALSE(m.has_external()) << name;
    // A copy of its record knows it too (no external sections in it).
    EXPECT_FALSE(orvik::Model::from_record(m.record_data(), orvik::record_size).has_external())
        << name;
    // external() is 0 and total() the internal field, whatever the drivers.
    const double fday = orvik::day_from_decimal_year(2026.5);
    const orvik::Vector e = m.external(fday, 6400.0, 1.0, 2.0, {-50.0, -10.0, 5.0});
    EXPECT_EQ(e.x, 0.0);
    EXPECT_EQ(e.y, 0.0);
    EXPECT_EQ(e.z, 0.0);
    const orvik::Field in = m.internal(fday, 6400.0, 1.0, 2.0);
    const orvik::Field tot = m.total(fday, 6400.0, 1.0, 2.0, {-50.0, -10.0, 5.0});
    EXPECT_TRUE(same_bits(in.x, tot.x) && same_bits(in.y, tot.y) && same_bits(in.z, tot.z));
  }
}

// ---- max_degree of a three-file model --------------------------------------------

// Loaded with max_degree N, the model is the whole model summed to degree N:
// every field (internal, external, total, the secular variation) to the bit,
// at any N, and its degree, degree range and DEGREE RESET say N.
TEST(ApiMaxDegree, ThreeFileModelKeepsTheDegreesUpToN) {
  const orvik::Model whole = orvik::Model::from_directory(kModelDir);
  ASSERT_EQ(whole.degree(), 13);
  const auto pts = points(400, 5);
  for (int n : {1, 3, 5, 12}) {
    orvik::ImportOptions opt;
    opt.max_degree = n;
    const orvik::Model cut = orvik::Model::load(kModelDir, opt);
    const orvik::Model named = orvik::Model::named("example", opt);
    orvik::Model ranged = whole;
    ranged.set_degree_range(1, n);
    EXPECT_EQ(cut.degree(), n);
    EXPECT_EQ(named.degree(), n);
    EXPECT_EQ(cut.degree_range(), (std::pair<int, int>{1, n}));
    for (const orvik::Point &p : pts) {
      for (auto src : {orvik::Source::internal, orvik::Source::external, orvik::Source::total}) {
        const orvik::Field a = cut.evaluate(src, p), b = ranged.evaluate(src, p),
                           c = named.evaluate(src, p);
        ASSERT_TRUE(same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z) &&
                    same_bits(a.f, b.f))
            << "degree " << n;
        ASSERT_TRUE(same_bits(a.x, c.x) && same_bits(a.z, c.z)) << "degree " << n;
      }
      const orvik::SecularVariation sa = cut.secular_variation(p.fday, p.rad, p.theta, p.phi),
                                    sb = ranged.secular_variation(p.fday, p.rad, p.theta, p.phi);
      ASSERT_TRUE(same_bits(sa.dx, sb.dx) && same_bits(sa.dy, sb.dy) && same_bits(sa.dz, sb.dz))
          << "degree " << n;
    }
    // The batch path agrees with the point path on the model kept.
    std::vector<orvik::Field> out(pts.size());
    cut.evaluate(orvik::Source::total, pts, out);
    for (std::size_t i = 0; i < pts.size(); ++i)
      ASSERT_TRUE(same_bits(out[i].x, cut.evaluate(orvik::Source::total, pts[i]).x));
    // Nothing above N comes back: a wider range is clamped, a reset gives 1..N.
    orvik::Model m = cut;
    m.set_degree_range(1, 13);
    EXPECT_EQ(m.degree_range().second, n);
    m.command("DEGREE RESET");
    EXPECT_EQ(m.degree_range(), (std::pair<int, int>{1, n}));
    // The record stays one that from_record accepts.
    EXPECT_NO_THROW(orvik::Model::from_record(cut.record_data(), orvik::record_size));
  }
  // 0 and a degree at or above the model's keep every degree.
  for (int n : {0, 13, 120}) {
    orvik::ImportOptions opt;
    opt.max_degree = n;
    EXPECT_EQ(orvik::Model::load(kModelDir, opt).degree(), 13) << n;
  }
}

TEST(ApiMaxDegree, OutOfRangeIsRefusedForEveryKindOfModel) {
  for (int n : {-1, 121}) {
    orvik::ImportOptions opt;
    opt.max_degree = n;
    for (const char *name : {"example", "igrf14", "wmm2025"}) {
      try {
        (void)orvik::Model::named(name, opt);
        ADD_FAILURE() << name << " loaded with max_degree " << n;
      } catch (const orvik::Error &e) {
        EXPECT_EQ(e.status(), 40) << name;
        EXPECT_NE(std::string(e.what()).find("max_degree " + std::to_string(n)), std::string::npos)
            << e.what();
      }
    }
  }
}

// ---- Sizes of grids and series --------------------------------------------------------

TEST(ApiSizes, GridWhoseSizeOverflowsThrowsLengthError) {
  const orvik::Model m = orvik::Model::named("igrf14");
  struct Case {
    std::size_t nlat, nlon, nlev;
  } cases[] = {
      {std::size_t{1} << 22, std::size_t{1} << 21, std::size_t{1} << 21}, // 2^64: wraps to 0
      {std::size_t{1} << 21, std::size_t{1} << 22, std::size_t{1} << 21}, // in another order
      {std::size_t{1} << 20, std::size_t{1} << 20, std::size_t{1} << 20}, // 2^60: no vector
  };
  for (const Case &c : cases) {
    orvik::Grid g;
    g.latitudes.assign(c.nlat, 10.0);
    g.longitudes.assign(c.nlon, 20.0);
    g.levels.assign(c.nlev, 0.0);
    EXPECT_THROW((void)m.grid(orvik::Source::internal, g), std::length_error)
        << c.nlat << " x " << c.nlon << " x " << c.nlev;
  }
}

TEST(ApiSizes, SeriesWhoseSizeWrapsAroundThrowsLengthError) {
  const orvik::Model m = orvik::Model::named("igrf14");
  // Spans of 2^32 elements over one element: the size check comes before
  // anything is read, so nothing past the element is touched.
  static orvik::Point one_point{};
  static double one_time = 0.0;
  static orvik::Field one_field{};
  const std::size_t big = std::size_t{1} << 32;
  const std::span<const orvik::Point> pts(&one_point, big);
  const std::span<const double> times(&one_time, big);
  // 2^32 * 2^32 wraps around to 0: an empty output must not pass.
  EXPECT_THROW(m.series(orvik::Source::internal, pts, times, std::span<orvik::Field>()),
               std::length_error);
  // A product in range that does not match is still std::invalid_argument.
  EXPECT_THROW(m.series(orvik::Source::internal, std::span<const orvik::Point>(&one_point, 1),
                        std::span<const double>(&one_time, 1),
                        std::span<orvik::Field>(&one_field, 0)),
               std::invalid_argument);
}

} // namespace
