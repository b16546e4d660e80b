// The regrouped method of the internal field: not the bits of the literal
// algorithm, but within a stated bound of the exact field (docs/batch.md,
// "The regrouped method").
//
// With t = cos theta, u = sin theta, q = a/r and the Schmidt functions
// P_n^m(t) = u^m p_n^m(t):
//  - p_n^m = lambda_nm ph_n^m, ph the monic column polynomials (ph_m = 1,
//    ph_n = t ph_{n-1} - b_nm ph_{n-2}, b_nm = ((n-1)^2 - m^2) /
//    ((2n-1)(2n-3))); lambda_nm is folded into the coefficients of the table
//    (g lambda, -h lambda and (n+1) times both), worked out in long double;
//  - per order m a column recursion in n with q folded in
//    (Ph_n = q^(n-m+2) ph_n and its colatitude companion Eh_n =
//    q^(n-m+2) u dph_n/dt) and six column sums, so no power is formed;
//  - the sum over orders is a complex Horner scheme in z = q u e^{i phi},
//    which forms neither u^m nor cos/sin(m phi) and divides nothing by
//    sin theta: the poles take the exact limits.
// The time terms (degrees <= H) stay in the table as Taylor terms; a group
// of points at one time takes a table of those degrees at its time, any
// other group combines them per lane in the column sums.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/simd.hpp"
#include "tmodel.h"

namespace orvik::detail::regrouped {

constexpr int kEntry = 5;      // {b, g, h, (n+1) g, (n+1) h} (lambda folded in)
constexpr int kHeadTimed = 10; // {b, g0, g1, g2, g3, h0, h1, h2, h3, n+1}

struct Table {
  std::uint64_t id = 0; // unique per table built (keys the per-thread caches)
  int N = 0;            // highest degree summed (0: the field is 0)
  int H = -1;           // degrees 0..H carry time terms (-1: none); H <= N
  double a = 6371.2;    // reference radius, km
  double ref_day = 0;   // time origin of the Taylor terms, days
  // Columns m = N..0, entries n = max(m, H + 1)..N, kEntry doubles each.
  std::vector<double> tail;
  // Columns m = H..0, entries n = m..H, kHeadTimed doubles each.
  std::vector<double> head;
};

// The table of a record: its working degree range (lower degrees zero),
// coefficients and time terms.
std::unique_ptr<Table> make_table(const tmodel &m);

// Points the method evaluates: finite time and position, radius above 0,
// colatitude in 0..pi (the poles included).
bool domain_point(double fday, double rad, double theta, double phi) noexcept;

// Internal field of n points of the domain (structure of arrays); f may be
// null (f = sqrt(h*h + z*z), h = sqrt(x*x + y*y), as the point path forms
// it). Thread-safe.
void points(const Table &t, simd::Width w, std::size_t n, const double *fday, const double *rad,
            const double *theta, const double *phi, double *x, double *y, double *z, double *f);

// One point of the domain: the scalar kernel with fused multiply-add when
// the processor has it (the bits of one lane of the AVX kernels), else the
// portable one.
void point(const Table &t, double fday, double rad, double theta, double phi, double &x, double &y,
           double &z, double &f);
// The same with the scalar kernel of a width: avx512 the FMA kernel for 32
// registers (two columns side by side), avx2 the FMA kernel for 16, portable
// the one without FMA (for tests; never wider than the processor runs).
void point_with(simd::Width w, const Table &t, double fday, double rad, double theta, double phi,
                double &x, double &y, double &z, double &f);

// The kernels' sine and cosine of n values, for tests.
void sincos(simd::Width w, std::size_t n, const double *a, double *s, double *c);

// The tables of a model's records, built on first use; lookups are lock-free
// once built. A model's commands replace its cache (the tables depend on the
// degree range).
class Cache {
public:
  const Table &get(const tmodel &rec);

private:
  static constexpr int kSlots = 64;
  struct Slot {
    std::atomic<const tmodel *> key{nullptr};
    std::atomic<const Table *> table{nullptr};
  };
  Slot slots_[kSlots];
  std::mutex mu_;
  std::vector<std::unique_ptr<Table>> owned_;
};

} // namespace orvik::detail::regrouped
