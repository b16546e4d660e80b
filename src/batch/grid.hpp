// Grids at one time and one set of drivers: latitude circles (one radius and
// colatitude each) times longitudes. The exact method shares the Legendre
// values, powers and products of a circle and the cos/sin tables of each
// longitude, and gives the bits of the point path; the regrouped method sums
// each circle by order first (O(N) per point), which changes the rounding.
#pragma once

#include <cstddef>
#include <vector>

#include "batch/circle.hpp"
#include "batch/engine.hpp"
#include "batch/lanes_tables.hpp"
#include "tmodel.h"

namespace orvik::detail::batch {

enum GridSum : int { kGridExact = 0, kGridRegrouped = 1 };

// Shared data of one grid: the coefficients at its time and cos/sin(m phi)
// of every longitude.
struct GridPlan {
  int L = 0;
  double fday = 0, est = 0, ist = 0, imf_by = 0;
  std::vector<double> w;      // coefficients at fday (zero below the lowest degree)
  std::vector<double> phi;    // longitudes, radians
  std::vector<double> cs, sn; // cos/sin(m phi) in blocks of kTrigBlock longitudes
};
void prepare_grid(const tmodel &m, double fday, const double *drivers, const double *phi,
                  std::size_t nlon, GridPlan &plan);

// Circles [c0, c1) of a grid: circle c has radius rad[c] and colatitude
// theta[c]; its value at longitude j goes to out[base(c) + j * stride] with
// base(c) = (c / nlev) * nlon * nlev + c % nlev and stride = nlev.
void grid_circles(const Engine &eng, int kind, int method, const GridPlan &plan, const double *rad,
                  const double *theta, std::size_t nlev, std::size_t c0, std::size_t c1,
                  const Outputs &out);

} // namespace orvik::detail::batch
