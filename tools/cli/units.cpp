/*
 * Finds the unit of a length from a header name or a unit word, converts lengths to km, and words
 * the reports of undeclared lengths that look like metres. A value picked out by looks_like_metres
 * can be put into one error by metres_message, or gathered in MetresCounts for a single warning.
 * Both texts share the limit and advice helpers, so they quote the limits that the test uses.
 */
#include "units.hpp"

#include <charconv>
#include <cmath>

#include "csv.hpp"

namespace orvik::cli {

std::optional<LengthUnit> length_unit_from(std::string_view text) {
  const std::string t = lower(trim(text));
  if (t == "km") return LengthUnit::km;
  if (t == "m") return LengthUnit::m;
  if (t == "ft") return LengthUnit::ft;
  return std::nullopt;
}

const char *unit_symbol(LengthUnit u) {
  return u == LengthUnit::m ? "m" : u == LengthUnit::ft ? "ft" : "km";
}

double to_km(double value, LengthUnit u) {
  // 1000 ft gives 304.8 m, then 0.3048 km.
  return u == LengthUnit::m    ? value / 1000.0
         : u == LengthUnit::ft ? value * 0.3048 / 1000.0
                               : value;
}

std::optional<UnitName> split_unit_name(std::string_view name) {
  std::string_view unit, base;
  if (!name.empty() && (name.back() == ')' || name.back() == ']')) {
    const char open = name.back() == ')' ? '(' : '[';
    const auto p = name.rfind(open);
    if (p == std::string_view::npos) return std::nullopt;
    // For "alt(km)" p is 3 and the size 7, so the two characters from index 4 are the unit.
    unit = name.substr(p + 1, name.size() - p - 2);
    base = trim(name.substr(0, p));
  } else {
    const auto p = name.rfind('_');
    if (p == std::string_view::npos) return std::nullopt;
    unit = name.substr(p + 1);
    base = name.substr(0, p);
  }
  const auto u = length_unit_from(unit);
  // A bare "_m" has no base and "sea_level" no unit, so neither is split.
  if (!u || base.empty()) return std::nullopt;
  return UnitName{std::string(base), *u};
}

bool looks_like_metres(bool radius, double value) {
  // Both tests are strict, so a height of exactly 100 km passes as km, and NaN never counts as
  // metres.
  return radius ? value > kPlainRadiusLimitKm : std::fabs(value) > kPlainHeightLimitKm;
}

namespace {

std::string shortest(double v) {
  char buf[32];
  // Fixed notation keeps 100000 from printing as 1e+05; a value too long for the buffer falls back
  // to std::to_string.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::to_string(v);
}

// The range outside which a length looks like metres.
std::string limit_text(bool radius) {
  return radius ? "above " + shortest(kPlainRadiusLimitKm) + " km"
                : "outside -" + shortest(kPlainHeightLimitKm) + ".." +
                      shortest(kPlainHeightLimitKm) + " km";
}

std::string how_to_declare(const std::string &column, bool radius) {
  const char *what = radius ? "radii" : "heights";
  return std::string(what) + " are read as km; if they are metres, name the column " + column +
         "_m or give --height-unit m (--height-unit km declares km)";
}

} // namespace

std::string metres_message(const std::string &column, bool radius, double value) {
  return std::string("the ") + (radius ? "radius " : "height ") + shortest(value) + " is " +
         limit_text(radius) + " and no unit is declared: " + how_to_declare(column, radius);
}

void MetresCounts::add(double value, long line) {
  // The old count is tested, so only the first call keeps its line and value.
  if (count++ == 0) {
    first_line = line;
    first_value = value;
  }
}

std::string MetresCounts::warning() const {
  if (count == 0) return {};
  const char *what =
      radius ? (count == 1 ? "radius" : "radii") : (count == 1 ? "height" : "heights");
  return "orvik: warning: " + std::to_string(count) + " " + what + " " + limit_text(radius) +
         ", the first " + shortest(first_value) + " on line " + std::to_string(first_line) + ": " +
         how_to_declare(column, radius) + "; evaluated as km (--strict makes this an error)\n";
}

} // namespace orvik::cli
