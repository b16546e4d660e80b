// Length units of the height and radius columns: the unit a header name or
// --height-unit declares, and the check of lengths read as km that look like
// metres.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvik::cli {

enum class LengthUnit { undeclared, km, m, ft };

/// "km", "m" or "ft" (any case); no value for other text.
std::optional<LengthUnit> length_unit_from(std::string_view text);

/// "km", "m" or "ft"; "km" for an undeclared unit (lengths are read as km).
const char *unit_symbol(LengthUnit u);

/// A length in km: metres divided by 1000 (correctly rounded, so "1682" in
/// metres is the double of "1.682" in km), feet times 0.3048 then divided by
/// 1000; km and undeclared lengths as they are.
double to_km(double value, LengthUnit u);

/// A header name with a unit: "height_m", "alt(km)", "radius [ft]" (a base
/// name, then "_UNIT", "(UNIT)" or "[UNIT]", blanks allowed before a
/// bracket). `lowered` is the trimmed, lower-case name. Returns the base name
/// and the unit, or no value.
struct UnitName {
  std::string base;
  LengthUnit unit;
};
std::optional<UnitName> split_unit_name(std::string_view lowered);

/// Undeclared lengths beyond these (km) look like metres: a height above
/// 100 km or below -100 km (a station at 1682 m, a sea floor at -4000 m), a
/// geocentric radius above 100000 km (6371200 is the Earth's radius in
/// metres; the documented range ends at 100000 km).
inline constexpr double kPlainHeightLimitKm = 100.0;
inline constexpr double kPlainRadiusLimitKm = 100000.0;

/// True when a length read as km with no declared unit looks like metres.
bool looks_like_metres(bool radius, double value);

/// Message for such a length in the column named `column` (the --strict
/// error): what was read, and how to declare metres.
std::string metres_message(const std::string &column, bool radius, double value);

/// Counts of the lengths that look like metres, for one warning at the end.
struct MetresCounts {
  long long count = 0;
  long first_line = 0;
  double first_value = 0;
  bool radius = false;
  std::string column; ///< the name of the height or radius column
  void add(double value, long line);
  /// The warning for standard error (empty when none).
  std::string warning() const;
};

} // namespace orvik::cli
