// The one place of the vector widths and their run-time choice.
//
// Two kinds of kernels use them:
// - the exact kernels (batch lanes, the fused internal synthesis, the
//   external lanes): every lane performs the scalar operations of the point
//   path, so they are compiled per target WITHOUT fused multiply-add; their
//   widths are ExactWidth (2, 4 or 8 lanes), chosen by exact_resolve(); the
//   lane type and the per-target build are common/simd_lanes.inc and
//   common/simd_targets.inc (the recipe is there);
// - the regrouped method (src/batch/regrouped*), which may use fused
//   multiply-add: its widths are Width, chosen by resolve(), with one small
//   vector type per width below. Each type names its vector V, its mask M,
//   its width W and whether fma() is fused (one rounding). The AVX types carry
//   target attributes, so they may be used only inside functions compiled for
//   that target (g++ on x86-64; other builds have the portable type alone).
#pragma once

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// Per-target kernels are built (g++ on x86-64 only: other builds, such as the
// clang fuzzers, have the portable width alone).
#define ORVIK_SIMD_X86 1
#endif

namespace orvik::detail::simd {

/// What this processor runs (one detection for every kernel).
struct Cpu {
  bool avx2 = false, avx512f = false, fma = false;
};
inline const Cpu &cpu() noexcept {
  static const Cpu c = [] {
    Cpu k;
#ifdef ORVIK_SIMD_X86
    __builtin_cpu_init(); // the processor model may not be known during static initialisation
    k.avx2 = __builtin_cpu_supports("avx2") != 0;
    k.avx512f = __builtin_cpu_supports("avx512f") != 0;
    k.fma = __builtin_cpu_supports("fma") != 0;
#endif
    return k;
  }();
  return c;
}

/// Lanes of an exact kernel (no fused multiply-add): 2 (the portable build,
/// SSE2 on x86-64), 4 (AVX2) or 8 (AVX-512F).
enum class ExactWidth : int { x2 = 2, x4 = 4, x8 = 8 };

/// The widest exact width this processor runs.
inline ExactWidth exact_widest() noexcept {
  const Cpu &c = cpu();
  return c.avx512f ? ExactWidth::x8 : c.avx2 ? ExactWidth::x4 : ExactWidth::x2;
}

/// The exact width for a lane request: 0 (or more than the processor runs)
/// the widest, otherwise 2, 4 or 8 rounded down. `most` caps it for kernels
/// built for fewer widths (the fused internal synthesis: 4).
inline ExactWidth exact_resolve(int requested, ExactWidth most = ExactWidth::x8) noexcept {
  int top = static_cast<int>(exact_widest());
  if (top > static_cast<int>(most)) top = static_cast<int>(most);
  const int w = requested <= 0 || requested > top ? top
                : requested >= 8                  ? 8
                : requested >= 4                  ? 4
                                                  : 2;
  return static_cast<ExactWidth>(w);
}

/// A kernel width: the portable one (one double, no fused multiply-add),
/// AVX2 with FMA (4 doubles) or AVX-512F with FMA (8 doubles).
enum class Width : int { portable = 1, avx2 = 4, avx512 = 8 };

/// The widest width this processor runs.
inline Width widest() noexcept {
  const Cpu &c = cpu();
  if (c.avx512f && c.fma) return Width::avx512;
  if (c.avx2 && c.fma) return Width::avx2;
  return Width::portable;
}

/// The width for a lane request: 0 the widest; 8 AVX-512F, 4 AVX2, 1 or 2
/// the portable kernel; never wider than the processor runs.
inline Width resolve(unsigned lanes) noexcept {
  const Width top = widest();
  if (lanes == 0) return top;
  const int want = lanes >= 8 ? 8 : lanes >= 4 ? 4 : 1;
  return want <= static_cast<int>(top) ? static_cast<Width>(want) : top;
}

/// Whether the processor has fused multiply-add (so that the scalar
/// variant with FMA may run).
inline bool has_fma() noexcept { return widest() != Width::portable; }

inline const char *name(Width w) noexcept {
  return w == Width::avx512 ? "avx512" : w == Width::avx2 ? "avx2" : "portable";
}

/// Portable: one double, fma() is a multiplication then an addition.
struct Portable {
  using V = double;
  using M = bool;
  static constexpr int W = 1;
  static constexpr bool fused = false;
  static V set1(double a) { return a; }
  static V load(const double *p) { return *p; }
  static void store(double *p, V v) { *p = v; }
  static V add(V a, V b) { return a + b; }
  static V sub(V a, V b) { return a - b; }
  static V mul(V a, V b) { return a * b; }
  static V div(V a, V b) { return a / b; }
  static V fma(V a, V b, V c) { return a * b + c; }  // a b + c
  static V fms(V a, V b, V c) { return a * b - c; }  // a b - c
  static V fnma(V a, V b, V c) { return c - a * b; } // c - a b
  static V round(V a) { return std::nearbyint(a); }
  static V floor(V a) { return std::floor(a); }
  static V abs(V a) { return std::fabs(a); }
  static M eq(V a, V b) { return a == b; }
  static M ge(V a, V b) { return a >= b; }
  static M gt(V a, V b) { return a > b; }
  static M mor(M a, M b) { return a || b; }
  static bool any(M a) { return a; }
  static V select(M m, V a, V b) { return m ? a : b; }
};

#ifdef ORVIK_SIMD_X86
#define ORVIK_SIMD_FMA1 __attribute__((target("fma"), always_inline))
#define ORVIK_SIMD_AVX2 __attribute__((target("avx2,fma"), always_inline))
#define ORVIK_SIMD_AVX512 __attribute__((target("avx512f,fma"), always_inline))

/// Scalar with fused multiply-add: the rounding of one lane of the AVX types
/// (a single point on a processor with FMA).
struct ScalarFma {
  using V = double;
  using M = bool;
  static constexpr int W = 1;
  static constexpr bool fused = true;
  ORVIK_SIMD_FMA1 static V set1(double a) { return a; }
  ORVIK_SIMD_FMA1 static V load(const double *p) { return *p; }
  ORVIK_SIMD_FMA1 static void store(double *p, V v) { *p = v; }
  ORVIK_SIMD_FMA1 static V add(V a, V b) { return a + b; }
  ORVIK_SIMD_FMA1 static V sub(V a, V b) { return a - b; }
  ORVIK_SIMD_FMA1 static V mul(V a, V b) { return a * b; }
  ORVIK_SIMD_FMA1 static V div(V a, V b) { return a / b; }
  ORVIK_SIMD_FMA1 static V fma(V a, V b, V c) { return __builtin_fma(a, b, c); }
  ORVIK_SIMD_FMA1 static V fms(V a, V b, V c) { return __builtin_fma(a, b, -c); }
  ORVIK_SIMD_FMA1 static V fnma(V a, V b, V c) { return __builtin_fma(-a, b, c); }
  ORVIK_SIMD_FMA1 static V round(V a) { return __builtin_nearbyint(a); }
  ORVIK_SIMD_FMA1 static V floor(V a) { return __builtin_floor(a); }
  ORVIK_SIMD_FMA1 static V abs(V a) { return __builtin_fabs(a); }
  ORVIK_SIMD_FMA1 static M eq(V a, V b) { return a == b; }
  ORVIK_SIMD_FMA1 static M ge(V a, V b) { return a >= b; }
  ORVIK_SIMD_FMA1 static M gt(V a, V b) { return a > b; }
  ORVIK_SIMD_FMA1 static M mor(M a, M b) { return a || b; }
  ORVIK_SIMD_FMA1 static bool any(M a) { return a; }
  ORVIK_SIMD_FMA1 static V select(M m, V a, V b) { return m ? a : b; }
};

/// AVX2 with FMA: 4 doubles.
struct Avx2 {
  using V = __m256d;
  using M = __m256d;
  static constexpr int W = 4;
  static constexpr bool fused = true;
  ORVIK_SIMD_AVX2 static V set1(double a) { return _mm256_set1_pd(a); }
  ORVIK_SIMD_AVX2 static V load(const double *p) { return _mm256_loadu_pd(p); }
  ORVIK_SIMD_AVX2 static void store(double *p, V v) { _mm256_storeu_pd(p, v); }
  ORVIK_SIMD_AVX2 static V add(V a, V b) { return _mm256_add_pd(a, b); }
  ORVIK_SIMD_AVX2 static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  ORVIK_SIMD_AVX2 static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  ORVIK_SIMD_AVX2 static V div(V a, V b) { return _mm256_div_pd(a, b); }
  ORVIK_SIMD_AVX2 static V fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
  ORVIK_SIMD_AVX2 static V fms(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
  ORVIK_SIMD_AVX2 static V fnma(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
  ORVIK_SIMD_AVX2 static V round(V a) {
    return _mm256_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  }
  ORVIK_SIMD_AVX2 static V floor(V a) {
    return _mm256_round_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  }
  ORVIK_SIMD_AVX2 static V abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  ORVIK_SIMD_AVX2 static M eq(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  ORVIK_SIMD_AVX2 static M ge(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
  ORVIK_SIMD_AVX2 static M gt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  ORVIK_SIMD_AVX2 static M mor(M a, M b) { return _mm256_or_pd(a, b); }
  ORVIK_SIMD_AVX2 static bool any(M a) { return _mm256_movemask_pd(a) != 0; }
  ORVIK_SIMD_AVX2 static V select(M m, V a, V b) { return _mm256_blendv_pd(b, a, m); }
};

/// AVX-512F with FMA: 8 doubles.
struct Avx512 {
  using V = __m512d;
  using M = __mmask8;
  static constexpr int W = 8;
  static constexpr bool fused = true;
  ORVIK_SIMD_AVX512 static V set1(double a) { return _mm512_set1_pd(a); }
  ORVIK_SIMD_AVX512 static V load(const double *p) { return _mm512_loadu_pd(p); }
  ORVIK_SIMD_AVX512 static void store(double *p, V v) { _mm512_storeu_pd(p, v); }
  ORVIK_SIMD_AVX512 static V add(V a, V b) { return _mm512_add_pd(a, b); }
  ORVIK_SIMD_AVX512 static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
  ORVIK_SIMD_AVX512 static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
  ORVIK_SIMD_AVX512 static V div(V a, V b) { return _mm512_div_pd(a, b); }
  ORVIK_SIMD_AVX512 static V fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
  ORVIK_SIMD_AVX512 static V fms(V a, V b, V c) { return _mm512_fmsub_pd(a, b, c); }
  ORVIK_SIMD_AVX512 static V fnma(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }
  ORVIK_SIMD_AVX512 static V round(V a) {
    return _mm512_maskz_roundscale_pd(0xFF, a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  }
  ORVIK_SIMD_AVX512 static V floor(V a) {
    return _mm512_maskz_roundscale_pd(0xFF, a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  }
  ORVIK_SIMD_AVX512 static V abs(V a) { return _mm512_abs_pd(a); }
  ORVIK_SIMD_AVX512 static M eq(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  ORVIK_SIMD_AVX512 static M ge(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
  ORVIK_SIMD_AVX512 static M gt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  ORVIK_SIMD_AVX512 static M mor(M a, M b) { return static_cast<M>(a | b); }
  ORVIK_SIMD_AVX512 static bool any(M a) { return a != 0; }
  ORVIK_SIMD_AVX512 static V select(M m, V a, V b) { return _mm512_mask_blend_pd(m, b, a); }
};
#endif

} // namespace orvik::detail::simd
