// The WebAssembly entry points of the JavaScript package: a small C layer
// over the public C++ API (orvik/orvik.hpp). Every evaluation goes through
// orvik::Model; nothing here computes the field itself. The JavaScript side
// (js/index.js) copies its arrays into the module's memory, calls these
// functions and throws an Error with the message of a failed call.
//
// Conventions: a model is a handle (an index into a table, 0 is none); a
// call that fails returns -1 (or 0 for a handle) and leaves its status and
// message for orvik_js_status() and orvik_js_message(). Inputs of a batch
// follow the "scalar or one per point" rule of the C++ API: each array has
// one value or n values.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <orvik/orvik.hpp>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define ORVIK_JS_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define ORVIK_JS_EXPORT extern "C"
#endif

namespace {

std::vector<std::unique_ptr<orvik::Model>> &models() {
  static std::vector<std::unique_ptr<orvik::Model>> m;
  return m;
}

std::string last_message;
int last_status = 0;

int fail(int status, std::string message) {
  last_status = status;
  last_message = std::move(message);
  return -1;
}

const orvik::Model *model_at(int handle) {
  const auto &m = models();
  if (handle < 1 || static_cast<std::size_t>(handle) > m.size() || !m[handle - 1]) return nullptr;
  return m[handle - 1].get();
}

int keep(orvik::Model model) {
  auto &m = models();
  for (std::size_t i = 0; i < m.size(); ++i)
    if (!m[i]) {
      m[i] = std::make_unique<orvik::Model>(std::move(model));
      return static_cast<int>(i + 1);
    }
  m.push_back(std::make_unique<orvik::Model>(std::move(model)));
  return static_cast<int>(m.size());
}

// Runs a load and turns its exceptions into a status and message. The
// bundled models are in the module's file system under /orvik/data (the
// build embeds them there).
// Library messages (the degree commands' notes, an illegal command's first
// sentence) go to standard error, as in the CLI: the console's error stream.
template <class F> int load_with(F &&f) {
  static const bool once = [] {
    orvik::set_message_sink([](std::string_view text) {
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fflush(stderr);
    });
    return true;
  }();
  (void)once;
  try {
    orvik::add_data_directory("/orvik/data");
    return keep(f());
  } catch (const orvik::Error &e) {
    fail(e.status(), e.what());
  } catch (const std::exception &e) {
    fail(-2, e.what());
  }
  return 0;
}

std::string number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

constexpr std::size_t kBadBatch = static_cast<std::size_t>(-1);

// The number of points of a batch whose inputs have these sizes, or, with a
// message when one of them fits no batch (the C++ API's rule): kBadBatch.
std::size_t batch_size(std::initializer_list<std::pair<const char *, std::size_t>> sizes) {
  std::size_t n = 0;
  for (const auto &s : sizes)
    if (s.second > n) n = s.second;
  for (const auto &s : sizes)
    if (s.second != 0 && !orvik::scalar_or_per_point(s.second, n)) {
      fail(-2, std::string(s.first) + " has " + std::to_string(s.second) +
                   " values for a batch of " + std::to_string(n) +
                   " points: give one value or one per point");
      return kBadBatch;
    }
  return n;
}

double at(const double *p, std::size_t size, std::size_t i, double if_empty = 0.0) {
  return orvik::per_point(std::span<const double>(p, size), i, if_empty);
}

} // namespace

ORVIK_JS_EXPORT int orvik_js_status() { return last_status; }
ORVIK_JS_EXPORT const char *orvik_js_message() { return last_message.c_str(); }
ORVIK_JS_EXPORT const char *orvik_js_version() { return orvik::version_string; }

/// Loads a model by name ("igrf14", "wmm2025", "example": the bundled
/// models under the module's data directory) or path; 0 on failure.
ORVIK_JS_EXPORT int orvik_js_load(const char *name, int max_degree) {
  return load_with([&] { return orvik::Model::load(name, orvik::ImportOptions{max_degree}); });
}

/// Imports an SHC or COF model from its text; `name` stands for the file in
/// messages. 0 on failure.
ORVIK_JS_EXPORT int orvik_js_load_text(const char *text, const char *name, int max_degree) {
  return load_with(
      [&] { return orvik::Model::from_text(text, name, orvik::ImportOptions{max_degree}); });
}

ORVIK_JS_EXPORT void orvik_js_free(int handle) {
  auto &m = models();
  if (handle >= 1 && static_cast<std::size_t>(handle) <= m.size()) m[handle - 1].reset();
}

ORVIK_JS_EXPORT const char *orvik_js_name(int handle) {
  const orvik::Model *m = model_at(handle);
  return m ? m->name().c_str() : "";
}

/// out: degree, epoch (decimal year), first and last valid day, imported
/// (0/1), intervals, lowest and highest degree summed.
ORVIK_JS_EXPORT int orvik_js_info(int handle, double *out) {
  const orvik::Model *m = model_at(handle);
  if (!m) return fail(-2, "the model was freed");
  const auto range = m->valid_time_range();
  const auto deg = m->degree_range();
  out[0] = m->degree();
  out[1] = m->epoch();
  out[2] = range.first;
  out[3] = range.second;
  out[4] = m->imported() ? 1 : 0;
  out[5] = static_cast<double>(m->intervals());
  out[6] = deg.first;
  out[7] = deg.second;
  return 0;
}

/// Applies a documented control command; its result, or -1 with the
/// library's message.
ORVIK_JS_EXPORT int orvik_js_command(int handle, const char *action, int *result) {
  auto &m = models();
  if (!model_at(handle)) return fail(-2, "the model was freed");
  try {
    *result = m[handle - 1]->command(action);
    return 0;
  } catch (const orvik::Error &e) {
    return fail(e.status(), e.what());
  }
}

/// The day count of an ISO-8601 UTC date and time (the library's parser).
ORVIK_JS_EXPORT int orvik_js_day_from_iso(const char *text, double *day) {
  const std::optional<double> d = orvik::try_day_from_iso(text);
  if (!d)
    return fail(-2, std::string("cannot read the time \"") + text +
                        "\": give an ISO-8601 UTC date such as 2025-06-30 or "
                        "2025-06-30T12:00Z, a decimal year or a Date");
  *day = *d;
  return 0;
}

namespace {

orvik::Source source_of(int source) {
  return source == 0 ? orvik::Source::internal
                     : (source == 1 ? orvik::Source::external : orvik::Source::total);
}

// The geocentric position of a geodetic point, or false with a message: a
// finite latitude outside -90..90, a height at or below the Earth's centre
// (the CLI's malformed lines; NaN passes through and gives NaN).
bool place_of(double lat, double lon, double height, std::size_t k, std::size_t n,
              orvik::Geocentric &g) {
  const std::string where = n > 1 ? " at point " + std::to_string(k) : "";
  if (lat < -90.0 || lat > 90.0) {
    fail(-2, "latitude " + number(lat) + where + " out of range -90..90");
    return false;
  }
  g = orvik::geocentric_from_geodetic(lat, lon, height);
  if (std::isnan(g.rad) && std::isfinite(lat) && std::isfinite(lon) && std::isfinite(height)) {
    fail(-2,
         "the height " + number(height) + " km" + where + " lies at or below the Earth's centre");
    return false;
  }
  return true;
}

// The output of point k of n: the seven elements of the geocentric field v
// in the geodetic frame, then with rates the seven rates of the internal
// field (as the CLI gives them), then the validity bits; array j of the
// output starts at out + j * n.
void write_point(const orvik::Model &m, const orvik::Vector &v, double day,
                 const orvik::Geocentric &g, bool rates, double *out, std::size_t n,
                 std::size_t k) {
  const orvik::Geocentric where{0, 0, 0, g.cos_psi, g.sin_psi};
  const orvik::Vector u = orvik::to_geodetic_frame(v, where);
  const orvik::Elements el = orvik::elements(u);
  const double values[7] = {u.x, u.y, u.z, el.f, el.h, el.d, el.i};
  for (std::size_t j = 0; j < 7; ++j)
    out[j * n + k] = values[j];
  std::size_t next = 7;
  if (rates) {
    const orvik::Field f = orvik::to_geodetic_frame(m.internal(day, g.rad, g.theta, g.phi), where);
    const orvik::SecularVariation sv = m.secular_variation(day, g.rad, g.theta, g.phi);
    const orvik::Vector d = orvik::to_geodetic_frame(orvik::Vector{sv.dx, sv.dy, sv.dz}, where);
    const orvik::SecularVariation er = orvik::element_rates(f.x, f.y, f.z, d.x, d.y, d.z);
    const double r[7] = {d.x, d.y, d.z, er.df, er.dh, er.dd, er.di};
    for (std::size_t j = 0; j < 7; ++j)
      out[(7 + j) * n + k] = r[j];
    next = 14;
  }
  out[next * n + k] = m.check_point(day, g.rad);
}

} // namespace

/// The field of n geodetic points: latitude and longitude in degrees, height
/// above the WGS84 ellipsoid in km, time in days from 2000-01-01T00:00 UT,
/// drivers in nT (empty arrays: 0). Each input has one value or one per
/// point. source: 0 internal, 1 external, 2 total. Writes 7 arrays of n
/// values (X, Y, Z, F, H in nT, D, I in degrees; X north and Z down in the
/// geodetic frame), then with rates 7 more (dX, dY, dZ, dF, dH in nT/yr, dD,
/// dI in degrees/yr, of the internal field), then n validity bits
/// (orvik::Validity). Returns n, or -1 for inputs that fit no batch or a
/// finite latitude outside -90..90 or height at or below the Earth's centre.
ORVIK_JS_EXPORT int orvik_js_field(int handle, int source, const double *lat, int nlat,
                                   const double *lon, int nlon, const double *height, int nh,
                                   const double *day, int nday, const double *est, int nest,
                                   const double *ist, int nist, const double *imf_by, int nby,
                                   int rates, double *out) {
  const orvik::Model *m = model_at(handle);
  if (!m) return fail(-2, "the model was freed");
  const std::size_t n = batch_size({{"latitude", nlat},
                                    {"longitude", nlon},
                                    {"height", nh},
                                    {"time", nday},
                                    {"est", nest},
                                    {"ist", nist},
                                    {"imfBy", nby}});
  if (n == kBadBatch) return -1;
  std::vector<orvik::Geocentric> g(n);
  std::vector<double> rad(n), theta(n), phi(n), t(n), e(n), i(n), b(n), x(n), y(n), z(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (!place_of(at(lat, nlat, k), at(lon, nlon, k), at(height, nh, k), k, n, g[k])) return -1;
    rad[k] = g[k].rad, theta[k] = g[k].theta, phi[k] = g[k].phi;
    t[k] = at(day, nday, k), e[k] = at(est, nest, k), i[k] = at(ist, nist, k);
    b[k] = at(imf_by, nby, k);
  }
  m->evaluate(source_of(source), orvik::PointSpans{t, rad, theta, phi, e, i, b},
              orvik::FieldSpans{x, y, z, {}}, orvik::BatchOptions{1});
  for (std::size_t k = 0; k < n; ++k)
    write_point(*m, orvik::Vector{x[k], y[k], z[k]}, t[k], g[k], rates != 0, out, n, k);
  return static_cast<int>(n);
}

/// The field of one point, as orvik_js_field gives it for a batch of one
/// (the same values: the batch equals the point path bit for bit), without
/// the arrays: 15 values (8 without rates). Returns 0 or -1.
ORVIK_JS_EXPORT int orvik_js_point(int handle, int source, double lat, double lon, double height,
                                   double day, double est, double ist, double imf_by, int rates,
                                   double *out) {
  const orvik::Model *m = model_at(handle);
  if (!m) return fail(-2, "the model was freed");
  orvik::Geocentric g;
  if (!place_of(lat, lon, height, 0, 1, g)) return -1;
  const orvik::Field f =
      m->evaluate(source_of(source), orvik::Point{day, g.rad, g.theta, g.phi, est, ist, imf_by});
  write_point(*m, orvik::Vector{f.x, f.y, f.z}, day, g, rates != 0, out, 1, 0);
  return 0;
}

/// The total field on a geodetic grid at one height (km), time (days) and
/// set of drivers (nT): nlat * nlon points, latitude-major. Writes 7 arrays
/// (X, Y, Z, F, H, D, I) of nlat * nlon values. method: 0 exact, 1 regrouped
/// by latitude circle (within 1e-13 of |B|). Returns the number of points or
/// -1.
ORVIK_JS_EXPORT int orvik_js_grid(int handle, const double *lats, int nlat, const double *lons,
                                  int nlon, double height, double day, double est, double ist,
                                  double imf_by, int method, double *out) {
  const orvik::Model *m = model_at(handle);
  if (!m) return fail(-2, "the model was freed");
  for (int k = 0; k < nlat; ++k)
    if (lats[k] < -90.0 || lats[k] > 90.0)
      return fail(-2, "grid latitude " + number(lats[k]) + " out of range -90..90");
  orvik::Grid g;
  g.latitudes.assign(lats, lats + nlat);
  g.longitudes.assign(lons, lons + nlon);
  g.levels = {height};
  g.fday = day;
  g.drivers = orvik::Drivers{est, ist, imf_by};
  orvik::GridOptions opt;
  opt.threads = 1;
  opt.method = method == 1 ? orvik::GridMethod::circle_regrouped : orvik::GridMethod::exact;
  const orvik::GridField f = m->grid(orvik::Source::total, g, opt);
  const std::size_t n = static_cast<std::size_t>(nlat) * static_cast<std::size_t>(nlon);
  for (std::size_t k = 0; k < n; ++k) {
    const orvik::Elements el = orvik::elements(f.x[k], f.y[k], f.z[k]);
    out[k] = f.x[k], out[n + k] = f.y[k], out[2 * n + k] = f.z[k], out[3 * n + k] = el.f;
    out[4 * n + k] = el.h, out[5 * n + k] = el.d, out[6 * n + k] = el.i;
  }
  return static_cast<int>(n);
}
