// The input columns: the names orvik knows, and the layout of a header.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings.hpp"
#include "units.hpp"

namespace orvik::cli {

/// What a known column holds.
enum class Slot { time, lat, colat, lon, height, radius, est, ist, imf_by };
inline constexpr std::size_t slot_count = 9;

/// A column name and what it holds; for a time column also the format its
/// name implies.
struct ColumnName {
  std::string_view name; ///< lower case; the header may use any case
  Slot slot;
  TimeFormat time_format = TimeFormat::iso;
};

inline constexpr ColumnName column_names[] = {
    {"time", Slot::time, TimeFormat::iso},
    {"date", Slot::time, TimeFormat::iso},
    {"datetime", Slot::time, TimeFormat::iso},
    {"t", Slot::time, TimeFormat::iso},
    {"year", Slot::time, TimeFormat::year},
    {"decimal_year", Slot::time, TimeFormat::year},
    {"fday", Slot::time, TimeFormat::day},
    {"day", Slot::time, TimeFormat::day},
    {"days", Slot::time, TimeFormat::day},
    {"lat", Slot::lat},
    {"latitude", Slot::lat},
    {"colat", Slot::colat},
    {"colatitude", Slot::colat},
    {"theta", Slot::colat},
    {"lon", Slot::lon},
    {"long", Slot::lon},
    {"longitude", Slot::lon},
    {"phi", Slot::lon},
    {"height", Slot::height},
    {"h", Slot::height},
    {"alt", Slot::height},
    {"altitude", Slot::height},
    {"r", Slot::radius},
    {"rad", Slot::radius},
    {"radius", Slot::radius},
    {"est", Slot::est},
    {"ist", Slot::ist},
    {"imf_by", Slot::imf_by},
    {"imfby", Slot::imf_by},
    {"imf-by", Slot::imf_by},
};

/// What a slot holds, for messages ("cannot read the latitude").
const char *slot_description(Slot s);

/// The known column of a header field, if any. A height or radius name may
/// carry its unit ("height_m", "alt_km", "radius(km)"; units.hpp).
const ColumnName *find_column(std::string_view header_field);

/// Positions of the known columns in the header.
struct Layout {
  std::size_t nfields = 0;
  std::array<int, slot_count> column; ///< -1: absent
  TimeFormat time_format = TimeFormat::iso;
  /// Unit of the height or radius column: from its name, else --height-unit.
  LengthUnit unit = LengthUnit::undeclared;
  std::vector<std::string> names; ///< every header field, unquoted (keys of JSON lines)

  Layout() { column.fill(-1); }
  int operator[](Slot s) const { return column[static_cast<std::size_t>(s)]; }
  bool has(Slot s) const { return (*this)[s] >= 0; }
};

/// The name of the height (geodetic) or radius (geocentric) column as the
/// header gives it; "height" or "radius" when there is none.
std::string length_column(const Layout &L, bool geocentric);

/// Reads the header line; a message when it does not fit the settings.
std::optional<std::string> read_header(std::string_view line, const Settings &s, Layout &layout);

} // namespace orvik::cli
