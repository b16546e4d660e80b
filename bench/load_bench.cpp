// Model loading: a degree-120 synthetic model (secular variation to degree
// 20, every external section) with full rotation files (SM deg_ext 3, deg_day
// 6; GSM deg_ext 3, deg_day 6, deg_ann 6) read from files in a temporary
// directory; also the parse alone from in-memory text. Single thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "modelgen/synthetic_model.hpp"
#include "orvik3d1.h"
#include "store/loader.hpp"
#include "support/model_files.hpp"

namespace {

struct Files {
  // Declared first, so the directory exists before the constructor writes into it and is destroyed
  // after the strings.
  orvik::testing::TempDir dir;
  std::string main_text, sm_text, gsm_text;
  std::string main, sm, gsm;
  Files() {
    orvik::modelgen::SyntheticOptions o;
    main_text = orvik::modelgen::main_file_text(orvik::modelgen::synthetic_main_spec(o));
    sm_text = orvik::modelgen::synthetic_sm_text();
    gsm_text = orvik::modelgen::synthetic_gsm_text();
    main = dir.write("orvik.cof", main_text);
    sm = dir.write("sm2geo_coeff", sm_text);
    gsm = dir.write("gsm2geo_coeff", gsm_text);
  }
};

// Built on the first call and then shared by the three benchmarks. Each calls it before its timing
// loop, so generating the texts and writing the files is not measured.
Files &files() {
  static Files f;
  return f;
}

void BM_LoadDegree120FromFiles(benchmark::State &state) {
  Files &f = files();
  // One record is reused by every iteration, which keeps its allocation out of the timing.
  auto m = std::make_unique<tmodel>();
  for (auto _ : state) {
    int st = orvik_open_file_mp(f.main.c_str(), f.sm.c_str(), f.gsm.c_str(), m.get(),
                                ORVIK_MODEL_NBYTES, 0);
    benchmark::DoNotOptimize(st);
    // Makes the compiler treat the stores into the record as observed, since only the status is
    // read afterwards.
    benchmark::ClobberMemory();
  }
  // Total input size of one load, not a rate.
  state.counters["bytes"] =
      static_cast<double>(f.main_text.size() + f.sm_text.size() + f.gsm_text.size());
}
BENCHMARK(BM_LoadDegree120FromFiles)->Unit(benchmark::kMillisecond);

void BM_LoadDegree120FromText(benchmark::State &state) {
  Files &f = files();
  auto m = std::make_unique<tmodel>();
  for (auto _ : state) {
    // Parses the same three texts that the file benchmark reads, so the difference between the two
    // timings is roughly the cost of file access.
    int st = orvik::detail::load_model_from_text(f.main_text, f.sm_text, f.gsm_text, m.get(), 0,
                                                 nullptr);
    benchmark::DoNotOptimize(st);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LoadDegree120FromText)->Unit(benchmark::kMillisecond);

void BM_MainFileOnly(benchmark::State &state) {
  Files &f = files();
  auto m = std::make_unique<tmodel>();
  for (auto _ : state) {
    // Leaves out both rotation texts; compared with the benchmark above, it shows how much of a
    // load they account for.
    int st = orvik::detail::load_main_from_text(f.main_text, "main", m.get(), 0, nullptr);
    benchmark::DoNotOptimize(st);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MainFileOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
