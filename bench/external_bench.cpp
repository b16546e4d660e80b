// External field per point, fast path and literal algorithm, and the total
// field per point, on a record of full size: rotation tables with deg_ext 3,
// deg_day 6, deg_ann 6, every external part on, internal degree 120.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "field/external.hpp"
#include "field/internal.hpp"
#include "modelgen/synthetic_model.hpp"
#include "orvik3d1.h"
#include "reference/literal.hpp"
#include "tmodel.h"

namespace {

// Fills a record in memory without going through the loader. make_unique zeroes it first, so
// fields not assigned below stay 0. The generator has a fixed seed, so each benchmark that calls
// this gets identical coefficients and the fast and literal timings can be compared; adding or
// reordering draws changes the values that follow.
std::unique_ptr<tmodel> full_model() {
  using orvik::modelgen::synthetic_rotation;
  auto m = std::make_unique<tmodel>();
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  m->deg_int = MAX_0_DEG;
  m->deg_1st = m->deg_2nd = m->deg_3rd = MAX_V_DEG;
  m->ref_day = 1826.25;
  for (int n = 1; n <= MAX_0_DEG; ++n)
    for (int k = n * n - 1; k < n * (n + 2); ++k) {
      // The coefficients of degree n lie together: n = 1 takes k = 0..2 and n = 2 takes k = 3..7,
      // that is 2n + 1 values each. Time terms stop at MAX_V_DEG, and one draw serves all three
      // arrays.
      const double a = orvik::modelgen::synthetic_amplitude(n);
      m->g[k] = a * u(rng);
      if (n <= MAX_V_DEG) m->gs[k] = m->gss[k] = m->gsss[k] = 1e-3 * a * u(rng);
    }
  for (double &c : m->sm)
    c = 5.0 * u(rng);
  for (double &c : m->gsm)
    c = 5.0 * u(rng);
  m->imfby[1] = 0.2;
  m->imfby[2] = -0.1;
  m->est_fac = 1.0;
  m->sm2geo_deg_ext = m->gsm2geo_deg_ext = 3;
  m->sm2geo_deg_day = m->gsm2geo_deg_day = m->gsm2geo_deg_ann = 6;
  // Running write positions: the loop nesting itself is the storage order (degree, i1, i2, daily,
  // then annual harmonic fastest), so swapping loops would move the coefficients. Degrees 1..3
  // give 9 + 25 + 49 = 83 pairs, hence 83 * 13 = 1079 SM values and 1079 * 13 = 14027 GSM values.
  int ic = 0, jc = 0;
  for (int n = 1; n <= 3; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1)
      for (int i2 = 0; i2 <= 2 * n; ++i2)
        for (int md = -6; md <= 6; ++md) {
          m->coeff_sm2geo[ic++] = synthetic_rotation(1, n, i2m(i1), i2m(i2), md, 0);
          for (int ma = -6; ma <= 6; ++ma)
            m->coeff_gsm2geo[jc++] = synthetic_rotation(2, n, i2m(i1), i2m(i2), md, ma);
        }
  // Listed in slot order. The last two entries are the lowest and highest internal degree, so the
  // total-field benchmarks sum from 1 to MAX_0_DEG.
  const int slots[CTRL_NSLOTS] = {MAX_0_DEG, MAX_V_DEG, MAX_V_DEG, MAX_V_DEG, 3, 3, 1,        1,
                                  3,         3,         1,         1,         1, 1, MAX_0_DEG};
  for (int s = 0; s < CTRL_NSLOTS; ++s)
    m->control[s] = slots[s];
  return m;
}

struct Points {
  std::vector<double> fday, rad, theta, phi;
  // Seeded, so all benchmarks visit the same points in the same order. Colatitude runs from 0.01
  // to 3.13, which keeps clear of both poles, and the radius from 6371.2 to 7371.2.
  explicit Points(int n) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < n; ++i) {
      fday.push_back(1826.0 + 3652.0 * u(rng));
      rad.push_back(6371.2 + 1000.0 * u(rng));
      theta.push_back(0.01 + 3.12 * u(rng));
      phi.push_back(6.28 * u(rng));
    }
  }
};

template <bool Literal> void BM_External(benchmark::State &state) {
  const auto m = full_model();
  const Points p(256);
  std::size_t i = 0;
  double x, y, z;
  for (auto _ : state) {
    // Literal is a compile-time constant, so the optimizer can drop this branch from the timed
    // loop.
    if (Literal)
      orvik::detail::external_field_literal(*m, p.fday[i], p.rad[i], p.theta[i], p.phi[i], -20.0,
                                            -5.0, 3.0, x, y, z);
    else
      orvik::detail::external_field(*m, p.fday[i], p.rad[i], p.theta[i], p.phi[i], -20.0, -5.0, 3.0,
                                    x, y, z);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    benchmark::DoNotOptimize(z);
    // The mask wraps 255 + 1 back to 0. It works only because the point count is 256, a power of
    // two; change both together.
    i = (i + 1) & 255;
  }
}
BENCHMARK(BM_External<false>)->Name("external_field/fast");
BENCHMARK(BM_External<true>)->Name("external_field/literal");

void BM_ExternalEntry(benchmark::State &state) {
  auto m = full_model();
  const Points p(256);
  std::size_t i = 0;
  double x, y, z;
  for (auto _ : state) {
    orvik_external_field_mp(m.get(), p.fday[i], p.rad[i], p.theta[i], p.phi[i], -20.0, -5.0, 3.0,
                            &x, &y, &z);
    benchmark::DoNotOptimize(x);
    i = (i + 1) & 255;
  }
}
BENCHMARK(BM_ExternalEntry)->Name("orvik_external_field_mp");

void BM_Total(benchmark::State &state) {
  auto m = full_model();
  const Points p(256);
  std::size_t i = 0;
  double x, y, z, f;
  for (auto _ : state) {
    orvik_field_mp(m.get(), p.fday[i], p.rad[i], p.theta[i], p.phi[i], -20.0, -5.0, 3.0, &x, &y, &z,
                   &f);
    benchmark::DoNotOptimize(f);
    i = (i + 1) & 255;
  }
}
BENCHMARK(BM_Total)->Name("orvik_field_mp/deg120");

// The total field through the literal algorithms (internal, then external,
// summed and f recomputed as the total-field entry does).
void BM_TotalLiteral(benchmark::State &state) {
  const auto m = full_model();
  const Points p(256);
  std::size_t i = 0;
  double x, y, z, f, xe, ye, ze;
  for (auto _ : state) {
    // The f written here covers the internal part alone and is replaced after the external
    // components are added.
    orvik::detail::internal_field_literal(*m, p.fday[i], p.rad[i], p.theta[i], p.phi[i], x, y, z,
                                          f);
    orvik::detail::external_field_literal(*m, p.fday[i], p.rad[i], p.theta[i], p.phi[i], -20.0,
                                          -5.0, 3.0, xe, ye, ze);
    x += xe;
    y += ye;
    z += ze;
    f = std::sqrt(x * x + y * y + z * z);
    benchmark::DoNotOptimize(f);
    i = (i + 1) & 255;
  }
}
BENCHMARK(BM_TotalLiteral)->Name("total_field/literal/deg120");

} // namespace

BENCHMARK_MAIN();
