// The external field in batches, one thread, Google Benchmark with the
// repetitions interleaved at random, then the same-run ratios of the medians
// (time per point):
//   - the total field of points at one time against the internal batch alone
//     at degree 120 (the external per-time work once for the whole batch);
//   - the external field of a time series with a new time at every point
//     (per-time work in lanes of times) against the per-point path, which
//     evaluates the external field of each point alone.
// Options are those of Google Benchmark; by default 15 interleaved
// repetitions, aggregates only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "orvik/orvik.hpp"
#include "support/model_files.hpp"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr std::size_t kPoints = 1024;

const orvik::Model &model() {
  static orvik::testing::TempDir dir;
  static const auto files = orvik::testing::write_synthetic_model(dir, 3);
  static const orvik::Model m(files.main, files.sm, files.gsm);
  return m;
}

// kPoints random positions; one time for all, or a new time (and, with
// new_drivers, new drivers) at every point, as a satellite track.
struct Points {
  std::vector<double> fday, rad, theta, phi, est, ist, by;
  Points(bool one_time, bool new_drivers) {
    std::mt19937_64 rng(one_time ? 1 : 2);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double ep = model().epoch_day();
    for (std::size_t i = 0; i < kPoints; ++i) {
      fday.push_back(one_time ? ep + 1000.0 : ep + 1000.0 + static_cast<double>(i) / 1440.0);
      rad.push_back(6371.2 + 3000.0 * u(rng));
      theta.push_back(0.01 + (kPi - 0.02) * u(rng));
      phi.push_back(2.0 * kPi * (u(rng) - 0.5));
      est.push_back(new_drivers ? -20.0 + 10.0 * u(rng) : -20.0);
      ist.push_back(new_drivers ? -5.0 + 3.0 * u(rng) : -5.0);
      by.push_back(new_drivers ? 3.0 * u(rng) : 3.0);
    }
  }
};

void batch(benchmark::State &state, orvik::Source src, const Points &p, unsigned lanes) {
  std::vector<double> x(kPoints), y(kPoints), z(kPoints), f(kPoints);
  orvik::BatchOptions opt;
  opt.threads = 1;
  opt.lanes = lanes;
  for (auto _ : state) {
    model().evaluate(src, {p.fday, p.rad, p.theta, p.phi, p.est, p.ist, p.by}, {x, y, z, f}, opt);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  state.counters["points"] = static_cast<double>(kPoints);
}

// The per-point path: each point's external field alone.
void point_by_point(benchmark::State &state, const Points &p) {
  for (auto _ : state) {
    double acc = 0;
    for (std::size_t i = 0; i < kPoints; ++i)
      acc += model()
                 .evaluate(orvik::Source::external,
                           {p.fday[i], p.rad[i], p.theta[i], p.phi[i], p.est[i], p.ist[i], p.by[i]})
                 .x;
    benchmark::DoNotOptimize(acc);
  }
  state.counters["points"] = static_cast<double>(kPoints);
}

const Points &one_time() {
  static const Points p(true, false);
  return p;
}
const Points &series() {
  static const Points p(false, false);
  return p;
}
const Points &series_drivers() {
  static const Points p(false, true);
  return p;
}

using S = orvik::Source;
BENCHMARK_CAPTURE(batch, internal_one_time, S::internal, one_time(), 0);
BENCHMARK_CAPTURE(batch, total_one_time, S::total, one_time(), 0);
BENCHMARK_CAPTURE(batch, external_one_time, S::external, one_time(), 0);
BENCHMARK_CAPTURE(batch, external_series, S::external, series(), 0);
BENCHMARK_CAPTURE(batch, external_series_4_lanes, S::external, series(), 4);
BENCHMARK_CAPTURE(batch, external_series_2_lanes, S::external, series(), 2);
BENCHMARK_CAPTURE(batch, external_series_new_drivers, S::external, series_drivers(), 0);
BENCHMARK_CAPTURE(point_by_point, external_series, series());
BENCHMARK_CAPTURE(point_by_point, external_series_new_drivers, series_drivers());

// The console report, and the median time per point of every benchmark.
class Medians : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> us;
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
      const auto pts = r.counters.find("points");
      if (pts == r.counters.end()) continue;
      const double sec = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      us[r.run_name.args.empty() ? r.run_name.function_name
                                 : r.run_name.function_name + "/" + r.run_name.args] =
          sec / pts->second.value * 1e6;
    }
  }
};

} // namespace

int main(int argc, char **argv) {
  std::vector<char *> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=15", mix = "--benchmark_enable_random_interleaving",
              agg = "--benchmark_report_aggregates_only=true";
  bool given = false;
  for (int i = 1; i < argc; ++i)
    given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  if (!given) {
    args.push_back(reps.data());
    args.push_back(mix.data());
    args.push_back(agg.data());
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  Medians rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  std::printf("\nmedian time per point, microseconds (one thread)\n");
  for (const auto &[name, t] : rep.us)
    std::printf("  %-52s %10.4f\n", name.c_str(), t);
  auto ratio = [&](const char *what, const char *a, const char *b, const char *target) {
    if (rep.us.count(a) && rep.us.count(b))
      std::printf("  %-66s %7.2f   (target %s)\n", what, rep.us[a] / rep.us[b], target);
  };
  std::printf("\nratios of the medians, same run\n");
  ratio("total at one time / internal batch alone, degree 120", "batch/total_one_time",
        "batch/internal_one_time", "<= 1.2");
  ratio("per-point path / batch, external, new time at every point",
        "point_by_point/external_series", "batch/external_series", ">= 3");
  ratio("per-point path / batch, external, new time and drivers at every point",
        "point_by_point/external_series_new_drivers", "batch/external_series_new_drivers", ">= 3");
  ratio("per-point path / batch 4 lanes, external, new time at every point",
        "point_by_point/external_series", "batch/external_series_4_lanes", "");
  ratio("per-point path / batch 2 lanes, external, new time at every point",
        "point_by_point/external_series", "batch/external_series_2_lanes", "");
  ratio("per-point path / batch, external, one time", "point_by_point/external_series",
        "batch/external_one_time", "");
  return 0;
}
