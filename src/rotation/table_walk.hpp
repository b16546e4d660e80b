// The walk of the literal rotations over a rotation table in its storage
// order: degree n = 1..nmax, then the source order, then the geographic
// order (each of the 2n + 1 orders in the order i2m gives them), then the
// harmonics of the pair (the caller's loops, which step the table index).
#pragma once

#include "tmodel.h"

namespace orvik::detail {

// Calls pair(isrc, igeo) for every (source order, geographic order) pair of
// the degrees 1..nmax in storage order, with their coefficient indices
// indx(n, m).
template <class Pair> void for_each_order_pair(int nmax, Pair &&pair) {
  for (int n = 1; n <= nmax; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1) {
      const int isrc = indx(n, i2m(i1));
      for (int i2 = 0; i2 <= 2 * n; ++i2)
        pair(isrc, indx(n, i2m(i2)));
    }
}

} // namespace orvik::detail
