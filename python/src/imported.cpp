// Imported models and secular variation: Model.from_shc, from_cof, load and
// named (SHC and COF files, bundled models through the data search path),
// the information of an imported model, and Model.secular_variation (and
// its geodetic form) on broadcast inputs.
#include <string>
#include <vector>

#include "bindings.hpp"

namespace orvik::python {
namespace {

// Common path of from_shc, from_cof, load and named: make is the library function to call, and
// what names the argument in the error text. The model is built by value and moved into a PyModel
// that the caller owns.
std::unique_ptr<PyModel> imported(orvik::Model (*make)(const std::string &,
                                                       const orvik::ImportOptions &),
                                  const py::object &path, const char *what, int max_degree) {
  // The Python object becomes a std::string while the GIL is still held; the block below must not
  // touch Python objects.
  const std::string p = text_argument(path, what, true);
  orvik::ImportOptions opt;
  opt.max_degree = max_degree;
  try {
    // Lets other Python threads run while the file is read. The guard lives inside the try block,
    // so unwinding takes the GIL back before the handler below runs, and LoadFailure is thrown
    // with the GIL held.
    py::gil_scoped_release nogil;
    return std::make_unique<PyModel>(make(p, opt));
  } catch (const orvik::Error &e) {
    // Carries the library's status and message on; exceptions other than orvik::Error pass through
    // unchanged.
    throw LoadFailure{e.status(), e.what()};
  }
}

// Rates at broadcast points (t, r, theta, phi[, cos_psi, sin_psi]) as an
// array (..., 7): dx, dy, dz, df, dh in nT/yr, dd, di in degrees/yr. With
// cos_psi and sin_psi the components and the elements are those of the
// geodetic frame.
py::array rates(const PyModel &pm, std::vector<py::object> args, unsigned threads, bool strict) {
  // The names stand in the same order as args. A call with four arguments uses the first four
  // names, a geodetic call uses all six.
  static const char *const names[] = {"t", "r", "theta", "phi", "cos_psi", "sin_psi"};
  // Times may come in any form that as_days takes, so they must become day numbers before
  // broadcast treats them as plain numeric input like the rest.
  args[0] = as_days(args[0]);
  const Inputs in = broadcast(args, names);
  // Comes before the output is allocated and the threads start, so an exception from here stops
  // the call before any evaluation.
  check_ranges(pm, in, strict);
  darray out = new_array(in.shape, 7);
  // The raw pointer is taken before the parallel loop, so that the workers write through it and
  // never handle the numpy array itself.
  double *o = out.mutable_data();
  // The number of arguments alone selects the frame: six means that cos_psi and sin_psi were
  // passed, four means geocentric. A further optional argument would break this test.
  const bool geodetic = args.size() == 6;
  pm.read([&](const orvik::Model &m) {
    // Each worker gets a half-open range [lo, hi) of flat point numbers. Point i writes slots 7i
    // to 7i + 6 and no others, so the workers need no lock between them.
    orvik::parallel_for(in.n, orvik::thread_count(threads), [&](std::size_t lo, std::size_t hi) {
      for (std::size_t i = lo; i < hi; ++i) {
        const double t = in.at(0, i), r = in.at(1, i), th = in.at(2, i), ph = in.at(3, i);
        orvik::SecularVariation s = m.secular_variation(t, r, th, ph);
        if (geodetic) {
          // Only the rotation from the geocentric to the geodetic frame is needed here, so the
          // position fields stay 0 and just the cosine and sine of the angle are filled in.
          const orvik::Geocentric where{0, 0, 0, in.at(4, i), in.at(5, i)};
          // The rates of f, h, d and i depend on the field itself as well as on its rate; dh, for
          // example, is (x dx + y dy) / h. So the field is evaluated too, and both vectors are
          // turned by the same angle, which does not change with time.
          const orvik::Field f = orvik::to_geodetic_frame(m.internal(t, r, th, ph), where);
          const orvik::Vector d = orvik::to_geodetic_frame(orvik::Vector{s.dx, s.dy, s.dz}, where);
          // Replaces the whole geocentric result. Rotating dx, dy and dz alone would leave dh, dd
          // and di in the old frame, because h, d and i are defined by the frame's own x, y and z.
          s = orvik::element_rates(f.x, f.y, f.z, d.x, d.y, d.z);
        }
        // With i = 2 the seven values go to o[14] to o[20], in the order that kRatesDoc promises
        // to Python users.
        double *p = o + 7 * i;
        p[0] = s.dx, p[1] = s.dy, p[2] = s.dz, p[3] = s.df, p[4] = s.dh, p[5] = s.dd, p[6] = s.di;
      }
    });
    // A dummy result; the rates have already been written through o.
    return 0;
  });
  return out;
}

// A printf format, filled in by import_doc: it must keep exactly one %s, and a literal percent
// sign in the text has to be written as %%.
const char *const kImportDoc = R"(Imports an %s model file.

path        the file (str or os.PathLike)
max_degree  highest internal degree kept: 0 (default) keeps every degree
            (a file above degree 120 is then refused); 1..120 drops the
            degrees above it (WMMHR-2025, degree 133, loads with 120)

A piecewise-linear model holds one record per interval between epochs; each
time picks its interval (times outside the valid range extend the nearest
one and give an orvik.RangeWarning). An imported model has no external
part. A file that cannot be opened or is malformed raises orvik.LoadError
(.status 38 or 40) whose message names the file, the line and what was
expected.)";

// snprintf cuts the text at 1023 characters without an error, so buf has to grow if kImportDoc
// comes near that length. The returned string owns its own copy of the text.
std::string import_doc(const char *format) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, kImportDoc, format);
  return buf;
}

const char *const kRatesDoc = R"(Secular variation of the internal field.

Arguments as for internal() (t, r, theta, phi, broadcast like numpy).
Returns an array of shape (..., 7): the rates of x, y, z, f and h in nT/yr,
then of the declination d and the inclination i in degrees/yr (one degree
per year is 60 arc-minutes per year), geocentric frame; the order of
orvik.elements (f, h, d, i) after the components. The rates are the
analytic time derivative of the model (its Taylor series, or the linear
segment of an imported model). The external part has no rates (its drivers
are indices, not functions of time).)";

const char *const kRatesGeodeticDoc = R"(Secular variation at geodetic (WGS84) positions.

t, latitude (degrees), longitude (degrees), height (km above WGS84) as for
internal_geodetic(). Returns (..., 7) as secular_variation(), with the
components and the elements in the geodetic frame.)";

} // namespace

void bind_imported(py::class_<PyModel> &cls) {
  using opt_fn = orvik::Model (*)(const std::string &, const orvik::ImportOptions &);
  // The three path loaders and named differ in the function and the argument description they hand
  // to imported(). The string from import_doc is a temporary that lives until the end of this
  // statement, which is enough because pybind11 keeps its own copy of a docstring.
  cls.def_static(
         "from_shc",
         [](const py::object &path, int max_degree) {
           // The cast spells out the signature that imported() expects, so the form taking a path
           // and ImportOptions is chosen even if the name is overloaded.
           return imported(static_cast<opt_fn>(&orvik::Model::from_shc), path, "the SHC file name",
                           max_degree);
         },
         py::arg("path"), py::kw_only(), py::arg("max_degree") = 0, import_doc("SHC").c_str())
      .def_static(
          "from_cof",
          [](const py::object &path, int max_degree) {
            return imported(static_cast<opt_fn>(&orvik::Model::from_cof), path, "the COF file name",
                            max_degree);
          },
          py::arg("path"), py::kw_only(), py::arg("max_degree") = 0, import_doc("COF").c_str())
      .def_static(
          "load",
          [](const py::object &path, int max_degree) {
            return imported(static_cast<opt_fn>(&orvik::Model::load), path,
                            "the model file or name", max_degree);
          },
          py::arg("path"), py::kw_only(), py::arg("max_degree") = 0,
          "Loads an SHC or COF file (the format told by its content), a model directory, or a "
          "bundled model by name (a text without '/' that names no file; see named()).")
      .def_static(
          "named",
          [](const py::object &name, int max_degree) {
            // A model name takes the same route as a path: what is passed on is plain text, and
            // the search is left to orvik::Model::named.
            return imported(static_cast<opt_fn>(&orvik::Model::named), name, "the model name",
                            max_degree);
          },
          py::arg("name"), py::kw_only(), py::arg("max_degree") = 0,
          "A model found by name through the data search path (orvik.data_search_path(): the "
          "directories of ORVIK_DATA_PATH, then the package's folder orvik/data, then the "
          "install data directory): 'igrf14' "
          "(IGRF-14, 1900-2030), 'wmm2025' (WMM2025, 2025-2030), 'example' (the three-file "
          "example model). Raises orvik.LoadError (status 38) naming the models available by "
          "name, the nearest one and the directories searched when nothing is found.");
  cls.def_property_readonly(
         "imported",
         [](const PyModel &s) {
           return s.read([](const orvik::Model &m) { return m.imported(); });
         },
         "Whether the model was imported from an SHC or COF file.")
      .def_property_readonly(
          "has_external",
          [](const PyModel &s) {
            return s.read([](const orvik::Model &m) { return m.has_external(); });
          },
          "Whether the model has an external part (a three-file model). An imported model has "
          "none: external() refuses it, total() is the internal field.")
      .def_property_readonly(
          "name",
          [](const PyModel &s) { return s.read([](const orvik::Model &m) { return m.name(); }); },
          "The COF header's model name, or the SHC file's path.")
      .def_property_readonly(
          "interval_epochs",
          [](const PyModel &s) {
            return s.read([](const orvik::Model &m) { return m.interval_epochs(); });
          },
          "Start days of the model's records (one per interval of a piecewise-linear model).");
  using obj = py::object;
  // Both forms end in rates(). This one passes four arguments, in the order of its names table,
  // and so gets geocentric rates.
  cls.def(
         "secular_variation",
         [](const PyModel &self, obj t, obj r, obj theta, obj phi, unsigned threads, bool strict) {
           return rates(self, {t, r, theta, phi}, threads, strict);
         },
         py::arg("t"), py::arg("r"), py::arg("theta"), py::arg("phi"), py::kw_only(),
         py::arg("threads") = 0u, py::arg("strict") = false, kRatesDoc)
      .def(
          "secular_variation_geodetic",
          [](const PyModel &self, obj t, obj lat, obj lon, obj h, unsigned threads, bool strict) {
            // The five results are r, theta, phi, cos_psi and sin_psi. Placed after t they fill
            // the six slots of rates(), and that count is what turns on the geodetic branch.
            py::tuple g = geocentric_from_geodetic(lat, lon, h);
            return rates(self, {t, g[0], g[1], g[2], g[3], g[4]}, threads, strict);
          },
          py::arg("t"), py::arg("latitude"), py::arg("longitude"), py::arg("height") = 0.0,
          py::kw_only(), py::arg("threads") = 0u, py::arg("strict") = false, kRatesGeodeticDoc);
}

void bind_data_path(py::module_ &m) {
  m.def("data_search_path", &orvik::data_search_path,
        "The directories searched for models by name, in order: those of ORVIK_DATA_PATH "
        "(colon-separated), the package's own folder orvik/data, the install data directory, "
        "the source tree's data.");
  m.def(
      "_add_data_directory",
      [](const py::object &dir) {
        orvik::add_data_directory(text_argument(dir, "the data directory", true));
      },
      py::arg("dir"), "Adds a directory to the data search path (the package adds orvik/data).");
  m.def(
      "find_model_file",
      [](const py::object &name) {
        // A failed search becomes a LoadFailure just as in imported(), so Python sees the same
        // exception type from both. The GIL stays held during this search.
        const std::string n = text_argument(name, "the model name", false);
        try {
          return orvik::find_model_file(n);
        } catch (const orvik::Error &e) {
          throw LoadFailure{e.status(), e.what()};
        }
      },
      py::arg("name"), "The file (or model directory) that a name finds on the data search path.");
}

} // namespace orvik::python
