// Magnetic coordinates (orvik::coords) for numpy arrays: centred-dipole,
// Quasi-Dipole and Modified Apex coordinates, apex, MLT, modip, conjugate
// points and footpoints by tracing the model's field; the dipole, the frame
// rotations and the subsolar point of a time.
#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "bindings.hpp"
#include "orvik/coords.hpp"

namespace orvik::python {
namespace {

namespace oc = orvik::coords;

// Ties a key of the result dict to the request bit that selects it and to the member of oc::Row
// holding its value, so that one loop in magnetic_coordinates can write out any column.
struct Column {
  const char *name;
  unsigned bit;
  double oc::Row::*member;
};
// The order here is the order of the keys in the returned dict. Columns may share a bit: asking
// for "qd" yields qd_lat, qd_lon and ma_lat together.
const Column kColumns[] = {
    {"cd_lat", oc::q_cd, &oc::Row::cd_lat},
    {"cd_lon", oc::q_cd, &oc::Row::cd_lon},
    {"qd_lat", oc::q_qd, &oc::Row::qd_lat},
    {"qd_lon", oc::q_qd, &oc::Row::qd_lon},
    {"ma_lat", oc::q_qd, &oc::Row::ma_lat},
    {"apex_height", oc::q_apex, &oc::Row::apex_height},
    {"apex_lat", oc::q_apex, &oc::Row::apex_lat},
    {"apex_lon", oc::q_apex, &oc::Row::apex_lon},
    {"mlt", oc::q_mlt, &oc::Row::mlt},
    {"modip", oc::q_modip, &oc::Row::modip},
    {"conj_lat", oc::q_conjugate, &oc::Row::conj_lat},
    {"conj_lon", oc::q_conjugate, &oc::Row::conj_lon},
    {"foot_lat", oc::q_footpoint, &oc::Row::foot_lat},
    {"foot_lon", oc::q_footpoint, &oc::Row::foot_lon},
    {"foot_conj_lat", oc::q_footpoint, &oc::Row::foot_conj_lat},
    {"foot_conj_lon", oc::q_footpoint, &oc::Row::foot_conj_lon},
};

// Combines the names by OR, so order and duplicates do not matter. An empty list gives 0, which
// selects no column.
unsigned quantities_from(const std::vector<std::string> &names) {
  static const std::map<std::string, unsigned> bits = {{"cd", oc::q_cd},
                                                       {"qd", oc::q_qd},
                                                       {"apex", oc::q_apex},
                                                       {"mlt", oc::q_mlt},
                                                       {"modip", oc::q_modip},
                                                       {"conjugate", oc::q_conjugate},
                                                       {"footpoint", oc::q_footpoint}};
  unsigned what = 0;
  for (const std::string &n : names) {
    const auto it = bits.find(n);
    if (it == bits.end())
      throw py::value_error("orvik: unknown quantity '" + n +
                            "': use cd, qd, apex, mlt, modip, conjugate, footpoint");
    what |= it->second;
  }
  return what;
}

// Throws py::value_error for an mlt or source it does not accept. The numbers are copied without a
// check here.
oc::Options options_from(double reference_height, const std::string &mlt, double tolerance,
                         const std::string &source, unsigned threads) {
  oc::Options o;
  o.reference_height = reference_height;
  o.tolerance = tolerance;
  // 'cd' passes both tests and leaves o.mlt at the default of oc::Options.
  if (mlt == "qd")
    o.mlt = oc::MltConvention::quasi_dipole;
  else if (mlt != "cd")
    throw py::value_error("orvik: mlt is 'cd' or 'qd', not '" + mlt + "'");
  o.source = source_from(source);
  if (o.source == orvik::Source::external)
    throw py::value_error("orvik: field lines follow the 'internal' or 'total' field");
  o.threads = threads;
  return o;
}

// The options Python sets (options_from); the others keep their defaults.
bool same_options(const oc::Options &a, const oc::Options &b) {
  // An option newly set in options_from must be compared here too, or cached_coordinates would
  // hand back coordinates made with another value of it. A NaN option equals nothing, itself
  // included, so it is never found in the cache.
  return a.reference_height == b.reference_height && a.tolerance == b.tolerance && a.mlt == b.mlt &&
         a.source == b.source && a.threads == b.threads;
}

// A Coordinates over a copy of the Python model, taken under its lock.
oc::Coordinates coordinates_of(const py::object &model, const oc::Options &o) {
  // Copies the model on each call, without the cache; dipole and frame_rotation use it with
  // default options.
  const PyModel &pm = model.cast<const PyModel &>();
  return pm.read([&](const orvik::Model &m) { return oc::Coordinates(m, o); });
}

// The same, the one of the last call per model (copying the model costs about
// 10 ms): reused while the model object lives, its controls and degree range
// are unchanged and the options are the same. At most kCached models; the
// entries of models that died go at the next call. Used under the GIL.
struct Cached {
  // Weak, so that a cache entry does not keep the Python model alive.
  py::weakref model;
  std::array<int, 15> controls{};
  std::pair<int, int> degrees{};
  oc::Options options;
  // Shared, so that dropping an entry leaves the object intact for a computation still using it in
  // another thread.
  std::shared_ptr<const oc::Coordinates> coords;
};
constexpr std::size_t kCached = 4;

// Looks for a match on model, controls, degree range and options; failing that, builds a new
// Coordinates and stores it. The caller must hold the GIL, since the cache has no lock of its own
// and its entries hold Python references.
std::shared_ptr<const oc::Coordinates> cached_coordinates(const py::object &model,
                                                          const oc::Options &o) {
  // Leaked: its Python references must not be released after the interpreter.
  static auto &cache = *new std::vector<Cached>;
  const PyModel &pm = model.cast<const PyModel &>();
  const auto [controls, degrees] =
      pm.read([](const orvik::Model &m) { return std::make_pair(m.controls(), m.degree_range()); });
  // Calling a weak reference to a dead object gives None.
  std::erase_if(cache, [](const Cached &c) { return c.model().is_none(); });
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    // Compares identity: two equal models that are separate Python objects have separate entries.
    if (!it->model().is(model)) continue;
    if (it->controls == controls && it->degrees == degrees && same_options(it->options, o))
      return it->coords;
    // The model has changed or other options are wanted. Dropping the old entry keeps at most one
    // per model, so calls that alternate between two sets of options rebuild every time. The erase
    // invalidates the iterator, hence the break.
    cache.erase(it);
    break;
  }
  // The key read under the same lock as the copy.
  Cached made = pm.read([&](const orvik::Model &m) {
    // The controls read above may be out of date by now if another thread changed the model in
    // between; a key taken from them could label the wrong copy. The weak reference is filled in
    // after the read.
    return Cached{
        {}, m.controls(), m.degree_range(), o, std::make_shared<const oc::Coordinates>(m, o)};
  });
  made.model = py::weakref(model);
  // Drops the entry built longest ago, since new ones go to the back and a hit does not move its
  // entry. With four models cached, a fifth displaces the first.
  if (cache.size() >= kCached) cache.erase(cache.begin());
  cache.push_back(made);
  return made.coords;
}

// Checks the options and broadcasts the points, has the Coordinates fill one oc::Row per point,
// then copies the requested members into separate arrays.
py::dict magnetic_coordinates(const py::object &model, const py::object &t, const py::object &lat,
                              const py::object &lon, const py::object &height,
                              const std::vector<std::string> &quantities, double reference_height,
                              double foot_height, const std::string &mlt, double tolerance,
                              const std::string &source, unsigned threads) {
  const unsigned what = quantities_from(quantities);
  oc::Options o;
  try {
    o = options_from(reference_height, mlt, tolerance, source, threads);
  } catch (const std::invalid_argument &e) {
    // The py::value_error thrown by options_from itself is not a std::invalid_argument and so
    // bypasses this handler.
    throw py::value_error(e.what());
  }
  static const char *const names[] = {"t", "latitude", "longitude", "height"};
  // This order fixes the span numbers passed to compute below: 0 time, 1 latitude, 2 longitude, 3
  // height.
  const Inputs in = broadcast({as_days(t), lat, lon, height}, names);
  std::vector<oc::Row> rows(in.n);
  {
    py::gil_scoped_release nogil;
    // The GIL is taken back only for the cache lookup and dropped again before compute. The local
    // shared_ptr keeps the coordinates alive even if another thread evicts their entry meanwhile.
    const std::shared_ptr<const oc::Coordinates> c = [&] {
      py::gil_scoped_acquire gil;
      return cached_coordinates(model, o);
    }();
    c->compute(what, in.span(0), in.span(1), in.span(2), in.span(3), foot_height, rows);
  }
  py::dict out;
  for (const Column &col : kColumns) {
    if (!(what & col.bit)) continue;
    darray a(in.shape);
    double *p = a.mutable_data();
    for (std::size_t i = 0; i < in.n; ++i)
      p[i] = rows[i].*col.member;
    out[col.name] = a;
  }
  // Requests for only cd, mlt or modip get no 'failure' key.
  if (what & (oc::q_qd | oc::q_apex | oc::q_conjugate | oc::q_footpoint)) {
    py::array_t<int> f(in.shape);
    int *p = f.mutable_data();
    for (std::size_t i = 0; i < in.n; ++i)
      p[i] = rows[i].failure;
    out["failure"] = f;
  }
  return out;
}

} // namespace

// Conjugate points and footpoints are not among the default quantities and must be asked for by
// name.
void bind_coords(py::module_ &m) {
  m.def("magnetic_coordinates", &magnetic_coordinates, py::arg("model"), py::arg("t"),
        py::arg("latitude"), py::arg("longitude"), py::arg("height"),
        py::arg("quantities") = std::vector<std::string>{"cd", "qd", "apex", "mlt", "modip"},
        py::arg("reference_height") = 0.0, py::arg("foot_height") = 0.0, py::arg("mlt") = "cd",
        py::arg("tolerance") = 1e-8, py::arg("source") = "internal", py::arg("threads") = 0u,
        "Magnetic coordinates of geodetic points (degrees, km above WGS84) at times t (days "
        "from 2000.0, datetime64 or ISO text), broadcast like numpy. quantities: any of cd "
        "(cd_lat, cd_lon), qd (qd_lat, qd_lon, ma_lat at reference_height), apex (apex_height "
        "km, apex_lat, apex_lon), mlt (hours; 'cd' or 'qd' longitudes), modip, conjugate "
        "(conj_lat, conj_lon), footpoint (foot_lat, foot_lon, foot_conj_lat, foot_conj_lon at "
        "foot_height). Returns a dict of arrays; traced quantities add 'failure' (0, or the "
        "reason: orvik.coords_failure_reason). NaN where a line cannot be traced.");
  m.def(
      "coords_failure_reason",
      [](int f) { return std::string(oc::failure_reason(static_cast<oc::Failure>(f))); },
      py::arg("failure"), "The sentence of a failure number of magnetic_coordinates.");
  m.def(
      "dipole",
      [](const py::object &model, const py::object &t) {
        // The cast to double takes a single time, unlike the broadcasting of magnetic_coordinates.
        const double day = py::cast<double>(as_days(t));
        const oc::Dipole d = coordinates_of(model, oc::Options{}).dipole(day);
        py::dict r;
        r["g10"] = d.g10, r["g11"] = d.g11, r["h11"] = d.h11, r["b0"] = d.b0;
        r["pole_latitude"] = d.pole_latitude, r["pole_longitude"] = d.pole_longitude;
        r["moment"] = d.moment;
        return r;
      },
      py::arg("model"), py::arg("t"),
      "The model's centred dipole at time t: g10, g11, h11, b0 (nT), the CD north pole's "
      "latitude and longitude (degrees), the moment (A m^2).");
  m.def(
      "frame_rotation",
      [](const py::object &model, const py::object &t, const std::string &from,
         const std::string &to) {
        const double day = py::cast<double>(as_days(t));
        oc::Frame a, b;
        // Both names are resolved before the model is copied, so a wrong one costs little.
        try {
          a = oc::frame_from_name(from);
          b = oc::frame_from_name(to);
        } catch (const std::invalid_argument &e) {
          throw py::value_error(e.what());
        }
        const oc::Mat3 r = coordinates_of(model, oc::Options{}).frames(day).rotation(a, b);
        darray out(std::vector<py::ssize_t>{3, 3});
        // Row-major order: r[1][2] goes to index 1 * 3 + 2 = 5.
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            out.mutable_data()[i * 3 + j] = r[i][j];
        return out;
      },
      py::arg("model"), py::arg("t"), py::arg("frm"), py::arg("to"),
      "The 3x3 matrix taking Cartesian components in frame frm to frame to (geo, mag, gsm, "
      "sm, gse) at time t, with the model's dipole: v_to = R @ v_frm.");
  m.def(
      "subsolar_point",
      [](const py::object &t) {
        // Depends on the time alone, so no model is needed; the sun's declination serves as the
        // latitude.
        const oc::Sun s = oc::sun(py::cast<double>(as_days(t)));
        return py::make_tuple(s.declination, s.longitude);
      },
      py::arg("t"), "Latitude and east longitude (degrees) of the subsolar point at time t.");
}

} // namespace orvik::python
