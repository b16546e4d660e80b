/*
 * Turns the magnetic-coordinate options into extra output columns. The option callbacks fill
 * Settings, check_coords_options reports bad values as text, and CoordsColumns then parses the
 * same strings again, throwing where the check would have returned a message, so the check belongs
 * first. One item table drives parsing, column names and values; names() and values() walk it in
 * the same order, which keeps header and row aligned. The frame columns are independent of that
 * table and come after it.
 */
#include "coords.hpp"

#include <cmath>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "csv.hpp"

namespace orvik::cli {
namespace {

using namespace orvik::coords;

struct Item {
  const char *name;
  unsigned bit;
  std::vector<std::pair<const char *, const char *>> columns; // name, unit
};

// The order here is the column order, whatever order the user typed. values() pairs these columns
// with its array by position alone, so adding or moving a column means changing both places.
const std::vector<Item> &items() {
  static const std::vector<Item> v = {
      {"cd", q_cd, {{"cd_lat", "deg"}, {"cd_lon", "deg"}}},
      {"qd", q_qd, {{"qd_lat", "deg"}, {"qd_lon", "deg"}, {"ma_lat", "deg"}}},
      {"apex", q_apex, {{"apex_height", "km"}, {"apex_lat", "deg"}, {"apex_lon", "deg"}}},
      {"mlt", q_mlt, {{"mlt", "h"}}},
      {"modip", q_modip, {{"modip", "deg"}}},
      {"conjugate", q_conjugate, {{"conj_lat", "deg"}, {"conj_lon", "deg"}}},
      {"footpoint",
       q_footpoint,
       {{"foot_lat", "deg"},
        {"foot_lon", "deg"},
        {"foot_conj_lat", "deg"},
        {"foot_conj_lon", "deg"}}},
  };
  return v;
}

// Asking for one or more of these items adds a single trace_failure column after the item columns.
constexpr unsigned kTraced = q_qd | q_apex | q_conjugate | q_footpoint;

// Combines the items into one bit mask, so duplicates collapse and an empty list gives 0. Case and
// surrounding blanks are ignored: " QD " matches qd. An empty item, as in "cd,,mlt", matches no
// name and throws like any unknown one.
unsigned parse_items(const std::vector<std::string> &list) {
  unsigned what = 0;
  for (const std::string &raw : list) {
    const std::string w = lower(std::string(trim(raw)));
    bool found = false;
    for (const Item &it : items())
      if (w == it.name) what |= it.bit, found = true;
    if (!found)
      throw std::invalid_argument("--coords: unknown item '" + raw +
                                  "': use cd, qd, apex, mlt, modip, conjugate, footpoint");
  }
  return what;
}

// Only explicit choices override the library's Options: a tolerance of 0 keeps its default, and so
// does an MLT convention that is empty or cd.
Options options_of(const Settings &s) {
  Options o;
  o.reference_height = s.ma_height;
  if (s.coords_tolerance > 0) o.tolerance = s.coords_tolerance;
  const std::string m = lower(s.mlt_convention);
  if (m == "qd") o.mlt = MltConvention::quasi_dipole;
  o.threads = 1; // the formatter's own threads call it
  return o;
}

} // namespace

void add_coords_options(CLI::App &app, Settings &s) {
  const char *g = "Magnetic coordinates";
  // One comma list per --coords (repeatable): a word after it is the input
  // file, not another item.
  app.add_option_function<std::vector<std::string>>(
         "--coords",
         [&s](const std::vector<std::string> &lists) {
           for (const std::string &list : lists) {
             std::size_t b = 0;
             for (;;) {
               const std::size_t e = list.find(',', b);
               // On the last item e is npos, and substr cuts the oversized count at the end of the
               // text. "qd,apex" gives "qd" from b = 0, e = 2, then "apex" from b = 3. A trailing
               // comma adds an empty item, which parse_items rejects later.
               s.coords.push_back(list.substr(b, e - b));
               if (e == std::string::npos) break;
               b = e + 1;
             }
           }
         },
         "add magnetic-coordinate columns, a list of: cd (cd_lat, cd_lon), qd (qd_lat, "
         "qd_lon, ma_lat), apex (apex_height, apex_lat, apex_lon), mlt, modip, conjugate "
         "(conj_lat, conj_lon), footpoint (foot_lat, foot_lon, foot_conj_lat, "
         "foot_conj_lon); traced ones add trace_failure (0 or the reason's number)")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->type_name("LIST")
      ->group(g);
  app.add_option("--frame", s.frame,
                 "add the field vector Bx_F, By_F, Bz_F (nT) and the position x_F, y_F, z_F "
                 "(km) in frame F: geo, mag, gsm, sm or gse")
      ->type_name("F")
      ->group(g);
  app.add_option("--ma-height", s.ma_height,
                 "Modified Apex reference height, km above WGS84 (default 0)")
      ->group(g);
  app.add_option("--foot-height", s.foot_height,
                 "height of the footpoints, km above WGS84 (default 0)")
      ->group(g);
  app.add_option("--mlt", s.mlt_convention,
                 "MLT from centred-dipole longitudes (cd, default) or from the QD longitude (qd)")
      ->type_name("cd|qd")
      ->group(g);
  app.add_option("--coords-tolerance", s.coords_tolerance,
                 "tracing tolerance per step (default 1e-8: about 1e-6 degrees)")
      ->group(g);
}

// Runs the parsing that the constructor repeats and drops the results; only a thrown message
// matters here. The first problem found is the one returned.
std::optional<std::string> check_coords_options(const Settings &s) {
  try {
    parse_items(s.coords);
    if (!s.frame.empty()) frame_from_name(lower(s.frame));
  } catch (const std::invalid_argument &e) {
    return std::string(e.what());
  }
  const std::string m = lower(s.mlt_convention);
  if (!m.empty() && m != "cd" && m != "qd") return "--mlt " + s.mlt_convention + ": use cd or qd";
  if (!std::isfinite(s.ma_height) || !std::isfinite(s.foot_height))
    return std::string("--ma-height and --foot-height must be finite");
  // The isfinite test is needed for NaN, which compares false with 0 and would otherwise pass.
  if (s.coords_tolerance < 0 || !std::isfinite(s.coords_tolerance))
    return std::string("--coords-tolerance must be a positive number");
  return std::nullopt;
}

bool CoordsColumns::wanted(const Settings &s) { return !s.coords.empty() || !s.frame.empty(); }

// Members are initialised in the order the class declares them, and frame_id_ reads frame_, so
// frame_ must stay declared before it. Without a frame, frame_id_ is a placeholder that names()
// and values() never use.
CoordsColumns::CoordsColumns(const Settings &s, const orvik::Model &m)
    : what_(parse_items(s.coords)), frame_(!s.frame.empty()),
      frame_id_(frame_ ? frame_from_name(lower(s.frame)) : Frame::geo), foot_height_(s.foot_height),
      c_(m, options_of(s)) {}

// Must give as many entries, in the same order, as values() appends for one point. trace_failure
// is a plain number and gets no unit suffix.
std::vector<std::string> CoordsColumns::names(bool units) const {
  std::vector<std::string> n;
  for (const Item &it : items())
    if (what_ & it.bit)
      for (const auto &[name, unit] : it.columns)
        n.push_back(units ? std::string(name) + "_" + unit : std::string(name));
  if (what_ & kTraced) n.push_back("trace_failure");
  if (frame_) {
    // The name comes from the parsed frame, so the case in which the user typed it does not reach
    // the header.
    const std::string f(frame_name(frame_id_));
    for (const char *c : {"Bx_", "By_", "Bz_"})
      n.push_back(c + f + (units ? "_nT" : ""));
    for (const char *c : {"x_", "y_", "z_"})
      n.push_back(c + f + (units ? "_km" : ""));
  }
  return n;
}

// Replaces the contents of out, so a caller can reuse one vector for many points. Angles come in
// as radians, with theta the colatitude.
void CoordsColumns::values(double fday, double rad, double theta, double phi,
                           const orvik::Vector &ned, std::vector<double> &out) const {
  out.clear();
  const orvik::Geodetic g = orvik::geodetic_from_geocentric(rad, theta, phi);
  if (what_) {
    Row r;
    // compute works on arrays, so the single point is passed as arrays of length one.
    const double t[] = {fday}, la[] = {g.latitude}, lo[] = {g.longitude}, h[] = {g.height};
    c_.compute(what_, t, la, lo, h, foot_height_, std::span<Row>(&r, 1));
    // Sixteen values in the exact order of the columns in items().
    const double all[] = {r.cd_lat,   r.cd_lon,      r.qd_lat,        r.qd_lon,
                          r.ma_lat,   r.apex_height, r.apex_lat,      r.apex_lon,
                          r.mlt,      r.modip,       r.conj_lat,      r.conj_lon,
                          r.foot_lat, r.foot_lon,    r.foot_conj_lat, r.foot_conj_lon};
    std::size_t k = 0;
    // k advances over items that were not requested too, otherwise later values would shift. With
    // only mlt chosen, the eight values of cd, qd and apex are passed over and all[8], r.mlt, is
    // appended.
    for (const Item &it : items()) {
      for (std::size_t j = 0; j < it.columns.size(); ++j, ++k)
        if (what_ & it.bit) out.push_back(all[k]);
    }
    if (what_ & kTraced) out.push_back(r.failure);
  }
  if (frame_) {
    // The frames are built for this point's own time, so points of different times do not share a
    // rotation.
    const Frames f = c_.frames(fday);
    const Mat3 m = f.from_geo(frame_id_);
    // This is the geocentric latitude, not g.latitude: ned refers to the geocentric vertical, and
    // the geodetic latitude would tilt the vector. A theta of pi/3 gives 30 degrees.
    const double lat = 90.0 - theta * 180.0 / 3.14159265358979323846;
    const double lon = phi * 180.0 / 3.14159265358979323846;
    const Vec3 b = rotate(m, geo_from_ned(Vec3{ned.x, ned.y, ned.z}, lat, lon));
    const double st = std::sin(theta);
    // The position as Earth-fixed Cartesian km, turned by the same matrix as the field. Before the
    // rotation, theta = pi/2 and phi = 0 give (rad, 0, 0).
    const Vec3 x =
        rotate(m, Vec3{rad * st * std::cos(phi), rad * st * std::sin(phi), rad * std::cos(theta)});
    out.insert(out.end(), {b[0], b[1], b[2], x[0], x[1], x[2]});
  }
}

} // namespace orvik::cli
