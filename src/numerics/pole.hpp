// The cap around each pole inside which every field synthesis uses the
// formulation that is exact at the poles (numerics/pole_synthesis.hpp):
// sin(theta) taken from theta itself, the order-1 limit of the east
// component, the meridian frame of the longitude at the pole itself. Outside
// the cap the literal formulation is used, and its bits stay as they were.
//
// The cap is the smallest region outside which the literal result stays
// within 1e-9 nT per nT of |B| of an exact reference (docs/internal.md,
// "Near the poles", has the measured figures).
#pragma once

#include <cmath>
#include <numbers>

namespace orvik::detail {

/// Half-width of the cap around each pole, radians of colatitude.
inline constexpr double pole_cap = 3e-4;

/// Whether a colatitude (radians) lies in the cap around the north pole
/// (|theta| <= pole_cap) or the south pole (|theta - pi| <= pole_cap).
/// NaN lies in neither.
inline bool in_pole_cap(double theta) {
  return std::fabs(theta) <= pole_cap || std::fabs(theta - std::numbers::pi) <= pole_cap;
}

} // namespace orvik::detail
