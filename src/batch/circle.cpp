// The shared values of a latitude circle and the cos/sin tables of its
// longitudes.
#include "batch/circle.hpp"

#include <cmath>

#include "orvik3d1.h"

namespace orvik::detail::batch {

// Entries are ordered by block, then order mm, then point, so one order's values for a block are
// contiguous. L must not exceed kL, or writes spill past the block.
void trig_tables(int L, const double *phi, std::size_t n, std::vector<double> &cs,
                 std::vector<double> &sn) {
  const std::size_t nb = (n + kTrigBlock - 1) / kTrigBlock;
  // Zeros remain in the last block's padding, at non-finite longitudes and in row 0, which the
  // loop never fills although cos(0) is 1.
  cs.assign(nb * (kL + 1) * kTrigBlock, 0.0);
  sn.assign(nb * (kL + 1) * kTrigBlock, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t b = j / kTrigBlock, i = j % kTrigBlock;
    if (!std::isfinite(phi[j])) continue; // such points go to the point path
    for (int mm = 1; mm <= L; ++mm) {
      const double a = static_cast<double>(mm) * phi[j];
      cs[(b * (kL + 1) + mm) * kTrigBlock + i] = std::cos(a);
      sn[(b * (kL + 1) + mm) * kTrigBlock + i] = std::sin(a);
    }
  }
}

void circle_products(CircleProducts &C, int L, double rad, double theta) {
  const double z = std::cos(theta);
  const int inorm = 1;
  plmbar(C.p, C.dp, &z, &L, &inorm);
  double s = std::sin(theta);
  // Keeps the division by s in qe finite at the poles, where sin(theta) vanishes.
  if (std::fabs(s) < 1e-10) s = 1e-10;
  const double b = kRefRadius / rad;
  for (int l = 1; l <= L; ++l) {
    // For l = 1 this is b cubed, and down is -2.
    const double bb = std::pow(b, l + 2);
    const double down = -static_cast<double>(l + 1);
    for (int m = 0; m <= l; ++m) {
      const int j = at(l, m);
      C.qn[j] = C.dp[j] * bb;
      C.qe[j] = static_cast<double>(m) * C.p[j] * bb / s;
      C.qd[j] = down * C.p[j] * bb;
    }
  }
}

} // namespace orvik::detail::batch
