// The C++ interface (orvik/orvik.hpp): loading and its errors, commands and
// typed setters, point evaluation against the C entries, batch evaluation
// against point evaluation (bit for bit, several thread counts), time
// conversions, geodetic conversions against GeographicLib, derived elements,
// and the CLI's golden output recomputed through the API.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
#include <GeographicLib/Geocentric.hpp>
#endif

#include "modelgen/synthetic_model.hpp"
#include "orvik/orvik.hpp"
#include "orvik3d1.h"
#include "support/capture.hpp"
#include "support/model_files.hpp"
#include "tmodel.h"

namespace {

using orvik::testing::TempDir;
constexpr double kPi = std::numbers::pi;
// Multiplying by kDeg turns degrees into radians; dividing radians by it turns them back into
// degrees.
constexpr double kDeg = kPi / 180.0;

// Compares the stored bytes, so it is stricter than == in one way and looser in another: 0.0 and
// -0.0 differ, while a NaN matches a NaN with the same bit pattern.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// On failure the arguments are evaluated a second time for the message, so pass expressions
// without side effects.
#define EXPECT_SAME_BITS(a, b) EXPECT_TRUE(same_bits((a), (b))) << (a) << " vs " << (b)

using SinkCapture = orvik::testing::MessageCapture;

// A full-size synthetic model (degree 120, external parts, full rotation
// tables), written once per test program.
const orvik::ModelPaths &synthetic_paths() {
  // dir is declared before paths because the lambda writes into it. Being static as well, it
  // outlives paths, and both are set up once, on the first call.
  static TempDir dir;
  static orvik::ModelPaths paths = [] {
    orvik::modelgen::SyntheticOptions o;
    o.seed = 11;
    orvik::ModelPaths p;
    p.main = dir.write("orvik-3.1.cof",
                       orvik::modelgen::main_file_text(orvik::modelgen::synthetic_main_spec(o)));
    p.sm = dir.write("sm2geo_coeff", orvik::modelgen::synthetic_sm_text(3));
    p.gsm = dir.write("gsm2geo_coeff", orvik::modelgen::synthetic_gsm_text(4));
    return p;
  }();
  return paths;
}

// One loaded instance is shared by the tests, hence the const reference. A test that changes
// switches or the degree range takes a copy first, so that the other tests still see the loaded
// state.
const orvik::Model &synthetic_model() {
  static orvik::Model m(synthetic_paths());
  return m;
}

// The same n and seed give the same points on every call, so two models can be compared on
// identical input. n must be at least 1, because pts[0] is written without a check.
std::vector<orvik::Point> random_points(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> fday(-500.0, 4000.0), rad(6371.2, 12000.0),
      theta(0.0, kPi), phi(-kPi, kPi), drv(-50.0, 50.0);
  std::vector<orvik::Point> pts(n);
  for (auto &p : pts)
    p = {fday(rng), rad(rng), theta(rng), phi(rng), drv(rng), drv(rng), drv(rng)};
  // The random draws would practically never hit the exact ends of the colatitude range, so the
  // first two points are set there by hand.
  pts[0].theta = 0.0; // poles
  if (n > 1) pts[1].theta = kPi;
  // One point carries the est_off value, so that the comparisons also cover this input beside
  // ordinary est numbers.
  if (n > 2) pts[2].est = orvik::est_off;
  return pts;
}

// ---- Loading -------------------------------------------------------------------

TEST(ApiLoad, ErrorsCarryStatusAndMessage) {
  TempDir dir;
  auto good = orvik::testing::write_model(dir, {});
  orvik::modelgen::MainContent bad_epoch;
  // Only the epoch departs from the default content, so the load error in this case can come from
  // nothing else.
  bad_epoch.epoch = 2010.5;
  const std::string bad_main = dir.write("bad.cof", orvik::modelgen::main_file_text(bad_epoch));
  // Each row spoils exactly one of the three files and keeps the other two valid, so the status
  // shows which file was rejected. An empty text means that the wording of the message is not
  // compared, only that there is one.
  struct Case {
    std::string main, sm, gsm;
    int status;
    std::string text;
  } cases[] = {
      {dir.file("missing.cof"), good.sm, good.gsm, 38,
       "file " + dir.file("missing.cof") + " could not be opened"},
      {bad_main, good.sm, good.gsm, 32, "unknown epoch"},
      {good.main, dir.file("no-sm"), good.gsm, 21, ""},
      {good.main, good.sm, dir.file("no-gsm"), 11, ""},
  };
  for (const auto &c : cases) {
    try {
      orvik::Model m(c.main, c.sm, c.gsm);
      // Reached only if the constructor returns normally. Without this line a load that wrongly
      // succeeds would pass unnoticed.
      ADD_FAILURE() << "no error for status " << c.status;
    } catch (const orvik::Error &e) {
      EXPECT_EQ(e.status(), c.status);
      const std::string what = e.what();
      EXPECT_FALSE(what.empty());
      // what() must not end in a line break, so that callers can embed it in their own output.
      EXPECT_NE(what.back(), '\n');
      if (!c.text.empty()) {
        EXPECT_NE(what.find(c.text), std::string::npos) << what;
      }
      // Error is a std::runtime_error.
      const std::runtime_error &base = e;
      EXPECT_EQ(std::string(base.what()), what);
    }
  }
  orvik::Model ok(good.main, good.sm, good.gsm);
  EXPECT_EQ(ok.degree(), 3);
  EXPECT_DOUBLE_EQ(ok.epoch(), 2005.0);
  // The epoch day counts years of 365.25 days from 2000: 5 * 365.25 = 1826.25. The calendar date
  // 2005-01-01 is day 1827 instead.
  EXPECT_DOUBLE_EQ(ok.epoch_day(), 1826.25);
  EXPECT_EQ(ok.degree_range(), std::make_pair(1, 3));
}

TEST(ApiLoad, FromDirectoryUsesStandardNames) {
  // Only the joined strings are compared here; nothing is opened, so the directory need not exist.
  const auto p = orvik::ModelPaths::in_directory("some/dir");
  EXPECT_EQ(p.main, "some/dir/orvik-3.1.cof");
  EXPECT_EQ(p.sm, "some/dir/sm2geo_coeff");
  EXPECT_EQ(p.gsm, "some/dir/gsm2geo_coeff");
  // ORVIK_SOURCE_DIR has to be a string literal macro, since it is joined to the path by literal
  // concatenation.
  const orvik::Model m = orvik::Model::from_directory(ORVIK_SOURCE_DIR "/tests/cli/model");
  EXPECT_EQ(m.degree(), 8);
}

TEST(ApiLoad, CopiesAreIndependent) {
  orvik::Model a(synthetic_paths());
  orvik::Model b = a;
  // Narrowing b after the copy shows whether the two objects share a record: a must still report
  // the full 1 to 120.
  b.set_degree_range(1, 13);
  EXPECT_EQ(a.degree_range(), std::make_pair(1, 120));
  EXPECT_EQ(b.degree_range(), std::make_pair(1, 13));
  // b is left alone after the move; the range it held must now be found in c.
  orvik::Model c = std::move(b);
  EXPECT_EQ(c.degree_range(), std::make_pair(1, 13));
  a = c;
  EXPECT_EQ(a.degree_range(), std::make_pair(1, 13));
  // Assignment has to carry over the whole record, not just the degree range, so all record_size
  // bytes are compared.
  EXPECT_EQ(std::memcmp(a.record_data(), c.record_data(), orvik::record_size), 0);
}

// ---- Commands and setters ----------------------------------------------------------

void expect_same_model(const orvik::Model &a, const orvik::Model &b) {
  // Equal switches alone would not show equal coefficients or limits, so the fields are compared
  // as well, at a fixed set of five points that includes both poles and the est_off point.
  EXPECT_EQ(a.controls(), b.controls());
  for (const auto &p : random_points(5, 3)) {
    const orvik::Field fa = a.total(p.fday, p.rad, p.theta, p.phi, {p.est, p.ist, p.imf_by});
    const orvik::Field fb = b.total(p.fday, p.rad, p.theta, p.phi, {p.est, p.ist, p.imf_by});
    EXPECT_SAME_BITS(fa.x, fb.x);
    EXPECT_SAME_BITS(fa.z, fb.z);
  }
}

TEST(ApiCommands, DegreeSetterEqualsCommand) {
  // The model has degree 120. The pairs cover ordinary ranges, a reversed one (14, 1), lower
  // bounds below 1, an upper bound above 120 (5, 200), a range wholly above it (150, 200) and a
  // single degree (1, 1).
  const std::pair<int, int> ranges[] = {{1, 14},    {14, 1}, {0, 10}, {5, 200},
                                        {150, 200}, {3, 5},  {1, 1},  {0, 0}};
  for (auto [lo, hi] : ranges) {
    orvik::Model typed = synthetic_model(), cmd = synthetic_model();
    // Each call is captured in its own block, so that each text holds the output of one call only.
    // The setter has to print the same messages as the command, not just reach the same state.
    std::string typed_msgs, cmd_msgs;
    {
      SinkCapture cap;
      typed.set_degree_range(lo, hi);
      typed_msgs = cap.text;
    }
    {
      SinkCapture cap;
      EXPECT_EQ(cmd.command("DEGREE " + std::to_string(lo) + " " + std::to_string(hi)), 0);
      cmd_msgs = cap.text;
    }
    SCOPED_TRACE(std::to_string(lo) + " " + std::to_string(hi));
    EXPECT_EQ(typed_msgs, cmd_msgs);
    expect_same_model(typed, cmd);
    // Both ways of resetting must also agree when they start from a clipped or reversed range, and
    // must lead back to the full 1 to 120.
    typed.reset_degree_range();
    cmd.command("DEGREE RESET");
    expect_same_model(typed, cmd);
    EXPECT_EQ(typed.degree_range(), std::make_pair(1, 120));
  }
}

TEST(ApiCommands, NegativeDegreeBounds) {
  orvik::Model m = synthetic_model();
  SinkCapture cap;
  m.set_degree_range(-3, 10);
  EXPECT_EQ(m.degree_range(), std::make_pair(1, 10));
  EXPECT_EQ(cap.text, "Min value in DEGREE -3 10 must be greater or equal one! Reset to 1\n");
  // Both bounds are below 1: the lower one becomes 1 and the upper one 0. That is an empty range,
  // so the sum over degrees has no terms and the internal field is exactly zero rather than an
  // error.
  m.set_degree_range(-5, -3);
  EXPECT_EQ(m.degree_range(), std::make_pair(1, 0));
  const orvik::Field f = m.internal(0.0, 7000.0, 1.0, 1.0);
  EXPECT_EQ(f.x, 0.0);
  EXPECT_EQ(f.z, 0.0);
}

TEST(ApiCommands, PartSwitchesEqualCommands) {
  using P = orvik::ExternalPart;
  // The RESET name is not always the NO name with another verb: GSM_IMFBY_IND is switched off, but
  // IMFBY_IND is reset. That is why both strings are spelled out in the table.
  const struct {
    P part;
    const char *no, *reset; // reset: nullptr when RESET restores a different value
  } cases[] = {{P::sm, "NO SM", "RESET SM"},
               {P::gsm_induced, "NO GSM_IND", "RESET GSM_IND"},
               {P::imf_by_induced, "NO GSM_IMFBY_IND", "RESET IMFBY_IND"},
               {P::gsm, "NO GSM", "RESET GSM"},
               {P::imf_by, "NO IMFBY", "RESET IMFBY"},
               {P::est_factor, "NO EST_FAC", "RESET EST_FAC"},
               {P::est, "NO EST", nullptr},
               {P::ist, "NO IST", nullptr}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.no);
    orvik::Model typed = synthetic_model(), cmd = synthetic_model();
    // The part has to be on at the start, otherwise switching it off would change nothing and the
    // comparison would prove nothing.
    EXPECT_TRUE(typed.part_enabled(c.part));
    typed.set_part(c.part, false);
    EXPECT_EQ(cmd.command(c.no), 0);
    EXPECT_FALSE(typed.part_enabled(c.part));
    expect_same_model(typed, cmd);
    typed.set_part(c.part, true);
    EXPECT_TRUE(typed.part_enabled(c.part));
    if (c.reset) {
      cmd.command(c.reset);
      expect_same_model(typed, cmd);
    } else {
      // RESET EST / RESET IST restore 0 (the snapshot is taken before the
      // loader switches them on); the typed switch restores the loaded 1.
      EXPECT_EQ(cmd.command(std::string("RESET ") + (c.part == P::est ? "EST" : "IST")), 0);
      // The integer value of an ExternalPart is its index in controls(), so the enum order must
      // stay in step with the control slots.
      EXPECT_EQ(typed.controls()[static_cast<int>(c.part)], 1);
    }
  }
  // The SM induced part has no command; the typed switch works on slot 5.
  orvik::Model m = synthetic_model();
  m.set_part(P::sm_induced, false);
  // Off is stored as 0, but on is not always 1: this slot gets its loaded value 3 back.
  EXPECT_EQ(m.controls()[CTRL_SM_IND], 0);
  m.set_part(P::sm_induced, true);
  EXPECT_EQ(m.controls()[CTRL_SM_IND], 3);
}

TEST(ApiCommands, IllegalCommandThrowsAndChangesNothing) {
  orvik::Model m = synthetic_model();
  // Snapshot of all switches; it is compared after every rejected string, so a command that fails
  // halfway through its work would show up.
  const auto before = m.controls();
  // A DEGREE with one bound missing, a NO without its blank, a VERBOSE value that is not accepted,
  // nothing at all, and an unknown word.
  for (const char *bad : {"DEGREE 5", "NOSM", "VERBOSE YES", "", "XYZ"}) {
    SinkCapture cap;
    try {
      m.command(bad);
      ADD_FAILURE() << bad;
    } catch (const orvik::Error &e) {
      EXPECT_EQ(e.status(), -1);
      EXPECT_EQ(std::string(e.what()), std::string("Illegal command string ") + bad +
                                           " in orvik_control! (" + orvik::documented_commands() +
                                           ")");
    }
    EXPECT_EQ(m.controls(), before);
  }
  // A successful command can return something other than 0, here 1 and further down 3, so a
  // nonzero result must not be read as failure. An illegal string is reported by the exception.
  EXPECT_EQ(m.command("VERBOSE ON"), 1);
  EXPECT_TRUE(m.verbose());
  m.set_verbose(false);
  EXPECT_FALSE(m.verbose());
  EXPECT_EQ(m.command("RESET SM"), 3);
}

// ---- Evaluation ----------------------------------------------------------------------

TEST(ApiEvaluate, PointEqualsCEntries) {
  const orvik::Model &m = synthetic_model();
  // The C entries get a byte copy of the model's record, so both sides work from identical
  // coefficients and switches, and the shared model is not handed to them.
  auto rec = std::make_unique<tmodel>();
  std::memcpy(rec.get(), m.record_data(), sizeof(tmodel));
  for (const auto &p : random_points(60, 5)) {
    // These four are overwritten by each C call in turn, so every result has to be compared before
    // the next call.
    double x, y, z, f;
    orvik_internal_field_mp(rec.get(), p.fday, p.rad, p.theta, p.phi, &x, &y, &z, &f);
    const orvik::Field in = m.internal(p.fday, p.rad, p.theta, p.phi);
    EXPECT_SAME_BITS(in.x, x);
    EXPECT_SAME_BITS(in.y, y);
    EXPECT_SAME_BITS(in.z, z);
    EXPECT_SAME_BITS(in.f, f);
    orvik_external_field_mp(rec.get(), p.fday, p.rad, p.theta, p.phi, p.est, p.ist, p.imf_by, &x,
                            &y, &z);
    // The external entry yields three components and no total intensity, hence a Vector here
    // instead of a Field.
    const orvik::Vector ex = m.external(p.fday, p.rad, p.theta, p.phi, {p.est, p.ist, p.imf_by});
    EXPECT_SAME_BITS(ex.x, x);
    EXPECT_SAME_BITS(ex.y, y);
    EXPECT_SAME_BITS(ex.z, z);
    orvik_field_mp(rec.get(), p.fday, p.rad, p.theta, p.phi, p.est, p.ist, p.imf_by, &x, &y, &z,
                   &f);
    const orvik::Field t = m.total(p.fday, p.rad, p.theta, p.phi, {p.est, p.ist, p.imf_by});
    EXPECT_SAME_BITS(t.x, x);
    EXPECT_SAME_BITS(t.y, y);
    EXPECT_SAME_BITS(t.z, z);
    EXPECT_SAME_BITS(t.f, f);
    // The intensity must come from this very expression. Adding the squares in another order could
    // change the last bit and fail the check.
    EXPECT_SAME_BITS(t.f, std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z));
  }
}

TEST(ApiEvaluate, SettledRecordIsNotWrittenByEvaluation) {
  // A record whose slot 0 lies above the model's degree is lowered at load
  // time, so a const evaluation leaves the record as it is.
  const orvik::Model &m = synthetic_model();
  std::vector<unsigned char> before(orvik::record_size);
  // The whole record is saved, not just the switches, so a write to any byte during evaluation is
  // detected. Sharing one const model between threads relies on this.
  std::memcpy(before.data(), m.record_data(), before.size());
  for (const auto &p : random_points(4, 9))
    (void)m.evaluate(orvik::Source::total, p);
  EXPECT_EQ(std::memcmp(before.data(), m.record_data(), before.size()), 0);
}

TEST(ApiEvaluate, BatchEqualsPointForEveryThreadCount) {
  orvik::Model m = synthetic_model();
  m.set_degree_range(1, 30); // keeps the test fast under the sanitizers
  // 700 points leave a remainder of 1 when shared by 3 threads, so the shares cannot all be equal
  // and a mistake at a share's edge would show up.
  const auto pts = random_points(700, 21);
  const std::size_t n = pts.size();
  // The same points as separate arrays, because the batch call is tested in two layouts: one span
  // per quantity, and one span of Point.
  std::vector<double> fday(n), rad(n), theta(n), phi(n), est(n), ist(n), by(n);
  for (std::size_t i = 0; i < n; ++i) {
    fday[i] = pts[i].fday, rad[i] = pts[i].rad, theta[i] = pts[i].theta, phi[i] = pts[i].phi;
    est[i] = pts[i].est, ist[i] = pts[i].ist, by[i] = pts[i].imf_by;
  }
  for (auto source : {orvik::Source::internal, orvik::Source::external, orvik::Source::total}) {
    // Results of the point call serve as the reference. They are computed once per source and
    // reused for every thread count.
    std::vector<orvik::Field> expect(n);
    for (std::size_t i = 0; i < n; ++i)
      expect[i] = m.evaluate(source, pts[i]);
    // The counts include the plain single-thread case and 0, which must give the same bits as any
    // explicit count.
    for (unsigned threads : {1u, 2u, 3u, 7u, 0u}) {
      SCOPED_TRACE(threads);
      std::vector<double> x(n), y(n), z(n), f(n);
      m.evaluate(source, {fday, rad, theta, phi, est, ist, by}, {x, y, z, f}, {threads});
      // The spans are built explicitly so that the call picks the overload for arrays of Point and
      // Field.
      std::vector<orvik::Field> aos(n);
      m.evaluate(source, std::span<const orvik::Point>(pts), std::span<orvik::Field>(aos),
                 {threads});
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_SAME_BITS(x[i], expect[i].x);
        EXPECT_SAME_BITS(y[i], expect[i].y);
        EXPECT_SAME_BITS(z[i], expect[i].z);
        EXPECT_SAME_BITS(f[i], expect[i].f);
        EXPECT_SAME_BITS(aos[i].x, expect[i].x);
        EXPECT_SAME_BITS(aos[i].z, expect[i].z);
        EXPECT_SAME_BITS(aos[i].f, expect[i].f);
      }
    }
  }
  // Broadcast of one-element spans and empty driver spans.
  std::vector<double> x(n), y(n), z(n);
  const double t0 = 2000.0, r0 = 6371.2;
  // Time and radius are one-element spans, used for all n points, while theta and phi have full
  // length. The driver spans and the f output are left out, so the result must equal a point call
  // with default drivers.
  m.evaluate(orvik::Source::total, {{&t0, 1}, {&r0, 1}, theta, phi}, {x, y, z}, {4});
  // A step of 37 samples 19 of the 700 points, from index 0 to 666.
  for (std::size_t i = 0; i < n; i += 37) {
    const orvik::Field e = m.total(t0, r0, theta[i], phi[i], {});
    EXPECT_SAME_BITS(x[i], e.x);
    EXPECT_SAME_BITS(z[i], e.z);
  }
}

TEST(ApiEvaluate, BatchRejectsMismatchedSpans) {
  const orvik::Model &m = synthetic_model();
  // Length 3 is chosen because it is neither the full length 4 nor 1; a one-element input would be
  // repeated instead of rejected.
  std::vector<double> a(4, 1.0), b(3, 1.0), out(4), out3(3);
  EXPECT_THROW(m.evaluate(orvik::Source::internal, {a, b, a, a}, {out, out, out}),
               std::invalid_argument);
  EXPECT_THROW(m.evaluate(orvik::Source::internal, {a, a, a, a}, {out, out3, out}),
               std::invalid_argument);
  EXPECT_THROW(m.evaluate(orvik::Source::total, {a, a, a, a, b}, {out, out, out}),
               std::invalid_argument);
  EXPECT_THROW(m.evaluate(orvik::Source::internal, {a, a, a, a}, {out, out, out, out3}),
               std::invalid_argument);
  // The same rule holds for the Point layout: three inputs do not fit into two results.
  std::vector<orvik::Point> pts(3);
  std::vector<orvik::Field> res(2);
  EXPECT_THROW(m.evaluate(orvik::Source::total, pts, res), std::invalid_argument);
  // An empty batch is fine.
  m.evaluate(orvik::Source::total, orvik::PointSpans{}, orvik::FieldSpans{});
}

TEST(ApiEvaluate, NonFiniteInputGivesNaN) {
  const orvik::Model &m = synthetic_model();
  const double nan = std::nan(""), inf = INFINITY;
  // The bad value moves through time, radius, colatitude and longitude in turn, with the other
  // inputs valid.
  for (const orvik::Point &p : {orvik::Point{nan, 7000, 1, 1}, orvik::Point{0, nan, 1, 1},
                                orvik::Point{0, 7000, nan, 1}, orvik::Point{0, 7000, 1, inf}}) {
    // All four components must be NaN for each source, including f for the external field, so that
    // a caller can test any one of them.
    for (auto s : {orvik::Source::internal, orvik::Source::external, orvik::Source::total}) {
      const orvik::Field f = m.evaluate(s, p);
      EXPECT_TRUE(std::isnan(f.x) && std::isnan(f.y) && std::isnan(f.z) && std::isnan(f.f));
    }
  }
}

// Positions outside the domain (radius 0 or below, colatitude outside 0..pi)
// are the field at no point: NaN from the point and batch members, while the
// C entries keep evaluating what they are given.
TEST(ApiEvaluate, PositionsOutsideTheDomainGiveNaN) {
  const orvik::Model &m = synthetic_model();
  const double pi = std::numbers::pi;
  // The limits are exact, without tolerance: -0.0 counts as radius 0, -1e-300 is already below the
  // range, and nextafter gives the first double above pi. The last point breaks both limits at
  // once.
  const std::vector<orvik::Point> outside = {
      {0, 0.0, 1, 1},        {0, -0.0, 1, 1},    {0, -6371.2, 1, 1},
      {0, 7000, -1e-300, 1}, {0, 7000, -0.5, 1}, {0, 7000, std::nextafter(pi, 4.0), 1},
      {0, 7000, 4.0, 1},     {0, -7000, 7.0, 1}};
  std::vector<orvik::Field> batch(outside.size());
  m.evaluate(orvik::Source::total, outside, batch);
  auto rec = std::make_unique<tmodel>();
  std::memcpy(rec.get(), m.record_data(), sizeof(tmodel));
  for (std::size_t i = 0; i < outside.size(); ++i) {
    const orvik::Point &p = outside[i];
    for (auto s : {orvik::Source::internal, orvik::Source::external, orvik::Source::total}) {
      const orvik::Field f = m.evaluate(s, p);
      EXPECT_TRUE(std::isnan(f.x) && std::isnan(f.y) && std::isnan(f.z) && std::isnan(f.f)) << i;
    }
    EXPECT_TRUE(std::isnan(batch[i].x) && std::isnan(batch[i].f)) << i;
    double x, y, z, f;
    // Called with the same unchecked position. Sines and cosines exist for any colatitude, so a
    // finite result is expected even where the member function gives NaN.
    orvik_internal_field_mp(rec.get(), p.fday, p.rad, p.theta, p.phi, &x, &y, &z, &f);
    // Radius 0 is left out of this check; nothing is asserted about the C result there.
    if (p.rad != 0.0) {
      EXPECT_TRUE(std::isfinite(x) && std::isfinite(f)) << i;
    }
  }
  // The ends of the domain are inside.
  for (const orvik::Point &p : {orvik::Point{0, 7000, 0.0, 1}, orvik::Point{0, 7000, pi, 1},
                                orvik::Point{0, 1000.0, 1, 1}}) {
    const orvik::Field f = m.evaluate(orvik::Source::internal, p);
    EXPECT_FALSE(std::isnan(f.x)) << p.rad << " " << p.theta;
  }
}

TEST(ApiEvaluate, ConcurrentPointCallsAgree) {
  const orvik::Model &m = synthetic_model();
  const auto pts = random_points(40, 33);
  // The reference is computed on this thread before any other starts, so it cannot be affected by
  // concurrent calls.
  std::vector<orvik::Field> expect;
  for (const auto &p : pts)
    expect.push_back(m.evaluate(orvik::Source::total, p));
  std::vector<std::thread> pool;
  // One counter per thread. Each thread writes only its own element, so no lock is needed, and the
  // check itself happens on the main thread.
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t)
    pool.emplace_back([&, t] {
      for (std::size_t i = 0; i < pts.size(); ++i) {
        // Each thread starts 7 points further on (thread 2 at index 14) and wraps around, so the
        // threads tend to work on different points at the same time.
        const orvik::Field f = m.evaluate(orvik::Source::total, pts[(i + 7 * t) % pts.size()]);
        if (!same_bits(f.x, expect[(i + 7 * t) % pts.size()].x)) ++bad[t];
      }
    });
  // All threads must be joined before bad is read and before the locals they hold by reference go
  // out of scope.
  for (auto &th : pool)
    th.join();
  EXPECT_EQ(bad, std::vector<int>(4, 0));
}

// ---- Time --------------------------------------------------------------------------

TEST(ApiTime, KnownDates) {
  const struct {
    const char *iso;
    double day;
  } cases[] = {
      {"2000-01-01T00:00", 0.0},
      {"2000-01-01", 0.0},
      {"2000-01-01T00:00:00Z", 0.0},
      {"2000-01-02T12:00", 1.5},
      {"1999-12-31T00:00", -1.0},
      {"2000-03-01", 60.0},  // 2000 is a leap year (divisible by 400)
      {"2001-01-01", 366.0}, // ... so it has 366 days
      {"2005-01-01", 1827.0},
      {"2004-12-31T06:00", 1826.25},
      {"2100-03-01", 36584.0}, // 2100 is not a leap year
      {"2100-02-28", 36583.0},
      {"1900-03-01", -36465.0},
      {"2024-02-29T18:00:00", 8825.75},
      {"2000-01-01T01:00+01:00", 0.0},
      {"2000-01-01T00:00-06:00", 0.25},
      {"2000-01-01 06:00:00.000z", 0.25},
      {"2000-01-01T00:00:43.2", 0.0005},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.iso);
    const auto d = orvik::try_day_from_iso(c.iso);
    // ASSERT, not EXPECT: the optional is dereferenced on the next line.
    ASSERT_TRUE(d.has_value());
    EXPECT_DOUBLE_EQ(*d, c.day);
  }
  // Decimal years have a uniform length of 365.25 days, so 2005.0 is day 1826.25, which is
  // 2004-12-31 at 06:00 and not the first of January.
  EXPECT_EQ(orvik::day_from_decimal_year(2005.0), 1826.25);
  EXPECT_EQ(orvik::day_from_decimal_year(2000.0), 0.0);
  EXPECT_EQ(orvik::decimal_year_from_day(1826.25), 2005.0);
  EXPECT_EQ(orvik::iso_from_day(0.0), "2000-01-01T00:00:00Z");
  EXPECT_EQ(orvik::iso_from_day(orvik::day_from_decimal_year(2005.0)), "2004-12-31T06:00:00Z");
  // 31 days of January plus 28 of February make 59, so day 59 is the leap day itself.
  EXPECT_EQ(orvik::iso_from_day(59.0), "2000-02-29T00:00:00Z");
  EXPECT_EQ(orvik::iso_from_day(-0.5, 3), "1999-12-31T12:00:00.000Z");
  EXPECT_EQ(orvik::iso_from_day(1.0 - 1e-9), "2000-01-02T00:00:00Z"); // rounds up across midnight
}

TEST(ApiTime, RejectsMalformed) {
  // Wrong field widths and separators, dates the calendar does not have, clock values out of
  // range, an hour without minutes, and stray characters before or after a valid text.
  for (const char *bad :
       {"", "2000", "2000-1-01", "2000-13-01", "2001-02-29", "1900-02-29", "2000-04-31",
        "2000-01-01T24:00", "2000-01-01T12", "2000-01-01T12:60", "2000-01-01T12:00:60",
        "2000-01-01T12:00:00.", "2000-01-01T12:00Zx", "2000-01-01X12:00", " 2000-01-01",
        "2000-01-01T12:00+25:00", "2000/01/01"}) {
    // The two parsers must reject the same strings; they differ only in how they say so, an empty
    // optional or an exception.
    EXPECT_FALSE(orvik::try_day_from_iso(bad).has_value()) << bad;
    EXPECT_THROW(orvik::day_from_iso(bad), std::invalid_argument) << bad;
  }
  EXPECT_THROW(orvik::iso_from_day(std::nan("")), std::invalid_argument);
  EXPECT_THROW(orvik::iso_from_day(0.0, 10), std::invalid_argument);
  // A billion days is more than two million years, far outside what a four-digit year can express.
  EXPECT_THROW(orvik::iso_from_day(1e9), std::invalid_argument);
}

TEST(ApiTime, RoundTrips) {
  std::mt19937_64 rng(4);
  // The range runs from about the year 83 to 9939, which keeps every date within four-digit years.
  std::uniform_int_distribution<long> secs(-700000L * 86400, 2900000L * 86400);
  for (int k = 0; k < 20000; ++k) {
    const long s = secs(rng);
    // Rounds down to the day also before 2000, where integer division would round towards zero.
    // For s = -1 it gives -((1 + 86399) / 86400) = -1, leaving 86399 seconds into that day.
    const long d = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    const double day = static_cast<double>(d) + static_cast<double>(s - d * 86400) / 86400.0;
    const std::string iso = orvik::iso_from_day(day);
    // Exact equality is intended: times on whole seconds must survive formatting and parsing
    // without any loss.
    ASSERT_EQ(orvik::day_from_iso(iso), day) << iso;
    ASSERT_EQ(orvik::iso_from_day(orvik::day_from_iso(iso)), iso);
  }
  // A tolerance is used here because scaling by 365.25 and back can round in the last digits.
  for (double y : {2000.0, 2003.7, 2010.0, 1995.25, 2024.999})
    EXPECT_NEAR(orvik::decimal_year_from_day(orvik::day_from_decimal_year(y)), y, 1e-12);
}

// ---- Position ------------------------------------------------------------------------

TEST(ApiPosition, ClosedForms) {
  // Equator at sea level: radius a, colatitude 90 degrees, no rotation.
  const orvik::Geocentric e = orvik::geocentric_from_geodetic(0.0, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(e.rad, orvik::wgs84_a);
  EXPECT_DOUBLE_EQ(e.theta, kPi / 2);
  // sin_psi belongs to the angle between the geodetic and geocentric verticals. It is exactly zero
  // at the equator and at the poles, where the two coincide.
  EXPECT_EQ(e.sin_psi, 0.0);
  // North pole: radius b, colatitude 0.
  const orvik::Geocentric n = orvik::geocentric_from_geodetic(90.0, 123.0, 10.0);
  // The polar radius is a * (1 - f), and at the pole the height of 10 km adds to it directly.
  EXPECT_DOUBLE_EQ(n.rad, orvik::wgs84_a * (1 - orvik::wgs84_f) + 10.0);
  EXPECT_EQ(n.theta, 0.0);
  EXPECT_EQ(n.sin_psi, 0.0);
  EXPECT_DOUBLE_EQ(n.phi, 123.0 * kDeg);
  // Longitudes are wrapped: 350 degrees comes back as -10 degrees in radians.
  EXPECT_DOUBLE_EQ(orvik::geocentric_from_geodetic(10.0, 350.0, 0.0).phi, -10.0 * kDeg);
  // Latitudes beyond the pole and NaN inputs give NaN results, not an exception.
  EXPECT_TRUE(std::isnan(orvik::geocentric_from_geodetic(91.0, 0.0, 0.0).rad));
  EXPECT_TRUE(std::isnan(orvik::geocentric_from_geodetic(std::nan(""), 0.0, 0.0).theta));
  // At or below the Earth's centre along the vertical: NaN (the colatitude
  // would leave 0..pi); just above it a position with theta in 0..pi.
  const double b = orvik::wgs84_a * (1 - orvik::wgs84_f);
  for (double la : {0.0, 30.0, 60.0, 89.9, 90.0, -45.0, -90.0}) {
    const double s = std::sin(la * kDeg);
    // Height at which the position has no component left along the local vertical; (2 - f) * f is
    // the squared eccentricity. At the equator it is -a, at the poles -a * (1 - f), which is -b.
    const double h0 =
        -orvik::wgs84_a * std::sqrt(1 - (2 - orvik::wgs84_f) * orvik::wgs84_f * s * s);
    // h0 is negative, so a factor slightly above 1 lies just below the limit. The other heights
    // lie 1 km below h0 and deeper still.
    for (double h : {h0 * (1 + 1e-12), h0 - 1.0, -7000.0, -1e6}) {
      const orvik::Geocentric g = orvik::geocentric_from_geodetic(la, 20.0, h);
      EXPECT_TRUE(std::isnan(g.rad) && std::isnan(g.theta) && std::isnan(g.sin_psi))
          << la << " " << h;
    }
    // A factor below 1 lies just above the limit, by about 6 mm, and must give a valid position
    // again.
    const orvik::Geocentric g = orvik::geocentric_from_geodetic(la, 20.0, h0 * (1 - 1e-9));
    EXPECT_TRUE(g.theta >= 0.0 && g.theta <= kPi) << la << " " << g.theta;
    EXPECT_GT(g.rad, 0.0);
  }
  EXPECT_NEAR(orvik::geocentric_from_geodetic(90.0, 0.0, -b + 1.0).rad, 1.0, 1e-9);
  // Round trip through the inverse.
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 180), h(-10, 40000);
  for (int k = 0; k < 2000; ++k) {
    const double la = lat(rng), lo = lon(rng), hh = h(rng);
    const orvik::Geocentric g = orvik::geocentric_from_geodetic(la, lo, hh);
    const orvik::Geodetic back = orvik::geodetic_from_geocentric(g.rad, g.theta, g.phi);
    ASSERT_NEAR(back.latitude, la, 1e-11);
    ASSERT_NEAR(back.longitude, lo, 1e-11);
    ASSERT_NEAR(back.height, hh, 1e-9);
    // Rebuilds the rotation from the geocentric position alone. It must match the one obtained on
    // the way from geodetic coordinates, so either can be used to turn a field.
    const orvik::Geocentric f = orvik::geocentric_frame(g.rad, g.theta, g.phi);
    ASSERT_NEAR(f.cos_psi, g.cos_psi, 1e-13);
    ASSERT_NEAR(f.sin_psi, g.sin_psi, 1e-13);
  }
  // Rotation into the geodetic frame and back keeps a vector.
  const orvik::Geocentric g = orvik::geocentric_from_geodetic(45.0, 10.0, 0.0);
  EXPECT_GT(g.sin_psi, 0.0); // geodetic latitude exceeds geocentric in the north
  const orvik::Field v{20000, -1000, 40000, 0};
  const orvik::Field w = orvik::to_geocentric_frame(orvik::to_geodetic_frame(v, g), g);
  EXPECT_NEAR(w.x, v.x, 1e-9);
  EXPECT_NEAR(w.z, v.z, 1e-9);
  // The turn mixes only x and z, so their combined length is kept and the east component passes
  // through unchanged, to the bit.
  const orvik::Field r = orvik::to_geodetic_frame(v, g);
  EXPECT_NEAR(std::hypot(r.x, r.z), std::hypot(v.x, v.z), 1e-9);
  EXPECT_EQ(r.y, v.y);
}

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
TEST(ApiPosition, AgreesWithGeographicLib) {
  const GeographicLib::Geocentric &earth = GeographicLib::Geocentric::WGS84();
  // Both poles, the equator, ordinary sites in each hemisphere, a height below the ellipsoid near
  // the pole, and a high orbit. Heights are in km.
  const struct {
    double lat, lon, h_km;
  } cases[] = {{90.0, 0.0, 0.0},       {-90.0, 45.0, 0.0},      {90.0, -120.0, 400.0},
               {0.0, 0.0, 0.0},        {52.07, 12.68, 0.078},   {36.23, 140.19, 0.036},
               {-34.42, 19.23, 0.026}, {40.14, -105.24, 1.682}, {-77.85, 166.67, 5.0},
               {89.999, 10.0, -0.5},   {-12.5, -170.0, 35786.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lon));
    double X, Y, Z;
    // Forward fills the rotation matrix only if the vector already has nine elements; they are
    // stored row by row.
    std::vector<double> M(9);
    earth.Forward(c.lat, c.lon, c.h_km * 1000.0, X, Y, Z, M);
    // GeographicLib works in metres, the functions under test in km.
    X /= 1000.0, Y /= 1000.0, Z /= 1000.0;
    const orvik::Geocentric g = orvik::geocentric_from_geodetic(c.lat, c.lon, c.h_km);
    const double p = std::hypot(X, Y);
    EXPECT_NEAR(g.rad, std::hypot(p, Z), 1e-9);
    EXPECT_NEAR(g.theta, std::atan2(p, Z), 1e-14);
    // On the rotation axis the longitude is undefined, so it is compared only when the point is
    // more than 1 mm away from it.
    if (p > 1e-6) {
      // The remainder wraps the difference into -pi to pi, so that -pi and pi count as the same
      // longitude.
      EXPECT_NEAR(std::remainder(g.phi - std::atan2(Y, X), 2 * kPi), 0.0, 1e-14);
    }
    // Inverse.
    double lat, lon, h;
    earth.Reverse(X * 1000.0, Y * 1000.0, Z * 1000.0, lat, lon, h);
    const orvik::Geodetic back = orvik::geodetic_from_geocentric(g.rad, g.theta, g.phi);
    EXPECT_NEAR(back.latitude, lat, 1e-11);
    EXPECT_NEAR(back.height, h / 1000.0, 1e-9);
    if (std::fabs(c.lat) < 90.0) {
      EXPECT_NEAR(back.longitude, lon, 1e-11);
    }
    // Component rotation: a field given in the geodetic north/east/down frame,
    // carried to Earth-centred axes with GeographicLib's rotation matrix (its
    // columns are the local east, north and up vectors) and projected on the
    // geocentric north and down vectors.
    const double bn = 21000.0, be = -1500.0, bd = 43000.0;
    // The third matrix column points up while bd is counted downwards, hence the minus sign.
    const double E[3] = {M[0] * be + M[1] * bn - M[2] * bd, M[3] * be + M[4] * bn - M[5] * bd,
                         M[6] * be + M[7] * bn - M[8] * bd};
    const double ct = std::cos(g.theta), st = std::sin(g.theta);
    const double cp = std::cos(g.phi), sp = std::sin(g.phi);
    // Unit vectors at the geocentric position: north points towards decreasing colatitude, and
    // down towards the Earth's centre.
    const double north[3] = {-ct * cp, -ct * sp, st}, down[3] = {-st * cp, -st * sp, -ct};
    const double xn = E[0] * north[0] + E[1] * north[1] + E[2] * north[2];
    const double zd = E[0] * down[0] + E[1] * down[1] + E[2] * down[2];
    const orvik::Field geoc = orvik::to_geocentric_frame(orvik::Field{bn, be, bd, 0}, g);
    EXPECT_NEAR(geoc.x, xn, 1e-8);
    EXPECT_NEAR(geoc.z, zd, 1e-8);
    const orvik::Field geod = orvik::to_geodetic_frame(orvik::Field{xn, be, zd, 0}, g);
    EXPECT_NEAR(geod.x, bn, 1e-8);
    EXPECT_NEAR(geod.z, bd, 1e-8);
  }
}
#endif

// ---- Elements --------------------------------------------------------------------------

TEST(ApiElements, ClosedForms) {
  // Angles are in degrees. The last rows pin down the quadrants: x = -1, y = 0 gives declination
  // 180, not 0, and a purely vertical field has declination 0 and inclination 90.
  const struct {
    double x, y, z, h, f, d, i;
  } cases[] = {{1, 1, 0, std::sqrt(2.0), std::sqrt(2.0), 45, 0},
               {3, 0, 4, 3, 5, 0, std::atan2(4.0, 3.0) / kDeg},
               {0, -2, 0, 2, 2, -90, 0},
               {-1, 0, -1, 1, std::sqrt(2.0), 180, -45},
               {0, 0, 5, 0, 5, 0, 90}};
  for (const auto &c : cases) {
    const orvik::Elements e = orvik::elements(c.x, c.y, c.z);
    EXPECT_DOUBLE_EQ(e.h, c.h);
    EXPECT_DOUBLE_EQ(e.f, c.f);
    EXPECT_DOUBLE_EQ(e.d, c.d);
    EXPECT_DOUBLE_EQ(e.i, c.i);
  }
  EXPECT_TRUE(std::isnan(orvik::elements(std::nan(""), 1, 1).d));
}

// ---- The CLI's golden output, recomputed through the API ---------------------------------

std::vector<std::vector<std::string>> read_csv(const std::string &path) {
  // If the file cannot be opened, the loop body never runs and the result is empty, so callers
  // must check the row count before they index.
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Blank and comment lines leave no row behind, so rows[0] is the header line.
    if (line.empty() || line[0] == '#') continue;
    // Starting with one empty field makes n commas yield n + 1 fields, and a trailing comma an
    // empty last field.
    std::vector<std::string> f(1);
    bool quoted = false;
    for (char ch : line) {
      if (ch == '"') {
        // The quote itself is dropped and only switches the meaning of commas: "a,b",c gives the
        // two fields a,b and c. The state starts anew on each line, so a quoted field cannot span
        // lines.
        quoted = !quoted;
      } else if (ch == ',' && !quoted) {
        f.emplace_back();
      } else {
        f.back() += ch;
      }
    }
    rows.push_back(f);
  }
  return rows;
}

TEST(ApiCli, GoldenOutputMatchesTheApi) {
  const std::string dir = ORVIK_SOURCE_DIR "/tests/cli/";
  const auto rows = read_csv(dir + "points.expected.csv");
  // Guards the access to rows[0] below and makes sure that there are data rows to compare.
  ASSERT_GT(rows.size(), 3u);
  const orvik::Model m = orvik::Model::from_directory(dir + "model");
  // Columns: station,time,lat,lon,height,est,ist,imf_by,X,Y,Z,F,H,D,I.
  ASSERT_EQ(rows[0].size(), 15u);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto &c = rows[r];
    SCOPED_TRACE(c[0]);
    // A row whose time is NaN must show NaN in all seven result columns; its text is compared
    // directly, because the time cannot be parsed.
    if (c[1] == "NaN") {
      for (int k = 0; k < 7; ++k)
        EXPECT_EQ(c[8 + k], "NaN");
      continue;
    }
    const double fday = orvik::day_from_iso(c[1]);
    const orvik::Geocentric g =
        orvik::geocentric_from_geodetic(std::stod(c[2]), std::stod(c[3]), std::stod(c[4]));
    // The model works in the geocentric frame, so the position is converted first and the field is
    // turned back with the same g. The elements must be derived after that turn.
    const orvik::Field f = orvik::to_geodetic_frame(
        m.total(fday, g.rad, g.theta, g.phi, {std::stod(c[5]), std::stod(c[6]), std::stod(c[7])}),
        g);
    const orvik::Elements e = orvik::elements(f);
    // The order follows the columns of the file, where F comes before H.
    const double expect[7] = {f.x, f.y, f.z, e.f, e.h, e.d, e.i};
    // The tolerance of 0.51e-4 is half a unit in the fourth decimal plus a little room for
    // rounding.
    for (int k = 0; k < 7; ++k)
      EXPECT_NEAR(std::stod(c[8 + k]), expect[k], 0.51e-4) << k;
  }
}

} // namespace

namespace {

TEST(ApiCli, ExactGeocentricOutputIsTheApiResult) {
  // orvik --geocentric --radians --part internal --degree 1 5 --exact: every
  // component reads back to the API's result bit for bit.
  const std::string dir = ORVIK_SOURCE_DIR "/tests/cli/";
  const auto rows = read_csv(dir + "geocentric.expected.csv");
  // The header and three data rows.
  ASSERT_EQ(rows.size(), 4u);
  orvik::Model m = orvik::Model::from_directory(dir + "model");
  // Must match the degree limits of the command above, since truncating the sum elsewhere would
  // change every component.
  m.set_degree_range(1, 5);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto &c = rows[r];
    // The columns hold decimal year, colatitude, longitude and radius in that order, while the
    // call takes the radius before the angles. The seven results start at column 4.
    const orvik::Field f = m.internal(orvik::day_from_decimal_year(std::stod(c[0])),
                                      std::stod(c[3]), std::stod(c[1]), std::stod(c[2]));
    const orvik::Elements e = orvik::elements(f);
    const double expect[7] = {f.x, f.y, f.z, e.f, e.h, e.d, e.i};
    // No tolerance here: the text has to carry enough digits for stod to return the very same
    // double.
    for (int k = 0; k < 7; ++k)
      EXPECT_SAME_BITS(std::stod(c[4 + k]), expect[k]);
  }
}

} // namespace
