// The command line with imported models: --model by name and by file (the
// format told by content), --rates against central differences of the
// program's own output in time, the printed values against the C++ API bit
// for bit, and the messages of models that cannot be loaded. Runs the
// program built beside this test (ORVIK_CLI).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "orvik/orvik.hpp"
#include "support/cli_run.hpp"
#include "support/model_files.hpp"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

using orvik::testing::CliRun;
using orvik::testing::slurp_file;

// Runs the program of this tree with `args` on the input text.
CliRun run(const std::vector<std::string> &args, const std::string &input) {
  return orvik::testing::run_cli(args, input);
}

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The CSV output as rows of named numbers (every column must be a number).
std::vector<std::map<std::string, double>> table(const std::string &csv) {
  std::istringstream in(csv);
  std::string line;
  std::vector<std::string> names;
  std::vector<std::map<std::string, double>> rows;
  auto split = [](const std::string &l) {
    std::vector<std::string> f;
    std::stringstream ss(l);
    std::string x;
    while (std::getline(ss, x, ','))
      f.push_back(x);
    return f;
  };
  std::getline(in, line);
  names = split(line);
  while (std::getline(in, line)) {
    const auto f = split(line);
    EXPECT_EQ(f.size(), names.size()) << line;
    std::map<std::string, double> row;
    for (std::size_t k = 0; k < f.size() && k < names.size(); ++k)
      row[names[k]] = std::strtod(f[k].c_str(), nullptr);
    rows.push_back(row);
  }
  return rows;
}

#define REQUIRE_CLI()                                                                              \
  do {                                                                                             \
    if (run({"--version"}, "").status != 0) GTEST_SKIP() << "the orvik program is not built";      \
  } while (0)

const char *const kStations[][3] = {
    {"52.072", "12.675", "0.078"},   {"36.232", "140.186", "0.036"}, {"-34.425", "19.225", "0.026"},
    {"40.137", "-105.237", "1.682"}, {"-89.5", "30.0", "2.8"},       {"86.5", "150.0", "0.0"},
};

// Every rate column equals the central difference of the program's own
// columns over +-h days, to 1e-6 of the size of the rate vector (D and I:
// the same over H and F, in degrees), for the three formats.
TEST(CliModels, RatesAreCentralDifferencesOfTheOutput) {
  REQUIRE_CLI();
  struct Case {
    std::vector<std::string> model;
    double day;
  } cases[] = {
      {{"--model", "igrf14"}, orvik::day_from_iso("2026-12-21")},
      {{"--model", "igrf14"}, orvik::day_from_decimal_year(1962.3)},
      {{"--model", "wmm2025"}, orvik::day_from_iso("2026-12-21")},
      {{"--model", "example", "--part", "internal"}, orvik::day_from_decimal_year(2006.7)},
  };
  const double h = 0.5;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model[1]);
    std::string input = "lat,lon,height,fday\n";
    for (const auto &st : kStations)
      for (double dt : {-h, 0.0, h})
        input += std::string(st[0]) + "," + st[1] + "," + st[2] + "," + num(c.day + dt) + "\n";
    std::vector<std::string> args = c.model;
    args.insert(args.end(), {"--rates", "--exact"});
    const CliRun r = run(args, input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(",X,Y,Z,F,H,D,I,dX,dY,dZ,dF,dH,dD,dI\n"), std::string::npos) << r.out;
    const auto rows = table(r.out);
    ASSERT_EQ(rows.size(), 3 * std::size(kStations));
    for (std::size_t k = 0; k < rows.size(); k += 3) {
      const auto &a = rows[k], &m = rows[k + 1], &b = rows[k + 2];
      const double s = 365.25 / (2 * h);
      const double scale =
          std::sqrt(m.at("dX") * m.at("dX") + m.at("dY") * m.at("dY") + m.at("dZ") * m.at("dZ"));
      const double tol = 1e-6 * scale + 1e-9;
      for (const char *e : {"X", "Y", "Z", "F", "H"})
        EXPECT_NEAR(m.at(std::string("d") + e), (b.at(e) - a.at(e)) * s, tol) << e << " row " << k;
      EXPECT_NEAR(m.at("dD"), (b.at("D") - a.at("D")) * s, tol / m.at("H") / kDeg) << k;
      EXPECT_NEAR(m.at("dI"), (b.at("I") - a.at("I")) * s, tol / m.at("F") / kDeg) << k;
    }
  }
}

// Geocentric output is the C++ API's to the bit: the field and the rates.
TEST(CliModels, GeocentricOutputIsTheApis) {
  REQUIRE_CLI();
  for (const char *name : {"igrf14", "wmm2025"}) {
    const orvik::Model m = orvik::Model::named(name);
    const double day = orvik::day_from_iso("2026-12-21");
    std::string input = "colat,lon,r,fday\n";
    const double pts[][3] = {{40.0, 10.0, 6371.2}, {120.0, -75.0, 6500.0}, {2.0, 200.0, 7000.0}};
    for (const auto &p : pts)
      input += num(p[0]) + "," + num(p[1]) + "," + num(p[2]) + "," + num(day) + "\n";
    const CliRun r = run({"--model", name, "--geocentric", "--rates", "--exact"}, input);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = table(r.out);
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      const double th = rows[k].at("colat") * kDeg,
                   ph = std::remainder(rows[k].at("lon"), 360.0) * kDeg;
      const orvik::Field f = m.internal(day, rows[k].at("r"), th, ph);
      const orvik::SecularVariation sv = m.secular_variation(day, rows[k].at("r"), th, ph);
      EXPECT_EQ(rows[k].at("X"), f.x);
      EXPECT_EQ(rows[k].at("Z"), f.z);
      EXPECT_EQ(rows[k].at("dX"), sv.dx);
      EXPECT_EQ(rows[k].at("dY"), sv.dy);
      EXPECT_EQ(rows[k].at("dZ"), sv.dz);
      EXPECT_EQ(rows[k].at("dF"), sv.df);
      EXPECT_EQ(rows[k].at("dD"), sv.dd);
      EXPECT_EQ(rows[k].at("dI"), sv.di);
    }
  }
}

// --model takes a file of either format whatever its name (told by its
// content), and a name through ORVIK_DATA_PATH first.
TEST(CliModels, ModelFileByContentAndNameByPath) {
  REQUIRE_CLI();
  orvik::testing::TempDir dir;
  const std::string data = std::string(ORVIK_SOURCE_DIR) + "/data/";
  const std::string cof_as_shc = dir.write("wmm.shc", slurp_file(data + "WMM2025.COF"));
  const std::string shc_as_txt = dir.write("igrf.txt", slurp_file(data + "IGRF14.shc"));
  const std::string input = "lat,lon,height,time\n52.072,12.675,0.078,2026-12-21\n";
  const CliRun by_file = run({"--model", cof_as_shc, "--exact"}, input);
  const CliRun by_name = run({"--model", "wmm2025", "--exact"}, input);
  ASSERT_EQ(by_file.status, 0) << by_file.err;
  EXPECT_EQ(by_file.out, by_name.out);
  const CliRun igrf_file = run({"--model", shc_as_txt, "--exact"}, input);
  const CliRun igrf_name = run({"--model", "IGRF14", "--exact"}, input);
  ASSERT_EQ(igrf_file.status, 0) << igrf_file.err;
  EXPECT_EQ(igrf_file.out, igrf_name.out);
  EXPECT_NE(igrf_file.out, by_file.out);
  // The environment's directory comes before the bundled data.
  dir.write("igrf14.cof", slurp_file(data + "WMM2025.COF"));
  ASSERT_EQ(setenv("ORVIK_DATA_PATH", dir.path().c_str(), 1), 0);
  const CliRun env = run({"--model", "igrf14", "--exact"}, input);
  unsetenv("ORVIK_DATA_PATH");
  EXPECT_EQ(env.out, by_name.out) << env.err;
}

TEST(CliModels, ModelsThatCannotBeLoaded) {
  REQUIRE_CLI();
  const std::string input = "lat,lon,height,time\n52,12,0,2026-12-21\n";
  const CliRun none = run({"--model", "no-such-model"}, input);
  EXPECT_EQ(none.status, 3);
  EXPECT_NE(none.err.find("no-such-model"), std::string::npos) << none.err;
  EXPECT_NE(none.err.find("(status 38)"), std::string::npos) << none.err;
  orvik::testing::TempDir dir;
  const std::string order3 = dir.write("m.txt", "1 1 2 3 1 2000.0 2005.0\n2000 2005\n");
  const CliRun bad = run({"--model", order3}, input);
  EXPECT_EQ(bad.status, 3);
  EXPECT_NE(bad.err.find(order3 + ":1: spline order 3 with N = 2 epochs and step 1"),
            std::string::npos)
      << bad.err;
  const CliRun ext = run({"--model", "igrf14", "--rates", "--part", "external"}, input);
  EXPECT_EQ(ext.status, 2);
  EXPECT_NE(ext.err.find("the external part has no rates"), std::string::npos) << ext.err;
  const CliRun both = run({"--model", "igrf14", "--model-dir", "D"}, input);
  EXPECT_EQ(both.status, 2);
  const CliRun maxdeg = run({"--model", "wmm2025", "--max-degree", "6", "--exact"}, input);
  const CliRun six = run({"--model", "wmm2025", "--degree", "1", "6", "--exact"}, input);
  ASSERT_EQ(maxdeg.status, 0) << maxdeg.err;
  EXPECT_EQ(maxdeg.out, six.out);
}

// Times outside the valid range: one warning with the count, --strict an
// error naming the range.
TEST(CliModels, ValidTimeRange) {
  REQUIRE_CLI();
  const std::string input = "lat,lon,height,time\n52,12,0,2026-12-21\n52,12,0,2031-01-01\n"
                            "52,12,0,2032-01-01\n";
  const CliRun warn = run({"--model", "wmm2025"}, input);
  EXPECT_EQ(warn.status, 0);
  EXPECT_NE(warn.err.find("warning: 2 points outside the model's valid time range (2025.0 to "
                          "2030.0), the first on line 3"),
            std::string::npos)
      << warn.err;
  const CliRun strict =
      run({"--model", "igrf14", "--strict"}, "lat,lon,height,year\n52,12,0,1899\n");
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.err.find("line 2: the time 1899.0 is outside the model's valid time range "
                            "(1900.0 to 2030.0)"),
            std::string::npos)
      << strict.err;
}

} // namespace
