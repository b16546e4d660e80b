#include "generate.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "columns.hpp"
#include "csv.hpp"
#include "times.hpp"

namespace orvik::cli {

namespace {

// Most points a generated input may hold.
constexpr double kMaxPoints = 1e9;

// Shortest text that reads back to the same double.
void append_number(std::string &out, double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Fewest decimals (0..17) whose fixed text reads back to v; 18 when none do.
int decimals_of(double v) {
  char buf[400];
  for (int d = 0; d <= 17; ++d) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
    double back;
    if (r.ec == std::errc() && std::from_chars(buf, r.ptr, back).ec == std::errc() && back == v)
      return d;
  }
  return 18;
}

// v rounded to d decimals (the nearest double of its fixed text); v itself
// when d is 18. A zero has no sign.
double round_to_decimals(double v, int d) {
  if (d < 18) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
    double back;
    if (r.ec == std::errc() && std::from_chars(buf, r.ptr, back).ec == std::errc()) v = back;
  }
  return v == 0.0 ? 0.0 : v;
}

// FIRST:LAST:STEP, both ends included (within a millionth of a step); a LAST
// below FIRST runs downwards (a negative STEP is taken there too). Each value
// is FIRST + i STEP rounded to the decimals of FIRST and STEP as typed, so it
// prints as those digits (0.1 steps give -127.7, not -127.69999999999999).
std::optional<std::string> read_range(const std::string &text, const char *what,
                                      std::vector<double> &values) {
  const auto c1 = text.find(':'), c2 = text.find(':', c1 == std::string::npos ? c1 : c1 + 1);
  double a, b, step;
  if (c1 == std::string::npos || c2 == std::string::npos ||
      !parse_number(std::string_view(text).substr(0, c1), a) ||
      !parse_number(std::string_view(text).substr(c1 + 1, c2 - c1 - 1), b) ||
      !parse_number(std::string_view(text).substr(c2 + 1), step) || !std::isfinite(a) ||
      !std::isfinite(b) || !std::isfinite(step))
    return std::string("--grid ") + text + ": give the " + what + " as FIRST:LAST:STEP";
  if (step == 0.0) return std::string("--grid ") + text + ": STEP must not be 0";
  if (step < 0.0 && b > a)
    return std::string("--grid ") + text +
           ": a negative STEP runs downwards, but LAST is above FIRST (give a positive STEP)";
  const double size = std::fabs(step), sign = b < a ? -1.0 : 1.0;
  const double n = std::floor(std::fabs(b - a) / size + 1e-6) + 1.0;
  if (n > kMaxPoints) return std::string("--grid ") + text + ": too many points";
  const int d = std::max(decimals_of(a), decimals_of(size));
  values.clear();
  for (long long k = 0; k < static_cast<long long>(n); ++k)
    values.push_back(round_to_decimals(a + sign * (static_cast<double>(k) * size), d));
  return std::nullopt;
}

// A duration: a number of days, or a number with the unit s, min, h, d, mo
// (a twelfth of a year) or y (a year of 365.25 days). `years` gets the step
// in years when it is given in y or mo.
bool read_step(std::string text, double &days, std::optional<double> &years) {
  double unit = 1.0, year_unit = 0.0;
  for (const auto &[suffix, f, y] :
       {std::tuple<const char *, double, double>{"min", 1.0 / 1440.0, 0},
        {"mo", 365.25 / 12.0, 1.0 / 12.0},
        {"s", 1.0 / 86400.0, 0},
        {"h", 1.0 / 24.0, 0},
        {"d", 1.0, 0},
        {"y", 365.25, 1.0}}) {
    const std::size_t n = std::strlen(suffix);
    if (text.size() > n && text.compare(text.size() - n, n, suffix) == 0) {
      text.resize(text.size() - n);
      unit = f;
      year_unit = y;
      break;
    }
  }
  double v;
  if (!parse_number(text, v) || !std::isfinite(v) || v <= 0.0) return false;
  days = v * unit;
  years.reset();
  if (year_unit == 1.0)
    years = v;
  else if (year_unit != 0.0)
    years = v / 12.0;
  return true;
}

// Decimals of the second (0..9) the ISO times of a series need: the fewest in
// which START's second and the STEP are whole (within a thousandth of the
// last digit).
int second_decimals(double start_day, double step_day) {
  const double s0 = (start_day - std::floor(start_day)) * 86400.0, st = step_day * 86400.0;
  double scale = 1.0;
  for (int d = 0; d < 9; ++d, scale *= 10.0)
    if (std::fabs(s0 * scale - std::round(s0 * scale)) < 1e-3 &&
        std::fabs(st * scale - std::round(st * scale)) < 1e-3)
      return d;
  return 9;
}

// The text of each time of a series in the output form: ISO-8601 UTC, a
// decimal year or a day count, each the time of START + k STEP (a number
// rounded to the decimals of START and STEP as typed).
std::optional<std::string> series_times(Settings &s, double a, double step,
                                        std::optional<double> step_years, long long n) {
  s.series_times.clear();
  s.series_times.reserve(static_cast<std::size_t>(n));
  std::string text;
  if (s.time_format == TimeFormat::iso) {
    const int d = second_decimals(a, step);
    try {
      for (long long k = 0; k < n; ++k)
        s.series_times.push_back(orvik::iso_from_day(a + static_cast<double>(k) * step, d));
    } catch (const std::invalid_argument &) {
      return "--series: an ISO-8601 time needs a year within 0000..9999 (give --time year or "
             "--time day for other times)";
    }
    return std::nullopt;
  }
  // Decimal years: counted in years when START is a decimal year and the
  // STEP is in years or months; else the year of each day.
  double typed = 0;
  const bool in_years = s.time_format == TimeFormat::year && step_years &&
                        parse_number(s.series[0], typed) &&
                        orvik::day_from_decimal_year(typed) == a;
  const double first = in_years ? typed : a, size = in_years ? *step_years : step;
  const int d = std::max(decimals_of(first), decimals_of(size));
  for (long long k = 0; k < n; ++k) {
    text.clear();
    const double v = round_to_decimals(first + static_cast<double>(k) * size, d);
    append_number(
        text, s.time_format == TimeFormat::year && !in_years ? orvik::decimal_year_from_day(v) : v);
    s.series_times.push_back(text);
  }
  return std::nullopt;
}

// A time of --series: ISO-8601 UTC, a month, now, else a number in the
// --time format (decimal year unless --time day).
bool read_time(const std::string &text, TimeFormat fmt, double &day) {
  const auto d = time_argument(text, fmt);
  if (!d || !std::isfinite(*d)) return false;
  day = *d;
  return true;
}

} // namespace

std::optional<std::string> read_generators(Settings &s) {
  if (!s.grid.empty()) {
    if (auto e = read_range(s.grid[0], "latitudes", s.grid_lat)) return e;
    if (auto e = read_range(s.grid[1], "longitudes", s.grid_lon)) return e;
    for (double v : s.grid_lat)
      if (v < -90.0 || v > 90.0) return "--grid " + s.grid[0] + ": latitudes outside -90..90";
    if (!s.radii.empty() && !s.heights.empty()) return "give --height or --radius, not both";
    s.grid_levels = s.radii.empty() ? s.heights : s.radii;
    if (s.grid_levels.empty()) s.grid_levels = {0.0};
    if (!s.radii.empty()) s.geocentric = true;
    if (s.at.empty()) return "--grid needs --at TIME";
    if (s.input != "-") return "--grid makes its own points: give no INPUT file";
    const double n = static_cast<double>(s.grid_lat.size()) *
                     static_cast<double>(s.grid_lon.size()) *
                     static_cast<double>(s.grid_levels.size());
    if (n > kMaxPoints) return "--grid: too many points";
  } else if (!s.heights.empty() || !s.radii.empty()) {
    return "--height and --radius lists go with --grid";
  }
  if (!s.series.empty()) {
    if (!s.grid.empty()) return "--series and --grid do not go together";
    if (!s.at.empty()) return "--series gives the times: leave out --at";
    double a, b, step;
    std::optional<double> step_years;
    if (!read_time(s.series[0], s.time_format, a) || !read_time(s.series[1], s.time_format, b))
      return "--series " + s.series[0] + " " + s.series[1] +
             ": give START and END as ISO-8601 UTC times, months (2026-12), now, or decimal "
             "years (with --time day: days from 2000.0)";
    if (!read_step(s.series[2], step, step_years))
      return "--series: STEP " + s.series[2] +
             " must be a positive number of days, or a number with s, min, h, d, mo or y";
    if (b < a) return "--series: END is before START";
    const double n = std::floor((b - a) / step + 1e-6) + 1.0;
    if (n > kMaxPoints) return "--series: too many times";
    for (long long k = 0; k < static_cast<long long>(n); ++k)
      s.series_days.push_back(a + static_cast<double>(k) * step);
    // The generated time column: ISO-8601 unless --time year or day.
    if (s.time_format == TimeFormat::automatic) s.time_format = TimeFormat::iso;
    if (auto e = series_times(s, a, step, step_years, static_cast<long long>(n))) return e;
  }
  return std::nullopt;
}

bool generated_input(const Settings &s, std::FILE *in, std::string &text, std::string &error) {
  text.clear();
  if (!s.grid.empty()) {
    // The level column carries the unit --height-unit declares.
    std::string level = s.geocentric ? "radius" : "height";
    if (s.height_unit != LengthUnit::undeclared) (level += '_') += unit_symbol(s.height_unit);
    const std::string d(1, s.delimiter);
    text = "lat" + d + "lon" + d + level + "\n";
    for (double lat : s.grid_lat)
      for (double lon : s.grid_lon)
        for (double lev : s.grid_levels) {
          append_number(text, lat);
          text += s.delimiter;
          append_number(text, lon);
          text += s.delimiter;
          append_number(text, lev);
          text += '\n';
        }
    return true;
  }
  // --series: the first line that is not blank or a comment is the header.
  std::string all;
  char buf[1 << 16];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, in)) > 0;)
    all.append(buf, got);
  if (std::ferror(in)) {
    error = "read error on " + s.input;
    return false;
  }
  std::vector<std::string_view> lines;
  for (std::size_t p = 0; p < all.size();) {
    std::size_t e = all.find('\n', p);
    if (e == std::string::npos) e = all.size();
    lines.emplace_back(all.data() + p, e - p);
    p = e + 1;
  }
  std::size_t k = 0;
  auto skip = [&](std::string_view l) {
    const std::string_view t = trim(l);
    return t.empty() || t.front() == '#';
  };
  while (k < lines.size() && skip(lines[k]))
    ++k;
  if (k == lines.size()) {
    error = "the input has no header line";
    return false;
  }
  std::vector<std::string_view> names;
  if (auto e = split_fields(lines[k], s.delimiter, names)) {
    error = *e;
    return false;
  }
  for (std::string_view name : names) {
    const std::string n = lower(trim(name));
    for (const ColumnName &c : column_names)
      if (c.slot == Slot::time && n == c.name) {
        error = "--series gives the times: the input has a time column (" + n + ")";
        return false;
      }
  }
  std::string_view head = lines[k];
  if (!head.empty() && head.back() == '\r') head.remove_suffix(1);
  text = s.time_format == TimeFormat::iso    ? "time"
         : s.time_format == TimeFormat::year ? "year"
                                             : "fday";
  text += s.delimiter;
  text.append(head);
  text += '\n';
  for (++k; k < lines.size(); ++k) {
    if (skip(lines[k])) continue;
    std::string_view l = lines[k];
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    for (const std::string &t : s.series_times) {
      text += t;
      text += s.delimiter;
      text.append(l);
      text += '\n';
    }
  }
  return true;
}

} // namespace orvik::cli
