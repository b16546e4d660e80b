#include "generate.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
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

// A duration: a number of days, or a number with the unit s, min, h or d.
bool read_step(std::string text, double &days) {
  double unit = 1.0;
  for (const auto &[suffix, f] : {std::pair<const char *, double>{"min", 1.0 / 1440.0},
                                  {"s", 1.0 / 86400.0},
                                  {"h", 1.0 / 24.0},
                                  {"d", 1.0}}) {
    const std::size_t n = std::strlen(suffix);
    if (text.size() > n && text.compare(text.size() - n, n, suffix) == 0) {
      text.resize(text.size() - n);
      unit = f;
      break;
    }
  }
  double v;
  if (!parse_number(text, v) || !std::isfinite(v) || v <= 0.0) return false;
  days = v * unit;
  return true;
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
    if (!read_time(s.series[0], s.time_format, a) || !read_time(s.series[1], s.time_format, b))
      return "--series " + s.series[0] + " " + s.series[1] +
             ": give START and END as ISO-8601 UTC times, months (2026-12), now, or decimal "
             "years (with --time day: days from 2000.0)";
    if (!read_step(s.series[2], step))
      return "--series: STEP " + s.series[2] +
             " must be a positive number of days, or a number with s, min, h or d";
    if (b < a) return "--series: END is before START";
    const double n = std::floor((b - a) / step + 1e-6) + 1.0;
    if (n > kMaxPoints) return "--series: too many times";
    for (long long k = 0; k < static_cast<long long>(n); ++k)
      s.series_days.push_back(a + static_cast<double>(k) * step);
    s.time_format = TimeFormat::day; // the generated time column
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
  text = "fday";
  text += s.delimiter;
  text.append(head);
  text += '\n';
  for (++k; k < lines.size(); ++k) {
    if (skip(lines[k])) continue;
    std::string_view l = lines[k];
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    for (double t : s.series_days) {
      append_number(text, t);
      text += s.delimiter;
      text.append(l);
      text += '\n';
    }
  }
  return true;
}

} // namespace orvik::cli
