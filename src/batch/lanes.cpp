// Lane kernels of the batch engine: constants, the record view, the run-time
// choice of the vector width and the kernels themselves (lanes_kernel.inc,
// built once per width).
#include "batch/lanes.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "batch/lanes_tables.hpp"
#include "field/internal.hpp"
#include "numerics/legendre_factors.hpp"
#include "numerics/pole.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvik::detail::batch {

const double kZeroCoeffs[2 * kL + 2] = {};

namespace {
struct TablesInit : Tables {
  TablesInit() {
    std::memset(static_cast<Tables *>(this), 0, sizeof(Tables));
    fill_degree_factors(*this, kL);
    for (int m = 0; m <= kL + 1; ++m)
      order[m] = static_cast<double>(m);
    fill_order_factors(f1, f2, c1, c2, kL, [](int l, int m) { return at(l, m); });
  }
};
} // namespace

const Tables &tables() {
  static const TablesInit t;
  return t;
}

ModelView view(const tmodel &m) {
  const InternalRange r = internal_range(m);
  ModelView v;
  take_coefficients(v, m, r);
  v.ref_day = m.ref_day;
  const int d = highest_time_degree(r);
  v.dany = d < 0 ? 0 : (d > MAX_V_DEG ? MAX_V_DEG : d);
  return v;
}

void coefficients_at(const ModelView &mv, double fday, double *w) {
  const double t = (fday - mv.ref_day) / 365.25;
  const double tt = 0.5 * t * t;
  const double ttt = tt * t / 3.0;
  const int L = mv.lmax < kL ? mv.lmax : kL;
  std::memset(w, 0, sizeof(double) * ORVIK_NCOEFF_INT);
  for (int n = mv.nmin; n <= L; ++n)
    for (int k = n * n - 1; k < n * (n + 2); ++k) {
      double v = mv.g[k];
      if (n <= mv.d1) v += t * mv.gs[k];
      if (n <= mv.d2) v += tt * mv.gss[k];
      if (n <= mv.d3) v += ttt * mv.gsss[k];
      w[k] = v;
    }
}

// The kernels. The addition chains stay as written: no vectorisation across
// them by the compiler (it would need more instructions than it saves).
#if !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-tree-slp-vectorize")
#endif
namespace w2 {
#define ORVIK_LANES_W 2
#include "batch/lanes_kernel.inc"
#undef ORVIK_LANES_W
} // namespace w2
#if !defined(__clang__)
#pragma GCC pop_options
#endif

// (g++ on x86 only: other builds, such as the clang fuzzers, use the 2-lane
// kernel.) The wider kernels are compiled for AVX2 and AVX-512F and chosen at
// run time; no fused multiply-add is enabled, so they round as the scalar
// code does.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ORVIK_HAVE_WIDE_LANES 1
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC optimize("no-tree-slp-vectorize")
namespace w4 {
#define ORVIK_LANES_W 4
#include "batch/lanes_kernel.inc"
#undef ORVIK_LANES_W
} // namespace w4
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f")
#pragma GCC optimize("no-tree-slp-vectorize")
namespace w8 {
#define ORVIK_LANES_W 8
#include "batch/lanes_kernel.inc"
#undef ORVIK_LANES_W
} // namespace w8
#pragma GCC pop_options
#endif

namespace {
int detect_widest() {
#ifdef ORVIK_HAVE_WIDE_LANES
  __builtin_cpu_init(); // the processor model may not be known during static initialisation
  if (__builtin_cpu_supports("avx512f")) return 8;
  if (__builtin_cpu_supports("avx2")) return 4;
#endif
  return 2;
}
} // namespace

int widest() {
  static const int w = detect_widest();
  return w;
}

int resolve_width(int requested) {
  const int top = widest();
  if (requested <= 0 || requested > top) return top;
  if (requested >= 8) return 8;
  if (requested >= 4) return 4;
  return 2;
}

void internal_points(const tmodel &m, std::size_t n, const double *fday, const double *rad,
                     const double *theta, const double *phi, double *x, double *y, double *z,
                     double *f, int width, bool share) {
  if (n == 0) return;
  const ModelView mv = view(m);
  switch (resolve_width(width)) {
#ifdef ORVIK_HAVE_WIDE_LANES
  case 8:
    w8::points(mv, n, fday, rad, theta, phi, x, y, z, f, share);
    break;
  case 4:
    w4::points(mv, n, fday, rad, theta, phi, x, y, z, f, share);
    break;
#endif
  default:
    w2::points(mv, n, fday, rad, theta, phi, x, y, z, f, share);
  }
  // Points in the cap around a pole: the point path's exact formulation.
  for (std::size_t i = 0; i < n; ++i)
    if (in_pole_cap(theta[i])) {
      double ff;
      internal_field(m, fday[i], rad[i], theta[i], phi[i], x[i], y[i], z[i], ff);
      if (f) f[i] = ff;
    }
}

void circle_lanes(int L, const double *w, const double *qn, const double *qe, const double *qd,
                  std::size_t nlon, const double *cs, const double *sn, double *x, double *y,
                  double *z, double *f, int width) {
  switch (resolve_width(width)) {
#ifdef ORVIK_HAVE_WIDE_LANES
  case 8:
    w8::circle(L, w, qn, qe, qd, nlon, cs, sn, x, y, z, f);
    return;
  case 4:
    w4::circle(L, w, qn, qe, qd, nlon, cs, sn, x, y, z, f);
    return;
#endif
  default:
    w2::circle(L, w, qn, qe, qd, nlon, cs, sn, x, y, z, f);
  }
}

void series_lanes(const tmodel &m, int L, const double *qn, const double *qe, const double *qd,
                  const double *cm, const double *sm, std::size_t n, const double *fday, double *x,
                  double *y, double *z, double *f, int width) {
  const ModelView mv = view(m);
  switch (resolve_width(width)) {
#ifdef ORVIK_HAVE_WIDE_LANES
  case 8:
    w8::series(mv, L, qn, qe, qd, cm, sm, n, fday, x, y, z, f);
    return;
  case 4:
    w4::series(mv, L, qn, qe, qd, cm, sm, n, fday, x, y, z, f);
    return;
#endif
  default:
    w2::series(mv, L, qn, qe, qd, cm, sm, n, fday, x, y, z, f);
  }
}

} // namespace orvik::detail::batch
