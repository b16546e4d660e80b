// Throughput of the C++ interface's batch evaluation (points per second) at
// degree 13 and 120, on one thread and on all cores, for the internal and the
// total field. The model is the seeded synthetic degree-120 model with full
// rotation tables.
#include <benchmark/benchmark.h>

#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "modelgen/synthetic_model.hpp"
#include "orvik/orvik.hpp"
#include "support/model_files.hpp"

namespace {

const orvik::Model &model() {
  static orvik::testing::TempDir dir;
  static const orvik::Model m = [] {
    orvik::modelgen::SyntheticOptions o;
    const std::string main = dir.write(
        "main.cof", orvik::modelgen::main_file_text(orvik::modelgen::synthetic_main_spec(o)));
    const std::string sm = dir.write("sm", orvik::modelgen::synthetic_sm_text());
    const std::string gsm = dir.write("gsm", orvik::modelgen::synthetic_gsm_text());
    return orvik::Model(main, sm, gsm);
  }();
  return m;
}

struct Points {
  std::vector<double> fday, rad, theta, phi, est, ist, by, x, y, z, f;
  explicit Points(std::size_t n) {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> t(0, 3650), r(6371.2, 7000), th(0.01, 3.13),
        ph(-std::numbers::pi, std::numbers::pi), d(-30, 30);
    for (auto *v : {&fday, &rad, &theta, &phi, &est, &ist, &by, &x, &y, &z, &f})
      v->resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      fday[i] = t(rng), rad[i] = r(rng), theta[i] = th(rng), phi[i] = ph(rng);
      est[i] = d(rng), ist[i] = d(rng), by[i] = d(rng);
    }
  }
};

// Arguments: degree, threads (0 = all cores), source (0 internal, 2 total).
void BM_Batch(benchmark::State &state) {
  const int degree = static_cast<int>(state.range(0));
  const auto threads = static_cast<unsigned>(state.range(1));
  const auto source = static_cast<orvik::Source>(state.range(2));
  orvik::Model m = model();
  m.set_degree_range(1, degree);
  const unsigned used = threads ? threads : std::thread::hardware_concurrency();
  const std::size_t n = (degree > 30 ? 512 : 8192) * static_cast<std::size_t>(used);
  Points p(n);
  for (auto _ : state) {
    m.evaluate(source, {p.fday, p.rad, p.theta, p.phi, p.est, p.ist, p.by}, {p.x, p.y, p.z, p.f},
               {threads});
    benchmark::DoNotOptimize(p.x.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
  state.counters["threads"] = used;
}

BENCHMARK(BM_Batch)
    ->ArgNames({"degree", "threads", "source"})
    ->ArgsProduct({{13, 120}, {1, 4, 0}, {0, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
