// SHC models with B-spline time dependence: the coefficients and their rates
// against a de Boor evaluation written here (from the knot rule: breaks every
// step-th epoch, clamped knots), the worked examples of the format notes,
// round trips of synthetic spline models written as SHC text (orders 1 to 6,
// 3-, 5- and 7-value headers, comments, several blocks, CR line endings) with
// the field and its rates against GeographicLib on the coefficients at the
// time, batches, grids and series against the point path to the bit, and
// the C entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
#include "support/geographiclib_model.hpp"
#endif

#include "common/message.hpp"
#include "field/internal.hpp"
#include "models/import.hpp"
#include "models/spline.hpp"
#include "orvik/orvik.hpp"
#include "orvik3d1.h"
#include "support/model_files.hpp"
#include "tmodel.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

// ---- The reference: de Boor on clamped knots, written from the notes ----------

struct Spline {
  int k = 2;                // order
  std::vector<double> tau;  // knots, years
  std::vector<double> c;    // B-spline coefficients
  std::vector<double> cnst; // order 1: the values at the epochs tau[0..n)
};

// Value of the spline at t inside [tau[k-1], tau[n]] by de Boor's algorithm.
double de_boor(const std::vector<double> &tau, int k, const std::vector<double> &c, double t) {
  const int n = static_cast<int>(c.size());
  int mu = k - 1;
  while (mu < n - 1 && tau[static_cast<std::size_t>(mu) + 1] <= t)
    ++mu;
  std::vector<double> d(static_cast<std::size_t>(k));
  for (int j = 0; j < k; ++j)
    d[static_cast<std::size_t>(j)] = c[static_cast<std::size_t>(j + mu - k + 1)];
  for (int r = 1; r < k; ++r)
    for (int j = k - 1; j >= r; --j) {
      const int i = j + mu - k + 1;
      const double alpha =
          (t - tau[static_cast<std::size_t>(i)]) /
          (tau[static_cast<std::size_t>(i + k - r)] - tau[static_cast<std::size_t>(i)]);
      d[static_cast<std::size_t>(j)] =
          (1 - alpha) * d[static_cast<std::size_t>(j) - 1] + alpha * d[static_cast<std::size_t>(j)];
    }
  return d[static_cast<std::size_t>(k) - 1];
}

// Value and derivative (per year) at t: the derivative is the spline of
// order k - 1 on tau[1 : -1] with coefficients (k - 1)(c_{i+1} - c_i) /
// (tau_{i+k} - tau_{i+1}); outside the end breaks the value and derivative at
// the nearer one, continued linearly. Order 1: the value of the last epoch
// at or before t (the first before it), rate 0.
std::pair<double, double> spline_at(const Spline &s, double t) {
  if (s.k == 1) {
    std::size_t i = 0;
    while (i + 1 < s.cnst.size() && s.tau[i + 1] <= t)
      ++i;
    return {s.cnst[i], 0.0};
  }
  const double lo = s.tau.front(), hi = s.tau.back();
  const double te = std::clamp(t, lo, hi);
  std::vector<double> dc;
  for (std::size_t i = 0; i + 1 < s.c.size(); ++i)
    dc.push_back((s.k - 1) * (s.c[i + 1] - s.c[i]) / (s.tau[i + s.k] - s.tau[i + 1]));
  const std::vector<double> dtau(s.tau.begin() + 1, s.tau.end() - 1);
  const double v = de_boor(s.tau, s.k, s.c, te);
  const double d = de_boor(dtau, s.k - 1, dc, te);
  return {v + (t - te) * d, d};
}

// Clamped knots of order k on breaks b.
std::vector<double> clamped(const std::vector<double> &b, int k) {
  std::vector<double> tau(static_cast<std::size_t>(k) - 1, b.front());
  tau.insert(tau.end(), b.begin(), b.end());
  tau.insert(tau.end(), static_cast<std::size_t>(k) - 1, b.back());
  return tau;
}

// ---- Worked examples of the notes -------------------------------------------------

// The layer's coefficient of position 0 (g10) and its rate at a year.
std::pair<double, double> g10_at(const orvik::detail::ImportedModel &im, double year) {
  std::vector<double> g(im.layer->nk), dg(im.layer->nk);
  orvik::detail::layer_coefficients(*im.layer, orvik::day_from_decimal_year(year), g.data(),
                                    dg.data());
  return {g[0], dg[0]};
}

orvik::detail::ImportedModel import(const std::string &text, const char *name = "t.shc") {
  orvik::detail::ImportedModel im;
  std::string msg;
  EXPECT_EQ(orvik::detail::import_text(text, name, 0, &im, &msg), 0) << msg;
  return im;
}

TEST(SplineModels, WorkedExamplesOfTheNotes) {
  // Quadratic, breaks 2000, 2001, 2002, B-spline coefficients (-29600,
  // -29580, -29550, -29540): the file holds the values at five epochs.
  const auto a = import("1 1 5 3 2\n  2000.0 2000.5 2001.0 2001.5 2002.0\n"
                        "1 0 -29600.0 -29581.25 -29565.0 -29551.25 -29540.0\n"
                        "1 1 0 0 0 0 0\n1 -1 0 0 0 0 0\n");
  ASSERT_TRUE(a.layer);
  ASSERT_EQ(a.layer->blocks.size(), 1u);
  const auto &blk = a.layer->blocks[0];
  ASSERT_EQ(blk.nb, 4);
  const double want[] = {-29600, -29580, -29550, -29540};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(blk.coef[static_cast<std::size_t>(i)], want[i], 1e-9);
  const struct {
    double t, v, d;
  } qa[] = {{2000.25, -29590.3125, 37.5}, {2001.0, -29565.0, 30.0},
            {2001.5, -29551.25, 25.0},    {2002.0, -29540.0, 20.0},
            {2000.0, -29600.0, 40.0},     {2003.0, -29520.0, 20.0}, // linear beyond the last break
            {1999.5, -29620.0, 40.0}};
  for (const auto &c : qa) {
    const auto [v, d] = g10_at(a, c.t);
    EXPECT_NEAR(v, c.v, 1e-9) << c.t;
    EXPECT_NEAR(d, c.d, 1e-9) << c.t;
  }
  // Cubic, breaks 2000, 2003, 2006, coefficients (10, 20, 5, 0, 30), values
  // rounded to 8 decimals.
  const auto b = import("# cubic\n1 1 7 4 3\n2000 2001 2002 2003 2004 2005 2006\n"
                        "1 0 10 14.90740741 12.59259259 7.5 4.44444444 9.72222222 30\n"
                        "1 1 1 1 1 1 1 1 1\n1 -1 2 2 2 2 2 2 2\n");
  ASSERT_TRUE(b.layer);
  const struct {
    double t, v, d;
  } qb[] = {{2000.25, 12.1469907407, 7.2222222222},
            {2003.0, 7.5, -5.0},
            {2003.5, 5.3472222222, -3.3333333333},
            {2006.0, 30.0, 30.0}};
  for (const auto &c : qb) {
    const auto [v, d] = g10_at(b, c.t);
    EXPECT_NEAR(v, c.v, 2e-8) << c.t;
    EXPECT_NEAR(d, c.d, 2e-8) << c.t;
  }
  // g11 and h11 are constant: held as constants, without rates.
  std::vector<double> g(3), dg(3);
  orvik::detail::layer_coefficients(*b.layer, orvik::day_from_decimal_year(2004.3), g.data(),
                                    dg.data());
  EXPECT_EQ(g[1], 1.0);
  EXPECT_EQ(g[2], 2.0);
  EXPECT_EQ(dg[1], 0.0);
  EXPECT_EQ(b.layer->blocks[0].pos.size(), 1u);
}

// ---- Synthetic spline models written as SHC ---------------------------------------

// A model: each coefficient (n, m) of the degrees nmin..nmax of each block a
// spline of the block's order on its breaks (random B-spline coefficients
// around a decaying amplitude), or a constant.
struct BlockSpec {
  int k, step, nmin, nmax;
  std::vector<double> breaks; // order 1: the epochs
  int header = 5;             // values in the header line: 3, 5 or 7
};

struct Synthetic {
  std::map<std::pair<int, int>, Spline> coef; // (n, m), m < 0 for h
  int nmax = 0;
  std::string text;
};

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

Synthetic make_synthetic(const std::vector<BlockSpec> &blocks, unsigned seed,
                         const std::string &eol = "\n") {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Synthetic s;
  s.text = "# synthetic spline model" + eol + "# written by the test" + eol;
  for (const BlockSpec &b : blocks) {
    s.nmax = std::max(s.nmax, b.nmax);
    std::vector<double> times;
    if (b.k == 1) {
      times = b.breaks;
    } else {
      for (std::size_t p = 0; p + 1 < b.breaks.size(); ++p)
        for (int j = 0; j < b.step; ++j)
          times.push_back(b.breaks[p] + (b.breaks[p + 1] - b.breaks[p]) * j / b.step);
      times.push_back(b.breaks.back());
    }
    std::string head =
        std::to_string(b.nmin) + " " + std::to_string(b.nmax) + " " + std::to_string(times.size());
    if (b.header >= 5) head += " " + std::to_string(b.k) + " " + std::to_string(b.step);
    if (b.header == 7) head += " " + number(times.front()) + " " + number(times.back());
    s.text += head + eol + "   ";
    for (double t : times)
      s.text.append(" ").append(number(t));
    s.text += eol;
    for (int n = b.nmin; n <= b.nmax; ++n) {
      const double amp = 30000.0 / std::pow(n, 3);
      for (int m = 0; m <= n; ++m)
        for (int sign : {1, -1}) {
          if (m == 0 && sign < 0) continue;
          Spline sp;
          sp.k = b.k;
          const double base = amp * u(rng);
          if (b.k == 1) {
            sp.tau = times;
            for (std::size_t j = 0; j < times.size(); ++j)
              sp.cnst.push_back(base + 0.05 * amp * u(rng));
          } else {
            sp.tau = clamped(b.breaks, b.k);
            for (std::size_t j = 0; j + 1 < b.breaks.size() + static_cast<std::size_t>(b.k) - 1;
                 ++j)
              sp.c.push_back(base + 0.05 * amp * u(rng));
          }
          std::string row = std::to_string(n) + " " + std::to_string(sign * m);
          for (double t : times)
            row.append(" ").append(number(spline_at(sp, t).first));
          s.text += row + eol;
          if (n == b.nmin && m == 0) s.text += "# a comment between the rows" + eol;
          s.coef[{n, sign * m}] = std::move(sp);
        }
    }
  }
  return s;
}

// The reference coefficients (and rates) at a year, in the record layout.
void reference_coefficients(const Synthetic &s, double year, tmodel &g, tmodel &dg) {
  std::memset(static_cast<void *>(&g), 0, sizeof g);
  std::memset(static_cast<void *>(&dg), 0, sizeof dg);
  for (const auto &[nm, sp] : s.coef) {
    const auto [v, d] = spline_at(sp, year);
    g.g[indx(nm.first, nm.second)] = v;
    dg.g[indx(nm.first, nm.second)] = d;
  }
}

// North, east, down field of a record's static coefficients: GeographicLib
// where present, else the internal fast path on the record (the coefficients
// are the independent part).
std::array<double, 3> field_of(const tmodel &m, int N, double r, double th, double ph) {
#ifdef ORVIK_HAVE_GEOGRAPHICLIB
  const orvik::testing::GeographicLibModel gl(m, N);
  return gl.field(r, th, ph);
#else
  auto rec = std::make_unique<tmodel>(m);
  rec->deg_int = N;
  rec->control[CTRL_DEG_INT] = rec->control[CTRL_DEG_MAX] = N;
  rec->control[CTRL_DEG_MIN] = 1;
  double x, y, z, f;
  orvik::detail::internal_field(*rec, 0.0, r, th, ph, x, y, z, f);
  return {x, y, z};
#endif
}

// The times a check visits: every epoch (the breaks among them), the ends,
// beyond them, and random times.
std::vector<double> check_times(const std::vector<BlockSpec> &blocks, unsigned seed, int n) {
  std::vector<double> t;
  double lo = 1e9, hi = -1e9;
  for (const BlockSpec &b : blocks) {
    for (std::size_t p = 0; p + 1 < b.breaks.size(); ++p)
      for (int j = 0; j < std::max(b.step, 1); ++j)
        t.push_back(b.breaks[p] + (b.breaks[p + 1] - b.breaks[p]) * j / std::max(b.step, 1));
    t.push_back(b.breaks.back());
    lo = std::min(lo, b.breaks.front());
    hi = std::max(hi, b.breaks.back());
  }
  t.push_back(lo - 1.3);
  t.push_back(hi + 2.1);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  for (int i = 0; i < n; ++i)
    t.push_back(u(rng));
  return t;
}

struct RoundTrip {
  const char *what;
  std::vector<BlockSpec> blocks;
  std::string eol = "\n";
};

TEST(SplineModels, RoundTripAgainstDeBoorFieldAndRates) {
  const std::vector<double> b6 = {2000.0, 2000.5, 2001.0, 2001.5, 2002.0, 2003.0, 2004.5};
  std::vector<double> half_years; // 1997.0..2024.5, as the common order-6 core-field models
  for (int p = 0; p <= 55; ++p)
    half_years.push_back(1997.0 + 0.5 * p);
  const RoundTrip cases[] = {
      {"order 6, step 5", {{6, 5, 1, 8, b6}}},
      {"order 6, 55 half-year pieces, 276 epochs", {{6, 5, 1, 3, half_years}}},
      {"order 5, step 4, 7-value header", {{5, 4, 1, 6, b6, 7}}},
      {"order 4, step 3, CR endings", {{4, 3, 1, 5, {1990.0, 1993.0, 1995.5, 2001.0}}}, "\r"},
      {"order 3, step 2, CR LF endings", {{3, 2, 1, 5, {2010.0, 2011.0, 2013.0, 2014.0}}}, "\r\n"},
      {"order 4, step 4 (more epochs than B-splines)", {{4, 4, 1, 4, {2000.0, 2002.0, 2006.0}}}},
      {"order 2, step 2", {{2, 2, 1, 4, {2000.0, 2005.0, 2010.0}}}},
      {"order 1, piecewise constant", {{1, 0, 1, 4, {2000.0, 2001.0, 2003.5}}}},
      {"order 6 core and a static block", {{6, 5, 1, 6, b6}, {1, 0, 7, 12, {2001.0}, 3}}},
      {"two time-dependent blocks",
       {{6, 5, 1, 3, b6}, {3, 2, 4, 7, {1999.0, 2001.0, 2002.5, 2006.0}, 7}}},
  };
  for (const RoundTrip &c : cases) {
    SCOPED_TRACE(c.what);
    const Synthetic s = make_synthetic(c.blocks, 7, c.eol);
    const orvik::Model m = orvik::Model::from_text(s.text, "synthetic.shc");
    EXPECT_EQ(m.degree(), s.nmax);
    auto g = std::make_unique<tmodel>(), dg = std::make_unique<tmodel>();
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    double worst = 0, worst_rate = 0;
    for (double year : check_times(c.blocks, 5, 25)) {
      reference_coefficients(s, year, *g, *dg);
      const double fday = orvik::day_from_decimal_year(year);
      for (int k = 0; k < 2; ++k) {
        const double r = 6371.2 + 3000 * u(rng), th = std::acos(1.9 * u(rng) - 0.95),
                     ph = 2 * kPi * u(rng) - kPi;
        const auto want = field_of(*g, s.nmax, r, th, ph);
        const auto want_rate = field_of(*dg, s.nmax, r, th, ph);
        const orvik::Field got = m.internal(fday, r, th, ph);
        const orvik::SecularVariation sv = m.secular_variation(fday, r, th, ph);
        worst = std::max({worst, std::fabs(got.x - want[0]), std::fabs(got.y - want[1]),
                          std::fabs(got.z - want[2])});
        worst_rate = std::max({worst_rate, std::fabs(sv.dx - want_rate[0]),
                               std::fabs(sv.dy - want_rate[1]), std::fabs(sv.dz - want_rate[2])});
      }
    }
    RecordProperty(std::string("max_difference_nT ") + c.what,
                   orvik::detail::format("%.3g %.3g", worst, worst_rate));
    EXPECT_LT(worst, 1e-9) << "field, nT";
    EXPECT_LT(worst_rate, 1e-9) << "rates, nT/yr";
  }
}

// ---- The other paths give the point path's bits ----------------------------------

const Synthetic &order6() {
  static const Synthetic s = make_synthetic(
      {{6, 5, 1, 9, {2000.0, 2000.5, 2001.0, 2002.0, 2003.0}}, {1, 0, 10, 16, {2000.0}, 3}}, 3);
  return s;
}

TEST(SplineModels, BatchesGridsAndSeriesGiveThePointBits) {
  const orvik::Model m = orvik::Model::from_text(order6().text, "o6.shc");
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (double spread : {0.0, 6.0}) { // one time (the lanes), times all over
    std::vector<orvik::Point> pts(67);
    for (auto &p : pts)
      p = {orvik::day_from_decimal_year(2001.7 + spread * (u(rng) - 0.5)),
           6371.2 + 500 * u(rng),
           kPi * u(rng),
           2 * kPi * u(rng),
           0,
           0,
           0};
    std::vector<orvik::Field> out(pts.size());
    for (orvik::Source src : {orvik::Source::internal, orvik::Source::total}) {
      m.evaluate(src, pts, out);
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const orvik::Field want = m.evaluate(src, pts[i]);
        ASSERT_EQ(std::memcmp(&out[i], &want, sizeof want), 0) << i << " spread " << spread;
      }
    }
  }
  orvik::Grid g;
  g.latitudes = {-89.0, -30.0, 0.0, 45.0};
  g.longitudes = {-120.0, 10.0, 170.0};
  g.levels = {6371.2, 7000.0};
  g.geodetic = false;
  g.fday = orvik::day_from_decimal_year(2002.37);
  const orvik::GridField r = m.grid(orvik::Source::internal, g);
  for (std::size_t i = 0; i < g.latitudes.size(); ++i)
    for (std::size_t j = 0; j < g.longitudes.size(); ++j)
      for (std::size_t k = 0; k < g.levels.size(); ++k) {
        const orvik::Field want = m.internal(g.fday, g.levels[k], (90.0 - g.latitudes[i]) * kDeg,
                                             std::remainder(g.longitudes[j], 360.0) * kDeg);
        EXPECT_EQ(r.x[r.index(i, j, k)], want.x);
        EXPECT_EQ(r.y[r.index(i, j, k)], want.y);
        EXPECT_EQ(r.z[r.index(i, j, k)], want.z);
      }
  std::vector<double> times;
  for (double y = 1999.0; y <= 2004.0; y += 0.25)
    times.push_back(orvik::day_from_decimal_year(y));
  const std::vector<orvik::Point> pts = {{0, 6400.0, 1.0, 2.0, 0, 0, 0}};
  std::vector<orvik::Field> out(times.size());
  m.series(orvik::Source::internal, pts, times, out);
  for (std::size_t t = 0; t < times.size(); ++t) {
    const orvik::Field want = m.internal(times[t], 6400.0, 1.0, 2.0);
    EXPECT_EQ(std::memcmp(&out[t], &want, sizeof want), 0) << t;
  }
  // Degree ranges apply: degree 1 alone.
  orvik::Model d1 = m;
  d1.set_degree_range(1, 1);
  auto c = std::make_unique<tmodel>(), dc = std::make_unique<tmodel>();
  reference_coefficients(order6(), 2001.3, *c, *dc);
  const orvik::Field f =
      d1.internal(orvik::day_from_decimal_year(2001.3), orvik::reference_radius, kPi / 2, 0.0);
  EXPECT_NEAR(f.x, -c->g[0], 1e-9);
  EXPECT_NEAR(f.z, -2.0 * c->g[1], 1e-9);
}

// The C entry fills a record with the coefficients at the time and their
// rates: the same field there, bit for bit, and the same rates.
TEST(SplineModels, CEntryGivesTheRecordAtTheTime) {
  orvik::testing::TempDir dir;
  const std::string path = dir.write("o6.shc", order6().text);
  const orvik::Model m = orvik::Model::load(path);
  auto rec = std::make_unique<tmodel>();
  char msg[256];
  for (double year : {2000.0, 2001.234, 2003.0, 2005.5}) {
    const double fday = orvik::day_from_decimal_year(year);
    ASSERT_EQ(
        orvik_import_model(path.c_str(), fday, 0, rec.get(), ORVIK_MODEL_NBYTES, msg, sizeof msg),
        0)
        << msg;
    EXPECT_EQ(rec->ref_day, fday);
    double x, y, z, f;
    orvik_internal_field_mp(rec.get(), fday, 6400.0, 1.0, 2.0, &x, &y, &z, &f);
    const orvik::Field want = m.internal(fday, 6400.0, 1.0, 2.0);
    EXPECT_EQ(std::memcmp(&x, &want.x, sizeof x), 0);
    EXPECT_EQ(std::memcmp(&z, &want.z, sizeof z), 0);
    const orvik::Model one = orvik::Model::from_record(rec.get(), sizeof *rec);
    const orvik::SecularVariation a = one.secular_variation(fday, 6400.0, 1.0, 2.0),
                                  b = m.secular_variation(fday, 6400.0, 1.0, 2.0);
    EXPECT_NEAR(a.dx, b.dx, 1e-9);
    EXPECT_NEAR(a.dz, b.dz, 1e-9);
  }
  // The reader of the C entries that carry records (one per interval)
  // refuses it, saying where it can be evaluated; the reader of every form
  // gives the layer.
  orvik::detail::ImportedModel im;
  std::string why;
  EXPECT_EQ(orvik::detail::import_file(path.c_str(), 0, &im, &why), 40);
  EXPECT_TRUE(im.records.empty());
  EXPECT_EQ(why.rfind(path + ": a spline model", 0), 0u) << why;
  EXPECT_NE(why.find("orvik_import_model"), std::string::npos) << why;
  EXPECT_EQ(orvik::detail::import_model_file(path.c_str(), 0, &im, &why), 0) << why;
  EXPECT_TRUE(im.layer);
}

// ---- The forms of the files, and their errors ---------------------------------------

// IGRF-14 with a 5-value header, with CR line endings, with CR LF: the same
// records as the file itself, so the same bits.
TEST(SplineModels, IgrfInOtherFormsGivesItsBits) {
  const std::string path = std::string(ORVIK_SOURCE_DIR) + "/data/IGRF14.shc";
  const orvik::Model igrf = orvik::Model::from_shc(path);
  std::string text;
  {
    orvik::detail::ImportedModel im;
    std::string msg;
    int st = 0;
    ASSERT_TRUE(orvik::detail::read_import_file(path.c_str(), &text, &st, &msg)) << msg;
  }
  std::string five = text;
  const std::string head = "1  13 27 2 1 1900.0 2030.0";
  ASSERT_NE(five.find(head), std::string::npos);
  five.replace(five.find(head), head.size(), "1 13 27 2 1");
  std::string cr = text, crlf;
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  for (char ch : text)
    crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  for (const std::string *t : {&five, &cr, &crlf}) {
    const orvik::Model m = orvik::Model::from_text(*t, "igrf.shc");
    ASSERT_EQ(m.intervals(), 26u);
    EXPECT_EQ(m.valid_time_range(), igrf.valid_time_range());
    for (double y : {1900.0, 1957.3, 2025.0, 2029.9}) {
      const double fday = orvik::day_from_decimal_year(y);
      const orvik::Field a = m.internal(fday, 6500.0, 1.1, -2.0),
                         b = igrf.internal(fday, 6500.0, 1.1, -2.0);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << y;
    }
  }
}

// The valid range: the breaks of the time-dependent blocks (the epochs beyond
// the last full piece dropped); a static file its epoch, or the 7-value
// header's range.
TEST(SplineModels, ValidRanges) {
  const auto day = orvik::day_from_decimal_year;
  const orvik::Model a = orvik::Model::from_text(order6().text, "a.shc");
  EXPECT_EQ(a.valid_time_range(), std::make_pair(day(2000.0), day(2003.0)));
  EXPECT_EQ(a.epoch(), 2000.0);
  // Order 3, step 2, six epochs: the sixth is beyond the last full piece.
  const orvik::Model b = orvik::Model::from_text(
      "1 1 6 3 2\n2000 2001 2002 2003 2004 2005\n1 0 1 2 3 4 5 6\n1 1 0 0 0 0 0 0\n"
      "1 -1 0 0 0 0 0 0\n",
      "b.shc");
  EXPECT_EQ(b.valid_time_range(), std::make_pair(day(2000.0), day(2004.0)));
  EXPECT_NEAR(b.internal(day(2003.5), orvik::reference_radius, kPi / 2, 0.0).x, -4.5, 1e-9);
  const orvik::Model c =
      orvik::Model::from_text("1 1 1\n2015.0\n1 0 -30000\n1 1 0\n1 -1 0\n", "c.shc");
  EXPECT_EQ(c.valid_time_range(), std::make_pair(day(2015.0), day(2015.0)));
  EXPECT_EQ(c.intervals(), 1u);
  const orvik::Model d = orvik::Model::from_text(
      "1 1 1 1 0 2010.0 2020.0\n2015.0\n1 0 -30000\n1 1 0\n1 -1 0\n", "d.shc");
  EXPECT_EQ(d.valid_time_range(), std::make_pair(day(2010.0), day(2020.0)));
}

TEST(SplineModels, ErrorsNameTheLineAndWhatWasExpected) {
  const struct {
    const char *what, *text, *expected;
  } cases[] = {
      {"order 21", "1 1 9 21 20\n", "t.shc:1: spline order 21 is not supported (orders 1 to 20"},
      {"3-value header, two epochs", "1 1 2\n2000 2001\n",
       "t.shc:1: the header 'nmin nmax N' gives no spline order for N = 2 epochs"},
      {"order 3 step 0", "1 1 5 3 0\n",
       "t.shc:1: step = 0: expected at least 1 for spline order 3"},
      {"order 6 step 1", "1 1 7 6 1\n",
       "t.shc:1: spline order 6 with N = 7 epochs and step 1: 7 breaks need 11 B-spline "
       "coefficients, more than the 7 epochs"},
      {"step beyond the epochs", "1 1 3 3 5\n", "t.shc:1: step = 5 with N = 3 epochs"},
      {"order 4 one epoch", "1 1 1 4 3\n", "t.shc:1: spline order 4 with one epoch"},
      {"second block short", "1 1 1\n2000\n1 0 1\n1 1 1\n1 -1 1\n2 2 3 1 0\n2000 2001\n",
       "t.shc:7: expected the row of 3 epochs, found 2 values"},
      {"second block repeats a coefficient",
       "1 1 1\n2000\n1 0 1\n1 1 1\n1 -1 1\n1 1 1\n2000\n1 0 1\n",
       "t.shc:8: coefficient n = 1, m = 0 given twice"},
      {"blocks without a common range",
       "1 1 2 2 1\n2000 2001\n1 0 1 2\n1 1 1 1\n1 -1 1 1\n2 2 2 2 1\n2002 2003\n2 0 1 2\n"
       "2 1 1 1\n2 -1 1 1\n2 2 1 1\n2 -2 1 1\n",
       "t.shc:6: the blocks' epochs do not overlap"},
      {"junk after a block", "1 1 1\n2000\n1 0 1\n1 1 1\n1 -1 1\n1 2\n",
       "t.shc:6: expected the end of the file (or the header line of another block)"},
      {"cof h of order 0", "2025.0 TEST 01/01/2025\n1 0 -29000 5 0 0\n",
       "t.shc:2: n = 1, m = 0 with h = 5 and dh = 0: a coefficient of order 0 has no sine term"},
      {"cof dh of order 0", "2025.0 TEST 01/01/2025\n1 0 -29000 0 0 0.5\n",
       "t.shc:2: n = 1, m = 0 with h = 0 and dh = 0.5"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      (void)orvik::Model::from_text(c.text, "t.shc");
      ADD_FAILURE() << "accepted";
    } catch (const orvik::Error &e) {
      EXPECT_EQ(e.status(), 40);
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

} // namespace
