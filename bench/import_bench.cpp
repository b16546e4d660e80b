// Model import: the bundled IGRF-14 (SHC, 27 epochs, 26 records), WMM2025
// (COF, degree 12) and, when present, WMMHR-2025 (COF, degree 133, kept to
// 120) through the C++ API, file read included; the same-run reference is
// the three-file load of the bundled example model (D/). Single thread.
// Also one internal-field evaluation with its secular variation next to the
// field alone.
#include <benchmark/benchmark.h>

#include <fstream>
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

} // namespace
BENCHMARK_MAIN();
