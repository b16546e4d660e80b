// The magnetic-coordinate columns of the command line: --coords adds named
// columns (centred dipole, Quasi-Dipole and Modified Apex, apex, MLT, modip,
// conjugate point, footpoints), --frame the field vector and the position in
// a frame (GEO, MAG, GSM, SM, GSE). The values come from orvik::coords.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "orvik/coords.hpp"
#include "settings.hpp"

namespace CLI {
class App;
}

namespace orvik::cli {

/// Adds --coords, --frame, --ma-height, --foot-height, --mlt and
/// --coords-tolerance to the command line.
void add_coords_options(CLI::App &app, Settings &s);
/// Checks them after parsing: the message of a wrong value, or none.
std::optional<std::string> check_coords_options(const Settings &s);

class CoordsColumns {
public:
  /// @throws std::invalid_argument for bad settings (check_coords_options first).
  CoordsColumns(const Settings &s, const orvik::Model &m);
  /// Whether the settings ask for any such column.
  static bool wanted(const Settings &s);
  /// The column names, in order ("qd_lat", or with units "qd_lat_deg").
  std::vector<std::string> names(bool units) const;
  /// The values of the columns at one point: time, geocentric position
  /// (km, radians) and the field there in geocentric north, east, down (nT).
  void values(double fday, double rad, double theta, double phi, const orvik::Vector &ned,
              std::vector<double> &out) const;

private:
  unsigned what_ = 0;
  bool frame_ = false;
  orvik::coords::Frame frame_id_ = orvik::coords::Frame::geo;
  double foot_height_ = 0;
  orvik::coords::Coordinates c_;
};

} // namespace orvik::cli
