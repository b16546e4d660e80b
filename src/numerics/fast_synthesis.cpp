// Fused internal-source synthesis; every value is formed with the operations
// plmbar and magfdz use, in their order.
#include "numerics/fast_synthesis.hpp"

#include <cmath>
#include <cstring>
#include <memory>

#include "common/exact_order.hpp"
#include "common/limits.hpp"
#include "common/simd.hpp"
#include "numerics/legendre_factors.hpp"
#include "numerics/pole.hpp"
#include "numerics/pole_synthesis.hpp"

namespace orvik::detail {
namespace {

constexpr int kL = MAX_0_DEG;
constexpr int kTri = (kL + 1) * (kL + 2) / 2;
constexpr int at(int l, int m) { return l * (l + 1) / 2 + m; }
constexpr int imin(int a, int b) { return a < b ? a : b; }
constexpr int imax(int a, int b) { return a > b ? a : b; }

// Vector widths of the kernels, in doubles per vector.
enum class Width : int { x2 = 2, x4 = 4 };
// Which stages a kernel run does (fast_synthesis_kernel.inc): both for one
// point, or the colatitude or the longitude stage alone for a circle.
enum class Mode { point, colatitude, longitude };

// ---- Padding: what a block of W orders may read and write ----------------
// A block of orders m..m+W-1 (m <= the last order of its loop) reads and
// writes up to W-1 orders beyond the degree; those entries are never summed
// (the chains see exact zeros there), but they must lie inside the arrays.
//
// Widest vector block; every array is padded for it.
constexpr int kMaxW = static_cast<int>(Width::x4);
// Per-order arrays: kN entries, order m at kOff + m, so that the blocks of
// orders 1..W, W+1..2W, ... start on vector boundaries of 64-byte aligned
// arrays, and each array of a slot (kN entries apart) does too.
constexpr int kN = 136;
constexpr int kOff = 3;
static_assert((kOff + 1) % kMaxW == 0 && kN % kMaxW == 0, "blocks of orders off vector bounds");
// Orders up to kL, a block beyond it, the zeros stored after a degree's
// products (W more) and the derivative read at m + 1.
static_assert(kN >= kOff + kL + 2 * kMaxW + 2, "per-order arrays too short");
// Layout of one slot of the point's working storage: fully normalised row,
// Schmidt row, derivatives (colatitude stage), then six product arrays
// (longitude stage).
constexpr int kFull = 0, kP = kN, kDp = 2 * kN, kT = 3 * kN, kSlot = 9 * kN;
static_assert(kSlot == kT + 6 * kN && kSlot % kMaxW == 0, "slot layout");
// Triangular tables (factors of the recurrences, the kept radial factors of
// a circle): a block of the last degree reads up to W-1 entries past the
// triangle.
constexpr int kTab = kTri + 2 * kMaxW;
static_assert(kTab >= at(kL, kL) + kMaxW, "triangular tables too short");
// Coefficients of one degree n, read as 2n + 2W - 2 entries from g(n,1):
// the record's arrays where that stays inside them, else a copy of
// 2n + 1 + 2W entries (or the zeros of the degrees below the lowest summed).
static_assert(2 * kN >= 2 * kL + 1 + 2 * kMaxW, "copy of the last degrees too short");
// Coefficients brought to the time: degrees up to MAX_V_DEG, read as the
// record's arrays are.
static_assert(ORVIK_NCOEFF_SV == MAX_V_DEG * (MAX_V_DEG + 2), "time-term array size");
constexpr int kTimed = ORVIK_NCOEFF_SV + 2 * kMaxW;

// Constant factors of the recurrences, computed with plmbar's expressions
// (numerics/legendre_factors.hpp and, per degree, here).
// The triangular tables are padded: a block of orders may read past the
// last order of a degree.
struct Factors {
  // f12: f1 of the three-term recurrence (orders 1..l-2), then f2 at +kTab;
  // c12: derivative factors c1 (orders 1..l-1), then c2 at +kTab.
  double f12[2 * kTab];
  double c12[2 * kTab];
  double root[kL + 1];          // sqrt(2l+1)
  double inv_root[kL + 1];      // 1/sqrt(2l+1)
  double zon_a[kL + 1];         // 2l-1
  double zon_b[kL + 1];         // l-1
  double zon_c[kL + 1];         // l
  double sect[kL + 1];          // 4m+2
  double d0[kL + 1];            // -sqrt(l(l+1)/2)
  double dl[kL + 1];            // sqrt(l/2)
  double down[kL + 1];          // -(l+1)
  alignas(64) double order[kN]; // m, at kOff + m

  Factors() {
    fill_degree_factors(*this, kL);
    for (int i = 0; i < 2 * kTab; ++i)
      f12[i] = c12[i] = 0.0;
    for (int m = 0; m + kOff < kN; ++m)
      order[kOff + m] = static_cast<double>(m);
    fill_order_factors(f12, f12 + kTab, c12, c12 + kTab, kL, [](int l, int m) { return at(l, m); });
  }
};

const Factors &factors() {
  static const Factors f;
  return f;
}

// Zero coefficients, for the degrees below the lowest one summed.
constexpr double kZeros[2 * kN] = {};

// State and working storage of one synthesis (about 48 KB, on the stack).
struct Work {
  const InternalCoefficients *co; // longitude stage: the coefficients
  int lmax;
  // Colatitude stage.
  double z, s, sq;    // cos(theta), clamped sin(theta), (1 - z)(1 + z)
  double q, num, den; // sectoral recurrence
  double pz1, pz2;    // unnormalised zonal polynomials of degrees l-1, l-2
  double b;           // a/r
  // Longitude stage.
  double phi;
  double x, y, zs;       // the sums
  double t0x[4], t0z[4]; // order-0 terms of a degree waiting for its chain
  // A circle's radial factors qn, qe, qd of every degree (kTab apart, order
  // m of degree n at at(n, m)), written by the colatitude stage alone, read
  // by the longitude stage alone; unused for a single point.
  double *factors;
  // Per degree d, in slot d & 3: the fully normalised row (kFull), the
  // Schmidt row (kP), the derivatives (kDp) and the six product arrays (kT).
  alignas(64) double slot[4][kSlot];
  alignas(64) double cosm[kN];
  alignas(64) double sinm[kN];
  double bb[kL + 1];   // (a/r)^(l+2)
  double wbuf[2 * kN]; // coefficients of one of the last degrees
  int dtimed;          // degrees 1..dtimed have their coefficients in wtime
  double wtime[kTimed];
};

static_assert(sizeof(Work) < 50 * 1024, "working storage grew");

// Sets entries 0..n-1 (rounded up to a multiple of 4) of a per-order array
// to zero.
void clear(double *a, int n) {
  for (int i = 0; i < n; i += 4)
    a[i] = a[i + 1] = a[i + 2] = a[i + 3] = 0.0;
}

// Coefficients of the degrees with time terms brought to the time, once per
// call, each as order::timed forms it.
void timed_coefficients(Work &wk) {
  const InternalCoefficients &c = *wk.co;
  const int dany = imin(imin(imax(imax(c.d1, c.d2), c.d3), wk.lmax), MAX_V_DEG);
  wk.dtimed = dany;
  if (dany < 1) return;
  double *__restrict w = wk.wtime;
  const order::Taylor<double> tf{c.t, c.tt, c.ttt};
  // Degrees 1..dall have all three terms: one pass over their indices (each
  // formed as at degree dall, the same terms), then one per degree.
  const int dall = imin(imin(c.d1, c.d2), imin(c.d3, wk.lmax));
  const int kall = dall > 0 ? dall * (dall + 2) : 0;
  order::timed_range(w, c, dall, 0, kall, tf);
  for (int n = imax(dall, 0) + 1; n <= dany; ++n)
    order::timed_range(w, c, n, n * n - 1, n * (n + 2), tf);
  const int kany = dany * (dany + 2);
  for (int k = kany; k < kany + 2 * kMaxW; ++k)
    w[k] = 0.0;
}

// Coefficients g(n,1), h(n,1), g(n,2), ... of degree n, readable (any finite
// values beyond order n) up to entry 2n + 2w - 3; w0 receives g(n,0).
const double *coefficients(Work &wk, int n, int w, double &w0) {
  const InternalCoefficients &c = *wk.co;
  if (n < c.nmin) {
    w0 = 0.0;
    return kZeros;
  }
  const int k0 = n * n - 1;
  if (n <= wk.dtimed) {
    w0 = wk.wtime[k0];
    return wk.wtime + n * n;
  }
  if (n * n + 2 * n + 2 * w - 3 < ORVIK_NCOEFF_INT) {
    w0 = c.g[k0];
    return c.g + n * n;
  }
  // Last degrees: a copy, so that the block reads stay inside the array.
  double *wb = wk.wbuf;
  const int nc = 2 * n + 1; // g(n,0), then the pairs
  for (int i = 0; i < nc; ++i)
    wb[i] = c.g[k0 + i];
  for (int i = nc; i < nc + 2 * w; ++i)
    wb[i] = 0.0;
  w0 = wb[0];
  return wb + 1;
}

// Stages of the kernel are inlined into its steps.
#define ORVIK_STAGE static inline __attribute__((always_inline))

// The kernel once per width, 2 and 4 lanes (common/simd_targets.inc).
#define ORVIK_SIMD_KERNEL "numerics/fast_synthesis_kernel.inc"
#define ORVIK_SIMD_MAX_LANES 4
#include "common/simd_targets.inc"

// In the cap around a pole: the exact formulation, with the coefficients
// brought to the time as the literal algorithm does, one at a time.
void pole_sums(const InternalCoefficients &c, int L, double theta, double phi, double r, double &x,
               double &y, double &z) {
  const order::Taylor<double> tf{c.t, c.tt, c.ttt};
  auto coef = [&c, &tf](int k, int n) { return n < c.nmin ? 0.0 : order::timed(c, n, k, tf); };
  const PoleSums s = pole_synthesis<InternalSource>(theta, phi, r, L, 1, coef);
  x = s.x;
  y = s.y;
  z = s.z;
}

// The colatitude stage's state at theta and r, before degree 1.
void start_colatitude(Work &wk, int L, double theta, double r) {
  wk.lmax = L;
  wk.z = std::cos(theta);
  double s = std::sin(theta);
  if (std::fabs(s) < 1e-10) s = 1e-10;
  wk.s = s;
  wk.sq = (1.0 - wk.z) * (1.0 + wk.z);
  wk.q = 1.0;
  wk.num = -1.0;
  wk.den = 0.0;
  wk.pz1 = 1.0;
  wk.pz2 = 0.0;
  wk.b = reference_radius / r;
  // Entries a block may read before they are written (they only feed
  // orders beyond the degree, which are discarded).
  const int used = kOff + L + 2 * kMaxW + 2;
  for (auto &a : wk.slot)
    for (int k = 0; k < kT; k += kN)
      clear(a + k, used);
  wk.slot[0][kFull + kOff] = 1.0; // degree 0
}

// The longitude stage's state at phi, with the coefficients at their time.
void start_longitude(Work &wk, const InternalCoefficients &c, int L, double phi) {
  wk.co = &c;
  wk.lmax = L;
  wk.phi = phi;
  wk.x = wk.y = wk.zs = 0.0;
  for (int k = 0; k < 4; ++k)
    wk.t0x[k] = wk.t0z[k] = 0.0;
  const int used = kOff + L + 2 * kMaxW + 2;
  clear(wk.cosm, used);
  clear(wk.sinm, used);
  timed_coefficients(wk);
}

// The kernel of the width asked for (0: the widest available).
void run(Mode mode, Work &wk, int width) {
#ifdef ORVIK_SIMD_X86
  if (simd::exact_resolve(width, simd::ExactWidth::x4) == simd::ExactWidth::x4) {
    w4::run(mode, wk);
    return;
  }
#endif
  (void)width;
  w2::run(mode, wk);
}

} // namespace

int internal_sums_widest() {
  return static_cast<int>(simd::exact_resolve(0, simd::ExactWidth::x4));
}

void internal_sums(const InternalCoefficients &c, double theta, double phi, double r, double &x,
                   double &y, double &z, int width) {
  x = y = z = 0.0;
  const int L = c.lmax < kL ? c.lmax : kL;
  if (L < 1) return;
  if (in_pole_cap(theta)) {
    pole_sums(c, L, theta, phi, r, x, y, z);
    return;
  }
  Work wk;
  wk.factors = nullptr;
  start_colatitude(wk, L, theta, r);
  start_longitude(wk, c, L, phi);
  run(Mode::point, wk, width);
  x = wk.x;
  y = wk.y;
  z = wk.zs;
}

InternalCircle::InternalCircle(const InternalCoefficients &c, double theta, double r)
    : c_(c), theta_(theta), r_(r), lmax_(c.lmax < kL ? c.lmax : kL), cap_(in_pole_cap(theta)) {
  if (lmax_ < 1 || cap_) return;
  factors_.assign(3 * kTab, 0.0);
  auto wk = std::make_unique<Work>();
  wk->factors = factors_.data();
  start_colatitude(*wk, lmax_, theta, r);
  run(Mode::colatitude, *wk, 0);
}

void InternalCircle::sums(double phi, double &x, double &y, double &z, int width) const {
  x = y = z = 0.0;
  if (lmax_ < 1) return;
  if (cap_) {
    pole_sums(c_, lmax_, theta_, phi, r_, x, y, z);
    return;
  }
  Work wk;
  wk.factors = const_cast<double *>(factors_.data()); // only read in this mode
  wk.z = wk.s = 0.0;
  start_longitude(wk, c_, lmax_, phi);
  run(Mode::longitude, wk, width);
  x = wk.x;
  y = wk.y;
  z = wk.zs;
}

} // namespace orvik::detail
