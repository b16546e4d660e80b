// The expressions the bits of the field depend on (common/exact_order.inc),
// for double, in namespace orvik::detail::order; and the domain of a point
// evaluation. Inside an exact kernel (common/simd_targets.inc) the same
// templates are compiled for the kernel's target and also take its lane type.
#pragma once

#include <cmath>
#include <numbers>

namespace orvik::detail {
namespace scalar_order {
template <class T> struct Splat {
  static T of(double a) { return a; }
};
inline double vsqrt(double a) { return std::sqrt(a); }
#include "common/exact_order.inc"
} // namespace scalar_order
namespace order = scalar_order::order;

// A finite time and a position in the domain of the field: radius above 0,
// colatitude in 0..pi, finite longitude (anything else is the field at no
// point).
inline bool in_domain(double fday, double rad, double theta, double phi) noexcept {
  return std::isfinite(fday) && std::isfinite(rad) && std::isfinite(theta) && std::isfinite(phi) &&
         rad > 0.0 && theta >= 0.0 && theta <= std::numbers::pi;
}

} // namespace orvik::detail
