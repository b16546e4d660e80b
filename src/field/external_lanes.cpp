// The per-time work of the external field for many times at once: W times
// side by side in vector lanes (field/external_lanes.inc, built once per
// width), each lane the scalar sequence of operations of its time.
#include <cstddef>

#include "common/limits.hpp"
#include "field/external.hpp"
#include "rotation/frame.hpp"
#include "x2geo.h"

namespace orvik::detail {
namespace {

constexpr int kExtDeg = max_external_degree;
constexpr int kMaxH = max_harmonics;

} // namespace

// The addition chains stay as written: no vectorisation across them by the
// compiler.
#if !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-tree-slp-vectorize")
#endif
namespace ext_w2 {
#define ORVIK_EXT_LANES_W 2
#include "field/external_lanes.inc"
#undef ORVIK_EXT_LANES_W
} // namespace ext_w2
#if !defined(__clang__)
#pragma GCC pop_options
#endif

// (g++ on x86 only, as the batch lanes.) Compiled for AVX2 and AVX-512F
// without any fused multiply-add, so they round as the scalar code does.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ORVIK_EXT_WIDE_LANES 1
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC optimize("no-tree-slp-vectorize")
namespace ext_w4 {
#define ORVIK_EXT_LANES_W 4
#include "field/external_lanes.inc"
#undef ORVIK_EXT_LANES_W
} // namespace ext_w4
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f")
#pragma GCC optimize("no-tree-slp-vectorize")
namespace ext_w8 {
#define ORVIK_EXT_LANES_W 8
#include "field/external_lanes.inc"
#undef ORVIK_EXT_LANES_W
} // namespace ext_w8
#pragma GCC pop_options
#endif

void external_sets_lanes(const tmodel &m, const ExternalLimits &L, std::size_t n,
                         const double *fday, const double *est, const double *ist,
                         const double *imf_by, ExternalSets *out, int width) {
  using Group = void (*)(const tmodel &, const ExternalLimits &, const double *, const double *,
                         const double *, const double *, ExternalSets *);
  Group group = ext_w2::sets_of_group;
  std::size_t w = 2;
#ifdef ORVIK_EXT_WIDE_LANES
  if (width >= 8)
    group = ext_w8::sets_of_group, w = 8;
  else if (width >= 4)
    group = ext_w4::sets_of_group, w = 4;
#else
  (void)width;
#endif
  std::size_t b = 0;
  for (; b + w <= n; b += w)
    group(m, L, fday + b, est + b, ist + b, imf_by + b, out + b);
  if (n - b == 1) {
    external_sets(m, L, fday[b], est[b], ist[b], imf_by[b], out[b]);
  } else if (b < n) {
    // A padded tail: the last time in the spare lanes, their sets dropped.
    double t[8], e[8], s[8], y[8];
    ExternalSets o[8];
    for (std::size_t i = 0; i < w; ++i) {
      const std::size_t k = b + i < n ? b + i : n - 1;
      t[i] = fday[k], e[i] = est[k], s[i] = ist[k], y[i] = imf_by[k];
    }
    group(m, L, t, e, s, y, o);
    for (std::size_t i = 0; b + i < n; ++i)
      out[b + i] = o[i];
  }
}

} // namespace orvik::detail
