/*
 * Turns the text of one time option into days from 2000-01-01T00:00, or words the message for text
 * that is no time. Written forms (now, ISO, a month) are tried first and do not depend on the
 * format, which decides only what a plain number means. Both functions trim and parse numbers
 * alike, so the message can add advice for a number.
 */
#include "times.hpp"

#include <chrono>
#include <cmath>

#include "csv.hpp"

namespace orvik::cli {

namespace {

// Days from 1970-01-01 (the system clock's epoch) to 2000-01-01.
constexpr double kUnixDay2000 = 10957.0;

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

} // namespace

std::optional<double> time_argument(std::string_view text, TimeFormat fmt) {
  text = trim(text);
  if (lower(text) == "now") {
    // To the whole second, so that a --series from now writes whole seconds.
    const auto since = std::chrono::floor<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // Unix second 946684800 is day 10957, so it becomes 0.0; half a day later gives 0.5.
    return static_cast<double>(since.count()) / 86400.0 - kUnixDay2000;
  }
  if (auto d = orvik::try_day_from_iso(text)) return d;
  // YYYY-MM: the first of the month.
  if (text.size() == 7 && text[4] == '-' && digits(text.substr(0, 4)) && digits(text.substr(5)))
    if (auto d = orvik::try_day_from_iso(std::string(text) + "-01")) return d;
  double v;
  if (!parse_number(text, v)) return std::nullopt;
  // Tested before the format, so NaN passes even in the iso format, where other numbers end in no
  // value.
  if (std::isnan(v)) return v;
  if (fmt == TimeFormat::day) return v;
  if (fmt == TimeFormat::year || fmt == TimeFormat::automatic)
    return orvik::day_from_decimal_year(v);
  return std::nullopt;
}

std::string time_argument_error(const std::string &option, std::string_view text, TimeFormat fmt) {
  std::string out = option + " " + std::string(text) + ": not a time; give an ISO-8601 UTC time " +
                    "(2026-12-21, 2026-12-21T12:00Z, 2026-12-21 12:00:00+02:00), a month " +
                    "(2026-12, its first day) or now (the current UTC time)";
  double v;
  if (fmt == TimeFormat::year)
    out += ", or a decimal year (--time year)";
  else if (fmt == TimeFormat::day)
    out += ", or days from 2000-01-01T00:00 UT (--time day)";
  else if (parse_number(trim(text), v))
    out += "; a number is a time with --time year (a decimal year: " + option + " " +
           std::string(trim(text)) + " --time year) or --time day (days from 2000-01-01)";
  return out;
}

} // namespace orvik::cli
