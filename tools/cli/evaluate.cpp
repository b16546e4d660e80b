/*
 * Turns blocks of input lines into field values. parse() fills the block's parallel arrays, where
 * index k is the same line throughout, and evaluate() then hands those arrays to the model, so
 * parse() must come first. A bad line keeps its index with NaN coordinates and a message, so one
 * error does not disturb its neighbours. Points outside the model's ranges are marked with bits
 * that become warnings or, in strict mode, errors. The Evaluator holds references to the settings,
 * model and layout, which must outlive it.
 */
#include "evaluate.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "parallel.hpp"
#include "times.hpp"

namespace orvik::cli {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// In ISO format NaN is the only number let through; others fail so that parse_line can suggest the
// right option. A format other than iso and year is read as a day count.
bool parse_time(std::string_view s, TimeFormat fmt, double &day) {
  s = trim(s);
  if (fmt == TimeFormat::iso) {
    if (auto d = orvik::try_day_from_iso(s)) {
      day = *d;
      return true;
    }
    // NaN passes through.
    double v;
    if (parse_number(s, v) && std::isnan(v)) {
      day = v;
      return true;
    }
    return false;
  }
  double v;
  if (!parse_number(s, v)) return false;
  day = fmt == TimeFormat::year ? orvik::day_from_decimal_year(v) : v;
  return true;
}

const char *expected_time(TimeFormat f) {
  return f == TimeFormat::iso    ? "an ISO-8601 date such as 2005-06-30T12:00"
         : f == TimeFormat::year ? "a decimal year"
                                 : "a day count";
}

// Text longer than 63 characters is cut by snprintf, so a huge value cannot overrun the buffer.
std::string number_text(double v, const char *format) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Bit of each kind in RangeCounts, and its text.
constexpr unsigned kKindBits[RangeCounts::kinds] = {orvik::time_outside, orvik::radius_inside_core,
                                                    orvik::radius_beyond};

std::string time_range_text(const orvik::Model &m) {
  const auto [first, last] = m.valid_time_range();
  return number_text(orvik::decimal_year_from_day(first), "%.1f") + " to " +
         number_text(orvik::decimal_year_from_day(last), "%.1f");
}

// kind is an index into kKindBits, not a validity bit, so the cases here must keep the order of
// that array.
std::string kind_text(unsigned kind, const orvik::Model &m) {
  switch (kind) {
  case 0:
    return "outside the model's valid time range (" + time_range_text(m) + ")";
  case 1:
    return "with a radius below " + number_text(orvik::min_valid_radius, "%.0f") +
           " km (inside the Earth's core)";
  default:
    break;
  }
  return "with a radius above " + number_text(orvik::max_valid_radius, "%.0f") +
         " km (a height in metres?)";
}

} // namespace

// text and lon_text are quoted as the user typed them, while degrees and lon_degrees must already
// be converted, even for radian input.
std::string latitude_message(bool colat, std::string_view text, double degrees,
                             std::string_view lon_text, double lon_degrees, bool radians) {
  const char *what = colat ? "colatitude" : "latitude";
  std::string out = std::string(what) + " " + std::string(text) + (radians ? " rad" : "") +
                    " out of range: it must lie within " +
                    (colat ? (radians ? "0..pi rad (0..180 degrees)" : "0..180 degrees")
                           : (radians ? "-pi/2..pi/2 rad (-90..90 degrees)" : "-90..90 degrees"));
  // Suggests swapped columns only when the longitude would itself pass as a latitude: latitude
  // 151.2 with longitude -33.9 gets the hint, latitude 151.2 with longitude 120 does not.
  if (!colat && std::fabs(degrees) > 90.0 && std::fabs(lon_degrees) <= 90.0)
    out += "; the longitude " + std::string(lon_text) + (radians ? " rad" : "") +
           " would be a latitude: are the latitude and longitude columns swapped?";
  return out;
}

// The status arrays are reset with assign because resize would keep the previous contents of a
// reused block. The numeric arrays are only sized; parse_line writes them.
void Block::resize(std::size_t n) {
  for (auto *v :
       {&fday, &rad, &theta, &phi, &est, &ist, &imfby, &cpsi, &spsi, &x, &y, &z, &glat, &glon})
    v->resize(n);
  rates.resize(n);
  ok.assign(n, 1);
  validity.assign(n, 0);
  metres.assign(n, kNaN);
  error.assign(n, std::string());
}

// One point can count under several kinds. The count rises only when the bit is set, and its old
// value of 0 marks the first hit, so points must be added in input order for first_line to be the
// earliest line.
void RangeCounts::add(unsigned bits, long line) {
  for (unsigned k = 0; k < kinds; ++k)
    if (bits & kKindBits[k] && count[k]++ == 0) first_line[k] = line;
}

std::string RangeCounts::warnings(const orvik::Model &m) const {
  std::string out;
  for (unsigned k = 0; k < kinds; ++k) {
    if (count[k] == 0) continue;
    out += "orvik: warning: " + std::to_string(count[k]) +
           (count[k] == 1 ? " point " : " points ") + kind_text(k, m) + ", the first on line " +
           std::to_string(first_line[k]) +
           "; evaluated all the same (--strict makes this an error)\n";
  }
  return out;
}

// Joins one part per set bit with "; ", so a point that is wrong in both time and radius reports
// both. No bits give an empty text.
std::string range_message(unsigned bits, double fday, double rad, const orvik::Model &m) {
  std::string out;
  auto add = [&](std::string part) { out += (out.empty() ? "" : "; ") + part; };
  if (bits & orvik::time_outside)
    add("the time " + number_text(orvik::decimal_year_from_day(fday), "%.1f") +
        " is outside the model's valid time range (" + time_range_text(m) + ")");
  if (bits & orvik::radius_inside_core)
    add("the radius " + number_text(rad, "%.1f") + " km is below " +
        number_text(orvik::min_valid_radius, "%.0f") + " km (inside the Earth's core)");
  if (bits & orvik::radius_beyond)
    add("the radius " + number_text(rad, "%.1f") + " km is above " +
        number_text(orvik::max_valid_radius, "%.0f") + " km (a height in metres?)");
  return out;
}

// Without a time column all points share the --at time, so it is parsed once here and a bad one
// stops the run before any line is read. With a time column at_day_ stays NaN and each line
// supplies its own.
Evaluator::Evaluator(const Settings &s, const orvik::Model &m, const Layout &L, unsigned threads)
    : s_(s), model_(m), L_(L), threads_(threads), at_day_(kNaN) {
  if (!L_.has(Slot::time)) {
    const auto day = time_argument(s_.at, L_.time_format);
    if (!day) throw std::runtime_error(time_argument_error("--at", s_.at, L_.time_format));
    at_day_ = *day;
  }
}

// Writes only the elements at index k. Checks run in order and the first failure is the one
// reported. f is scratch space, passed in so that its storage is reused from line to line.
bool Evaluator::parse_line(Block &b, std::size_t k, std::vector<std::string_view> &f) const {
  // evaluate() does not look at ok, so a failed line still needs defined inputs: NaN for time and
  // position, zero for the indices, and cpsi 1 with spsi 0, which means no rotation.
  auto fail = [&](std::string msg) {
    b.ok[k] = 0;
    b.error[k] = std::move(msg);
    b.fday[k] = b.rad[k] = b.theta[k] = b.phi[k] = kNaN;
    b.est[k] = b.ist[k] = b.imfby[k] = 0.0;
    b.cpsi[k] = 1.0, b.spsi[k] = 0.0;
    b.validity[k] = 0;
    b.metres[k] = kNaN;
    return false;
  };
  if (auto err = split_fields(b.lines[k].text, s_.delimiter, f)) return fail(*err);
  // The count must match exactly before a field is used, because field() below indexes f without a
  // bounds check.
  if (f.size() != L_.nfields)
    return fail("expected " + std::to_string(L_.nfields) + " fields, found " +
                std::to_string(f.size()));
  // Optional columns must be tested with L_.has() before they are looked up here.
  auto field = [&](Slot s) { return f[static_cast<std::size_t>(L_[s])]; };
  auto num = [&](Slot s, double &v) -> std::optional<std::string> {
    if (parse_number(field(s), v)) return std::nullopt;
    return std::string("cannot read the ") + slot_description(s) + " \"" + std::string(field(s)) +
           "\"";
  };
  double day = at_day_;
  if (L_.has(Slot::time) && !parse_time(field(Slot::time), L_.time_format, day)) {
    // A number in an ISO column is a decimal year or a day count: say how to
    // read it as one.
    double number;
    const bool is_number =
        L_.time_format == TimeFormat::iso && parse_number(field(Slot::time), number);
    return fail(std::string("cannot read the time \"") + std::string(field(Slot::time)) +
                "\" (expected " + expected_time(L_.time_format) + ")" +
                (is_number ? "; a number is read with --time year (a decimal year) or --time day "
                             "(days from 2000-01-01), or name the column year or fday"
                           : ""));
  }
  const double ang = s_.radians ? 1.0 / kDeg : 1.0; // factor to degrees
  double lon, a, hr;
  if (auto e = num(Slot::lon, lon)) return fail(*e);
  const bool colat = L_.has(Slot::colat);
  if (auto e = num(colat ? Slot::colat : Slot::lat, a)) return fail(*e);
  if (auto e = num(s_.geocentric ? Slot::radius : Slot::height, hr)) return fail(*e);
  // The guess is made on the number as typed, before to_km, and a declared unit switches it off.
  // Outside strict mode it only records the value in metres.
  const bool metres = L_.unit == LengthUnit::undeclared && looks_like_metres(s_.geocentric, hr);
  if (metres) b.metres[k] = hr;
  hr = to_km(hr, L_.unit);
  const double a_in = a, lon_in = lon; // as given, for radians in geocentric input
  a *= ang;
  lon *= ang;
  // Tested in degrees for both input units: a latitude of 1.6 rad becomes about 91.7 and is
  // refused. NaN compares false on each side, so a missing latitude passes through.
  if (colat ? (a < 0.0 || a > 180.0) : (a < -90.0 || a > 90.0))
    return fail(latitude_message(colat, trim(field(colat ? Slot::colat : Slot::lat)), a,
                                 trim(field(Slot::lon)), lon, s_.radians));
  // Only a radius must be positive; a height may be negative, for a point below the ellipsoid.
  if (s_.geocentric && hr <= 0.0) return fail("radius not positive");
  // The settings give the default for each index, and a column, where present, overrides it for
  // this line.
  double est = s_.est, ist = s_.ist, by = s_.imf_by;
  if (L_.has(Slot::est))
    if (auto e = num(Slot::est, est)) return fail(*e);
  if (L_.has(Slot::ist))
    if (auto e = num(Slot::ist, ist)) return fail(*e);
  if (L_.has(Slot::imf_by))
    if (auto e = num(Slot::imf_by, by)) return fail(*e);
  b.fday[k] = day;
  b.est[k] = est, b.ist[k] = ist, b.imfby[k] = by;
  if (s_.geocentric) {
    b.rad[k] = hr;
    // Radians are used as typed, since converting to degrees and back could change the last
    // digits.
    if (s_.radians) {
      b.theta[k] = colat ? a_in : std::numbers::pi / 2 - a_in;
      b.phi[k] = lon_in;
    } else {
      b.theta[k] = (colat ? a : 90.0 - a) * kDeg;
      // Brings the longitude into -180..180 before converting, so 350 becomes -10 and 190 becomes
      // -170.
      b.phi[k] = std::isnan(lon) ? lon : std::remainder(lon, 360.0) * kDeg;
    }
    b.cpsi[k] = 1.0, b.spsi[k] = 0.0;
    // Geodetic latitude and longitude cost an extra conversion, so geocentric input gets them only
    // when grid variation is requested.
    if (s_.grid_variation) {
      const orvik::Geodetic g = orvik::geodetic_from_geocentric(b.rad[k], b.theta[k], b.phi[k]);
      b.glat[k] = g.latitude, b.glon[k] = g.longitude;
    }
  } else {
    // Besides the position, this gives the angle between the geodetic and geocentric verticals as
    // cos_psi and sin_psi, kept per point for turning vectors into the output frame.
    const orvik::Geocentric g = orvik::geocentric_from_geodetic(a, lon, hr);
    // Finite input that gives no position: the height reaches the Earth's
    // centre or beyond along the vertical (NaN input passes through).
    if (std::isnan(g.rad) && std::isfinite(a) && std::isfinite(lon) && std::isfinite(hr))
      return fail("the height " + number_text(hr, "%.1f") +
                  " km lies at or below the Earth's centre");
    b.rad[k] = g.rad, b.theta[k] = g.theta, b.phi[k] = g.phi;
    b.cpsi[k] = g.cos_psi, b.spsi[k] = g.sin_psi;
    b.glat[k] = a, b.glon[k] = lon;
  }
  // Needs the final time and the radius in km, so it comes after both input branches.
  b.validity[k] = model_.check_point(b.fday[k], b.rad[k]);
  // In strict mode a suspected height or radius in metres is enough to reject the line, even when
  // no range bit is set.
  if (s_.strict && (b.validity[k] != 0 || metres)) {
    const unsigned bits = b.validity[k];
    // The message is built before fail() runs, because fail() resets both metres and validity for
    // this line.
    std::string msg =
        metres ? metres_message(length_column(L_, s_.geocentric), s_.geocentric, b.metres[k])
               : std::string();
    if (bits != 0) msg += (metres ? "; " : "") + range_message(bits, b.fday[k], b.rad[k], model_);
    return fail(std::move(msg));
  }
  return true;
}

// The arrays get their full size before the threads start, as resizing during the run would move
// them. Each thread has its own f and writes only at its own indices, so no lock is needed. That
// also relies on ok being a vector of char: neighbouring elements of a vector<bool> share storage.
void Evaluator::parse(Block &b) const {
  b.resize(b.lines.size());
  split_run(b.lines.size(), threads_, [&](unsigned, std::size_t lo, std::size_t hi) {
    std::vector<std::string_view> f;
    for (std::size_t k = lo; k < hi; ++k)
      parse_line(b, k, f);
  });
}

// n must not exceed the number of parsed lines. The spans point straight into the block, so
// nothing is copied, and failed lines are evaluated along with the rest. cpsi and spsi are not
// passed to the model, so x, y and z are not turned by them here.
void Evaluator::evaluate(Block &b, std::size_t n) const {
  orvik::PointSpans in{{b.fday.data(), n}, {b.rad.data(), n}, {b.theta.data(), n},
                       {b.phi.data(), n},  {b.est.data(), n}, {b.ist.data(), n},
                       {b.imfby.data(), n}};
  orvik::FieldSpans out{{b.x.data(), n}, {b.y.data(), n}, {b.z.data(), n}, {}};
  orvik::BatchOptions opt{threads_};
  opt.method = s_.method;
  model_.evaluate(s_.source, in, out, opt);
  // The code below is extra work per point, and it uses the internal field whatever source was
  // chosen above.
  if (!s_.rates) return;
  orvik::parallel_for(
      n, threads_,
      [&](std::size_t lo, std::size_t hi) {
        // The field is computed again because the rate of an angle or a magnitude depends on the
        // components as well as on their changes. Field and change are turned by the same angle,
        // so that element_rates gets both in one frame. Only the rotation members of where are
        // filled; its position stays 0.
        for (std::size_t k = lo; k < hi; ++k) {
          // The rates of the internal field's components and elements in the
          // output frame (geodetic unless --geocentric: cpsi 1, spsi 0).
          const orvik::Geocentric where{0, 0, 0, b.cpsi[k], b.spsi[k]};
          const orvik::Field f = orvik::to_geodetic_frame(
              model_.internal(b.fday[k], b.rad[k], b.theta[k], b.phi[k]), where);
          const orvik::SecularVariation sv =
              model_.secular_variation(b.fday[k], b.rad[k], b.theta[k], b.phi[k]);
          const orvik::Vector d =
              orvik::to_geodetic_frame(orvik::Vector{sv.dx, sv.dy, sv.dz}, where);
          b.rates[k] = orvik::element_rates(f.x, f.y, f.z, d.x, d.y, d.z);
        }
      },
      512);
}

} // namespace orvik::cli
