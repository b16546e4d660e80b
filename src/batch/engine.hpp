// The batch engine: evaluates a range of points, the internal field in vector
// lanes (lanes.hpp) where the lane path reproduces the point path exactly,
// every other point through the point path itself, so each result is
// identical to the bit with a single-point evaluation.
#pragma once

#include <cstddef>

#include "tmodel.h"

namespace orvik::detail::regrouped {
struct Table;
}

namespace orvik::detail::batch {

// Inputs as strided arrays: quantity k (0 fday, 1 rad, 2 theta, 3 phi, 4 est,
// 5 ist, 6 imf_by) of point i is v[k][i * stride[k]]; stride 0 gives every
// point the same value, a null pointer gives 0.
struct Inputs {
  const double *v[7] = {};
  std::size_t stride[7] = {};
  double get(int k, std::size_t i) const { return v[k] ? v[k][i * stride[k]] : 0.0; }
};

// Outputs as strided arrays: point i at x[i * stride]...; f may be null.
struct Outputs {
  double *x = nullptr, *y = nullptr, *z = nullptr, *f = nullptr;
  std::size_t stride = 1;
};

enum Kind : int { kInternal = 0, kExternal = 1, kTotal = 2 };

// The point path of the caller for one point: in = the 7 inputs, out = x, y,
// z, f of the field `kind`.
using PointPath = void (*)(const void *ctx, int kind, const double *in, double *out);

struct Engine {
  const tmodel *rec = nullptr;
  PointPath point = nullptr;
  const void *ctx = nullptr;
  int width = 0;     // lanes: 0 the widest, or 2, 4, 8
  bool share = true; // detect shared times, radii, colatitudes, longitudes
  // The external field of rec evaluated here (its per-time work once per
  // distinct time and drivers); false: through the point path.
  bool external = false;
  // The regrouped method's table of rec: the internal field of every point
  // in the domain (poles included) by that method; null: the exact lanes.
  const regrouped::Table *rg = nullptr;
};

// Points whose internal field the lanes take: finite time and position,
// radius above 0, colatitude in 0..pi outside the cap around each pole
// (numerics/pole.hpp). Every other point goes to the point path.
bool lane_point(double fday, double rad, double theta, double phi) noexcept;

// Evaluates points [b, e) of a batch. Allocates working storage once per
// thread.
void evaluate_range(const Engine &eng, int kind, const Inputs &in, const Outputs &out,
                    std::size_t b, std::size_t e);

// Points per block: thread chunks are whole blocks, a multiple of every lane
// count.
inline constexpr std::size_t kBlock = 8;

} // namespace orvik::detail::batch
