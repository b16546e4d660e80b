// Time, position and element helpers of the C++ interface.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

#include "orvik/orvik.hpp"

namespace orvik {
namespace {

// Converts ISO texts to day counts from 2000-01-01 and back, positions between geodetic and
// geocentric form, and field vectors between the two frames, and derives field elements with their
// rates. Dates pass through a day number counted from 1970, which kDay2000 shifts. Geocentric
// angles are in radians, geodetic ones in degrees. The rotations use cos_psi and sin_psi, so
// geocentric_from_geodetic or geocentric_frame has to fill them first. Positions that are not
// finite give NaN instead of an error.
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) noexcept {
  // The year is counted from March, which puts the leap day last; January and February belong to
  // the year before.
  y -= m <= 2;
  // Division rounded down: year -1 gives era -1, not 0, which keeps yoe within 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 March gives 0, 1 January gives 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 2000-01-01: y = 1999, era 4, yoe 399, doy 306, doe
  // 146037, so 584388 + 146037 - 719468 = 10957.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t y;
  unsigned m, d;
};

constexpr Civil civil_from_days(std::int64_t z) noexcept {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. On the era's last day, 146096, this is 145999
  // / 365 = 399; without the last term 146000 / 365 would give year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March = 0, so 10 and 11 are January and February, which the return puts back
  // into the next calendar year.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

constexpr std::int64_t kDay2000 = days_from_civil(2000, 1, 1);
static_assert(kDay2000 == 10957);

constexpr bool is_leap(std::int64_t y) noexcept {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr unsigned days_in_month(std::int64_t y, unsigned m) noexcept {
  constexpr unsigned len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be within 1..12, as it indexes the table; try_day_from_iso tests the month first.
  return m == 2 && is_leap(y) ? 29 : len[m - 1];
}

// Reads exactly n decimal digits at text[pos].
bool digits(std::string_view text, std::size_t &pos, int n, int &value) noexcept {
  if (pos + static_cast<std::size_t>(n) > text.size()) return false;
  int v = 0;
  for (int k = 0; k < n; ++k) {
    const char c = text[pos + static_cast<std::size_t>(k)];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // pos and value change only once all n digits are read, so a failure leaves both as they were.
  pos += static_cast<std::size_t>(n);
  value = v;
  return true;
}

bool take(std::string_view text, std::size_t &pos, char c) noexcept {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// Sine and cosine of an angle in degrees, exact at multiples of 90 degrees.
void sincosd(double x, double &s, double &c) noexcept {
  // remainder gives -180..180, so q lies in -2..2 and the sine and cosine are taken of at most 45
  // degrees.
  double r = std::remainder(x, 360.0);
  const double q = std::round(r / 90.0);
  r -= 90.0 * q;
  r *= kDeg;
  const double s0 = std::sin(r), c0 = std::cos(r);
  // The mask maps negative quadrants onto 0..3: 270 degrees becomes -90, q = -1, case 3, giving s
  // = -1 and c = 0.
  switch (static_cast<int>(q) & 3) {
  case 0:
    s = s0, c = c0;
    break;
  case 1:
    s = c0, c = -s0;
    break;
  case 2:
    s = -s0, c = -c0;
    break;
  default:
    s = -c0, c = s0;
    break;
  }
  s += 0.0; // no negative zero
  c += 0.0;
}

// Square of the first eccentricity of the ellipsoid.
constexpr double kE2 = wgs84_f * (2.0 - wgs84_f);

} // namespace

// ---- Time -------------------------------------------------------------------

std::optional<double> try_day_from_iso(std::string_view t) noexcept {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0;
  if (!digits(t, pos, 4, year) || !take(t, pos, '-') || !digits(t, pos, 2, month) ||
      !take(t, pos, '-') || !digits(t, pos, 2, day))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 ||
      static_cast<unsigned>(day) > days_in_month(year, static_cast<unsigned>(month)))
    return std::nullopt;
  int hh = 0, mm = 0, ss = 0, offset_min = 0;
  double frac = 0.0;
  // A date alone means midnight UTC.
  if (pos < t.size()) {
    if (t[pos] != 'T' && t[pos] != 't' && t[pos] != ' ') return std::nullopt;
    ++pos;
    if (!digits(t, pos, 2, hh) || !take(t, pos, ':') || !digits(t, pos, 2, mm)) return std::nullopt;
    if (hh > 23 || mm > 59) return std::nullopt;
    if (take(t, pos, ':')) {
      // Second 60 is refused, so a leap second cannot be given.
      if (!digits(t, pos, 2, ss) || ss > 59) return std::nullopt;
      if (pos < t.size() && t[pos] == '.') {
        // start stays on the point, so that from_chars reads ".25" as 0.25.
        const std::size_t start = pos;
        ++pos;
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9')
          ++pos;
        if (pos == start + 1) return std::nullopt;
        if (std::from_chars(t.data() + start, t.data() + pos, frac).ec != std::errc())
          return std::nullopt;
      }
    }
    if (pos < t.size()) {
      const char c = t[pos];
      if (c == 'Z' || c == 'z') {
        ++pos;
      } else if (c == '+' || c == '-') {
        ++pos;
        int oh = 0, om = 0;
        if (!digits(t, pos, 2, oh) || oh > 23) return std::nullopt;
        if (pos < t.size()) {
          // The colon is optional, so the result is ignored: +05:30, +0530 and +05 are all
          // accepted.
          take(t, pos, ':');
          if (!digits(t, pos, 2, om) || om > 59) return std::nullopt;
        }
        offset_min = (c == '+' ? 1 : -1) * (oh * 60 + om);
      } else {
        return std::nullopt;
      }
    }
  }
  if (pos != t.size()) return std::nullopt;
  const std::int64_t days =
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDay2000;
  // The offset is subtracted to reach UTC, and the sum may leave the day: 2000-01-01T00:30+01:00
  // gives 1800 - 3600 = -1800 s, a day count just below 0.
  const int secs = hh * 3600 + mm * 60 + ss - offset_min * 60;
  return static_cast<double>(days) + (secs + frac) / 86400.0;
}

double day_from_iso(std::string_view text) {
  if (auto d = try_day_from_iso(text)) return *d;
  throw std::invalid_argument("not an ISO-8601 date and time: \"" + std::string(text) + "\"");
}

std::string iso_from_day(double day, int decimals) {
  if (decimals < 0 || decimals > 9)
    throw std::invalid_argument("iso_from_day: decimals not in 0..9");
  // A coarse bound that keeps the integer conversions below in range; the exact test of the year
  // follows once the date is known.
  if (!std::isfinite(day) || day < -800000.0 || day > 3000000.0)
    throw std::invalid_argument("iso_from_day: day outside the years 0000..9999");
  std::int64_t unit = 1;
  for (int k = 0; k < decimals; ++k)
    unit *= 10;
  // floor keeps the fraction non-negative before 2000: -0.25 gives day -1 and 0.75, which is
  // 1999-12-31T18:00:00Z.
  const double whole = std::floor(day);
  auto days = static_cast<std::int64_t>(whole);
  const std::int64_t per_day = 86400 * unit;
  auto ticks =
      static_cast<std::int64_t>(std::llround((day - whole) * 86400.0 * static_cast<double>(unit)));
  // Rounding can fill the whole day: 0.999999 is 86399.91 s, which rounds to 86400 and becomes
  // 00:00:00 of the next day.
  if (ticks >= per_day) {
    ticks -= per_day;
    ++days;
  }
  const Civil c = civil_from_days(days + kDay2000);
  if (c.y < 0 || c.y > 9999)
    throw std::invalid_argument("iso_from_day: day outside the years 0000..9999");
  const std::int64_t secs = ticks / unit, sub = ticks % unit;
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(c.y),
                        c.m, c.d, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                        static_cast<int>(secs % 60));
  std::string out(buf, static_cast<std::size_t>(n));
  if (decimals > 0) {
    // Padded with leading zeros: 5 ticks at 3 decimals print as .005.
    n = std::snprintf(buf, sizeof buf, ".%0*lld", decimals, static_cast<long long>(sub));
    out.append(buf, static_cast<std::size_t>(n));
  }
  out += 'Z';
  return out;
}

// ---- Position -----------------------------------------------------------------

Geocentric geocentric_from_geodetic(double lat, double lon, double h) noexcept {
  Geocentric g;
  if (!std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(h) || lat < -90.0 ||
      lat > 90.0) {
    const double nan = std::nan("");
    return {nan, nan, nan, nan, nan};
  }
  double s, c;
  // The cosine is exactly 0 at the poles, so p is 0 there and theta comes out as exactly 0 or pi.
  sincosd(lat, s, c);
  // Radius of curvature in the prime vertical at this latitude.
  const double n = wgs84_a / std::sqrt(1.0 - kE2 * s * s);
  // At or below the Earth's centre along the vertical (the point's distance
  // from the centre's plane perpendicular to the vertical, n + h - n e2 s^2,
  // not positive): no position with this latitude.
  if (!(n + h - n * kE2 * s * s > 0.0)) {
    const double nan = std::nan("");
    return {nan, nan, nan, nan, nan};
  }
  const double p = (n + h) * c;
  const double z = (n * (1.0 - kE2) + h) * s;
  g.rad = std::hypot(p, z);
  g.theta = std::atan2(p, z);
  g.phi = std::remainder(lon, 360.0) * kDeg;
  // psi = geodetic minus geocentric latitude; geocentric latitude has
  // sine z / r and cosine p / r.
  const double sc = z / g.rad, cc = p / g.rad;
  // Cosine and sine of a difference of angles, formed from the sines and cosines at hand without
  // computing psi.
  g.cos_psi = c * cc + s * sc;
  g.sin_psi = s * cc - c * sc;
  return g;
}

namespace {

// Geodetic latitude (radians) and height (km) of a point of the meridian
// plane at distance p from the axis and z along it.
void meridian_to_geodetic(double p, double z, double &lat, double &h) noexcept {
  // On the axis the height is measured from the polar radius b; z = 0 counts as north.
  if (p == 0.0) {
    const double b = wgs84_a * (1.0 - wgs84_f);
    lat = z >= 0 ? kPi / 2 : -kPi / 2;
    h = std::fabs(z) - b;
    return;
  }
  // This start is already the solution for a point on the ellipsoid's surface.
  double phi = std::atan2(z, p * (1.0 - kE2));
  for (int it = 0; it < 60; ++it) {
    const double s = std::sin(phi);
    const double n = wgs84_a / std::sqrt(1.0 - kE2 * s * s);
    const double next = std::atan2(z + kE2 * n * s, p);
    // The limit of 60 rounds ends the loop even if rounding keeps the steps above this tolerance.
    const bool done = std::fabs(next - phi) <= 1e-16;
    phi = next;
    if (done) break;
  }
  const double s = std::sin(phi), c = std::cos(phi);
  lat = phi;
  // This form has no division by cos(phi), which would lose accuracy near the poles.
  h = p * c + z * s - wgs84_a * std::sqrt(1.0 - kE2 * s * s);
}

} // namespace

Geodetic geodetic_from_geocentric(double rad, double theta, double phi) noexcept {
  if (!std::isfinite(rad) || !std::isfinite(theta) || !std::isfinite(phi)) {
    const double nan = std::nan("");
    return {nan, nan, nan};
  }
  const double p = rad * std::sin(theta), z = rad * std::cos(theta);
  double lat, h;
  meridian_to_geodetic(std::fabs(p), z, lat, h);
  double lon = std::remainder(phi, 2 * kPi);
  // A negative p lies on the opposite meridian: theta = 3 pi / 2 with phi = 0 gives longitude 180
  // degrees.
  if (p < 0) lon = std::remainder(lon + kPi, 2 * kPi); // colatitude beyond pi
  return {lat / kDeg, lon / kDeg, h};
}

Geocentric geocentric_frame(double rad, double theta, double phi) noexcept {
  // The position is handed back as given, even when it is not finite; only psi is worked out.
  Geocentric g{rad, theta, phi, 1.0, 0.0};
  if (!std::isfinite(rad) || !std::isfinite(theta) || !std::isfinite(phi)) {
    g.cos_psi = g.sin_psi = std::nan("");
    return g;
  }
  const double p = rad * std::sin(theta), z = rad * std::cos(theta);
  double lat, h;
  meridian_to_geodetic(std::fabs(p), z, lat, h);
  const double s = std::sin(lat), c = std::cos(lat);
  const double r = std::hypot(p, z);
  const double sc = z / r, cc = std::fabs(p) / r;
  g.cos_psi = c * cc + s * sc;
  g.sin_psi = s * cc - c * sc;
  return g;
}

// A rotation by psi about the y axis, so y and the length f carry over unchanged.
Field to_geodetic_frame(const Field &v, const Geocentric &w) noexcept {
  return {v.x * w.cos_psi + v.z * w.sin_psi, v.y, v.z * w.cos_psi - v.x * w.sin_psi, v.f};
}

Vector to_geodetic_frame(const Vector &v, const Geocentric &w) noexcept {
  return {v.x * w.cos_psi + v.z * w.sin_psi, v.y, v.z * w.cos_psi - v.x * w.sin_psi};
}

// The inverse rotation: the sign of sin_psi is swapped, which undoes to_geodetic_frame for the
// same w.
Field to_geocentric_frame(const Field &v, const Geocentric &w) noexcept {
  return {v.x * w.cos_psi - v.z * w.sin_psi, v.y, v.z * w.cos_psi + v.x * w.sin_psi, v.f};
}

// ---- Elements -------------------------------------------------------------------

Elements elements(double x, double y, double z) noexcept {
  Elements e;
  e.h = std::sqrt(x * x + y * y);
  e.f = std::sqrt(x * x + y * y + z * z);
  e.d = std::atan2(y, x) / kDeg;
  e.i = std::atan2(z, e.h) / kDeg;
  return e;
}

SecularVariation element_rates(double x, double y, double z, double dx, double dy,
                               double dz) noexcept {
  SecularVariation s;
  s.dx = dx;
  s.dy = dy;
  s.dz = dz;
  const double h2 = x * x + y * y;
  const double h = std::sqrt(h2);
  const double f2 = h2 + z * z;
  const double f = std::sqrt(f2);
  // At h = 0 the quotient is undefined; a length growing from zero grows at the length of the rate
  // vector. With x = 3, y = 4, dx = 5, dy = 0 the rate is 15 / 5 = 3.
  s.dh = h > 0.0 ? (x * dx + y * dy) / h : std::sqrt(dx * dx + dy * dy);
  s.df = f > 0.0 ? (x * dx + y * dy + z * dz) / f : std::sqrt(dx * dx + dy * dy + dz * dz);
  // Declination has no direction to turn from when h is 0, hence NaN.
  s.dd = h > 0.0 ? (x * dy - y * dx) / h2 / kDeg : std::numeric_limits<double>::quiet_NaN();
  // Uses s.dh, which must be set before this line.
  s.di = f > 0.0 ? (h * dz - z * s.dh) / f2 / kDeg : std::numeric_limits<double>::quiet_NaN();
  return s;
}

ModelPaths ModelPaths::in_directory(const std::string &dir) {
  std::string base = dir;
  // "data" and "data/" give the same paths; an empty dir stays empty, leaving bare file names
  // relative to the working directory.
  if (!base.empty() && base.back() != '/') base += '/';
  return {base + "orvik-3.1.cof", base + "sm2geo_coeff", base + "gsm2geo_coeff"};
}

} // namespace orvik
