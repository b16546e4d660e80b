// The command line's navigation output: the uncertainty, zone and grid
// variation columns against the C++ API bit for bit, the zone counts on
// standard error, models without an error model; and driver tables
// (--drivers) with points at hour boundaries, in gaps and beyond the
// table's ends, bit for bit with the same drivers typed into the rows, for
// an input file, --series and --grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "orvik/orvik.hpp"
#include "support/cli_run.hpp"

namespace {

using orvik::testing::csv_columns;
using orvik::testing::TempDir;

// Runs the program with the arguments and feeds it the input text. In a build without ORVIK_CLI it
// hands back a default CliRun, and REQUIRE_CLI decides from that result's status whether to skip,
// so a test must use the macro before it trusts a run.
orvik::testing::CliRun run(const std::vector<std::string> &args, const std::string &input) {
#ifdef ORVIK_CLI
  return orvik::testing::run_cli(ORVIK_CLI, args, input);
#else
  (void)args;
  (void)input;
  return {};
#endif
}

// A macro and not a function because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave only the helper and the test would run on. The do/while makes it a single
// statement that takes a semicolon.
#define REQUIRE_CLI()                                                                              \
  do {                                                                                             \
    if (run({"--version"}, "").status != 0) GTEST_SKIP() << "the orvik program is not built";      \
  } while (0)

// strtod reads the text NaN as a NaN, which the tests below rely on. Text without a number reads
// as 0, so an empty cell turns up as a wrong value and not as a parse error.
double num(const std::string &s) { return std::strtod(s.c_str(), nullptr); }

// Every navigation column equals the C++ API's function of the printed
// elements (and of the input's latitude and longitude) to the bit.
TEST(CliNavigation, ColumnsEqualTheApi) {
  REQUIRE_CLI();
  const std::string input = "lat,lon,height,time\n"
                            "85.5,134.5,0,2026-12-21\n"
                            "80,0,0,2025-01-01\n"
                            "-80,240,0,2025-01-01\n"
                            "0,120,0,2025-01-01\n"
                            "80,-96,48,2025-01-01\n"
                            "55,10,0,2025-06-01\n"
                            "-55,10,0,2025-06-01\n"
                            "54.9,10,0,2025-06-01\n"
                            "NaN,10,0,2025-06-01\n";
  // No --zone here, yet the zone column is checked below: these options have to bring it along.
  const auto r = run({"--model", "wmm2025", "--exact", "--uncertainty", "--grid-variation"}, input);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv_columns(r.out);
  // Must stop the test on a mismatch, since the loop indexes the nine entries of zones[] by row
  // number.
  ASSERT_EQ(rows.size(), 9u);
  const orvik::ErrorModel em = *orvik::error_model_for("WMM2025");
  // Expected zone for each input row in order. The NaN latitude of the last row must give the text
  // NaN and not one of the zone names.
  const char *zones[] = {"blackout", "none", "none", "none", "caution",
                         "none",     "none", "none", "NaN"};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // A copy, because rows is const and the row["..."] lookups need an object they may modify.
    auto row = rows[k];
    SCOPED_TRACE(row["lat"] + " " + row["lon"]);
    // H and D are read back from the printed text and fed to the API, so the equalities below hold
    // only if the printed digits restore the very doubles the program computed with.
    const double h = num(row["H"]), d = num(row["D"]);
    const orvik::Uncertainty u = orvik::uncertainty(em, h);
    // Checked twice: against the fixed list, and against the API's zone of the printed H. The
    // first would catch a shift of the limits that the program and the API share.
    EXPECT_EQ(row["zone"], zones[k]);
    EXPECT_EQ(row["zone"], orvik::zone_name(orvik::zone(h)));
    // NaN compares unequal to itself, so EXPECT_EQ on numbers would fail here. The row is checked
    // by its text and then left.
    if (std::isnan(h)) {
      EXPECT_EQ(row["D_unc"], "NaN");
      continue;
    }
    EXPECT_EQ(num(row["X_unc"]), u.x);
    EXPECT_EQ(num(row["Y_unc"]), u.y);
    EXPECT_EQ(num(row["Z_unc"]), u.z);
    EXPECT_EQ(num(row["F_unc"]), u.f);
    EXPECT_EQ(num(row["H_unc"]), u.h);
    EXPECT_EQ(num(row["D_unc"]), u.d);
    EXPECT_EQ(num(row["I_unc"]), u.i);
    const double gv = orvik::grid_variation(d, num(row["lat"]), num(row["lon"]));
    // Grid variation can be undefined for a row whose H and D are ordinary numbers, so it needs a
    // NaN branch of its own, again compared as text.
    if (std::isnan(gv))
      EXPECT_EQ(row["GV"], "NaN");
    else
      EXPECT_EQ(num(row["GV"]), gv);
  }
  EXPECT_NE(r.err.find("orvik: warning: 1 point in the blackout zone (H below 2000 nT: a "
                       "magnetic compass is unreliable there), the first on line 2\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("orvik: warning: 1 point in the caution zone"), std::string::npos);
  EXPECT_NE(r.err.find("the first on line 6\n"), std::string::npos);
  // JSON lines: the zone as text, null for NaN; with units.
  const auto j =
      run({"--model", "wmm2025", "--format", "jsonl", "--units", "--zone", "--grid-variation"},
          "lat,lon,height,time\n85.5,134.5,0,2026-12-21\nNaN,1,0,2025-01-01\n");
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_NE(j.out.find("\"GV_deg\":"), std::string::npos) << j.out;
  // The closing brace and newline in the pattern also pin the zone as the last field of its
  // object.
  EXPECT_NE(j.out.find("\"zone\":\"blackout\"}\n"), std::string::npos) << j.out;
  EXPECT_NE(j.out.find("\"zone\":null}\n"), std::string::npos) << j.out;
  // Asking for the zone and grid variation must not pull in the uncertainty columns.
  EXPECT_EQ(j.out.find("X_unc"), std::string::npos);
}

// WMM2025 warns about the zones without being asked; other models only
// with --zone; the columns appear only when asked for.
TEST(CliNavigation, ZoneWarningsAndMessages) {
  REQUIRE_CLI();
  // One point in the blackout zone and one outside every zone, so a warning must count 1 and both
  // zone names can be looked for in the output.
  const std::string pole = "lat,lon,height,time\n85.5,134.5,0,2026-12-21\n52,13,0,2026-12-21\n";
  const auto wmm = run({"--model", "wmm2025"}, pole);
  EXPECT_EQ(wmm.status, 0);
  EXPECT_NE(wmm.err.find("1 point in the blackout zone"), std::string::npos) << wmm.err;
  // The warning goes to standard error alone; the output must not gain a column nobody asked for.
  EXPECT_EQ(wmm.out.find("zone"), std::string::npos);
  const auto external = run({"--model", "wmm2025", "--part", "external"}, pole);
  // A model without an external part refuses --part external before any zone
  // is looked at.
  EXPECT_EQ(external.status, 2);
  EXPECT_NE(external.err.find("use --part total or internal"), std::string::npos) << external.err;
  const auto igrf = run({"--model", "igrf14"}, pole);
  // The whole error stream must be empty, though this model puts the first point in the blackout
  // zone too, as the next run shows.
  EXPECT_EQ(igrf.err, "");
  const auto igrf_zone = run({"--model", "igrf14", "--zone"}, pole);
  EXPECT_NE(igrf_zone.err.find("1 point in the blackout zone"), std::string::npos);
  // The comma before and the newline after the name pin the zone as the last column of the row.
  EXPECT_NE(igrf_zone.out.find(",blackout\n"), std::string::npos);
  EXPECT_NE(igrf_zone.out.find(",none\n"), std::string::npos);
  // No published error model: say so, print nothing.
  const auto no = run({"--model", "igrf14", "--uncertainty"}, pole);
  EXPECT_EQ(no.status, 2);
  // The refusal has to come before the first byte of output, so that a caller does not take a
  // header or a few rows for a result.
  EXPECT_EQ(no.out, "");
  EXPECT_NE(no.err.find("has no published error model"), std::string::npos) << no.err;
  // The uncertainties belong to the complete model, so restricting the degrees to 1 to 8 is
  // refused even for a model that has an error model.
  const auto cut = run({"--model", "wmm2025", "--uncertainty", "--degree", "1", "8"}, pole);
  EXPECT_EQ(cut.status, 2);
  EXPECT_NE(cut.err.find("a part of its degrees"), std::string::npos) << cut.err;
  const auto ext = run({"--model", "wmm2025", "--zone", "--part", "external"}, pole);
  EXPECT_EQ(ext.status, 2);
  EXPECT_NE(ext.err.find("--part external"), std::string::npos) << ext.err;
}

// The drivers of a table, taken by the hourly rule, give the bits of the
// same drivers typed into the rows: at hour boundaries, in a missing hour,
// at a row with a missing value, before and after the table.
TEST(CliNavigation, DriverTableEqualsTypedDrivers) {
  REQUIRE_CLI();
  TempDir dir;
  // The table has three kinds of hole: the hour 02:00 has no row, 03:00 lacks its Ist and 04:00
  // lacks its IMF-By.
  const std::string table = dir.write("drivers.csv", "# hourly Est, Ist, IMF-By\n"
                                                     "time,est,ist,imf_by\n"
                                                     "2005-06-30T00:00Z,-10.5,-3.25,1.5\n"
                                                     "2005-06-30T01:00Z,-20,-6,2.5\n"
                                                     "2005-06-30T03:00Z,-30,,3.5\n"
                                                     "2005-06-30T04:00Z,-40,-12,\n");
  // One point in time, the est,ist,imf_by text that must have the same effect as the table, and
  // whether the row counts as a gap in the warning.
  struct Row {
    const char *time, *drivers;
    bool gap;
  };
  // A table row holds from its hour up to the next one: 00:59:59 still takes the 00:00 values and
  // 04:59 those of 04:00, but 05:00 is past the end. At 03:30 the missing Ist discards the Est of
  // -30 as well (9999,0) while IMF-By stays 3.5; at 04:59 the missing IMF-By becomes 0 and Est and
  // Ist stay.
  const Row rows[] = {
      {"2005-06-29T23:59:59", "9999,0,0", true},
      {"2005-06-30T00:00", "-10.5,-3.25,1.5", false},
      {"2005-06-30T00:59:59", "-10.5,-3.25,1.5", false},
      {"2005-06-30T01:00", "-20,-6,2.5", false},
      {"2005-06-30T02:00", "9999,0,0", true},
      {"2005-06-30T03:30", "9999,0,3.5", true},
      {"2005-06-30T04:59", "-40,-12,0", true},
      {"2005-06-30T05:00", "9999,0,0", true},
      {"2005-06-30T12:00", "9999,0,0", true},
  };
  std::string plain = "lat,lon,height,time\n", typed = "lat,lon,height,time,est,ist,imf_by\n";
  std::size_t gaps = 0;
  // Both inputs get the same place and times, so the drivers are the only thing in which the two
  // runs can differ.
  for (const Row &r : rows) {
    plain += std::string("60,25,0.1,") + r.time + "\n";
    typed += std::string("60,25,0.1,") + r.time + "," + r.drivers + "\n";
    // The bool adds 0 or 1. With the rows above the sum is 6, the count the warning must show.
    gaps += r.gap;
  }
  const auto a = run({"--model-dir", ORVIK_SOURCE_DIR "/D", "--exact", "--drivers", table}, plain);
  const auto b = run({"--model-dir", ORVIK_SOURCE_DIR "/D", "--exact"}, typed);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  const auto ra = csv_columns(a.out), rb = csv_columns(b.out);
  // Both lengths are settled before the loop indexes ra, rb and rows together.
  ASSERT_EQ(ra.size(), std::size(rows));
  ASSERT_EQ(rb.size(), std::size(rows));
  // Compares the printed text and not parsed numbers, so a difference in the last printed digit
  // already fails.
  for (std::size_t k = 0; k < ra.size(); ++k)
    for (const char *c : {"X", "Y", "Z", "F", "H", "D", "I"})
      EXPECT_EQ(ra[k].at(c), rb[k].at(c)) << rows[k].time << " " << c;
  EXPECT_NE(a.err.find("orvik: warning: " + std::to_string(gaps) +
                       " points in a gap of the driver table " + table),
            std::string::npos)
      << a.err;
  EXPECT_NE(a.err.find("the first on line 2\n"), std::string::npos) << a.err;
  // Drivers typed as 9999 or 0 draw no message; the gap warning belongs to the table.
  EXPECT_EQ(b.err, "");
  // --series: each time of the series takes its own hour's drivers.
  const auto s = run({"--model-dir", ORVIK_SOURCE_DIR "/D", "--exact", "--drivers", table,
                      "--series", "2005-06-30T00:00Z", "2005-06-30T05:00Z", "30min"},
                     "lat,lon,height\n60,25,0.1\n");
  ASSERT_EQ(s.status, 0) << s.err;
  const auto rs = csv_columns(s.out);
  // Five hours in steps of 30 minutes with both ends included: 5 * 2 + 1 = 11 times.
  ASSERT_EQ(rs.size(), 11u);
  // Two entries for each hour, since both halves take the same table row, then the single time
  // 05:00 that lies beyond the table.
  const char *by_half_hour[] = {"-10.5,-3.25,1.5", "-10.5,-3.25,1.5", "-20,-6,2.5", "-20,-6,2.5",
                                "9999,0,0",        "9999,0,0",        "9999,0,3.5", "9999,0,3.5",
                                "-40,-12,0",       "-40,-12,0",       "9999,0,0"};
  std::string series_typed = "time,lat,lon,height,est,ist,imf_by\n";
  // The times are copied from the first run's output, so the typed run works on exactly the
  // instants the series produced.
  for (std::size_t k = 0; k < rs.size(); ++k)
    series_typed += rs[k].at("time") + ",60,25,0.1," + by_half_hour[k] + "\n";
  const auto st = run({"--model-dir", ORVIK_SOURCE_DIR "/D", "--exact"}, series_typed);
  const auto rst = csv_columns(st.out);
  ASSERT_EQ(rst.size(), rs.size()) << st.err;
  for (std::size_t k = 0; k < rs.size(); ++k)
    for (const char *c : {"X", "Y", "Z"})
      EXPECT_EQ(rs[k].at(c), rst[k].at(c)) << rs[k].at("time") << " " << c;
  // The times from 02:00 to 05:00 each lack at least one driver: three hours of two times plus the
  // end point, 7 in all.
  EXPECT_NE(s.err.find("7 points in a gap"), std::string::npos) << s.err;

  // --grid at one time: the drivers of that hour, as --est, --ist, --imf-by.
  const std::vector<std::string> grid = {"--model-dir", ORVIK_SOURCE_DIR "/D", "--exact",
                                         "--grid",      "-60:60:30",           "0:270:90",
                                         "--at",        "2005-06-30T01:30"};
  // Both commands start from the same grid and time. 01:30 falls in the hour of 01:00, whose row
  // -20,-6,2.5 is spelled out as options in g2.
  std::vector<std::string> g1 = grid, g2 = grid;
  g1.insert(g1.end(), {"--drivers", table});
  g2.insert(g2.end(), {"--est", "-20", "--ist", "-6", "--imf-by", "2.5"});
  const auto ga = run(g1, ""), gb = run(g2, "");
  ASSERT_EQ(ga.status, 0) << ga.err;
  EXPECT_EQ(ga.out, gb.out);
  // That hour has all three drivers, so no gap warning is due.
  EXPECT_EQ(ga.err, "");
}

// Two exit codes are kept apart: 1 when the table cannot be opened or read, 2 when the options or
// input columns contradict each other.
TEST(CliNavigation, DriverTableErrors) {
  REQUIRE_CLI();
  TempDir dir;
  const std::string bad = dir.write("bad.csv", "time,est,ist,imf_by\n2005-06-30,1,x,2\n");
  const std::string good = dir.write("good.csv", "time,est,ist,imf_by\n2005-06-30,1,2,3\n");
  const std::string in = "lat,lon,height,time\n60,25,0,2005-06-30\n";
  const std::string d = ORVIK_SOURCE_DIR "/D";
  const auto r1 = run({"--model-dir", d, "--drivers", bad}, in);
  EXPECT_EQ(r1.status, 1);
  EXPECT_EQ(r1.err, "orvik: --drivers: " + bad +
                        ":2: cannot read the Ist \"x\" (a number in nT; empty, NaN or 9999 for a "
                        "missing value)\n");
  // This name was not written to the directory, so opening it must fail.
  const auto r2 = run({"--model-dir", d, "--drivers", dir.file("none.csv")}, in);
  EXPECT_EQ(r2.status, 1);
  EXPECT_NE(r2.err.find("cannot open the driver table"), std::string::npos) << r2.err;
  // A driver column in the input competes with the table. The run is refused; neither source
  // silently wins.
  const auto r3 =
      run({"--model-dir", d, "--drivers", good}, "lat,lon,height,time,est\n60,25,0,2005-06-30,3\n");
  EXPECT_EQ(r3.status, 2);
  EXPECT_NE(r3.err.find("driver columns of its own"), std::string::npos) << r3.err;
  // The same conflict, this time between the table and a driver given as an option.
  const auto r4 = run({"--model-dir", d, "--drivers", good, "--est", "3"}, in);
  EXPECT_EQ(r4.status, 2);
}

} // namespace
