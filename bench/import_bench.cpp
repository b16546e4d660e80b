// Model import: the bundled IGRF-14 (SHC, 27 epochs, 26 records), WMM2025
// (COF, degree 12) and, when present, WMMHR-2025 (COF, degree 133, kept to
// 120) through the C++ API, file read included; the same-run reference is
// the three-file load of the bundled example model (D/). Single thread.
// Also one internal-field evaluation with its secular variation next to the
// field alone, and synthetic models of degree 20 written as SHC text in two
// forms: piecewise linear (one record per interval) and a B-spline of order
// 6 (the time-dependence layer), alone and with a static block of degrees
// 21..120; their import and one point's field and rates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "orvik/orvik.hpp"

namespace {

// The source tree: the folder above this file's.
const std::string kSource = [] {
  std::string f = __FILE__;
  f = f.substr(0, f.rfind('/'));
  return f.substr(0, f.rfind('/'));
}();
// The public WMMHR-2025 file (not bundled): beside the repository
// (../shared/data), else in the shared data folder.
const std::string kWmmhr = [] {
  const std::string beside = kSource + "/../shared/data/WMMHR-2025.COF";
  return std::ifstream(beside) ? beside : std::string("/work/shared/data/WMMHR-2025.COF");
}();

void BM_ImportIgrf14(benchmark::State &state) {
  for (auto _ : state) {
    orvik::Model m = orvik::Model::from_shc(kSource + "/data/IGRF14.shc");
    benchmark::DoNotOptimize(m.record_data());
  }
}
BENCHMARK(BM_ImportIgrf14)->Unit(benchmark::kMillisecond);

void BM_ImportWmm2025(benchmark::State &state) {
  for (auto _ : state) {
    orvik::Model m = orvik::Model::from_cof(kSource + "/data/WMM2025.COF");
    benchmark::DoNotOptimize(m.record_data());
  }
}
BENCHMARK(BM_ImportWmm2025)->Unit(benchmark::kMillisecond);

void BM_ImportWmmhrTo120(benchmark::State &state) {
  if (!std::ifstream(kWmmhr)) {
    state.SkipWithError("WMMHR-2025.COF not present");
    return;
  }
  orvik::ImportOptions opt;
  opt.max_degree = 120;
  for (auto _ : state) {
    orvik::Model m = orvik::Model::from_cof(kWmmhr, opt);
    benchmark::DoNotOptimize(m.record_data());
  }
}
BENCHMARK(BM_ImportWmmhrTo120)->Unit(benchmark::kMillisecond);

void BM_LoadExampleThreeFiles(benchmark::State &state) {
  for (auto _ : state) {
    orvik::Model m = orvik::Model::from_directory(kSource + "/D");
    benchmark::DoNotOptimize(m.record_data());
  }
}
BENCHMARK(BM_LoadExampleThreeFiles)->Unit(benchmark::kMillisecond);

void BM_Igrf14Field(benchmark::State &state) {
  const orvik::Model m = orvik::Model::from_shc(kSource + "/data/IGRF14.shc");
  double t = 9000.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.internal(t, 6371.2, 1.0, 2.0));
    t += 1e-3;
  }
}
BENCHMARK(BM_Igrf14Field);

void BM_Igrf14FieldAndRates(benchmark::State &state) {
  const orvik::Model m = orvik::Model::from_shc(kSource + "/data/IGRF14.shc");
  double t = 9000.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.secular_variation(t, 6371.2, 1.0, 2.0));
    t += 1e-3;
  }
}
BENCHMARK(BM_Igrf14FieldAndRates);

// An SHC text: degrees 1..20 over 1997.0..2024.5 (55 pieces of half a year)
// as order `order` with step order - 1 (order 2: step 1), random values of
// decaying size; with `crust`, constant degrees 21..120: a static block
// after it (order 6), or rows of the same block (order 2, so that the
// records hold it).
std::string synthetic_shc(int order, bool crust) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int step = order == 2 ? 1 : order - 1, pieces = 55;
  const int n_times = pieces * step + 1;
  char buf[64];
  std::string t = "1 20 " + std::to_string(n_times) + " " + std::to_string(order) + " " +
                  std::to_string(step) + "\n";
  for (int j = 0; j < n_times; ++j) {
    std::snprintf(buf, sizeof buf, " %.6f", 1997.0 + 0.5 * j / step);
    t += buf;
  }
  t += "\n";
  auto rows = [&](int n0, int n1, int nt, bool constant) {
    for (int n = n0; n <= n1; ++n)
      for (int m = -n; m <= n; ++m) {
        const double a = 30000.0 / std::pow(n, 3), base = a * u(rng);
        std::snprintf(buf, sizeof buf, "%d %d", n, m);
        t += buf;
        for (int j = 0; j < nt; ++j) {
          std::snprintf(buf, sizeof buf, " %.4f", constant ? base : base + 0.01 * a * u(rng));
          t += buf;
        }
        t += "\n";
      }
  };
  rows(1, 20, n_times, false);
  if (crust && order == 2) {
    rows(21, 120, n_times, true); // one block: the records hold the constants
    t.replace(0, 4, "1 120");
  } else if (crust) {
    t += "21 120 1\n2010.0\n";
    rows(21, 120, 1, true);
  }
  return t;
}

void BM_ImportSynthetic(benchmark::State &state) {
  const std::string text = synthetic_shc(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    orvik::Model m = orvik::Model::from_text(text, "synthetic.shc");
    benchmark::DoNotOptimize(m.record_data());
  }
}
BENCHMARK(BM_ImportSynthetic)
    ->ArgNames({"order", "crust"})
    ->Args({2, 0})
    ->Args({6, 0})
    ->Args({2, 1})
    ->Args({6, 1})
    ->Unit(benchmark::kMillisecond);

void BM_SyntheticField(benchmark::State &state) {
  const orvik::Model m = orvik::Model::from_text(
      synthetic_shc(static_cast<int>(state.range(0)), state.range(1) != 0), "synthetic.shc");
  double t = 5000.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.internal(t, 6371.2, 1.0, 2.0));
    t += 1e-3;
  }
}
BENCHMARK(BM_SyntheticField)
    ->ArgNames({"order", "crust"})
    ->Args({2, 0})
    ->Args({6, 0})
    ->Args({2, 1})
    ->Args({6, 1});

void BM_SyntheticFieldAndRates(benchmark::State &state) {
  const orvik::Model m = orvik::Model::from_text(
      synthetic_shc(static_cast<int>(state.range(0)), false), "synthetic.shc");
  double t = 5000.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.secular_variation(t, 6371.2, 1.0, 2.0));
    t += 1e-3;
  }
}
BENCHMARK(BM_SyntheticFieldAndRates)->ArgName("order")->Arg(2)->Arg(6);

} // namespace
BENCHMARK_MAIN();
