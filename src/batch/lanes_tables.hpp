// Constants and shared declarations of the lane kernels (batch engine only).
#pragma once

#include <cstddef>

#include "field/internal.hpp"
#include "tmodel.h"

namespace orvik::detail::batch {

constexpr int kL = MAX_0_DEG;
constexpr int kTri = (kL + 1) * (kL + 2) / 2;
constexpr double kRefRadius = 6371.2; // km
constexpr int at(int l, int m) { return l * (l + 1) / 2 + m; }

// Recurrence and derivative factors, each formed with the Legendre routine's
// own expression (the values of the point path's factor table).
struct Tables {
  double f1[kTri], f2[kTri], c1[kTri], c2[kTri];
  double root[kL + 1], inv_root[kL + 1], zon_a[kL + 1], zon_b[kL + 1], zon_c[kL + 1];
  double sect[kL + 1], d0[kL + 1], dl[kL + 1], down[kL + 1], order[kL + 2];
};
const Tables &tables();

// Zero coefficients, for the degrees below the lowest one summed.
extern const double kZeroCoeffs[2 * kL + 2];

// Degree limits and time factors of a record, as the point path takes them.
struct ModelView {
  const double *g, *gs, *gss, *gsss;
  double ref_day;
  int nmin, lmax, d1, d2, d3;
  int dany; // highest degree with any time term (0: none)
};
ModelView view(const tmodel &m);

// Coefficients of degrees 1..L at one time, as the literal algorithm forms
// them (w = g (+ t gs) (+ tt gss) (+ ttt gsss)), zero below the lowest degree
// summed; w has ORVIK_NCOEFF_INT entries.
void coefficients_at(const ModelView &mv, double fday, double *w);

// Longitudes per block of the grid's cos/sin tables: table entry
// ((block * (kL + 1) + m) * kTrigBlock + lane).
constexpr int kTrigBlock = 16;

} // namespace orvik::detail::batch
