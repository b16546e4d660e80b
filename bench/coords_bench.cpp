// Magnetic coordinates: the cost of a Quasi-Dipole point (field-line trace
// to the apex) against one field evaluation at the same points, per
// integrator tolerance, with the largest difference from a trace at
// tolerance 1e-12 as a counter; centred-dipole coordinates; a satellite
// track on all cores through the threaded batch.
//
//   coords_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "orvik/coords.hpp"

namespace {

using namespace orvik::coords;
constexpr double kPi = 3.14159265358979323846;

// The source tree: the folder above this file's.
std::string source_dir() {
  std::string f = __FILE__;
  f = f.substr(0, f.rfind('/'));
  return f.substr(0, f.rfind('/'));
}
const orvik::Model &igrf() {
  static const orvik::Model m = orvik::Model::from_shc(source_dir() + "/data/IGRF14.shc");
  return m;
}
const double kDay = orvik::day_from_iso("2026-12-21");

struct Pts {
  std::vector<double> lat, lon, h;
};
// Uniform on the sphere up to 80 degrees of latitude, heights 0..1000 km.
const Pts &points() {
  static const Pts p = [] {
    Pts q;
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(-std::sin(80 * kPi / 180), std::sin(80 * kPi / 180)),
        lon(-180, 180), h(0, 1000);
    for (int i = 0; i < 512; ++i) {
      q.lat.push_back(std::asin(u(rng)) * 180 / kPi);
      q.lon.push_back(lon(rng));
      q.h.push_back(h(rng));
    }
    return q;
  }();
  return p;
}

void BM_FieldPoint(benchmark::State &state) {
  const Pts &p = points();
  std::vector<orvik::Geocentric> g;
  for (std::size_t i = 0; i < p.lat.size(); ++i)
    g.push_back(orvik::geocentric_from_geodetic(p.lat[i], p.lon[i], p.h[i]));
  std::size_t i = 0;
  for (auto _ : state) {
    const orvik::Geocentric &q = g[i++ % g.size()];
    benchmark::DoNotOptimize(igrf().internal(kDay, q.rad, q.theta, q.phi));
  }
  state.SetItemsProcessed(state.iterations());
}

// One field evaluation by the regrouped point entry.
void BM_FieldPointRegrouped(benchmark::State &state) {
  const Pts &p = points();
  std::vector<orvik::Point> g;
  for (std::size_t i = 0; i < p.lat.size(); ++i) {
    const orvik::Geocentric q = orvik::geocentric_from_geodetic(p.lat[i], p.lon[i], p.h[i]);
    g.push_back({kDay, q.rad, q.theta, q.phi});
  }
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        igrf().evaluate(orvik::Source::internal, g[i++ % g.size()], orvik::Method::regrouped));
  state.SetItemsProcessed(state.iterations());
}

void BM_CentredDipole(benchmark::State &state) {
  const Coordinates c(igrf());
  const Pts &p = points();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t k = i++ % p.lat.size();
    benchmark::DoNotOptimize(c.centred_dipole(kDay, p.lat[k], p.lon[k], p.h[k]));
  }
  state.SetItemsProcessed(state.iterations());
}

// QD of the points at tolerance 10^-range(0), the field summed exactly
// (range(1) = 0) or regrouped (1); counter max_err_deg: the largest
// difference in QD latitude or longitude from an exact trace at tolerance
// 1e-12.
void BM_QuasiDipole(benchmark::State &state) {
  Options o;
  o.tolerance = std::pow(10.0, -static_cast<double>(state.range(0)));
  o.method = state.range(1) ? orvik::Method::regrouped : orvik::Method::exact;
  const Coordinates c(igrf(), o);
  Options tight;
  tight.tolerance = 1e-12;
  tight.method = orvik::Method::exact;
  const Coordinates ref(igrf(), tight);
  const Pts &p = points();
  double err = 0;
  int failed = 0;
  for (std::size_t k = 0; k < p.lat.size(); ++k) {
    const ApexResult a = c.apex(kDay, p.lat[k], p.lon[k], p.h[k]);
    const ApexResult b = ref.apex(kDay, p.lat[k], p.lon[k], p.h[k]);
    if (a.failure != Failure::none || b.failure != Failure::none) {
      ++failed;
      continue;
    }
    // Within 50 km of its own apex the QD latitude of a point is
    // ill-conditioned (a sqrt of the height difference): left out.
    if (b.apex_height - p.h[k] > 50.0)
      err = std::fmax(err, std::fabs(a.qd_latitude - b.qd_latitude));
    err = std::fmax(err, std::fabs(std::remainder(a.qd_longitude - b.qd_longitude, 360.0)));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t k = i++ % p.lat.size();
    benchmark::DoNotOptimize(c.apex(kDay, p.lat[k], p.lon[k], p.h[k]));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["max_err_deg"] = err;
  state.counters["failed"] = failed;
}

// A satellite track (500 km, inclination 87 degrees, one point a second)
// of range(0) points on all cores, QD and MLT, at tolerance 10^-range(1),
// the field regrouped (range(2) = 1, the default) or exact (0).
void BM_Track(benchmark::State &state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::vector<double> t(n), lat(n), lon(n), h(n, 500.0);
  const double period = 94.6 * 60, inc = 87 * kPi / 180;
  for (std::size_t i = 0; i < n; ++i) {
    const double s = static_cast<double>(i);
    const double u = 2 * kPi * s / period;
    lat[i] = std::asin(std::sin(inc) * std::sin(u)) * 180 / kPi;
    lon[i] = std::remainder(
        std::atan2(std::cos(inc) * std::sin(u), std::cos(u)) * 180 / kPi - s / 240.0, 360.0);
    t[i] = kDay + s / 86400.0;
  }
  Options o;
  o.tolerance = std::pow(10.0, -static_cast<double>(state.range(1)));
  o.method = state.range(2) ? orvik::Method::regrouped : orvik::Method::exact;
  const Coordinates c(igrf(), o);
  std::vector<Row> out(n);
  for (auto _ : state)
    c.compute(q_qd | q_mlt, t, lat, lon, h, 0.0, out);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}

} // namespace

BENCHMARK(BM_FieldPoint);
BENCHMARK(BM_FieldPointRegrouped);
BENCHMARK(BM_CentredDipole);
BENCHMARK(BM_QuasiDipole)
    ->Args({6, 1})
    ->Args({7, 0})
    ->Args({7, 1})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Args({10, 0})
    ->Args({10, 1});
BENCHMARK(BM_Track)
    ->Args({100000, 8, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The 10^6-point track: --benchmark_filter=BM_Track/1000000
BENCHMARK(BM_Track)
    ->Args({1000000, 8, 1})
    ->Args({1000000, 8, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
