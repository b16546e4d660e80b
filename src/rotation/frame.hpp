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
