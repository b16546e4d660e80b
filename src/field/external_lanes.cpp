// The per-time work of the external field for many times at once: W times
// side by side in vector lanes (field/external_lanes.inc, built once per
// width), each lane the scalar sequence of operations of its time.
#include <cstddef>

#include "common/limits.hpp"
#include "common/simd.hpp"
#include "field/external.hpp"
#include "rotation/frame.hpp"
#include "x2geo.h"

namespace orvik::detail {
namespace {

constexpr int kExtDeg = max_external_degree;
constexpr int kMaxH = max_harmonics;

} // namespace

namespace ext_lanes {
#define ORVIK_SIMD_KERNEL "field/external_lanes.inc"
#include "common/simd_targets.inc"
} // namespace ext_lanes

void external_sets_lanes(const tmodel &m, const ExternalLimits &L, std::size_t n,
                         const double *fday, const double *est, const double *ist,
                         const double *imf_by, ExternalSets *out, int width) {
  using Group = void (*)(const tmodel &, const ExternalLimits &, const double *, const double *,
                         const double *, const double *, ExternalSets *);
  Group group = ext_lanes::w2::sets_of_group;
  std::size_t w = 2;
#ifdef ORVIK_SIMD_X86
  switch (simd::exact_resolve(width)) {
  case simd::ExactWidth::x8:
    group = ext_lanes::w8::sets_of_group, w = 8;
    break;
  case simd::ExactWidth::x4:
    group = ext_lanes::w4::sets_of_group, w = 4;
    break;
  default:
    break;
  }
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
