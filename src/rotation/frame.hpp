// The description of one rotation frame for the fast rotation
// (rotation/fast_rotation.inc): the SM frame has a daily Fourier series per
// table value, the GSM frame an annual series inside each daily term.
#pragma once

#include <type_traits>

namespace orvik::detail {

struct Frame {
  const double *table; // the rotation table, in storage order
  int deg_day;         // daily harmonics 0..6
  int deg_ann;         // annual harmonics 0..6 (annual frames only)
  bool annual;         // an annual series inside each daily term (GSM)
  // Table values per (source order, geographic order) pair.
  int per() const { return (2 * deg_day + 1) * (annual ? 2 * deg_ann + 1 : 1); }
};

// The extent of a frame's series as a type: DD daily and DA annual harmonics
// with an annual series (ANN 1) or without (ANN 0) fixed at compile time, or
// all read from the frame (-1), so that the loops over the full tables of the
// model files (6 daily, 6 annual harmonics) have constant bounds and offsets.
template <int DD, int DA, int ANN> struct Extent {
  static int dd(const Frame &f) { return DD >= 0 ? DD : f.deg_day; }
  static bool annual(const Frame &f) { return ANN >= 0 ? ANN == 1 : f.annual; }
  static int da(const Frame &f) { return DA >= 0 ? DA : f.deg_ann; }
};

// Calls fn with the Extent of the frame: fixed for full tables, else read.
template <class F> void with_extent(const Frame &f, F &&fn) {
  if (f.deg_day == 6 && !f.annual)
    fn(Extent<6, 0, 0>{});
  else if (f.deg_day == 6 && f.annual && f.deg_ann == 6)
    fn(Extent<6, 6, 1>{});
  else
    fn(Extent<-1, -1, -1>{});
}

// Calls f with the number of orders 2n+1 of degree n (1..3) as a constant,
// so that the per-order sums stay in registers.
template <class F> void with_orders(int n, F &&f) {
  switch (n) {
  case 1:
    f(std::integral_constant<int, 3>{});
    break;
  case 2:
    f(std::integral_constant<int, 5>{});
    break;
  default:
    f(std::integral_constant<int, 7>{});
    break;
  }
}

} // namespace orvik::detail
