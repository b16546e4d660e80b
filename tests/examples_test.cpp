// The example programs and the bundled example model in D/: the cubic of the
// internal part, the rebuild of the main file, the record it loads into, the
// programs' output (golden files, structure, echo lines), their failure
// paths, and the internal field at the demo points against an independent
// spherical-harmonic synthesis.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
#include <GeographicLib/SphericalHarmonic.hpp>
#endif

#include "modelgen/example_model.hpp"
#include "orvik3d1.h"
#include "support/model_files.hpp"
#include "tmodel.h"

namespace fs = std::filesystem;
using orvik::modelgen::Rational;

namespace {

const std::string kSource = ORVIK_SOURCE_DIR;
const std::string kBinary = ORVIK_BINARY_DIR;

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string igrf_text() { return read_file(kSource + "/data/igrf12-2000-2015.txt"); }

std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

struct ProgramRun {
  std::string out;
  int status = -1;
};

std::string quote(const std::string &s) { return "'" + s + "'"; }

// Runs an example program (or any tool) from working directory dir and
// captures its standard output.
ProgramRun run_in(const std::string &dir, const std::string &program,
                  const std::string &args = "") {
  const std::string cmd = "cd " + quote(dir) + " && " + quote(program) + " " + args;
  ProgramRun r;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string demo(const std::string &name) { return kBinary + "/examples/" + name; }

// A copy of D/ (or of some of its files) in a fresh working directory.
void copy_model(const orvik::testing::TempDir &dir, bool main, bool sm, bool gsm) {
  fs::create_directories(dir.path() / "D");
  for (auto [want, name] : {std::pair{main, "orvik-3.1.cof"}, std::pair{sm, "sm2geo_coeff"},
                            std::pair{gsm, "gsm2geo_coeff"}})
    if (want) fs::copy_file(kSource + "/D/" + name, dir.path() / "D" / name);
}

// Loads D/ into a record with the non-exiting loader.
struct Loaded {
  std::unique_ptr<tmodel> model = std::make_unique<tmodel>();
  int status = -1;
  char msg[256] = {};
};
std::unique_ptr<Loaded> load_example() {
  auto l = std::make_unique<Loaded>();
  l->status = orvik_try_open_file_mp((kSource + "/D/orvik-3.1.cof").c_str(),
                                     (kSource + "/D/sm2geo_coeff").c_str(),
                                     (kSource + "/D/gsm2geo_coeff").c_str(), l->model.get(),
                                     ORVIK_MODEL_NBYTES, 0, l->msg, sizeof l->msg);
  return l;
}

// Solves A x = b exactly by Gaussian elimination (A square, non-singular).
std::vector<Rational> solve(std::vector<std::vector<Rational>> a, std::vector<Rational> b) {
  const std::size_t n = b.size();
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t piv = c;
    while (a[piv][c] == Rational(0))
      ++piv;
    std::swap(a[c], a[piv]);
    std::swap(b[c], b[piv]);
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c || a[r][c] == Rational(0)) continue;
      const Rational f = a[r][c] / a[c][c];
      for (std::size_t k = c; k < n; ++k)
        a[r][k] = a[r][k] - f * a[c][k];
      b[r] = b[r] - f * b[c];
    }
  }
  for (std::size_t r = 0; r < n; ++r)
    b[r] = b[r] / a[r][r];
  return b;
}

} // namespace

// ---- The example model: internal part ------------------------------------

TEST(ExampleModel, CubicMatchesAnIndependentExactSolveAndPassesThroughEveryEpoch) {
  const auto table = orvik::modelgen::parse_igrf_table(igrf_text());
  ASSERT_EQ(table.max_degree, 13);
  ASSERT_EQ(table.coeffs.size(), 195u);
  // Rows [1, t, t^2/2, t^3/6] for t = -5, 0, 5, 10 years from 2005.0.
  std::vector<std::vector<Rational>> a;
  for (int y : orvik::modelgen::kIgrfEpochs) {
    const Rational t(y - 2005);
    a.push_back({Rational(1), t, t * t / Rational(2), t * t * t / Rational(6)});
  }
  for (const auto &c : table.coeffs) {
    const auto s = orvik::modelgen::fit_cubic(c.value);
    const auto x = solve(a, {c.value.begin(), c.value.end()});
    EXPECT_TRUE(x[0] == s.g && x[1] == s.gs && x[2] == s.gss && x[3] == s.gsss)
        << c.gh << " " << c.n << " " << c.m;
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(s.at(Rational(orvik::modelgen::kIgrfEpochs[k] - 2005)) == c.value[k]);
  }
}

TEST(ExampleModel, RebuildingTheMainFileGivesTheCommittedFile) {
  const std::string committed = read_file(kSource + "/D/orvik-3.1.cof");
  ASSERT_FALSE(committed.empty());
  EXPECT_EQ(orvik::modelgen::example_main_file_text(igrf_text()), committed);
}

TEST(ExampleModel, PrintedDerivativesReadBackAsTheNearestDoubles) {
  // Parse the committed file's coefficient lines directly and compare each
  // number with the exact cubic, rounded once to double.
  const auto table = orvik::modelgen::parse_igrf_table(igrf_text());
  std::map<std::array<int, 3>, orvik::modelgen::Taylor> exact;
  for (const auto &c : table.coeffs)
    exact[{c.gh == 'h', c.n, c.m}] = orvik::modelgen::fit_cubic(c.value);
  const auto lines = split_lines(read_file(kSource + "/D/orvik-3.1.cof"));
  std::size_t k = 0;
  while (k < lines.size() && lines[k].rfind("Intern", 0) != 0)
    ++k;
  ASSERT_EQ(lines.size(), k + 5 + 104) << "13 * 16 / 2 coefficient lines after the header";
  for (std::size_t i = k + 5; i < lines.size(); ++i) {
    std::istringstream ls(lines[i]);
    int n, m;
    std::array<std::string, 8> v;
    ASSERT_TRUE(ls >> n >> m >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7]);
    for (int h = 0; h < 2; ++h) {
      if (h == 1 && m == 0) {
        for (int j = 1; j < 8; j += 2)
          EXPECT_EQ(v[j], "0");
        continue;
      }
      const auto &s = exact.at({h, n, m});
      const Rational *want[4] = {&s.g, &s.gs, &s.gss, &s.gsss};
      for (int j = 0; j < 4; ++j)
        EXPECT_EQ(std::strtod(v[2 * j + h].c_str(), nullptr), want[j]->to_double())
            << lines[i] << " column " << 2 * j + h;
    }
  }
}

TEST(ExampleModel, LoadsWithIgrfEpochAndIllustrativeExternalPart) {
  auto l = load_example();
  ASSERT_EQ(l->status, 0) << l->msg;
  const tmodel &m = *l->model;
  EXPECT_EQ(m.deg_int, 13);
  EXPECT_EQ(m.deg_1st, 13);
  EXPECT_EQ(m.deg_2nd, 13);
  EXPECT_EQ(m.deg_3rd, 13);
  EXPECT_EQ(m.ref_day, 1826.25);
  EXPECT_EQ(m.deg_sm, 1);
  EXPECT_EQ(m.deg_gsm, 1);
  EXPECT_EQ(m.deg_imfby, 1);
  EXPECT_EQ(m.sm[0], 20.0);
  EXPECT_EQ(m.sm[1], 0.0);
  EXPECT_EQ(m.sm[2], 0.0);
  EXPECT_EQ(m.gsm[0], 15.0);
  EXPECT_EQ(m.gsm[1], 0.0);
  EXPECT_EQ(m.gsm[2], 0.0);
  EXPECT_EQ(m.est_fac, 1.0);
  EXPECT_EQ(m.imfby[0], 0.0);
  EXPECT_EQ(m.imfby[1], 0.2);
  EXPECT_EQ(m.imfby[2], -0.1);
  EXPECT_EQ(m.sm2geo_deg_ext, 3);
  EXPECT_EQ(m.gsm2geo_deg_ext, 3);
}

TEST(ExampleModel, LoadedTaylorSeriesReproducesThePublishedCoefficientsAtTheFourEpochs) {
  // The derivatives are rounded to double once when printed, so the series,
  // summed in double, reproduces the table to well below 1e-9 nT.
  auto l = load_example();
  ASSERT_EQ(l->status, 0) << l->msg;
  const tmodel &md = *l->model;
  const auto table = orvik::modelgen::parse_igrf_table(igrf_text());
  for (const auto &c : table.coeffs) {
    const int p = indx(c.n, c.gh == 'h' ? -c.m : c.m);
    for (int k = 0; k < 4; ++k) {
      const double t = orvik::modelgen::kIgrfEpochs[k] - 2005;
      const double v = md.g[p] + t * md.gs[p] + t * t / 2 * md.gss[p] + t * t * t / 6 * md.gsss[p];
      EXPECT_NEAR(v, c.value[k].to_double(), 1e-9)
          << c.gh << " " << c.n << " " << c.m << " at " << orvik::modelgen::kIgrfEpochs[k];
    }
  }
}

// ---- The example programs --------------------------------------------------

TEST(DemoPrograms, DemoPointsMatchesGoldenOutput) {
  const std::string golden = read_file(kSource + "/tests/golden/demo_points.txt");
  ASSERT_FALSE(golden.empty()) << "tests/golden/demo_points.txt missing";
  const ProgramRun r = run_in(kSource, demo("demo_points"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, golden);
}

TEST(DemoPrograms, DemoTimingMatchesGoldenOutput) {
  const std::string golden = read_file(kSource + "/tests/golden/demo_timing.txt");
  ASSERT_FALSE(golden.empty()) << "tests/golden/demo_timing.txt missing";
  const ProgramRun r = run_in(kSource, demo("demo_timing"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, golden);
  EXPECT_EQ(split_lines(r.out).size(), 2u);
}

TEST(DemoPrograms, DemoPointsEchoLinesAndLayout) {
  const ProgramRun r = run_in(kSource, demo("demo_points"));
  ASSERT_EQ(r.status, 0);
  const auto lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[0], "opening D/orvik-3.1.cof");
  EXPECT_EQ(lines[1], "<-   300.10    6371.20    0.0524    0.0000      -0.00    -0.00    -5.00");
  EXPECT_EQ(lines[31], "<-   630.80    6871.20    2.7053    3.8397    -100.00   -30.00     5.00");
  EXPECT_EQ(lines[16].substr(lines[16].size() - 9), "     0.00") << lines[16]; // i = 5
  for (int i = 0; i <= 10; ++i) {
    EXPECT_EQ(lines[1 + 3 * i].rfind("<- ", 0), 0u);
    EXPECT_EQ(lines[2 + 3 * i].rfind("-> ", 0), 0u);
    EXPECT_EQ(lines[2 + 3 * i].size(), 78u) << lines[2 + 3 * i];
    EXPECT_EQ(lines[3 + 3 * i], "");
  }
}

TEST(DemoPrograms, ArgumentsChangeNothing) {
  const ProgramRun plain = run_in(kSource, demo("demo_points"));
  const ProgramRun args = run_in(kSource, demo("demo_points"), "-v --help extra words");
  EXPECT_EQ(args.status, 0);
  EXPECT_EQ(args.out, plain.out);
}

TEST(DemoPrograms, DemoDegreeOnTheExampleModelRepeatsTheTenFullModelResults) {
  // The example model has degree 13: "DEGREE 1 14" makes the control command
  // print its correction message once and keep every degree, so demo_degree's
  // ten result lines are those of demo_points for i = 1..10; the tenth is
  // demo_timing's line.
  const ProgramRun d = run_in(kSource, demo("demo_degree"));
  const ProgramRun p = run_in(kSource, demo("demo_points"));
  const ProgramRun t = run_in(kSource, demo("demo_timing"));
  ASSERT_EQ(d.status, 0);
  auto lines = split_lines(d.out);
  const auto points = split_lines(p.out);
  ASSERT_EQ(lines.size(), 20001u);
  EXPECT_EQ(lines[0], "Max value in DEGREE 1 14 exeeds current limit of 13! Reset to default.");
  lines.erase(lines.begin());
  ASSERT_EQ(points.size(), 34u);
  for (std::size_t k = 0; k < lines.size(); k += 2) {
    const std::size_t i = (k / 2) % 10 + 1;
    ASSERT_EQ(lines[k], points[2 + 3 * i]) << "line " << k + 2;
    ASSERT_EQ(lines[k + 1], "") << "line " << k + 3;
  }
  EXPECT_EQ(lines[18] + "\n\n", t.out);
}

TEST(DemoPrograms, DemoDegreeOnADegree120ModelWrites20000LinesOfTheRestrictedField) {
  // On a synthetic degree-120 model the library prints nothing: 20000 lines,
  // ten result lines and empty lines repeated 1000 times. The internal part
  // differs from the full-degree field of demo_points; the external part,
  // which does not depend on the internal degrees, is the same.
  orvik::testing::TempDir dir;
  const std::string d = dir.path().string();
  ASSERT_EQ(run_in(d, kBinary + "/tools/modelgen/orvik-synth-model", "--seed 3 --out D").status, 0);
  const ProgramRun r = run_in(d, demo("demo_degree"));
  const ProgramRun p = run_in(d, demo("demo_points"));
  ASSERT_EQ(r.status, 0);
  const auto lines = split_lines(r.out);
  const auto points = split_lines(p.out);
  ASSERT_EQ(lines.size(), 20000u);
  ASSERT_EQ(points.size(), 34u);
  for (std::size_t k = 0; k < lines.size(); k += 2) {
    ASSERT_EQ(lines[k], lines[k % 20]) << "line " << k + 1;
    ASSERT_EQ(lines[k + 1], "") << "line " << k + 2;
  }
  for (std::size_t i = 1; i <= 10; ++i) {
    const std::string &mine = lines[2 * (i - 1)], &full = points[2 + 3 * i];
    ASSERT_EQ(mine.size(), 78u) << mine;
    EXPECT_NE(mine.substr(0, 46), full.substr(0, 46)) << "i = " << i;
    EXPECT_EQ(mine.substr(46), full.substr(46)) << "i = " << i;
  }
}

TEST(DemoPrograms, MissingMainFileStopsWithStatus38AfterTheLoaderMessage) {
  orvik::testing::TempDir dir; // no D/ at all
  const std::string msg = "file D/orvik-3.1.cof could not be opened\n";
  const ProgramRun p = run_in(dir.path().string(), demo("demo_points"));
  EXPECT_EQ(p.status, 38);
  EXPECT_EQ(p.out, "opening D/orvik-3.1.cof\n" + msg);
  for (const char *name : {"demo_timing", "demo_degree"}) {
    const ProgramRun r = run_in(dir.path().string(), demo(name));
    EXPECT_EQ(r.status, 38) << name;
    EXPECT_EQ(r.out, msg) << name;
  }
}

TEST(DemoPrograms, MissingRotationFilesEndWithTheReadersStatus) {
  struct Case {
    bool sm, gsm;
    int status;
    const char *msg;
  };
  for (const Case c : {Case{false, true, 21, "file D/sm2geo_coeff could not be opened\n"},
                       Case{true, false, 11, "file D/gsm2geo_coeff could not be opened\n"}}) {
    orvik::testing::TempDir dir;
    copy_model(dir, true, c.sm, c.gsm);
    for (const char *name : {"demo_points", "demo_timing", "demo_degree"}) {
      const ProgramRun r = run_in(dir.path().string(), demo(name));
      EXPECT_EQ(r.status, c.status) << name;
      const std::string want = std::string(name) == "demo_points"
                                   ? std::string("opening D/orvik-3.1.cof\n") + c.msg
                                   : std::string(c.msg);
      EXPECT_EQ(r.out, want) << name;
    }
  }
}

TEST(DemoPrograms, RunOnACopyOfTheModelGivesTheSameOutput) {
  orvik::testing::TempDir dir;
  copy_model(dir, true, true, true);
  EXPECT_EQ(run_in(dir.path().string(), demo("demo_points")).out,
            run_in(kSource, demo("demo_points")).out);
}

// ---- The synthetic model generator -----------------------------------------

TEST(SyntheticModel, WritesALoadableSeededDegree120Model) {
  const std::string tool = kBinary + "/tools/modelgen/orvik-synth-model";
  orvik::testing::TempDir dir;
  const std::string d = dir.path().string();
  ASSERT_EQ(run_in(d, tool, "--seed 7 --out a").status, 0);
  ASSERT_EQ(run_in(d, tool, "--seed 7 --out b").status, 0);
  ASSERT_EQ(run_in(d, tool, "--seed 8 --out c").status, 0);
  ASSERT_EQ(run_in(d, tool, "--seed 7 --degree 30 --sv-degree 8 --no-external --out e").status, 0);
  EXPECT_EQ(run_in(d, tool, "--degree 121").status, 2);
  EXPECT_EQ(run_in(d, tool, "--bogus").status, 2);
  for (const char *f : {"orvik-3.1.cof", "sm2geo_coeff", "gsm2geo_coeff"})
    EXPECT_EQ(read_file(d + "/a/" + f), read_file(d + "/b/" + f)) << f;
  EXPECT_NE(read_file(d + "/a/orvik-3.1.cof"), read_file(d + "/c/orvik-3.1.cof"));

  auto load = [&](const std::string &sub, tmodel &m) {
    char msg[256] = {};
    const std::string base = d + "/" + sub + "/";
    return orvik_try_open_file_mp((base + "orvik-3.1.cof").c_str(), (base + "sm2geo_coeff").c_str(),
                                  (base + "gsm2geo_coeff").c_str(), &m, ORVIK_MODEL_NBYTES, 0, msg,
                                  sizeof msg);
  };
  auto m = std::make_unique<tmodel>();
  ASSERT_EQ(load("a", *m), 0);
  EXPECT_EQ(m->deg_int, 120);
  EXPECT_EQ(m->deg_1st, 20);
  EXPECT_EQ(m->deg_3rd, 20);
  EXPECT_EQ(m->deg_sm, 3);
  EXPECT_EQ(m->deg_gsm, 3);
  EXPECT_EQ(m->sm2geo_deg_day, 6);
  EXPECT_EQ(m->gsm2geo_deg_ann, 6);
  // Amplitudes fall from about 30000 nT at degree 1 to about 0.01 nT at 120.
  EXPECT_LE(std::abs(m->g[indx(1, 0)]), 30000.0);
  EXPECT_GT(std::abs(m->g[indx(1, 0)]) + std::abs(m->g[indx(1, 1)]) + std::abs(m->g[indx(1, -1)]),
            1000.0);
  double top = 0;
  for (int k = 0; k <= 240; ++k)
    top = std::max(top, std::abs(m->g[indx(120, i2m(k))]));
  EXPECT_LE(top, 0.01);
  EXPECT_GT(top, 0.001);
  ASSERT_EQ(load("e", *m), 0);
  EXPECT_EQ(m->deg_int, 30);
  EXPECT_EQ(m->deg_1st, 8);
  EXPECT_EQ(m->deg_sm, 0);
  EXPECT_EQ(m->control[CTRL_IMFBY], 0);
}

// ---- Physics: the internal field against an independent synthesis --------

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
namespace {

// North, east, down components and total intensity of an internal-source
// expansion with Schmidt semi-normalised g, h (indexed by [n][m]).
std::array<double, 4> synthesize(const std::vector<std::vector<std::array<double, 2>>> &gh,
                                 int nmax, double r, double theta, double phi) {
  const int size = (nmax + 1) * (nmax + 2) / 2;
  std::vector<double> C(size, 0.0), S(size - (nmax + 1), 0.0);
  for (int n = 1; n <= nmax; ++n)
    for (int m = 0; m <= n; ++m) {
      const int k = m * nmax - m * (m - 1) / 2 + n;
      C[k] = gh[n][m][0];
      if (m > 0) S[k - (nmax + 1)] = gh[n][m][1];
    }
  const double a = 6371.2;
  GeographicLib::SphericalHarmonic sh(C, S, nmax, a, GeographicLib::SphericalHarmonic::SCHMIDT);
  const double x = r * std::sin(theta) * std::cos(phi), y = r * std::sin(theta) * std::sin(phi),
               z = r * std::cos(theta);
  double gx, gy, gz;
  sh(x, y, z, gx, gy, gz);
  // B = -grad(a V).
  const double bx = -a * gx, by = -a * gy, bz = -a * gz;
  const double st = std::sin(theta), ct = std::cos(theta), sp = std::sin(phi), cp = std::cos(phi);
  const double br = st * cp * bx + st * sp * by + ct * bz;
  const double bt = ct * cp * bx + ct * sp * by - st * bz;
  const double bp = -sp * bx + cp * by;
  return {-bt, bp, -br, std::sqrt(bx * bx + by * by + bz * bz)};
}

using Coeffs = std::vector<std::vector<std::array<double, 2>>>;

// IGRF-12 coefficients at a decimal year: the cubic of the example model, or
// linear interpolation between the two neighbouring published epochs.
Coeffs igrf_at(double year, bool cubic) {
  const auto table = orvik::modelgen::parse_igrf_table(igrf_text());
  Coeffs gh(14, std::vector<std::array<double, 2>>(14, {0.0, 0.0}));
  const double t = year - 2005.0;
  const int k = std::min(2, std::max(0, static_cast<int>((year - 2000.0) / 5.0)));
  const double w = (year - (2000.0 + 5.0 * k)) / 5.0;
  for (const auto &c : table.coeffs) {
    double v;
    if (cubic) {
      const auto s = orvik::modelgen::fit_cubic(c.value);
      v = s.g.to_double() + t * s.gs.to_double() + t * t / 2 * s.gss.to_double() +
          t * t * t / 6 * s.gsss.to_double();
    } else {
      v = (1 - w) * c.value[k].to_double() + w * c.value[k + 1].to_double();
    }
    gh[c.n][c.m][c.gh == 'h'] = v;
  }
  return gh;
}

} // namespace

TEST(ExamplePhysics, InternalFieldAtTheDemoPointsMatchesAnIndependentSynthesis) {
  auto l = load_example();
  ASSERT_EQ(l->status, 0) << l->msg;
  const double pi = 3.141592653589793;
  for (int i = 0; i <= 10; ++i) {
    const double fday = 33.07 * i + 300.1, r = 6371.2 + 50 * i;
    const double theta = (15.2 * i + 3.0) * pi / 180, phi = (22 * i) * pi / 180;
    double x, y, z, f;
    orvik_internal_field_mp(l->model.get(), fday, r, theta, phi, &x, &y, &z, &f);
    const auto want = synthesize(igrf_at(2000.0 + fday / 365.25, true), 13, r, theta, phi);
    EXPECT_NEAR(x, want[0], 1e-6) << "i = " << i;
    EXPECT_NEAR(y, want[1], 1e-6) << "i = " << i;
    EXPECT_NEAR(z, want[2], 1e-6) << "i = " << i;
    EXPECT_NEAR(f, want[3], 1e-6) << "i = " << i;
  }
}

TEST(ExamplePhysics, TotalIntensityAtTheFirstPointAgreesWithIgrfInterpolatedLinearly) {
  // demo_points' first result line: near the north pole on the reference
  // sphere at day 300.1 (2000.82). IGRF between 2000.0 and 2005.0 is
  // interpolated linearly; the example model's cubic departs from that line
  // by its curvature, up to about half a nT per coefficient here (g10: 0.46
  // nT), which adds up to 2.83 nT in F at this point; 5 nT is allowed.
  const ProgramRun p = run_in(kSource, demo("demo_points"));
  ASSERT_EQ(p.status, 0);
  const auto lines = split_lines(p.out);
  ASSERT_GE(lines.size(), 3u);
  const double f = std::strtod(lines[2].substr(36, 10).c_str(), nullptr);
  const double year = 2000.0 + 300.1 / 365.25;
  const double theta = 3.0 * 3.141592653589793 / 180;
  const auto linear = synthesize(igrf_at(year, false), 13, 6371.2, theta, 0.0);
  const auto cubic = synthesize(igrf_at(year, true), 13, 6371.2, theta, 0.0);
  EXPECT_NEAR(f, cubic[3], 0.006) << "printed with two decimals";
  EXPECT_NEAR(f, linear[3], 5.0);
  EXPECT_GT(f, 55000.0);
  EXPECT_LT(f, 60000.0);
}
#endif
