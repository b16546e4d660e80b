// The regrouped method: its table, the kernels of every width (regrouped_kernel.inc,
// compiled once per vector type of common/simd.hpp) and the cache of tables.
#include "batch/regrouped.hpp"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "common/exact_order.hpp"
#include "field/internal.hpp"
#include "orvik/constants.hpp"

namespace orvik::detail::regrouped {

namespace {

constexpr int tri(int n, int m) { return n * (n + 1) / 2 + m; }

// lambda_nm (long double) and b_nm for every (n, m) up to MAX_0_DEG.
struct Factors {
  std::vector<long double> lambda;
  std::vector<double> b;
  Factors() : lambda(tri(MAX_0_DEG, MAX_0_DEG) + 1), b(lambda.size()) {
    long double cm = 1.0L; // Schmidt sectoral constant: P_m^m = cm u^m
    for (int m = 0; m <= MAX_0_DEG; ++m) {
      if (m >= 2) cm *= std::sqrt((2.0L * m - 1) / (2.0L * m));
      long double lam = cm;
      for (int n = m; n <= MAX_0_DEG; ++n) {
        if (n > m)
          lam *= (2.0L * n - 1) /
                 std::sqrt(static_cast<long double>(n) * n - static_cast<long double>(m) * m);
        lambda[tri(n, m)] = lam;
        b[tri(n, m)] = n >= m + 2 ? static_cast<double>((static_cast<long double>(n - 1) * (n - 1) -
                                                         static_cast<long double>(m) * m) /
                                                        ((2.0L * n - 1) * (2.0L * n - 3)))
                                  : 0.0;
      }
    }
  }
};

const Factors &factors() {
  static const Factors f;
  return f;
}

std::atomic<std::uint64_t> next_id{1};

// Time factors as time_factors() forms them, from the time origin.
TimeFactors time_factors_of(double ref_day, double fday) {
  const order::Taylor<double> o = order::taylor(fday, ref_day);
  TimeFactors f;
  f.t = o.t;
  f.tt = o.tt;
  f.ttt = o.ttt;
  return f;
}

// One coefficient at time factors f from its Taylor terms c[0..3], rounded
// as the kernels' timed() rounds it (Fused: one rounding per step).
template <bool Fused> double scalar_at(const double *c, const TimeFactors &f) {
  if constexpr (Fused)
    return std::fma(f.ttt, c[3], std::fma(f.tt, c[2], std::fma(f.t, c[1], c[0])));
  else
    return f.ttt * c[3] + (f.tt * c[2] + (f.t * c[1] + c[0]));
}

} // namespace

// The kernels. No vectorisation by the compiler of the scalar types (the
// operations stay as written).
#if !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-tree-slp-vectorize", "no-tree-loop-vectorize")
#endif
namespace portable {
constexpr bool kPairColumns = false;
using VT = simd::Portable;
#include "numerics/sincos_kernel.inc"
//
#include "batch/regrouped_kernel.inc"
} // namespace portable
#if !defined(__clang__)
#pragma GCC pop_options
#endif

#ifdef ORVIK_SIMD_X86
#pragma GCC push_options
#pragma GCC target("fma")
#pragma GCC optimize("no-tree-slp-vectorize", "no-tree-loop-vectorize")
namespace scalar_fma {
constexpr bool kPairColumns = false;
using VT = simd::ScalarFma;
#include "numerics/sincos_kernel.inc"
//
#include "batch/regrouped_kernel.inc"
} // namespace scalar_fma
#pragma GCC pop_options
// The same scalar kernel with the 32 registers of AVX-512F (for one point).
#pragma GCC push_options
#pragma GCC target("avx512f,fma")
#pragma GCC optimize("no-tree-slp-vectorize", "no-tree-loop-vectorize")
namespace scalar_fma32 {
constexpr bool kPairColumns = true;
using VT = simd::ScalarFma;
#include "numerics/sincos_kernel.inc"
//
#include "batch/regrouped_kernel.inc"
} // namespace scalar_fma32
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace avx2 {
constexpr bool kPairColumns = false;
using VT = simd::Avx2;
#include "numerics/sincos_kernel.inc"
//
#include "batch/regrouped_kernel.inc"
} // namespace avx2
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f,fma")
namespace avx512 {
constexpr bool kPairColumns = false;
using VT = simd::Avx512;
#include "numerics/sincos_kernel.inc"
//
#include "batch/regrouped_kernel.inc"
} // namespace avx512
#pragma GCC pop_options
#endif

std::unique_ptr<Table> make_table(const tmodel &rec) {
  const Factors &fa = factors();
  const InternalRange r = internal_range(rec);
  auto t = std::make_unique<Table>();
  t->id = next_id.fetch_add(1);
  t->N = r.lmax > 0 ? r.lmax : 0;
  t->a = orvik::reference_radius;
  t->ref_day = rec.ref_day;
  int dany = highest_time_degree(r);
  if (dany > MAX_V_DEG) dany = MAX_V_DEG;
  t->H = dany >= 1 ? (dany < t->N ? dany : t->N) : -1;
  if (t->N < 1) t->H = -1;
  const int N = t->N, H = t->H;
  // Coefficient k of the Taylor term j (0 static, 1..3 the time terms) of
  // degree n, zero outside the degree range and the term's degree limit.
  auto term = [&](int j, int n, int k) -> long double {
    if (n < r.nmin || n < 1) return 0.0L;
    switch (j) {
    case 0:
      return rec.g[k];
    case 1:
      return n <= r.d1 ? rec.gs[k] : 0.0;
    case 2:
      return n <= r.d2 ? rec.gss[k] : 0.0;
    default:
      return n <= r.d3 ? rec.gsss[k] : 0.0;
    }
  };
  auto kg = [](int n, int m) { return m == 0 ? n * n - 1 : n * n + 2 * m - 2; };
  t->tail.reserve(static_cast<std::size_t>(kEntry) * tri(N, N));
  for (int m = N; m >= 0; --m)
    for (int n = m > H ? m : H + 1; n <= N; ++n) {
      const long double lam = fa.lambda[tri(n, m)];
      const long double g = n >= 1 ? term(0, n, kg(n, m)) * lam : 0.0L;
      const long double h = n >= 1 && m > 0 ? -term(0, n, kg(n, m) + 1) * lam : 0.0L;
      t->tail.insert(t->tail.end(),
                     {fa.b[tri(n, m)], static_cast<double>(g), static_cast<double>(h),
                      static_cast<double>((n + 1) * g), static_cast<double>((n + 1) * h)});
    }
  for (int m = H; m >= 0; --m)
    for (int n = m; n <= H; ++n) {
      const long double lam = fa.lambda[tri(n, m)];
      double e[kHeadTimed] = {fa.b[tri(n, m)]};
      for (int j = 0; j < 4; ++j) {
        e[1 + j] = n >= 1 ? static_cast<double>(term(j, n, kg(n, m)) * lam) : 0.0;
        e[5 + j] = n >= 1 && m > 0 ? static_cast<double>(-term(j, n, kg(n, m) + 1) * lam) : 0.0;
      }
      e[9] = n + 1.0;
      t->head.insert(t->head.end(), std::begin(e), std::end(e));
    }
  return t;
}

bool domain_point(double fday, double rad, double theta, double phi) noexcept {
  return in_domain(fday, rad, theta, phi);
}

namespace {
void fill_f(std::size_t n, const double *x, const double *y, const double *z, double *f) {
  if (!f) return;
  for (std::size_t i = 0; i < n; ++i)
    f[i] = order::intensity(x[i], y[i], z[i]);
}
} // namespace

void points(const Table &t, simd::Width w, std::size_t n, const double *fday, const double *rad,
            const double *theta, const double *phi, double *x, double *y, double *z, double *f) {
  if (n == 0) return;
  switch (simd::resolve(static_cast<unsigned>(w))) {
#ifdef ORVIK_SIMD_X86
  case simd::Width::avx512:
    avx512::run<2>(t, n, fday, rad, theta, phi, x, y, z);
    break;
  case simd::Width::avx2: // 16 registers: two vectors a group spill (measured slower at
                          // every degree, 13 and 14 included)
    avx2::run<1>(t, n, fday, rad, theta, phi, x, y, z);
    break;
#endif
  default:
    portable::run<1>(t, n, fday, rad, theta, phi, x, y, z);
  }
  fill_f(n, x, y, z, f);
}

void point(const Table &t, double fday, double rad, double theta, double phi, double &x, double &y,
           double &z, double &f) {
  point_with(simd::widest(), t, fday, rad, theta, phi, x, y, z, f);
}

void point_with(simd::Width w, const Table &t, double fday, double rad, double theta, double phi,
                double &x, double &y, double &z, double &f) {
  switch (simd::resolve(static_cast<unsigned>(w))) {
#ifdef ORVIK_SIMD_X86
  case simd::Width::avx512:
    scalar_fma32::run<1>(t, 1, &fday, &rad, &theta, &phi, &x, &y, &z);
    break;
  case simd::Width::avx2:
    scalar_fma::run<1>(t, 1, &fday, &rad, &theta, &phi, &x, &y, &z);
    break;
#endif
  default:
    portable::run<1>(t, 1, &fday, &rad, &theta, &phi, &x, &y, &z);
  }
  fill_f(1, &x, &y, &z, &f);
}

void sincos(simd::Width w, std::size_t n, const double *a, double *s, double *c) {
  switch (simd::resolve(static_cast<unsigned>(w))) {
#ifdef ORVIK_SIMD_X86
  case simd::Width::avx512:
    avx512::sincos_array(n, a, s, c);
    return;
  case simd::Width::avx2:
    avx2::sincos_array(n, a, s, c);
    return;
#endif
  default:
    portable::sincos_array(n, a, s, c);
  }
}

const Table &Cache::get(const tmodel &rec) {
  for (Slot &s : slots_) {
    const tmodel *k = s.key.load(std::memory_order_acquire);
    if (k == &rec) return *s.table.load(std::memory_order_acquire);
    if (!k) break;
  }
  std::lock_guard<std::mutex> lock(mu_);
  for (Slot &s : slots_) {
    const tmodel *k = s.key.load(std::memory_order_acquire);
    if (k == &rec) return *s.table.load(std::memory_order_acquire);
    if (!k) {
      owned_.push_back(make_table(rec));
      s.table.store(owned_.back().get(), std::memory_order_release);
      s.key.store(&rec, std::memory_order_release);
      return *owned_.back();
    }
  }
  // More records than slots: a table of this thread, rebuilt per call.
  thread_local std::unique_ptr<Table> spare;
  spare = make_table(rec);
  return *spare;
}

} // namespace orvik::detail::regrouped
