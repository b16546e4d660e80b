// The solar ephemeris, the centred dipole, the frames GEO, MAG, GSM, SM and
// GSE of a time, centred-dipole coordinates and magnetic local time.
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "orvik/coords.hpp"

namespace orvik::coords {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

Vec3 cross(const Vec3 &a, const Vec3 &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector gives NaN components, so callers need a nonzero argument; mag_axes tests for that
// case first.
Vec3 unit(const Vec3 &a) {
  const double r = std::sqrt(dot(a, a));
  return {a[0] / r, a[1] / r, a[2] / r};
}
// Reduces an angle in degrees to [0, 360).
double reduce360(double x) {
  // std::fmod keeps the sign of its argument: -30 stays -30 and has to be moved to 330.
  double r = std::fmod(x, 360.0);
  return r < 0.0 ? r + 360.0 : r;
}
// Wraps an angle in degrees to (-180, 180].
double wrap180(double x) {
  // After fmod the value lies strictly between -360 and 360, so one shift is enough: 350 becomes
  // -10, -190 becomes 170 and -180 becomes 180.
  double r = std::fmod(x, 360.0);
  if (r <= -180.0) r += 360.0;
  if (r > 180.0) r -= 360.0;
  return r;
}

} // namespace

// The almanac's low-precision Sun: mean longitude and anomaly from J2000.0,
// the equation of centre to 2g, the obliquity's linear drift, and the mean
// sidereal time of the day count (the rotation-file generator uses these
// very operations, so its tables do not change).
Sun sun(double fday) noexcept {
  // fday is thus counted from midnight at the start of 2000-01-01, half a day before J2000.0.
  const double d = fday - 0.5; // days from J2000.0 (2000-01-01T12:00)
  const double l = 280.460 + 0.9856474 * d;
  const double g = reduce360(357.528 + 0.9856003 * d) * kDeg;
  const double lam = reduce360(l + 1.915 * std::sin(g) + 0.020 * std::sin(2.0 * g)) * kDeg;
  const double eps = (23.439 - 0.0000004 * d) * kDeg;
  // atan2 keeps right ascension in the quadrant of the ecliptic longitude, which a plain
  // arctangent would lose.
  const double ra = std::atan2(std::cos(eps) * std::sin(lam), std::cos(lam)) / kDeg;
  const double dec = std::asin(std::sin(eps) * std::sin(lam));
  const double t = d / 36525.0;
  const double gmst = 280.46061837 + 360.98564736629 * d + 0.000387933 * t * t;
  // Right ascension less sidereal time is the geographic longitude below the Sun: 10 less 350
  // gives -340, reduced to 20. The next step moves values above 180 to the western side.
  double lon = reduce360(ra - reduce360(gmst));
  if (lon > 180.0) lon -= 360.0;
  Sun sun;
  sun.declination = dec / kDeg;
  sun.longitude = lon;
  const double lr = lon * kDeg;
  sun.s = {std::cos(dec) * std::cos(lr), std::cos(dec) * std::sin(lr), std::sin(dec)};
  sun.gmst = reduce360(gmst);
  sun.obliquity = eps / kDeg;
  return sun;
}

Dipole dipole(double g10, double g11, double h11) noexcept {
  Dipole d;
  d.g10 = g10;
  d.g11 = g11;
  d.h11 = h11;
  const double b0 = std::sqrt(g10 * g10 + g11 * g11 + h11 * h11);
  // Zero, NaN or overflowing coefficients have no axis. The derived members become NaN, which
  // spreads through later rotations, while g10, g11 and h11 keep their input.
  if (!(b0 > 0.0) || !std::isfinite(b0)) {
    const double nan = std::nan("");
    d.b0 = d.pole_latitude = d.pole_longitude = d.moment = nan;
    d.axis = {nan, nan, nan};
    return d;
  }
  d.b0 = b0;
  // The axis is opposite to the coefficient vector: g10 = -30000 alone gives (0, 0, 1), the
  // northern end.
  d.axis = {-g11 / b0, -h11 / b0, -g10 / b0};
  d.pole_latitude = std::asin(std::fmax(-1.0, std::fmin(1.0, d.axis[2]))) / kDeg;
  // Without the test, negating two zeros would make atan2 return -180 degrees for an axis along
  // the rotation axis.
  d.pole_longitude = (g11 == 0.0 && h11 == 0.0) ? 0.0 : std::atan2(-h11, -g11) / kDeg;
  const double a = reference_radius * 1e3; // m
  // Moment in A m2: 1e7 is 4 pi / mu0 and 1e-9 turns nT into T. With a radius of 6371.2 km and b0
  // = 30000 this is about 7.76e22.
  d.moment = 1e7 * a * a * a * b0 * 1e-9;
  return d;
}

std::string_view frame_name(Frame f) noexcept {
  switch (f) {
  case Frame::geo:
    return "geo";
  case Frame::mag:
    return "mag";
  case Frame::gsm:
    return "gsm";
  case Frame::sm:
    return "sm";
  case Frame::gse:
    return "gse";
  }
  return "geo";
}

Frame frame_from_name(std::string_view name) {
  // Searches through frame_name so that both directions share one spelling. The match is exact, so
  // "GSM" is refused; a new frame must be added to this list as well as to the switches.
  for (Frame f : {Frame::geo, Frame::mag, Frame::gsm, Frame::sm, Frame::gse})
    if (frame_name(f) == name) return f;
  throw std::invalid_argument("unknown frame '" + std::string(name) +
                              "': use geo, mag, gsm, sm or gse");
}

Mat3 mag_axes(const Vec3 &axis) noexcept {
  const Vec3 c = cross(Vec3{0.0, 0.0, 1.0}, axis);
  // With the dipole along the rotation axis the cross product vanishes and longitude has no
  // natural zero, so the GEO x axis is used.
  if (c[0] == 0.0 && c[1] == 0.0) {
    const Vec3 x{1.0, 0.0, 0.0};
    return {x, cross(axis, x), axis};
  }
  const Vec3 y = unit(c);
  // Rows are the MAG axes in GEO components. y and axis are perpendicular unit vectors, so their
  // product needs no scaling.
  return {cross(y, axis), y, axis};
}

Mat3 sm_axes(const Vec3 &d, const Vec3 &s) noexcept {
  // y is normal to the plane of dipole and Sun, so x lies in that plane on the Sun's side. The two
  // directions must not be parallel, or y is undefined.
  const Vec3 y = unit(cross(d, s));
  return {cross(y, d), y, d};
}

Mat3 gsm_axes(const Vec3 &d, const Vec3 &s) noexcept {
  // The same y as in sm_axes; here x is the Sun's direction exactly, so GSM and SM differ by a
  // turn about y through the tilt angle.
  const Vec3 y = unit(cross(d, s));
  return {s, y, cross(s, y)};
}

Mat3 gse_axes(const Sun &sun) noexcept {
  // Ecliptic pole: (0, -sin eps, cos eps) in the equatorial frame of date,
  // turned into GEO by the sidereal angle.
  const double e = sun.obliquity * kDeg, g = sun.gmst * kDeg;
  const Vec3 pole{-std::sin(e) * std::sin(g), -std::sin(e) * std::cos(g), std::cos(e)};
  const Vec3 y = unit(cross(pole, sun.s));
  return {sun.s, y, cross(sun.s, y)};
}

// Both arguments must be unit vectors. The tilt is positive when the dipole axis leans toward the
// Sun: a product of 0.5 gives 30 degrees.
double tilt(const Vec3 &d, const Vec3 &s) noexcept { return std::asin(dot(s, d)) / kDeg; }

Mat3 Frames::from_geo(Frame f) const noexcept {
  switch (f) {
  case Frame::geo:
    break;
  case Frame::mag:
    return mag;
  case Frame::gsm:
    return gsm;
  case Frame::sm:
    return sm;
  case Frame::gse:
    return gse;
  }
  // The identity, for GEO itself and for a value that matches no enumerator.
  return {Vec3{1.0, 0.0, 0.0}, Vec3{0.0, 1.0, 0.0}, Vec3{0.0, 0.0, 1.0}};
}

Mat3 Frames::rotation(Frame from, Frame to) const noexcept {
  // Goes through GEO: the transpose undoes the first frame's rotation, which holds because its
  // rows are orthonormal.
  return multiply(from_geo(to), transpose(from_geo(from)));
}

Frames frames(const Dipole &d, double fday) noexcept {
  Frames f;
  f.dipole = d;
  f.sun = sun(fday);
  f.tilt = tilt(d.axis, f.sun.s);
  f.mag = mag_axes(d.axis);
  f.gsm = gsm_axes(d.axis, f.sun.s);
  f.sm = sm_axes(d.axis, f.sun.s);
  f.gse = gse_axes(f.sun);
  return f;
}

Vec3 rotate(const Mat3 &m, const Vec3 &v) noexcept {
  return {dot(m[0], v), dot(m[1], v), dot(m[2], v)};
}

Mat3 transpose(const Mat3 &m) noexcept {
  return {Vec3{m[0][0], m[1][0], m[2][0]}, Vec3{m[0][1], m[1][1], m[2][1]},
          Vec3{m[0][2], m[1][2], m[2][2]}};
}

Mat3 multiply(const Mat3 &a, const Mat3 &b) noexcept {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

Vec3 cartesian_from_geodetic(double lat, double lon, double h) noexcept {
  const Geocentric g = geocentric_from_geodetic(lat, lon, h);
  const double st = std::sin(g.theta);
  return {g.rad * st * std::cos(g.phi), g.rad * st * std::sin(g.phi), g.rad * std::cos(g.theta)};
}

Geodetic geodetic_from_cartesian(const Vec3 &x) noexcept {
  const double r = std::sqrt(dot(x, x));
  // The centre has no direction, so theta is set to 0 there to avoid 0/0. The clamp keeps rounding
  // from pushing the cosine outside the domain of acos.
  const double theta = r > 0.0 ? std::acos(std::fmax(-1.0, std::fmin(1.0, x[2] / r))) : 0.0;
  return geodetic_from_geocentric(r, theta, std::atan2(x[1], x[0]));
}

LatLon latlon(const Vec3 &x) noexcept {
  // Using both components keeps the latitude accurate near the poles and makes the length of x
  // irrelevant.
  const double h = std::hypot(x[0], x[1]);
  return {std::atan2(x[2], h) / kDeg, std::atan2(x[1], x[0]) / kDeg};
}

Vec3 geo_from_ned(const Vec3 &ned, double lat, double lon) noexcept {
  const double sl = std::sin(lat * kDeg), cl = std::cos(lat * kDeg);
  const double so = std::sin(lon * kDeg), co = std::cos(lon * kDeg);
  // north = (-sl co, -sl so, cl), east = (-so, co, 0), down = (-cl co, -cl so, -sl)
  return {-sl * co * ned[0] - so * ned[1] - cl * co * ned[2],
          -sl * so * ned[0] + co * ned[1] - cl * so * ned[2], cl * ned[0] - sl * ned[2]};
}

Vec3 ned_from_geo(const Vec3 &v, double lat, double lon) noexcept {
  const double sl = std::sin(lat * kDeg), cl = std::cos(lat * kDeg);
  const double so = std::sin(lon * kDeg), co = std::cos(lon * kDeg);
  // The transpose of the matrix in geo_from_ned, so the two undo each other when given the same
  // latitude and longitude.
  return {-sl * co * v[0] - sl * so * v[1] + cl * v[2], -so * v[0] + co * v[1],
          -cl * co * v[0] - cl * so * v[1] - sl * v[2]};
}

LatLon centred_dipole(const Dipole &d, const Vec3 &x) noexcept {
  return latlon(rotate(mag_axes(d.axis), x));
}

double mlt_from_mlon(double mlon, double mlon_subsolar) noexcept {
  // Noon is at the subsolar longitude and an hour is 15 degrees: longitude 100 with the Sun at 10
  // gives 18. The wrapped difference can reach 180, which makes 24 and is folded to 0.
  double m = 12.0 + wrap180(mlon - mlon_subsolar) / 15.0;
  if (m >= 24.0) m -= 24.0;
  return m;
}

double mlon_from_mlt(double mlt, double mlon_subsolar) noexcept {
  // The inverse of mlt_from_mlon: 18 hours with the Sun at 10 gives 270 - 180 + 10 = 100.
  return wrap180(15.0 * mlt - 180.0 + mlon_subsolar);
}

} // namespace orvik::coords
