// Time series of the activity drivers (orvik::DriverSeries): the table, its
// CSV reader and the hourly rule by which a point takes its drivers.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "common/text_file.hpp"
#include "orvik/orvik.hpp"

namespace orvik {

namespace {

// Stands for a missing value throughout: parse_driver and the constructor store it, and at() tests
// for it with isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kFill = 9999.0; // magnitudes from here on are missing values
constexpr double kMaxDay = 1e8;  // |day| below this: the hour fits in microseconds
constexpr std::int64_t kUsPerHour = 3600000000;

// The comparison is negated so that NaN counts as missing too, as do infinities and both signs:
// 9999 and -9999 are missing, 9998.9 is a value.
bool missing(double v) { return !(std::fabs(v) < kFill); }

std::string number_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The result is a view into the caller's text. A trailing carriage return goes with the blanks, so
// files with CRLF line ends read the same. One pair of quotes is removed last, so blanks inside
// the quotes stay.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

enum class TimeForm { iso, year, day };

// A number, the whole text.
bool parse_double(std::string_view s, double &v) {
  // std::from_chars does not accept a leading plus sign, so it is dropped first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const char *end = s.data() + s.size();
  const auto r = std::from_chars(s.data(), end, v);
  // Trailing characters ("12x") and numbers out of range are refused, but "inf" and "nan" parse as
  // numbers; callers that need a finite value must check for it.
  return r.ec == std::errc() && r.ptr == end && !s.empty();
}

// A driver value: a number, or a missing-value marker (NaN).
bool parse_driver(std::string_view s, double &v) {
  const std::string l = lower(s);
  if (l.empty() || l == "nan" || l == "na" || l == "n/a") {
    v = kNaN;
    return true;
  }
  if (!parse_double(s, v)) return false;
  // A fill number such as 9999 becomes NaN here, as an empty field does, and is not a parse error.
  if (missing(v)) v = kNaN;
  return true;
}

} // namespace

// The hour number counted from day 0, the key by which rows and times are matched. Day 1.25 gives
// 24 + 6 = 30. Flooring keeps the hours in order before day 0: day -0.25 is day -1 plus 0.75, so
// -24 + 18 = -6.
std::optional<std::int64_t> DriverSeries::hour_of(double fday) noexcept {
  // Also refuses NaN, for which the comparison is false.
  if (!(std::fabs(fday) < kMaxDay)) return std::nullopt;
  const double whole = std::floor(fday);
  // fday - whole is exact; the microseconds of the day are rounded.
  const auto us = static_cast<std::int64_t>(std::llround((fday - whole) * 86400e6));
  // A time a rounding error below a full hour has been rounded up to it and falls in the hour it
  // was meant for. A fraction that rounds to the whole day gives 24 here, which is hour 0 of the
  // next day.
  return static_cast<std::int64_t>(whole) * 24 + us / kUsPerHour;
}

DriverSeries::DriverSeries(std::vector<double> fday, std::vector<double> est,
                           std::vector<double> ist, std::vector<double> imf_by)
    : fday_(std::move(fday)), est_(std::move(est)), ist_(std::move(ist)),
      imf_by_(std::move(imf_by)) {
  // The sizes are taken from the members, since the parameters have been moved from.
  const std::size_t n = fday_.size();
  if (est_.size() != n || ist_.size() != n || imf_by_.size() != n)
    throw std::invalid_argument(
        "orvik::DriverSeries: " + std::to_string(n) + " times but " + std::to_string(est_.size()) +
        " Est, " + std::to_string(ist_.size()) + " Ist and " + std::to_string(imf_by_.size()) +
        " IMF-By values (give one of each per time)");
  hour_.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto h = hour_of(fday_[k]);
    if (!h)
      throw std::invalid_argument("orvik::DriverSeries: row " + std::to_string(k + 1) +
                                  ": the time " + number_text(fday_[k]) +
                                  " is not a day count within 1e8 days of 2000.0");
    // Hours must strictly increase, because at() finds its row by binary search and expects one
    // match at most.
    if (k > 0 && *h <= hour_[k - 1])
      throw std::invalid_argument(
          "orvik::DriverSeries: row " + std::to_string(k + 1) + " (day " + number_text(fday_[k]) +
          ") " +
          (*h == hour_[k - 1]
               ? "is in the same clock hour as row " + std::to_string(k) +
                     " (one row per hour: the drivers are hourly values)"
               : "is earlier than row " + std::to_string(k) + " (give the rows in time order)"));
    hour_[k] = *h;
    // Fill values are replaced in place, so at() has only NaN to look for.
    for (double *v : {&est_[k], &ist_[k], &imf_by_[k]})
      if (missing(*v)) *v = kNaN;
  }
}

DriverSeries::Lookup DriverSeries::at(double fday) const noexcept {
  Lookup r;
  // This test must come first: hour_of gives no value for NaN either, and the time would then be
  // treated as an hour without a row.
  if (std::isnan(fday)) {
    r.est = r.ist = r.imf_by = kNaN;
    return r;
  }
  const auto h = hour_of(fday);
  // Only a row of the same clock hour serves; nothing is interpolated or carried over from a
  // neighbouring hour. A time out of range takes the end iterator, so *h is not read below.
  const auto it = h ? std::lower_bound(hour_.begin(), hour_.end(), *h) : hour_.end();
  if (it == hour_.end() || *it != *h) {
    r.est = est_off;
    r.gap = true;
    return r;
  }
  const auto k = static_cast<std::size_t>(it - hour_.begin());
  r.est = est_[k], r.ist = ist_[k], r.imf_by = imf_by_[k];
  // Est and Ist are used as a pair: if either is missing, Est becomes est_off. An Ist that is
  // present is kept, so Est NaN with Ist 5 gives est_off and 5, while Est -20 with Ist NaN gives
  // est_off and 0.
  if (std::isnan(r.est) || std::isnan(r.ist)) {
    r.est = est_off;
    if (std::isnan(r.ist)) r.ist = 0.0;
    r.gap = true;
  }
  // A missing IMF-By alone leaves Est and Ist as they are.
  if (std::isnan(r.imf_by)) {
    r.imf_by = 0.0;
    r.gap = true;
  }
  return r;
}

std::size_t DriverSeries::fill(std::span<const double> fday, std::span<double> est,
                               std::span<double> ist, std::span<double> imf_by) const {
  const std::size_t n = fday.size();
  // Checked before the loop, so a size mismatch leaves the outputs untouched.
  if (est.size() != n || ist.size() != n || imf_by.size() != n)
    throw std::invalid_argument("orvik::DriverSeries::fill: the driver spans must have as many "
                                "elements as the times");
  std::size_t gaps = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Lookup d = at(fday[k]);
    est[k] = d.est, ist[k] = d.ist, imf_by[k] = d.imf_by;
    // A time counts once, however many of its drivers are missing.
    gaps += d.gap;
  }
  return gaps;
}

DriverSeries DriverSeries::read(const std::string &path, char delimiter) {
  std::string text;
  switch (detail::read_text_file(path.c_str(), &text)) {
  case detail::ReadFile::ok:
    break;
  case detail::ReadFile::too_large: {
    std::string m = detail::too_large_text(path.c_str());
    while (!m.empty() && m.back() == '\n')
      m.pop_back();
    throw std::runtime_error(m);
  }
  default:
    throw std::runtime_error(path + ": cannot open the driver table: " + std::strerror(errno));
  }
  return from_text(text, path, delimiter);
}

DriverSeries DriverSeries::from_text(std::string_view text, const std::string &name,
                                     char delimiter) {
  // A UTF-8 byte order mark would otherwise stick to the first column name and keep it from being
  // recognised.
  if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
  std::vector<double> t, e, i, b;
  int col_time = -1, col_est = -1, col_ist = -1, col_by = -1;
  TimeForm form = TimeForm::iso;
  std::size_t nfields = 0;
  bool header = false;
  long line_no = 0;
  std::vector<std::string_view> f;
  // Throws on every call, and the code after a failed check relies on that, for example when it
  // dereferences an optional. line_no is captured by reference, so the message names the current
  // line.
  auto fail = [&](const std::string &what) {
    throw std::invalid_argument(name + ":" + std::to_string(line_no) + ": " + what);
  };
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // Blank and comment lines are counted too, so the numbers in messages match the file.
    ++line_no;
    const std::string_view bare = trim(line);
    if (bare.empty() || bare.front() == '#') continue;
    f.clear();
    // A run of blanks is one separator, so an empty field cannot be written in this form; a
    // missing value needs a marker such as nan or 9999.
    if (delimiter == ' ' || delimiter == '\t') { // runs of blanks and tabs
      for (std::size_t p = 0; p < bare.size();) {
        const std::size_t e = std::min(bare.find_first_of(" \t", p), bare.size());
        f.push_back(trim(bare.substr(p, e - p)));
        p = bare.find_first_not_of(" \t", e);
        if (p == std::string_view::npos) break;
      }
    } else {
      // Splits the untrimmed line, since trimming the whole of "a","b" would take the outer quotes
      // of two different fields. The field is stored before the end test, so "1,2,3," gives four
      // fields, the last one empty.
      for (std::size_t start = 0;;) {
        const std::size_t d = line.find(delimiter, start);
        f.push_back(trim(line.substr(start, d == std::string_view::npos ? d : d - start)));
        if (d == std::string_view::npos) break;
        start = d + 1;
      }
    }
    if (!header) {
      // Columns may come in any order, and unknown names are skipped.
      for (std::size_t k = 0; k < f.size(); ++k) {
        const std::string n = lower(f[k]);
        const int c = static_cast<int>(k);
        int *slot = nullptr;
        if (n == "time" || n == "date" || n == "datetime" || n == "t")
          slot = &col_time, form = TimeForm::iso;
        else if (n == "year" || n == "decimal_year")
          slot = &col_time, form = TimeForm::year;
        else if (n == "fday" || n == "day" || n == "days")
          slot = &col_time, form = TimeForm::day;
        else if (n == "est")
          slot = &col_est;
        else if (n == "ist")
          slot = &col_ist;
        else if (n == "imf_by" || n == "imfby" || n == "imf-by")
          slot = &col_by;
        if (!slot) continue;
        // Time columns of different kinds share one slot, so a header with both year and fday is
        // refused.
        if (*slot >= 0) fail("two columns for the same quantity (\"" + std::string(f[k]) + "\")");
        *slot = c;
      }
      std::string absent;
      if (col_time < 0) absent += " a time (time, year or fday)";
      if (col_est < 0) absent += " est";
      if (col_ist < 0) absent += " ist";
      if (col_by < 0) absent += " imf_by";
      if (!absent.empty())
        fail("the header \"" + std::string(bare) + "\" lacks the column(s)" + absent +
             " (a driver table has a time column, then est, ist, imf_by; empty fields mark "
             "missing values)");
      nfields = f.size();
      header = true;
      continue;
    }
    // Equal field counts keep the column indices taken from the header within every row.
    if (f.size() != nfields)
      fail("expected " + std::to_string(nfields) + " fields, found " + std::to_string(f.size()));
    const std::string_view ts = f[static_cast<std::size_t>(col_time)];
    double day = 0;
    if (form == TimeForm::iso) {
      const auto d = try_day_from_iso(ts);
      if (!d) fail("cannot read the time \"" + std::string(ts) + "\" (an ISO-8601 UTC time)");
      day = *d;
    } else {
      double v;
      if (!parse_double(ts, v) || !std::isfinite(v))
        fail("cannot read the time \"" + std::string(ts) + "\" (" +
             (form == TimeForm::year ? "a decimal year" : "a day count") + ")");
      day = form == TimeForm::year ? day_from_decimal_year(v) : v;
    }
    // The constructor checks range and order again; testing here lets the message give the line of
    // the file.
    const auto hour = hour_of(day);
    if (!hour) fail("the time \"" + std::string(ts) + "\" is too far from 2000.0");
    if (!t.empty()) {
      // Has a value, because only days that passed hour_of are stored in t.
      const std::int64_t last = *hour_of(t.back());
      if (*hour == last)
        fail("a second row in the clock hour of the row before (one row per hour: the drivers "
             "are hourly values)");
      if (*hour < last)
        fail("the time is earlier than that of the row before (give the rows in "
             "time order)");
    }
    double v[3];
    const int cols[3] = {col_est, col_ist, col_by};
    const char *names[3] = {"Est", "Ist", "IMF-By"};
    for (int k = 0; k < 3; ++k) {
      const std::string_view s = f[static_cast<std::size_t>(cols[k])];
      if (!parse_driver(s, v[k]))
        fail(std::string("cannot read the ") + names[k] + " \"" + std::string(s) +
             "\" (a number in nT; empty, NaN or 9999 for a missing value)");
    }
    // Stored only once the whole row has parsed, which keeps the four arrays equally long.
    t.push_back(day);
    e.push_back(v[0]);
    i.push_back(v[1]);
    b.push_back(v[2]);
  }
  if (!header) {
    line_no = std::max(line_no, 1L);
    fail("no header line (a driver table starts with a header such as time,est,ist,imf_by)");
  }
  // A header without rows gives an empty series, in which at() finds no row for any time.
  return DriverSeries(std::move(t), std::move(e), std::move(i), std::move(b));
}

} // namespace orvik
