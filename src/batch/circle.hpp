// The shared values of a latitude circle and the cos/sin tables of its
// longitudes, as the exact lane kernels read them (batch/lanes.hpp), and the
// views and output struct those kernels take.
#pragma once

#include <cstddef>
#include <vector>

#include "batch/lanes_tables.hpp"

namespace orvik::detail::batch {

// cos/sin(m phi), m = 1..L, of n longitudes in blocks of kTrigBlock: entry
// ((block * (kL + 1) + m) * kTrigBlock + lane); unused entries (and those of
// a longitude that is not finite) are 0.
void trig_tables(int L, const double *phi, std::size_t n, std::vector<double> &cs,
                 std::vector<double> &sn);

// The shared values of one latitude circle: Legendre values (the literal
// routine, Schmidt norm) and the products qn = dp*bb, qe = m*p*bb/s,
// qd = -(l+1)*p*bb of every (l, m), each formed as the point path forms it.
struct CircleProducts {
  double p[kTri], dp[kTri], qn[kTri], qe[kTri], qd[kTri];
};
void circle_products(CircleProducts &C, int L, double rad, double theta);

// The products of a circle up to degree L, as the kernels read them
// (triangular layout, at(l, m)).
struct ProductsView {
  int L;
  const double *qn, *qe, *qd;
};
inline ProductsView products_view(const CircleProducts &C, int L) { return {L, C.qn, C.qe, C.qd}; }

// The cos/sin tables of n longitudes (trig_tables' layout).
struct TrigView {
  std::size_t n;
  const double *cs, *sn;
};

// Where a kernel writes the field of its points: x, y, z and f, one value
// per point each; f may be null.
struct FieldOut {
  double *x, *y, *z, *f;
};

} // namespace orvik::detail::batch
