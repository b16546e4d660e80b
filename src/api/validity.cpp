// The check of a point against the documented ranges of a model: its valid
// time range (Model::valid_time_range, in model.cpp) and the radius range.
#include "orvik/orvik.hpp"

namespace orvik {

unsigned Model::check_point(double fday, double rad) const noexcept {
  const auto [first, last] = valid_time_range();
  unsigned bits = valid;
  if (fday < first || fday > last) bits |= time_outside;
  if (rad < min_valid_radius) bits |= radius_inside_core;
  if (rad > max_valid_radius) bits |= radius_beyond;
  return bits;
}

} // namespace orvik
