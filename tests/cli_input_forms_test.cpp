// The command line's input forms end to end: the length unit of the height
// and radius columns (by the column name or --height-unit) and the warning
// for undeclared lengths that look like metres, each declared form checked
// bit for bit against the same length typed in km; the forms of --at, each
// against the same time in another form; the coordinates of --grid, against
// the digits typed (built from integers) and the same points as an input.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "orvik/orvik.hpp"
#include "support/cli_run.hpp"

namespace {

using orvik::testing::csv_columns;
using orvik::testing::run_cli;

// The string literals join at compile time, so ORVIK_SOURCE_DIR must itself expand to a string
// literal.
const std::string kModel = ORVIK_SOURCE_DIR "/D";
// The order here fixes the layout of elements(): element k of output row p is at index 7 * p + k,
// which the comparisons below rely on.
const char *kElements[] = {"X", "Y", "Z", "F", "H", "D", "I"};

// 17 significant digits let a double survive the trip through text unchanged, so a value computed
// here and the one parsed from it have the same bits.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The element columns of every output line.
std::vector<std::string> elements(const std::string &csv) {
  // A flat list of the printed text, row after row, so that comparing two lists compares every
  // digit. A missing column leaves "(none)" in its place, which keeps seven entries per row and
  // shows up in a comparison.
  std::vector<std::string> out;
  for (const auto &row : csv_columns(csv))
    for (const char *e : kElements)
      out.push_back(row.count(e) ? row.at(e) : "(none)");
  return out;
}

// Tests that run the program as a child of the test. The check sits in SetUp because a skip there
// also keeps the test body from running.
class CliInputForms : public ::testing::Test {
protected:
  void SetUp() override {
    if (!orvik::testing::have_cli()) GTEST_SKIP() << "the program is not built";
  }
};

// One run in km is the reference; every other spelling of the same lengths has to print the same
// element text. With --exact a difference in the last bit of the converted height can show in the
// output.
TEST_F(CliInputForms, DeclaredLengthUnitsEqualTheLengthInKm) {
  const std::vector<std::string> base = {"--model-dir", kModel, "--exact"};
  // Geodetic heights: 36 m, 5518 ft and 400 km, typed in km (36 * 0.001 is not
  // the double of 0.036; 36 / 1000 is).
  const std::string km_rows = "lat,lon,height,time\n40.137,-105.237,0.036,2005-06-30\n"
                              "40.137,-105.237," +
                              num(5518 * 0.3048 / 1000.0) +
                              ",2005-06-30\n40.137,-105.237,400,2005-06-30\n";
  const auto km = run_cli(base, km_rows);
  ASSERT_EQ(km.status, 0) << km.err;
  // Three rows of seven elements; the fixed offsets 7 and 14 used below need this size.
  ASSERT_EQ(elements(km.out).size(), 21u);
  // The column name alone declares the unit in the rows with an empty option. The others use a
  // plain name with --height-unit, or both where they agree.
  const struct {
    const char *column; // name of the height column
    const char *values; // the three heights in its unit
    const char *option; // --height-unit, or ""
  } cases[] = {
      {"height_m", "36,1682,400000", ""},   {"alt_m", "36,1682,400000", ""},
      {"altitude_m", "36,1682,400000", ""}, {"h_m", "36,1682,400000", ""},
      {"Height (m)", "36,1682,400000", ""}, {"HEIGHT[M]", "36,1682,400000", ""},
      {"height", "36,1682,400000", "m"},    {"height_m", "36,1682,400000", "m"},
      {"height_km", "0.036,1.682,400", ""}, {"alt", "0.036,1.682,400", "km"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.column) + " --height-unit " + c.option);
    std::string values = c.values;
    std::vector<std::string> h;
    // Splits at the commas. For "36,1682,400000" (14 characters) p goes 0, 3, 8; the last search
    // finds no comma, q becomes 14 and p = 15 ends the loop. The condition is <= so that an empty
    // last field would still be kept.
    for (std::size_t p = 0, q; p <= values.size(); p = q + 1) {
      q = values.find(',', p);
      if (q == std::string::npos) q = values.size();
      h.push_back(values.substr(p, q - p));
    }
    std::string rows = std::string("lat,lon,") + c.column + ",time\n";
    for (std::size_t k = 0; k < 3; ++k)
      rows += "40.137,-105.237," + h[k] + ",2005-06-30\n";
    std::vector<std::string> args = base;
    // An empty string has a zero first character, so the option is left out for the cases that
    // declare the unit by the column name.
    if (*c.option) args.insert(args.end(), {"--height-unit", c.option});
    const auto r = run_cli(args, rows);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The second line of the km input is 5518 ft: compare lines 1 and 3.
    const auto got = elements(r.out), want = elements(km.out);
    ASSERT_EQ(got.size(), 21u);
    for (std::size_t k = 0; k < 7; ++k) {
      EXPECT_EQ(got[k], want[k]);
      EXPECT_EQ(got[14 + k], want[14 + k]);
    }
  }
  // Feet: 5518 ft is the second line of the km input.
  for (const std::vector<std::string> &form :
       {std::vector<std::string>{"height_ft"}, std::vector<std::string>{"height", "ft"}}) {
    std::vector<std::string> args = base;
    // A form with one entry is a column name that carries the unit; a second entry is the unit to
    // pass as the option.
    if (form.size() == 2) args.insert(args.end(), {"--height-unit", form[1]});
    const auto r = run_cli(args, "lat,lon," + form[0] + ",time\n40.137,-105.237,5518,2005-06-30\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = elements(r.out), want = elements(km.out);
    ASSERT_EQ(got.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k)
      EXPECT_EQ(got[k], want[7 + k]) << form[0];
  }
  // Geocentric radii in metres.
  const auto rkm = run_cli({"--model-dir", kModel, "--exact", "--geocentric"},
                           "lat,lon,radius,time\n40,10,6371.2,2005-06-30\n");
  ASSERT_EQ(rkm.status, 0) << rkm.err;
  for (const std::vector<std::string> &form :
       {std::vector<std::string>{"radius_m"}, std::vector<std::string>{"r_m"},
        std::vector<std::string>{"r", "m"}}) {
    std::vector<std::string> args = {"--model-dir", kModel, "--exact", "--geocentric"};
    if (form.size() == 2) args.insert(args.end(), {"--height-unit", form[1]});
    const auto r = run_cli(args, "lat,lon," + form[0] + ",time\n40,10,6371200,2005-06-30\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(elements(r.out), elements(rkm.out)) << form[0];
  }
}

TEST_F(CliInputForms, UndeclaredLengthsThatLookLikeMetresWarnOnce) {
  const std::vector<std::string> base = {"--model-dir", kModel, "--exact"};
  const std::string rows = "code,lat,lon,height,time\nA,40,-105,50,2005-06-30\n"
                           "B,40,-105,1682,2005-06-30\nC,40,-105,100,2005-06-30\n"
                           "D,40,-105,100.001,2005-06-30\nE,40,-105,-100,2005-06-30\n"
                           "F,40,-105,-500,2005-06-30\n";
  const auto r = run_cli(base, rows);
  // The whole error text is compared, not a part of it, so a second warning or one per line would
  // fail here.
  EXPECT_EQ(r.status, 0);
  // One warning: the count, the first value and line, how to declare metres.
  EXPECT_EQ(r.err, "orvik: warning: 3 heights outside -100..100 km, the first 1682 on line 3: "
                   "heights "
                   "are read as km; if they are metres, name the column height_m or give "
                   "--height-unit m (--height-unit km declares km); evaluated as km (--strict "
                   "makes this an error)\n");
  // Evaluated as km: the same values as with the unit declared km.
  const auto declared = run_cli({"--model-dir", kModel, "--exact", "--height-unit", "km"}, rows);
  EXPECT_EQ(declared.err, "");
  EXPECT_EQ(r.out, declared.out);
  // --strict: the first such line is a malformed line.
  const auto strict = run_cli({"--model-dir", kModel, "--strict"}, rows);
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.err.find("orvik: line 3: the height 1682 is outside -100..100 km and no unit is "
                            "declared: heights are read as km; if they are metres, name the "
                            "column height_m or give --height-unit m"),
            std::string::npos)
      << strict.err;
  EXPECT_EQ(csv_columns(strict.out).size(), 1u); // the line before it
  // A declared unit silences it, under --strict too.
  for (const char *unit : {"km", "m"}) {
    // The metres case reads the same numbers as 1682 m and so on; only the status and the silence
    // are checked, as the values rightly differ from those in km.
    const auto d = run_cli({"--model-dir", kModel, "--strict", "--height-unit", unit}, rows);
    EXPECT_EQ(d.status, 0) << unit << d.err;
    EXPECT_EQ(d.err, "") << unit;
  }
  // Radii: above 100000 km, named after the column.
  const std::string radii = "lat,lon,r,time\n40,10,100000,2005-06-30\n40,10,6371200,2005-06-30\n";
  const auto g = run_cli({"--model-dir", kModel, "--geocentric"}, radii);
  EXPECT_EQ(g.status, 0);
  EXPECT_NE(g.err.find("orvik: warning: 1 radius above 100000 km, the first 6371200 on line 3: "
                       "radii are read as km; if they are metres, name the column r_m or give "
                       "--height-unit m"),
            std::string::npos)
      << g.err;
  const auto gs = run_cli({"--model-dir", kModel, "--geocentric", "--strict"}, radii);
  EXPECT_EQ(gs.status, 1);
  EXPECT_NE(gs.err.find("orvik: line 3: the radius 6371200 is above 100000 km and no unit is "
                        "declared"),
            std::string::npos)
      << gs.err;
}

TEST_F(CliInputForms, ConflictingUnitsAreRefused) {
  const auto r = run_cli({"--model-dir", kModel, "--height-unit", "m"},
                         "lat,lon,height_ft,time\n40,10,1,2005-06-30\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 1: the column height_ft is in ft, --height-unit says m"),
            std::string::npos)
      << r.err;
  const auto bad = run_cli({"--model-dir", kModel, "--height-unit", "mm"},
                           "lat,lon,height,time\n40,10,1,2005-06-30\n");
  EXPECT_EQ(bad.status, 2) << bad.err;
}

TEST_F(CliInputForms, GridHeightsInTheDeclaredUnit) {
  // The grid has latitudes 0 and 10, the single longitude 0 and two heights: 2 * 1 * 2 = 4 points,
  // or 28 elements.
  const auto m = run_cli({"--model-dir", kModel, "--exact", "--grid", "0:10:10", "0:0:1",
                          "--height", "0,1682", "--height-unit", "m", "--at", "2005-06-30"},
                         "");
  const auto km = run_cli({"--model-dir", kModel, "--exact", "--grid", "0:10:10", "0:0:1",
                           "--height", "0,1.682", "--at", "2005-06-30"},
                          "");
  ASSERT_EQ(m.status, 0) << m.err;
  ASSERT_EQ(km.status, 0) << km.err;
  EXPECT_EQ(m.err, "");
  // The height column is labelled with the declared unit, so the two outputs differ as text and
  // only their element columns can be compared.
  EXPECT_EQ(m.out.substr(0, m.out.find('\n')), "lat,lon,height_m,X,Y,Z,F,H,D,I");
  EXPECT_EQ(elements(m.out), elements(km.out));
  EXPECT_EQ(elements(m.out).size(), 28u);
}

TEST_F(CliInputForms, TimeArgumentForms) {
  const std::string rows = "lat,lon,height\n52.07,12.68,0.078\n-30,200,400\n";
  // Runs the same two points with the given time options. The second point is at 400 km, so the
  // unit is declared to keep the height warning out of the error text, which has to be empty
  // below.
  auto at = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"--model", "igrf14", "--exact", "--height-unit", "km"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_cli(args, rows);
  };
  // A month is its first day, 00:00 UT; a decimal year with --time year is
  // the day count (year - 2000) * 365.25.
  const struct {
    // Each pair gives one instant in two ways, for example 2026.97 as a year and 26.97 * 365.25 =
    // 9850.7925 as a day count. The outputs must be equal as whole texts.
    std::vector<std::string> a, b;
  } same[] = {
      {{"--at", "2026-12"}, {"--at", "2026-12-01T00:00Z"}},
      {{"--at", "1999-01"}, {"--at", "1999-01-01"}},
      {{"--at", "2026.97", "--time", "year"},
       {"--at", num((2026.97 - 2000.0) * 365.25), "--time", "day"}},
      {{"--at", "2026-12-21", "--time", "year"}, {"--at", "2026-12-21T00:00:00Z"}},
  };
  for (const auto &c : same) {
    SCOPED_TRACE(c.a[1]);
    const auto ra = at(c.a), rb = at(c.b);
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    EXPECT_EQ(ra.err, "");
    EXPECT_EQ(ra.out, rb.out);
  }
  // now: the current UTC time (the field changes by about 1e-5 nT a second).
  const double unix_day =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() /
      86400.0;
  const auto rn = at({"--at", "now", "--precision", "2"});
  // 10957 is the number of days from 1970-01-01 to 2000-01-01 (30 * 365 + 7 leap days);
  // subtracting it turns the system clock's days into the program's.
  const auto rt = at({"--at", num(unix_day - 10957.0), "--time", "day", "--precision", "2"});
  ASSERT_EQ(rn.status, 0) << rn.err;
  ASSERT_EQ(rt.status, 0) << rt.err;
  const auto en = elements(rn.out), et = elements(rt.out);
  ASSERT_EQ(en.size(), 14u);
  // The two runs use slightly different instants, so a value near a rounding edge may print one
  // step of 0.01 apart; the tolerance of 0.011 allows that step and no more.
  for (std::size_t k = 0; k < en.size(); ++k)
    EXPECT_NEAR(std::stod(en[k]), std::stod(et[k]), 0.011) << k;
  // A number without --time: the accepted forms and the option it needs.
  const struct {
    std::vector<std::string> args;
    const char *message;
  } refused[] = {
      {{"--at", "2026.97"},
       "orvik: --at 2026.97: not a time; give an ISO-8601 UTC time (2026-12-21, "
       "2026-12-21T12:00Z, 2026-12-21 12:00:00+02:00), a month (2026-12, its first day) or now "
       "(the current UTC time); a number is a time with --time year (a decimal year: --at "
       "2026.97 --time year) or --time day (days from 2000-01-01)\n"},
      {{"--at", "2026-13"}, "orvik: --at 2026-13: not a time; give an ISO-8601 UTC time"},
      {{"--at", "yesterday", "--time", "year"}, "or a decimal year (--time year)\n"},
  };
  for (const auto &c : refused) {
    const auto r = at(c.args);
    EXPECT_EQ(r.status, 2) << c.args[1];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(CliInputForms, SeriesTimesInTheFormOfTheTimes) {
  const std::string rows = "st,lat,lon,height\nA,52.07,12.68,0.078\n";
  // Returns each time as "column=text", so a comparison checks which time column was written as
  // well as its digits.
  auto times = [&](std::vector<std::string> series) {
    std::vector<std::string> args = {"--model-dir", kModel, "--part", "internal", "--series"};
    args.insert(args.end(), series.begin(), series.end());
    const auto r = run_cli(args, rows);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a lambda that returns a vector.
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    for (const auto &row : csv_columns(r.out))
      for (const char *c : {"time", "year", "fday"})
        if (row.count(c)) out.push_back(std::string(c) + "=" + row.at(c));
    return out;
  };
  using V = std::vector<std::string>;
  // Both ends belong to the series, and the step of 0.25 s gives every time two decimals, whole
  // seconds included.
  EXPECT_EQ(times({"2005-01-01", "2005-01-01T00:00:01Z", "0.25s"}),
            (V{"time=2005-01-01T00:00:00.00Z", "time=2005-01-01T00:00:00.25Z",
               "time=2005-01-01T00:00:00.50Z", "time=2005-01-01T00:00:00.75Z",
               "time=2005-01-01T00:00:01.00Z"}));
  // A year counts as (year - 2000) * 365.25 days: 2005 is day 1826.25, and as day 1827 is
  // 2005-01-01, that is 06:00 on 2004-12-31. Each further year adds 365.25 days, moving the clock
  // time on by 6 hours.
  EXPECT_EQ(
      times({"2005", "2007", "1y"}),
      (V{"time=2004-12-31T06:00:00Z", "time=2005-12-31T12:00:00Z", "time=2006-12-31T18:00:00Z"}));
  // 0.1 has no exact binary form, so steps can pick up rounding errors; the expected text has no
  // stray digits and still includes the last time.
  EXPECT_EQ(times({"2005", "2005.3", "0.1y", "--time", "year"}),
            (V{"year=2005", "year=2005.1", "year=2005.2", "year=2005.3"}));
  EXPECT_EQ(times({"1827", "1827.3", "0.1", "--time", "day"}),
            (V{"fday=1827", "fday=1827.1", "fday=1827.2", "fday=1827.3"}));
  // now: the current UTC time, to the second.
  const auto clock = [] {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                   .count() /
               86400.0 -
           10957.0;
  };
  // Clock readings before and after the run bracket the instant the program can have used.
  const double before = clock();
  const auto now = times({"now", "now", "1s"});
  const double after = clock();
  ASSERT_EQ(now.size(), 1u);
  const double day = orvik::day_from_iso(now[0].substr(5));
  EXPECT_EQ(now[0].size(), 25u) << now[0]; // time=YYYY-MM-DDThh:mm:ssZ, whole seconds
  // Whole seconds can put the printed time up to 1 s before the first reading; the extra 0.01 s
  // covers rounding in the day count.
  EXPECT_GE(day, before - 1.01 / 86400.0);
  EXPECT_LE(day, after + 0.01 / 86400.0);
}

// The text of tenths t (an integer) as typed: "-127.7", "0", "-0.1", "12".
std::string tenths_text(long t) {
  // The sign is split off first because -1 / 10 is 0 and would lose it: t = -1 gives "-", "0",
  // ".1". A whole number gets no decimal point, so 120 gives "12".
  const long a = t < 0 ? -t : t;
  std::string out;
  if (t < 0) out.push_back('-');
  out.append(std::to_string(a / 10));
  if (a % 10 != 0) {
    out.push_back('.');
    out.push_back(static_cast<char>('0' + a % 10));
  }
  return out;
}

TEST_F(CliInputForms, GridCoordinatesAreTheTypedDigits) {
  // Latitudes 10 down to -10 by 2.5, longitudes -180 to 179.9 by 0.1.
  std::vector<std::string> lats, lons;
  // Counting in integer tenths keeps floating point out of the expected text. There are 9
  // latitudes and 3600 longitudes, 32400 points in all.
  for (long t = 100; t >= -100; t -= 25)
    lats.push_back(tenths_text(t));
  for (long t = -1800; t <= 1799; ++t)
    lons.push_back(tenths_text(t));
  std::string typed = "lat,lon,height\n";
  for (const auto &la : lats)
    for (const auto &lo : lons)
      typed += la + "," + lo + ",0\n";
  const std::vector<std::string> common = {"--model-dir", kModel, "--part",    "internal",
                                           "--exact",     "--at", "2005-06-30"};
  // For a range that runs downwards, a step of either sign must give the same points.
  for (const std::string lat_range : {"10:-10:2.5", "10:-10:-2.5"}) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--grid", lat_range, "-180:179.9:0.1"});
    const auto grid = run_cli(args, "");
    ASSERT_EQ(grid.status, 0) << grid.err;
    const auto rows = csv_columns(grid.out);
    // Must hold before the loop, which uses k to index the expected lists. Latitude is the outer
    // loop: k / 3600 picks the latitude and k % 3600 the longitude, the order in which the typed
    // points were built.
    ASSERT_EQ(rows.size(), lats.size() * lons.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      // Compared as text, so a coordinate printed with a rounding tail fails even if it is
      // numerically close. The assertion is fatal, so one bad grid does not report thousands of
      // lines.
      ASSERT_EQ(rows[k].at("lat"), lats[k / lons.size()]) << k;
      ASSERT_EQ(rows[k].at("lon"), lons[k % lons.size()]) << k;
    }
    // The same points typed as an input: the same output, byte for byte.
    const auto input = run_cli(common, typed);
    ASSERT_EQ(input.status, 0) << input.err;
    // A plain boolean check, because EXPECT_EQ would print both outputs of 32400 rows on failure.
    EXPECT_TRUE(grid.out == input.out) << lat_range;
  }
  // Ranges that cannot run.
  for (const auto &[range, message] :
       {std::pair<std::string, std::string>{"0:10:0", "--grid 0:10:0: STEP must not be 0"},
        {"0:10:-1", "--grid 0:10:-1: a negative STEP runs downwards, but LAST is above FIRST"}}) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--grid", range, "0:0:1"});
    const auto r = run_cli(args, "");
    // A range that cannot run is a usage error, status 2, and the message repeats the range as
    // typed.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
}

} // namespace
