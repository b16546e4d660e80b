// Internal field per point: the fast path, the literal algorithm (plmbar,
// then magfdz with its per-coefficient arrays) and GeographicLib's
// SphericalHarmonic with gradient on the same coefficients, at degree 120
// and at degree 14. Single thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "field/internal.hpp"
#include "modelgen/synthetic_model.hpp"
#include "numerics/fast_synthesis.hpp"
#include "orvik3d1.h"
#include "reference/literal.hpp"

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
#include <GeographicLib/SphericalHarmonic.hpp>

#include "support/geographiclib_model.hpp"
#endif

namespace {

constexpr double kPi = std::numbers::pi;

// A record filled as the loader fills it, from the seeded synthetic model.
std::unique_ptr<tmodel> make_record(int deg) {
  auto m = std::make_unique<tmodel>();
  std::memset(m.get(), 0, sizeof(tmodel));
  orvik::modelgen::SyntheticOptions o;
  o.deg_int = 120;
  o.external = false;
  const auto content = orvik::modelgen::synthetic_main_spec(o);
  m->deg_int = 120;
  m->deg_1st = m->deg_2nd = m->deg_3rd = 20;
  m->ref_day = 5 * 365.25;
  for (int n = 1; n <= 120; ++n)
    for (int mm = 0; mm <= n; ++mm) {
      const auto c = content.coeff(n, mm);
      double *arr[4] = {m->g, m->gs, m->gss, m->gsss};
      for (int a = 0; a < 4; ++a) {
        if (a > 0 && n > 20) continue;
        arr[a][indx(n, mm)] = c[2 * a];
        if (mm > 0) arr[a][indx(n, -mm)] = c[2 * a + 1];
      }
    }
  m->control[CTRL_DEG_INT] = 120;
  m->control[CTRL_DEG_1ST] = m->control[CTRL_DEG_2ND] = m->control[CTRL_DEG_3RD] = 20;
  std::memcpy(m->default_control, m->control, sizeof(tcontrol));
  m->control[CTRL_EST] = m->control[CTRL_IST] = 1;
  m->control[CTRL_DEG_MIN] = 1;
  m->control[CTRL_DEG_MAX] = deg;
  return m;
}

struct Pt {
  double fday, r, theta, phi;
};

std::vector<Pt> points() {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Pt> v(256);
  for (auto &p : v) {
    p.fday = 5 * 365.25 + (u(rng) - 0.5) * 3650.0;
    p.r = 6371.2 + u(rng) * 1000.0;
    p.theta = 0.01 + u(rng) * (kPi - 0.02);
    p.phi = u(rng) * 2.0 * kPi;
  }
  return v;
}

void BM_internal_fast(benchmark::State &state) {
  const auto m = make_record(static_cast<int>(state.range(0)));
  const auto pts = points();
  size_t k = 0;
  for (auto _ : state) {
    const Pt &p = pts[k++ & 255];
    double x, y, z, f;
    orvik::detail::internal_field(*m, p.fday, p.r, p.theta, p.phi, x, y, z, f);
    benchmark::DoNotOptimize(f);
  }
}

void BM_internal_literal(benchmark::State &state) {
  const auto m = make_record(static_cast<int>(state.range(0)));
  const auto pts = points();
  size_t k = 0;
  for (auto _ : state) {
    const Pt &p = pts[k++ & 255];
    double x, y, z, f;
    orvik::detail::internal_field_literal(*m, p.fday, p.r, p.theta, p.phi, x, y, z, f);
    benchmark::DoNotOptimize(f);
  }
}

// The C entry (verbose off): settles slot 0, then the fast path.
void BM_internal_c_entry(benchmark::State &state) {
  const auto m = make_record(static_cast<int>(state.range(0)));
  const auto pts = points();
  size_t k = 0;
  for (auto _ : state) {
    const Pt &p = pts[k++ & 255];
    double x, y, z, f;
    orvik_internal_field_mp(m.get(), p.fday, p.r, p.theta, p.phi, &x, &y, &z, &f);
    benchmark::DoNotOptimize(f);
  }
}

BENCHMARK(BM_internal_fast)->Arg(120)->Arg(14);

// A kernel benchmark: the record of a degree without time terms, its
// coefficients, the points and the width (state ranges: degree, width).
// Not ready (and the benchmark skipped) where the processor lacks the width.
struct KernelCase {
  std::unique_ptr<tmodel> m;
  orvik::detail::InternalCoefficients c{};
  std::vector<Pt> pts = points();
  int width = 0;
  bool ready = false;

  explicit KernelCase(benchmark::State &state)
      : m(make_record(static_cast<int>(state.range(0)))), width(static_cast<int>(state.range(1))) {
    if (width > orvik::detail::internal_sums_widest()) {
      state.SkipWithError("kernel not available on this processor");
      return;
    }
    c.g = m->g;
    c.gs = m->gs;
    c.gss = m->gss;
    c.gsss = m->gsss;
    c.nmin = 1;
    c.lmax = static_cast<int>(state.range(0));
    ready = true;
  }
};

// The synthesis kernels on their own, static coefficients: 128-bit (SSE2)
// and, where the processor has AVX2, 256-bit. Arguments: degree, width.
void BM_internal_kernel(benchmark::State &state) {
  const KernelCase kc(state);
  if (!kc.ready) return;
  size_t k = 0;
  for (auto _ : state) {
    const Pt &p = kc.pts[k++ & 255];
    double x, y, z;
    orvik::detail::internal_sums(kc.c, p.theta, p.phi, p.r, x, y, z, kc.width);
    benchmark::DoNotOptimize(z);
  }
}
BENCHMARK(BM_internal_kernel)->Args({120, 2})->Args({120, 4})->Args({14, 2})->Args({14, 4});

// Per point of a latitude circle of 64 longitudes: the colatitude stage once
// per circle (InternalCircle), the longitude stage per point; compare with
// BM_internal_kernel at the same degree and width. Arguments: degree, width.
void BM_internal_circle(benchmark::State &state) {
  const KernelCase kc(state);
  if (!kc.ready) return;
  size_t k = 0;
  for (auto _ : state) {
    const Pt &p = kc.pts[k++ & 255];
    const orvik::detail::InternalCircle circle(kc.c, p.theta, p.r);
    for (int j = 0; j < 64; ++j) {
      double x, y, z;
      circle.sums(kc.pts[j].phi, x, y, z, kc.width);
      benchmark::DoNotOptimize(z);
    }
  }
  state.SetItemsProcessed(state.iterations() * 64);
  state.counters["per_point"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 64.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_internal_circle)->Args({120, 2})->Args({120, 4})->Args({14, 2})->Args({14, 4});
BENCHMARK(BM_internal_literal)->Arg(120)->Arg(14);
BENCHMARK(BM_internal_c_entry)->Arg(120)->Arg(14);

#ifdef ORVIK_HAVE_GEOGRAPHICLIB
// GeographicLib on the static coefficients of the same record, Schmidt
// normalisation, potential and Cartesian gradient, turned into north, east,
// down components.
void BM_geographiclib(benchmark::State &state) {
  const int N = static_cast<int>(state.range(0));
  const auto m = make_record(N);
  const orvik::testing::GeographicLibModel gl(*m, N);
  const GeographicLib::SphericalHarmonic &sh = gl.sh;
  const auto pts = points();
  size_t k = 0;
  for (auto _ : state) {
    const Pt &p = pts[k++ & 255];
    const double st = std::sin(p.theta), ct = std::cos(p.theta);
    const double sp = std::sin(p.phi), cp = std::cos(p.phi);
    const double X = p.r * st * cp, Y = p.r * st * sp, Z = p.r * ct;
    double gx, gy, gz;
    sh(X, Y, Z, gx, gy, gz);
    const double north = 6371.2 * (gx * ct * cp + gy * ct * sp - gz * st);
    const double east = -6371.2 * (-gx * sp + gy * cp);
    const double down = 6371.2 * (gx * st * cp + gy * st * sp + gz * ct);
    benchmark::DoNotOptimize(north);
    benchmark::DoNotOptimize(east);
    benchmark::DoNotOptimize(down);
  }
}
BENCHMARK(BM_geographiclib)->Arg(120)->Arg(14);
#endif

} // namespace

BENCHMARK_MAIN();
