// The documented ranges of a model: its valid time range and the radius range,
// and the check of a point against them.
#include "orvik/orvik.hpp"

namespace orvik {

namespace {
// A model file without its own range is valid this many days around its epoch.
constexpr double kDefaultHalfRange = 100.0 * 365.25;
} // namespace

std::pair<double, double> Model::valid_time_range() const noexcept {
  const double epoch = epoch_day();
  return {epoch - kDefaultHalfRange, epoch + kDefaultHalfRange};
}

unsigned Model::check_point(double fday, double rad) const noexcept {
  const auto [first, last] = valid_time_range();
  unsigned bits = valid;
  if (fday < first || fday > last) bits |= time_outside;
  if (rad < min_valid_radius) bits |= radius_inside_core;
  if (rad > max_valid_radius) bits |= radius_beyond;
  return bits;
}

} // namespace orvik
