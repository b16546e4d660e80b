// Field-line tracing in centred-dipole coordinates.
//
// A line is followed with the dipole latitude lambda (of the model's own
// centred dipole at the time) as the independent variable and the state
// (ln u, phi): u = r / cos^2(lambda) the dipole L-value (km) and phi the
// dipole longitude. Along a line dr : r dlambda : r cos(lambda) dphi =
// B_r : B_lambda : B_phi, so
//   d ln u / d lambda = B_r / B_lambda + 2 tan(lambda),
//   d phi / d lambda  = B_phi / (B_lambda cos(lambda)),
// both zero for a pure dipole and small (they carry only the non-dipole
// part) for the Earth's field, so an adaptive Dormand-Prince 5(4) step takes
// a line in a few steps. The geodetic (WGS84) height along the line decides
// the events: its maximum (the apex) and crossings of a given height, found
// on the integrator's continuous output, their states then by a step of
// their own. A line on which B_lambda turns (near the dip poles, where the
// horizontal field points away from the dipole pole) cannot be followed
// this way and fails.
#pragma once

#include <array>

#include "orvik/coords.hpp"

namespace orvik::coords::detail {

/// A point of a line: the variable and the state. In dipole coordinates
/// the dipole latitude (radians) and (ln u, phi, 0); in Cartesian
/// coordinates the arc length (km) and the GEO position (km).
struct LineState {
  double lam = 0;
  std::array<double, 3> y{};
};

/// What a trace looks for.
enum class Goal {
  apex,        ///< the highest point above the ellipsoid
  height,      ///< the first crossing of the target height before the apex
  height_after ///< the first crossing of the target height after the apex
};

struct TraceEnd {
  LineState state;
  Vec3 x{}; ///< GEO Cartesian position, km
  Geodetic where{};
  bool apex_passed = false;
  double apex_height = 0; ///< when the apex was passed or is the goal
  LineState apex_state;
  Failure failure = Failure::none;
};

/// One tracer serves one thread (it keeps the field of its last start).
class Tracer {
public:
  /// In dipole coordinates, or (cartesian) along the arc length in GEO
  /// Cartesian coordinates: slower, for the lines that turn in dipole
  /// latitude.
  Tracer(const Model &model, const Options &opt, double fday, const Mat3 &mag,
         bool cartesian = false);

  /// The state of a geodetic point and the rate of height along the line
  /// (km per unit of the variable); failure when its field cannot be traced.
  Failure start(double lat, double lon, double height, LineState &s, double &rate) const;

  /// Follows the line from `s` in the direction `dir` (+1 or -1 in the
  /// variable: toward the north along the field) to the goal.
  TraceEnd run(const LineState &s, double dir, Goal goal, double target) const;

  /// GEO position of a state.
  Vec3 position(const LineState &s) const;
  /// Dipole longitude of a state, degrees (-180, 180].
  double longitude(const LineState &s) const;
  /// +1 in the northern dipole hemisphere, else -1.
  double hemisphere(const LineState &s) const;

private:
  struct Eval {
    std::array<double, 3> f{};
    double height = 0, rate = 0; // geodetic height, d height / d lambda
    Vec3 x{};
    Geodetic where{};
    Failure failure = Failure::none;
  };
  Eval eval(double lam, const std::array<double, 3> &y, bool with_height) const;
  double height_of(const LineState &s) const;

  // The field at the state of the last start() (a tracer serves one call).
  mutable Eval first_;
  mutable LineState first_state_;
  mutable bool has_first_ = false;
  const Model &model_;
  const Options &opt_;
  double fday_;
  Mat3 mag_, back_; // GEO to MAG and back
  bool cartesian_;
};

} // namespace orvik::coords::detail
