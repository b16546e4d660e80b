// _orvik: the compiled part of the Python package orvik. Wraps orvik::Model
// and the helpers of orvik/orvik.hpp for numpy arrays: inputs broadcast like
// numpy, evaluation releases the GIL and runs the threaded batch path.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "orvik/orvik.hpp"
#include "orvik3d1.h"
#include "tmodel.h"

namespace py = pybind11;

namespace {

using darray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Python exception types, created once when the module is imported.
PyObject *g_error = nullptr;         // orvik.Error(RuntimeError)
PyObject *g_load_error = nullptr;    // orvik.LoadError(Error)
PyObject *g_command_error = nullptr; // orvik.CommandError(Error)

// Raised from the bindings when a model cannot be loaded.
struct LoadFailure {
  int status;
  std::string message;
};

// Sets the Python error `type`(message) with the attribute .status.
void set_status_error(PyObject *type, int status, const std::string &message) {
  try {
    py::object inst = py::reinterpret_borrow<py::object>(type)(message);
    inst.attr("status") = status;
    PyErr_SetObject(type, inst.ptr());
  } catch (py::error_already_set &e) {
    e.restore();
  }
}

// ---- Broadcasting of the inputs -------------------------------------------------------

// Inputs of one evaluation, broadcast against each other. Every array holds
// either one element (the same for every point) or n elements in C order.
struct Inputs {
  std::vector<py::ssize_t> shape;
  std::size_t n = 0;
  std::vector<darray> arrays;

  std::span<const double> span(std::size_t k) const {
    const darray &a = arrays[k];
    return {a.data(), static_cast<std::size_t>(a.size())};
  }
};

bool is_datetime(const py::handle &obj) {
  py::module_ np = py::module_::import("numpy");
  if (py::isinstance(obj, np.attr("datetime64"))) return true;
  if (py::isinstance<py::array>(obj))
    return py::reinterpret_borrow<py::array>(obj).dtype().kind() == 'M';
  return false;
}

// Converts a time argument: numbers are days from 2000-01-01T00:00 UT,
// numpy.datetime64 values are converted to that day count.
py::object as_days(const py::object &t) {
  if (is_datetime(t)) return py::module_::import("orvik._time").attr("day_from_datetime64")(t);
  return t;
}

Inputs broadcast(const std::vector<py::object> &args, const char *const *names) {
  Inputs in;
  py::module_ np = py::module_::import("numpy");
  py::list shapes;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const bool none = args[k].is_none();
    darray a = none ? darray() : darray::ensure(args[k]);
    if (none || !a) {
      PyErr_Clear();
      throw py::type_error(std::string("orvik: argument '") + names[k] +
                           "' must be a number or an array of numbers");
    }
    shapes.append(a.attr("shape"));
    in.arrays.push_back(std::move(a));
  }
  py::tuple shape;
  try {
    shape = np.attr("broadcast_shapes")(*shapes);
  } catch (py::error_already_set &e) {
    if (!e.matches(PyExc_ValueError)) throw;
    std::string msg = "orvik: the shapes of the arguments do not broadcast together:";
    for (std::size_t k = 0; k < args.size(); ++k)
      msg += std::string(" ") + names[k] + py::str(shapes[k]).cast<std::string>();
    throw py::value_error(msg);
  }
  in.n = 1;
  for (auto d : shape) {
    in.shape.push_back(d.cast<py::ssize_t>());
    in.n *= static_cast<std::size_t>(in.shape.back());
  }
  for (auto &a : in.arrays) {
    if (a.size() == 1 && in.n != 0) continue; // one value for every point
    bool same = a.ndim() == static_cast<py::ssize_t>(in.shape.size());
    for (py::ssize_t d = 0; same && d < a.ndim(); ++d)
      same = a.shape(d) == in.shape[static_cast<std::size_t>(d)];
    if (!same) a = darray::ensure(np.attr("ascontiguousarray")(np.attr("broadcast_to")(a, shape)));
  }
  return in;
}

darray new_array(const std::vector<py::ssize_t> &shape, py::ssize_t last) {
  std::vector<py::ssize_t> s = shape;
  s.push_back(last);
  return darray(s);
}

const char *const kNames[] = {"t", "r", "theta", "phi", "est", "ist", "imf_by"};

// The Python Model: an orvik::Model with a lock. Evaluations share it;
// commands and setters take it alone, so a command issued from one Python
// thread waits for the evaluations running in others (they run without the
// GIL). The GIL is always released before the lock is taken: a command may
// send notes to a Python message sink, which needs the GIL.
struct PyModel {
  orvik::Model model;
  mutable std::shared_mutex mu;

  explicit PyModel(orvik::Model m) : model(std::move(m)) {}

  template <class F> auto read(F f) const {
    py::gil_scoped_release nogil;
    std::shared_lock lock(mu);
    return f(model);
  }
  template <class F> auto write(F f) {
    py::gil_scoped_release nogil;
    std::unique_lock lock(mu);
    return f(model);
  }
};

// Evaluates `source` on broadcast inputs. Returns (..., 4) with f for the
// internal and total field, (..., 3) for the external field. The components
// are written straight into the rows of a (ncomp, ...) array by the batch
// path (no copy); the result is its view with the component axis last.
py::array evaluate(const PyModel &pm, orvik::Source source, const std::vector<py::object> &args,
                   unsigned threads) {
  std::vector<py::object> a = args;
  a[0] = as_days(a[0]);
  const Inputs in = broadcast(a, kNames);
  const std::size_t ncomp = source == orvik::Source::external ? 3 : 4;
  std::vector<py::ssize_t> rows_shape{static_cast<py::ssize_t>(ncomp)};
  rows_shape.insert(rows_shape.end(), in.shape.begin(), in.shape.end());
  darray rows(rows_shape);
  if (in.n != 0) {
    orvik::PointSpans ps{in.span(0), in.span(1), in.span(2), in.span(3)};
    if (in.arrays.size() == 7) {
      ps.est = in.span(4);
      ps.ist = in.span(5);
      ps.imf_by = in.span(6);
    }
    double *base = rows.mutable_data();
    auto row = [&](std::size_t c) { return std::span<double>(base + c * in.n, in.n); };
    orvik::FieldSpans fs{row(0), row(1), row(2)};
    if (ncomp == 4) fs.f = row(3);
    pm.read([&](const orvik::Model &model) {
      model.evaluate(source, ps, fs, orvik::BatchOptions{threads});
      return 0;
    });
  }
  return py::module_::import("numpy").attr("moveaxis")(rows, 0, -1);
}

// The same points through the C entries orvik_internal_field_mp,
// orvik_external_field_mp and orvik_field_mp, one point after the other, on a
// private copy of the record (the entries may write into it). For checking
// the batch path; keeps the GIL.
darray evaluate_c_entries(const PyModel &pm, orvik::Source source,
                          const std::vector<py::object> &args) {
  std::vector<py::object> a = args;
  a[0] = as_days(a[0]);
  const Inputs in = broadcast(a, kNames);
  const std::size_t ncomp = source == orvik::Source::external ? 3 : 4;
  darray out = new_array(in.shape, static_cast<py::ssize_t>(ncomp));
  auto rec = std::make_unique<tmodel>();
  pm.read([&](const orvik::Model &model) {
    return std::memcpy(rec.get(), model.record_data(), sizeof(tmodel));
  });
  double *o = out.mutable_data();
  auto at = [&](std::size_t k, std::size_t i) {
    if (k >= in.arrays.size()) return 0.0;
    const darray &arr = in.arrays[k];
    return arr.data()[arr.size() == 1 ? 0 : i];
  };
  for (std::size_t i = 0; i < in.n; ++i) {
    double x = 0, y = 0, z = 0, f = 0;
    const double t = at(0, i), r = at(1, i), th = at(2, i), ph = at(3, i);
    if (!(std::isfinite(t) && std::isfinite(r) && std::isfinite(th) && std::isfinite(ph))) {
      // The C entries are never called with a non-finite time or position.
      x = y = z = f = std::nan("");
    } else if (source == orvik::Source::internal) {
      orvik_internal_field_mp(rec.get(), t, r, th, ph, &x, &y, &z, &f);
    } else if (source == orvik::Source::external) {
      orvik_external_field_mp(rec.get(), t, r, th, ph, at(4, i), at(5, i), at(6, i), &x, &y, &z);
    } else {
      orvik_field_mp(rec.get(), t, r, th, ph, at(4, i), at(5, i), at(6, i), &x, &y, &z, &f);
    }
    const double v[4] = {x, y, z, f};
    std::copy(v, v + ncomp, o + i * ncomp);
  }
  return out;
}

// Timing of the C++ batch path alone on contiguous inputs (for the
// benchmark): returns the seconds of the fastest of `repeat` runs.
double time_batch(const PyModel &pm, orvik::Source source, darray t, darray r, darray th, darray ph,
                  unsigned threads, int repeat) {
  const auto n = static_cast<std::size_t>(t.size());
  if (r.size() != t.size() || th.size() != t.size() || ph.size() != t.size())
    throw py::value_error("orvik: the arrays must have the same size");
  std::vector<double> x(n), y(n), z(n), f(n);
  const orvik::PointSpans ps{{t.data(), n}, {r.data(), n}, {th.data(), n}, {ph.data(), n}};
  const orvik::FieldSpans fs{x, y, z, f};
  return pm.read([&](const orvik::Model &model) {
    double best = 1e300;
    for (int k = 0; k < std::max(1, repeat); ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      model.evaluate(source, ps, fs, orvik::BatchOptions{threads});
      const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
      best = std::min(best, dt.count());
    }
    return best;
  });
}

// ---- Messages -------------------------------------------------------------------------

// The Python callable receiving library messages (owned, never released at
// exit: the interpreter may already be gone by then).
py::object *g_sink = nullptr;

void python_sink(const char *text, void *) {
  py::gil_scoped_acquire gil;
  if (!g_sink) return;
  try {
    (*g_sink)(py::str(text));
  } catch (py::error_already_set &e) {
    e.discard_as_unraisable("orvik message sink");
  }
}

void set_message_sink(const py::object &fn) {
  if (fn.is_none()) {
    orvik_set_message_sink(nullptr, nullptr);
    delete g_sink;
    g_sink = nullptr;
    return;
  }
  if (!PyCallable_Check(fn.ptr()))
    throw py::type_error("orvik: the message sink must be callable or None");
  if (!g_sink) g_sink = new py::object();
  *g_sink = fn;
  orvik_set_message_sink(python_sink, nullptr);
}

// ---- Parts of the external field -------------------------------------------------------

orvik::ExternalPart part_from(const py::object &p) {
  if (py::isinstance<orvik::ExternalPart>(p)) return p.cast<orvik::ExternalPart>();
  if (py::isinstance<py::str>(p)) {
    const auto name = p.cast<std::string>();
    static const std::pair<const char *, orvik::ExternalPart> table[] = {
        {"sm", orvik::ExternalPart::sm},
        {"sm_induced", orvik::ExternalPart::sm_induced},
        {"est", orvik::ExternalPart::est},
        {"ist", orvik::ExternalPart::ist},
        {"gsm", orvik::ExternalPart::gsm},
        {"gsm_induced", orvik::ExternalPart::gsm_induced},
        {"imf_by", orvik::ExternalPart::imf_by},
        {"imf_by_induced", orvik::ExternalPart::imf_by_induced},
        {"est_factor", orvik::ExternalPart::est_factor}};
    for (const auto &[n, v] : table)
      if (name == n) return v;
    throw py::value_error("orvik: unknown external part '" + name + "'");
  }
  throw py::type_error("orvik: an external part is an orvik.Part or its name");
}

// ---- Vectorised helpers ----------------------------------------------------------------

py::tuple geocentric_from_geodetic(const py::object &lat, const py::object &lon,
                                   const py::object &height) {
  static const char *const names[] = {"latitude", "longitude", "height"};
  const Inputs in = broadcast({lat, lon, height}, names);
  darray out[5] = {darray(in.shape), darray(in.shape), darray(in.shape), darray(in.shape),
                   darray(in.shape)};
  double *o[5];
  for (int k = 0; k < 5; ++k)
    o[k] = out[k].mutable_data();
  const auto a = in.span(0), b = in.span(1), c = in.span(2);
  {
    py::gil_scoped_release nogil;
    for (std::size_t i = 0; i < in.n; ++i) {
      const orvik::Geocentric g = orvik::geocentric_from_geodetic(
          a[a.size() == 1 ? 0 : i], b[b.size() == 1 ? 0 : i], c[c.size() == 1 ? 0 : i]);
      o[0][i] = g.rad;
      o[1][i] = g.theta;
      o[2][i] = g.phi;
      o[3][i] = g.cos_psi;
      o[4][i] = g.sin_psi;
    }
  }
  return py::make_tuple(out[0], out[1], out[2], out[3], out[4]);
}

py::tuple geodetic_from_geocentric(const py::object &rad, const py::object &theta,
                                   const py::object &phi) {
  static const char *const names[] = {"r", "theta", "phi"};
  const Inputs in = broadcast({rad, theta, phi}, names);
  darray out[3] = {darray(in.shape), darray(in.shape), darray(in.shape)};
  double *o[3] = {out[0].mutable_data(), out[1].mutable_data(), out[2].mutable_data()};
  const auto a = in.span(0), b = in.span(1), c = in.span(2);
  {
    py::gil_scoped_release nogil;
    for (std::size_t i = 0; i < in.n; ++i) {
      const orvik::Geodetic g = orvik::geodetic_from_geocentric(
          a[a.size() == 1 ? 0 : i], b[b.size() == 1 ? 0 : i], c[c.size() == 1 ? 0 : i]);
      o[0][i] = g.latitude;
      o[1][i] = g.longitude;
      o[2][i] = g.height;
    }
  }
  return py::make_tuple(out[0], out[1], out[2]);
}

// Field array (..., 3) or (..., 4) checked and in C order.
darray field_array(const py::object &field, std::size_t &ncomp) {
  darray f = darray::ensure(field);
  if (!f || f.ndim() < 1 || (f.shape(f.ndim() - 1) != 3 && f.shape(f.ndim() - 1) != 4)) {
    PyErr_Clear();
    throw py::value_error("orvik: a field array has shape (..., 3) or (..., 4)");
  }
  ncomp = static_cast<std::size_t>(f.shape(f.ndim() - 1));
  return f;
}

darray rotate_frame(const py::object &field, const py::object &cos_psi, const py::object &sin_psi,
                    bool to_geodetic) {
  std::size_t ncomp = 0;
  darray f = field_array(field, ncomp);
  py::module_ np = py::module_::import("numpy");
  // Broadcast the field's leading axes with the rotation angles.
  std::vector<py::ssize_t> lead(f.shape(), f.shape() + f.ndim() - 1);
  py::object ones = np.attr("ones")(py::cast(lead));
  static const char *const names[] = {"field", "cos_psi", "sin_psi"};
  const Inputs in = broadcast({ones, cos_psi, sin_psi}, names);
  std::vector<py::ssize_t> full = in.shape;
  full.push_back(static_cast<py::ssize_t>(ncomp));
  darray fb = darray::ensure(
      np.attr("ascontiguousarray")(np.attr("broadcast_to")(f, py::tuple(py::cast(full)))));
  darray out = new_array(in.shape, static_cast<py::ssize_t>(ncomp));
  const double *src = fb.data();
  double *dst = out.mutable_data();
  const auto c = in.span(1), s = in.span(2);
  py::gil_scoped_release nogil;
  for (std::size_t i = 0; i < in.n; ++i) {
    orvik::Geocentric where;
    where.cos_psi = c[c.size() == 1 ? 0 : i];
    where.sin_psi = s[s.size() == 1 ? 0 : i];
    const double *v = src + i * ncomp;
    const orvik::Field in_f{v[0], v[1], v[2], ncomp == 4 ? v[3] : 0.0};
    const orvik::Field r = to_geodetic ? orvik::to_geodetic_frame(in_f, where)
                                       : orvik::to_geocentric_frame(in_f, where);
    double *w = dst + i * ncomp;
    w[0] = r.x;
    w[1] = r.y;
    w[2] = r.z;
    if (ncomp == 4) w[3] = r.f;
  }
  return out;
}

darray elements(const py::object &field) {
  std::size_t ncomp = 0;
  darray f = field_array(field, ncomp);
  std::vector<py::ssize_t> lead(f.shape(), f.shape() + f.ndim() - 1);
  darray out = new_array(lead, 4);
  const auto n = static_cast<std::size_t>(f.size()) / ncomp;
  const double *src = f.data();
  double *dst = out.mutable_data();
  py::gil_scoped_release nogil;
  for (std::size_t i = 0; i < n; ++i) {
    const double *v = src + i * ncomp;
    const orvik::Elements e = orvik::elements(v[0], v[1], v[2]);
    dst[4 * i] = e.h;
    dst[4 * i + 1] = e.f;
    dst[4 * i + 2] = e.d;
    dst[4 * i + 3] = e.i;
  }
  return out;
}

// Evaluation at geodetic positions: the field is returned in the geodetic
// frame (x along the ellipsoid's north, z along its downward normal).
darray evaluate_geodetic(const PyModel &model, orvik::Source source,
                         const std::vector<py::object> &args, unsigned threads) {
  py::tuple g = geocentric_from_geodetic(args[1], args[2], args[3]);
  std::vector<py::object> a = args;
  a[1] = g[0];
  a[2] = g[1];
  a[3] = g[2];
  py::array field = evaluate(model, source, a, threads);
  return rotate_frame(field, g[3], g[4], true);
}

const char *const kInternalDoc = R"(Internal (core and crust) field.

Arguments broadcast against each other like numpy; scalars are allowed.

t      time: days from 2000-01-01T00:00 UT (float), or numpy.datetime64
r      geocentric radius, km
theta  geocentric colatitude, radians
phi    east longitude, radians
threads  threads of the batch (0: all hardware threads); the result does
         not depend on it

Returns an array of shape (..., 4): x (north), y (east), z (down) and the
total intensity f, nT, in the geocentric frame. A NaN or infinite time or
position gives NaN. The GIL is released during the evaluation.)";

const char *const kExternalDoc = R"(External (magnetospheric) plus induced field.

Arguments broadcast against each other like numpy; scalars are allowed.

t       time: days from 2000-01-01T00:00 UT (float), or numpy.datetime64
r       geocentric radius, km
theta   geocentric colatitude, radians
phi     east longitude, radians
est, ist  Est and Ist indices, nT (est = 9999 switches both parts off)
imf_by  IMF-By, nT
threads threads of the batch (0: all hardware threads)

Returns an array of shape (..., 3): x (north), y (east), z (down), nT, in
the geocentric frame. The GIL is released during the evaluation.)";

const char *const kTotalDoc = R"(Internal plus external and induced field.

Arguments as for external(). Returns an array of shape (..., 4): x, y, z
(nT, geocentric frame) and f = sqrt(x*x + y*y + z*z) of the sum.)";

const char *const kGeodeticDoc = R"(The same field at geodetic (WGS84) positions.

t          time: days from 2000-01-01T00:00 UT, or numpy.datetime64
latitude   geodetic latitude, degrees (-90..90)
longitude  east longitude, degrees
height     height above the WGS84 ellipsoid, km

Components are returned in the geodetic frame (x north along the
ellipsoid, z down along its normal), nT; shapes as for the geocentric
member.)";

} // namespace

PYBIND11_MODULE(_orvik, m) {
  m.doc() = "Compiled core of the orvik geomagnetic field model (use the package orvik).";

  g_error = PyErr_NewExceptionWithDoc(
      "orvik.Error",
      "Failure of the orvik library; .status holds the library's status, str() its message.",
      PyExc_RuntimeError, nullptr);
  g_load_error = PyErr_NewExceptionWithDoc(
      "orvik.LoadError",
      "A model that could not be loaded. .status: 38 main file cannot be opened, 31..36 and 39 "
      "faults of the main file, 21..23 of the SM rotation file, 11..13 of the GSM rotation file.",
      g_error, nullptr);
  g_command_error = PyErr_NewExceptionWithDoc(
      "orvik.CommandError", "An illegal control command (.status is -1).", g_error, nullptr);
  m.attr("Error") = py::handle(g_error);
  m.attr("LoadError") = py::handle(g_load_error);
  m.attr("CommandError") = py::handle(g_command_error);

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const LoadFailure &e) {
      set_status_error(g_load_error, e.status, e.message);
    } catch (const orvik::Error &e) {
      set_status_error(g_command_error, e.status(), e.what());
    }
  });

  m.attr("REFERENCE_RADIUS") = orvik::reference_radius;
  m.attr("EST_OFF") = orvik::est_off;
  m.attr("RECORD_SIZE") = orvik::record_size;
  m.attr("WGS84_A") = orvik::wgs84_a;
  m.attr("WGS84_F") = orvik::wgs84_f;

  py::enum_<orvik::ExternalPart>(m, "Part", "Parts of the external field that can be switched.")
      .value("sm", orvik::ExternalPart::sm, "static SM part")
      .value("sm_induced", orvik::ExternalPart::sm_induced, "field induced by the static SM part")
      .value("est", orvik::ExternalPart::est, "Est-driven SM part")
      .value("ist", orvik::ExternalPart::ist, "Ist-driven SM part")
      .value("gsm", orvik::ExternalPart::gsm, "static GSM part")
      .value("gsm_induced", orvik::ExternalPart::gsm_induced,
             "field induced by the static GSM part")
      .value("imf_by", orvik::ExternalPart::imf_by, "IMF-By-driven GSM part")
      .value("imf_by_induced", orvik::ExternalPart::imf_by_induced,
             "field induced by the IMF-By part")
      .value("est_factor", orvik::ExternalPart::est_factor, "scaling of Est and Ist");

  auto load = [](const std::string &main, const std::string &sm, const std::string &gsm,
                 bool verbose) {
    try {
      py::gil_scoped_release nogil;
      return std::make_unique<PyModel>(orvik::Model(main, sm, gsm, verbose));
    } catch (const orvik::Error &e) {
      throw LoadFailure{e.status(), e.what()};
    }
  };

  py::class_<PyModel>(m, "Model", R"(A loaded orvik model (one model record).

Model(main, sm, gsm, verbose=False) loads the main model file and the SM and
GSM rotation files; Model.from_dir(path) loads the standard names
orvik-3.1.cof, sm2geo_coeff and gsm2geo_coeff of a directory. A failure
raises orvik.LoadError with the library's .status and message.

Evaluation members may run from several Python threads at once; commands
and setters must not run while another thread evaluates the same Model.)")
      .def(py::init([load](const std::string &main, const std::string &sm, const std::string &gsm,
                           bool verbose) { return load(main, sm, gsm, verbose); }),
           py::arg("main"), py::arg("sm"), py::arg("gsm"), py::arg("verbose") = false)
      .def_static(
          "from_dir",
          [load](const std::string &dir, bool verbose) {
            const auto p = orvik::ModelPaths::in_directory(dir);
            return load(p.main, p.sm, p.gsm, verbose);
          },
          py::arg("path"), py::arg("verbose") = false,
          "Loads DIR/orvik-3.1.cof, DIR/sm2geo_coeff and DIR/gsm2geo_coeff.")
      .def(
          "copy",
          [](const PyModel &self) {
            return std::make_unique<PyModel>(self.read([](const orvik::Model &m) { return m; }));
          },
          "An independent copy of the model (record and settings).")
      .def("__copy__",
           [](const PyModel &self) {
             return std::make_unique<PyModel>(self.read([](const orvik::Model &m) { return m; }));
           })
      .def("__deepcopy__",
           [](const PyModel &self, py::dict) {
             return std::make_unique<PyModel>(self.read([](const orvik::Model &m) { return m; }));
           })
      // Commands and settings.
      .def(
          "command",
          [](PyModel &self, const std::string &action) {
            return self.write([&](orvik::Model &m) { return m.command(action); });
          },
          py::arg("action"),
          R"(Applies one control command, e.g. "DEGREE 1 13", "NO GSM_IND", "RESET EST",
"VERBOSE ON". Returns the command's result (0, 1 or the restored value);
raises orvik.CommandError (status -1) for an illegal command.)")
      .def(
          "set_degree_range",
          [](PyModel &self, int lo, int hi) {
            self.write([&](orvik::Model &m) {
              m.set_degree_range(lo, hi);
              return 0;
            });
          },
          py::arg("min"), py::arg("max"),
          "Sets the internal degrees summed (like \"DEGREE min max\", with its clamping).")
      .def(
          "reset_degree_range",
          [](PyModel &self) {
            self.write([](orvik::Model &m) {
              m.reset_degree_range();
              return 0;
            });
          },
          "Restores the loaded degree range 1..degree.")
      .def_property_readonly(
          "degree_range",
          [](const PyModel &self) {
            return self.read([](const orvik::Model &m) { return m.degree_range(); });
          },
          "(lowest, highest) internal degree summed.")
      .def(
          "set_part",
          [](PyModel &self, const py::object &part, bool on) {
            const auto p = part_from(part);
            self.write([&](orvik::Model &m) {
              m.set_part(p, on);
              return 0;
            });
          },
          py::arg("part"), py::arg("on"),
          "Switches a part of the external field (orvik.Part or its name, e.g. 'gsm_induced') "
          "off or back on.")
      .def(
          "part_enabled",
          [](const PyModel &self, const py::object &part) {
            const auto p = part_from(part);
            return self.read([&](const orvik::Model &m) { return m.part_enabled(p); });
          },
          py::arg("part"), "Whether a part of the external field is on.")
      .def_property(
          "verbose",
          [](const PyModel &self) {
            return self.read([](const orvik::Model &m) { return m.verbose(); });
          },
          [](PyModel &self, bool on) {
            self.write([&](orvik::Model &m) {
              m.set_verbose(on);
              return 0;
            });
          },
          "The diagnostic echo (messages go to the message sink).")
      // Information.
      .def_property_readonly(
          "degree",
          [](const PyModel &self) {
            return self.read([](const orvik::Model &m) { return m.degree(); });
          },
          "Degree of the static internal coefficients.")
      .def_property_readonly(
          "epoch",
          [](const PyModel &self) {
            return self.read([](const orvik::Model &m) { return m.epoch(); });
          },
          "Model epoch, decimal year.")
      .def_property_readonly(
          "epoch_day",
          [](const PyModel &self) {
            return self.read([](const orvik::Model &m) { return m.epoch_day(); });
          },
          "Model epoch, days from 2000-01-01T00:00 UT.")
      .def_property_readonly(
          "controls",
          [](const PyModel &self) {
            return self.read([](const orvik::Model &m) { return m.controls(); });
          },
          "The 15 working control slots of the record.")
      .def(
          "record",
          [](const PyModel &self) {
            std::string bytes(orvik::record_size, '\0');
            self.read([&](const orvik::Model &m) {
              return std::memcpy(bytes.data(), m.record_data(), orvik::record_size);
            });
            return py::bytes(bytes);
          },
          "A copy of the raw model record (bytes).")
      // Evaluation.
      .def(
          "internal",
          [](const PyModel &self, py::object t, py::object r, py::object theta, py::object phi,
             unsigned threads) {
            return evaluate(self, orvik::Source::internal, {t, r, theta, phi}, threads);
          },
          py::arg("t"), py::arg("r"), py::arg("theta"), py::arg("phi"), py::kw_only(),
          py::arg("threads") = 0u, kInternalDoc)
      .def(
          "external",
          [](const PyModel &self, py::object t, py::object r, py::object theta, py::object phi,
             py::object est, py::object ist, py::object imf_by, unsigned threads) {
            return evaluate(self, orvik::Source::external, {t, r, theta, phi, est, ist, imf_by},
                            threads);
          },
          py::arg("t"), py::arg("r"), py::arg("theta"), py::arg("phi"), py::arg("est") = 0.0,
          py::arg("ist") = 0.0, py::arg("imf_by") = 0.0, py::kw_only(), py::arg("threads") = 0u,
          kExternalDoc)
      .def(
          "total",
          [](const PyModel &self, py::object t, py::object r, py::object theta, py::object phi,
             py::object est, py::object ist, py::object imf_by, unsigned threads) {
            return evaluate(self, orvik::Source::total, {t, r, theta, phi, est, ist, imf_by},
                            threads);
          },
          py::arg("t"), py::arg("r"), py::arg("theta"), py::arg("phi"), py::arg("est") = 0.0,
          py::arg("ist") = 0.0, py::arg("imf_by") = 0.0, py::kw_only(), py::arg("threads") = 0u,
          kTotalDoc)
      .def(
          "internal_geodetic",
          [](const PyModel &self, py::object t, py::object lat, py::object lon, py::object h,
             unsigned threads) {
            return evaluate_geodetic(self, orvik::Source::internal, {t, lat, lon, h}, threads);
          },
          py::arg("t"), py::arg("latitude"), py::arg("longitude"), py::arg("height") = 0.0,
          py::kw_only(), py::arg("threads") = 0u, kGeodeticDoc)
      .def(
          "external_geodetic",
          [](const PyModel &self, py::object t, py::object lat, py::object lon, py::object h,
             py::object est, py::object ist, py::object imf_by, unsigned threads) {
            return evaluate_geodetic(self, orvik::Source::external,
                                     {t, lat, lon, h, est, ist, imf_by}, threads);
          },
          py::arg("t"), py::arg("latitude"), py::arg("longitude"), py::arg("height") = 0.0,
          py::arg("est") = 0.0, py::arg("ist") = 0.0, py::arg("imf_by") = 0.0, py::kw_only(),
          py::arg("threads") = 0u, kGeodeticDoc)
      .def(
          "total_geodetic",
          [](const PyModel &self, py::object t, py::object lat, py::object lon, py::object h,
             py::object est, py::object ist, py::object imf_by, unsigned threads) {
            return evaluate_geodetic(self, orvik::Source::total, {t, lat, lon, h, est, ist, imf_by},
                                     threads);
          },
          py::arg("t"), py::arg("latitude"), py::arg("longitude"), py::arg("height") = 0.0,
          py::arg("est") = 0.0, py::arg("ist") = 0.0, py::arg("imf_by") = 0.0, py::kw_only(),
          py::arg("threads") = 0u, kGeodeticDoc)
      .def(
          "_c_entries",
          [](const PyModel &self, const std::string &source, py::object t, py::object r,
             py::object theta, py::object phi, py::object est, py::object ist, py::object imf_by) {
            const orvik::Source s = source == "internal"   ? orvik::Source::internal
                                    : source == "external" ? orvik::Source::external
                                                           : orvik::Source::total;
            return evaluate_c_entries(self, s, {t, r, theta, phi, est, ist, imf_by});
          },
          py::arg("source"), py::arg("t"), py::arg("r"), py::arg("theta"), py::arg("phi"),
          py::arg("est") = 0.0, py::arg("ist") = 0.0, py::arg("imf_by") = 0.0,
          "The same points through the C entries, one by one (for checks).")
      .def(
          "_time_batch",
          [](const PyModel &self, const std::string &source, darray t, darray r, darray th,
             darray ph, unsigned threads, int repeat) {
            const orvik::Source s = source == "internal"   ? orvik::Source::internal
                                    : source == "external" ? orvik::Source::external
                                                           : orvik::Source::total;
            return time_batch(self, s, t, r, th, ph, threads, repeat);
          },
          py::arg("source"), py::arg("t"), py::arg("r"), py::arg("theta"), py::arg("phi"),
          py::arg("threads") = 0u, py::arg("repeat") = 1,
          "Seconds of the C++ batch path alone on contiguous arrays (fastest of repeat runs).")
      .def("__repr__", [](const PyModel &self) {
        const auto [deg, lo, hi, epoch] = self.read([](const orvik::Model &m) {
          return std::tuple(m.degree(), m.degree_range().first, m.degree_range().second, m.epoch());
        });
        return "<orvik.Model degree " + std::to_string(deg) + " (summing " + std::to_string(lo) +
               ".." + std::to_string(hi) + "), epoch " +
               py::repr(py::float_(epoch)).cast<std::string>() + ">";
      });

  // Time.
  m.def(
      "day_from_iso",
      [](const std::string &text) {
        const auto d = orvik::try_day_from_iso(text);
        if (!d) throw py::value_error("orvik: not an ISO-8601 UTC date: '" + text + "'");
        return *d;
      },
      py::arg("text"),
      "Days from 2000-01-01T00:00 UT of an ISO-8601 UTC text such as '2005-06-30T12:00Z'.");
  m.def(
      "iso_from_day",
      [](double day, int decimals) {
        try {
          return orvik::iso_from_day(day, decimals);
        } catch (const std::invalid_argument &e) {
          throw py::value_error(e.what());
        }
      },
      py::arg("day"), py::arg("decimals") = 0,
      "ISO-8601 UTC text 'YYYY-MM-DDThh:mm:ssZ' of a day count, seconds to `decimals` decimals.");

  // Position and elements.
  m.def("geocentric_from_geodetic", &geocentric_from_geodetic, py::arg("latitude"),
        py::arg("longitude"), py::arg("height") = 0.0,
        R"(Geocentric position of geodetic (WGS84) points.

latitude, longitude in degrees, height in km above the ellipsoid (broadcast).
Returns (r km, theta colatitude rad, phi longitude rad, cos_psi, sin_psi),
psi the geodetic minus the geocentric latitude.)");
  m.def("geodetic_from_geocentric", &geodetic_from_geocentric, py::arg("r"), py::arg("theta"),
        py::arg("phi"),
        "Geodetic (WGS84) (latitude deg, longitude deg, height km) of geocentric points "
        "(r km, colatitude and longitude rad).");
  m.def(
      "to_geodetic_frame",
      [](const py::object &f, const py::object &c, const py::object &s) {
        return rotate_frame(f, c, s, true);
      },
      py::arg("field"), py::arg("cos_psi"), py::arg("sin_psi"),
      "Rotates field components (..., 3 or 4) from the geocentric into the geodetic frame.");
  m.def(
      "to_geocentric_frame",
      [](const py::object &f, const py::object &c, const py::object &s) {
        return rotate_frame(f, c, s, false);
      },
      py::arg("field"), py::arg("cos_psi"), py::arg("sin_psi"),
      "Rotates field components (..., 3 or 4) from the geodetic into the geocentric frame.");
  m.def("elements", &elements, py::arg("field"),
        R"(Derived elements of field components (..., 3 or 4), nT.

Returns (..., 4): H horizontal intensity nT, F total intensity nT,
D declination degrees east of north, I inclination degrees, positive down.)");

  m.def("set_message_sink", &set_message_sink, py::arg("sink"),
        "Sends every library message (verbose echo, notes of the degree commands, the message of "
        "an illegal command) to sink(text); None restores standard output.");
  m.def(
      "hardware_threads", []() { return std::max(1u, std::thread::hardware_concurrency()); },
      "Number of hardware threads (what threads=0 uses).");

  // Restore the default sink before the interpreter goes away.
  py::module_::import("atexit").attr("register")(
      py::cpp_function([]() { set_message_sink(py::none()); }));
}
