// Settings of one run of orvik, as read from the command line.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "orvik/orvik.hpp"
#include "units.hpp"

namespace orvik::cli {

enum class TimeFormat { automatic, iso, year, day };
enum class OutputFormat { csv, jsonl };

struct Settings {
  // Files.
  std::string input = "-", output = "-";
  std::string model_dir, main_file, sm_file, gsm_file;
  std::string model;  ///< --model: an SHC or COF file, a model directory or a bundled name
  int max_degree = 0; ///< --max-degree of an imported model (0: every degree)
  // Input.
  bool geocentric = false, radians = false, skip_invalid = false, strict = false;
  TimeFormat time_format = TimeFormat::automatic;
  /// --height-unit: of the height or radius column and the --height/--radius
  /// lists (undeclared: km, with a warning for lengths that look like metres).
  LengthUnit height_unit = LengthUnit::undeclared;
  std::string at;
  // Generated inputs (generate.hpp): --grid, --height/--radius lists, --series.
  std::vector<std::string> grid, series;
  std::vector<double> heights, radii;
  std::vector<double> grid_lat, grid_lon, grid_levels, series_days;
  std::vector<std::string> series_times; ///< each time of --series as written

  char delimiter = ',';
  // Field.
  orvik::Source source = orvik::Source::total;
  std::pair<int, int> degree{1, 0};
  bool has_degree = false;
  double est = 0, ist = 0, imf_by = 0;
  bool drivers_given = false; ///< --est, --ist or --imf-by on the command line
  std::vector<std::string> commands;
  std::array<bool, orvik::external_parts.size()> part_off{}; ///< by orvik::external_parts
  bool verbose = false;
  orvik::Method method = orvik::Method::exact; ///< --method: the internal field's summation
  // Output.
  OutputFormat format = OutputFormat::csv;
  bool units = false;
  int precision = 4;
  bool exact = false;
  bool rates = false; ///< --rates: the secular variation columns
  // Navigation (navigation.hpp).
  bool uncertainty = false;    ///< --uncertainty: the 1-sigma columns and the zone column
  bool zone = false;           ///< --zone: the zone column
  bool grid_variation = false; ///< --grid-variation: the GV column
  std::string drivers;         ///< --drivers FILE: a driver table
  // Magnetic coordinates (coords.hpp): --coords, --frame and their settings.
  std::vector<std::string> coords;
  std::string frame, mlt_convention;
  double ma_height = 0, foot_height = 0, coords_tolerance = 0;
  // Running.
  unsigned threads = 0;
  bool timing = false, no_progress = false;
  std::size_t block_bytes = 1 << 22;
};

/// The whole run: loads the model, reads, evaluates and writes. Returns the
/// exit status.
int run(const Settings &s);

} // namespace orvik::cli
