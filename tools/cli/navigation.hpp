// What orvik gives navigation users: the 1-sigma uncertainty of each element
// (--uncertainty), the compass zone of each point (--zone), grid variation
// (--grid-variation), and the drivers of each point from a driver table
// (--drivers FILE), with the counts of points in the zones and in the
// table's gaps on standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "columns.hpp"
#include "evaluate.hpp"
#include "settings.hpp"

namespace CLI {
class App;
}

namespace orvik::cli {

struct Result;

/// Adds --uncertainty, --zone, --grid-variation and --drivers to the command
/// line (after --est, --ist and --imf-by, which --drivers excludes).
void add_navigation_options(CLI::App &app, Settings &s);

class Navigation {
public:
  /// Checks the options against the model and reads the driver table. An
  /// exit status (with its message written) when they do not fit.
  std::optional<int> prepare(const Settings &s, const orvik::Model &model);
  /// @throws std::runtime_error when the header does not fit --drivers (it
  ///   has a driver column of its own).
  void check_header(const Layout &L) const;
  /// With --drivers: the drivers of every parsed point of the block from
  /// the table, and which points lie in a gap.
  void apply_drivers(Block &b);
  /// The uncertainties, zone and grid variation of point k of the block,
  /// from the field and elements in r (the output frame).
  void complete(Result &r, const Block &b, std::size_t k) const;
  /// Counts the zones and gaps of the first n points of the block (those
  /// written).
  void count(const Block &b, std::size_t n);
  /// The warnings for standard error (empty when none).
  std::string warnings() const;

  bool zone_column() const { return zone_column_; }

private:
  struct Count {
    long long n = 0;
    long first_line = 0;
    void add(long line) {
      if (n++ == 0) first_line = line;
    }
  };
  std::optional<orvik::ErrorModel> em_;
  std::optional<orvik::DriverSeries> drivers_;
  std::string drivers_name_;
  bool zone_column_ = false, zone_warnings_ = false, want_uncertainty_ = false;
  std::vector<char> gap_; ///< per point of the current block
  Count blackout_, caution_, gaps_;
  bool geocentric_ = false;
};

} // namespace orvik::cli
