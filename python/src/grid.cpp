// Grids through the C++ API's grid evaluation (Model::grid), without the GIL.
#include <string>
#include <vector>

#include "bindings.hpp"

namespace orvik::python {

namespace {

// A bare number works as a list of one: a 0-d array has size() 1, so 45.0 gives {45.0}. Two or
// more dimensions are refused rather than flattened, and name tells the user which argument was
// wrong.
std::vector<double> list_of(const py::object &obj, const char *name) {
  const darray a = as_real_array(obj, name);
  if (a.ndim() > 1)
    throw py::value_error(std::string(name) + " must be a number or a one-dimensional array");
  return std::vector<double>(a.data(), a.data() + a.size());
}

// (nlat, nlon, nlev, ncomp): x, y, z and f (f only for internal and total).
py::array grid(const PyModel &pm, const std::string &source, const py::object &lat,
               const py::object &lon, const py::object &levels, bool geodetic, const py::object &t,
               double est, double ist, double imf_by, const std::string &method, unsigned threads) {
  orvik::Grid g;
  g.latitudes = list_of(lat, "latitude");
  g.longitudes = list_of(lon, "longitude");
  g.levels = list_of(levels, geodetic ? "height" : "radius");
  g.geodetic = geodetic;
  // The test is on size(), not on the number of dimensions, so a scalar time and a one-element
  // list both pass, while an empty list or two times are refused.
  const darray day = as_real_array(as_days(t), "t");
  if (day.size() != 1) throw py::value_error("t must be one time");
  g.fday = day.data()[0];
  g.drivers = {est, ist, imf_by};
  orvik::GridOptions opt;
  // "regrouped" is a second spelling of "circle_regrouped". "exact" sets nothing and so keeps the
  // default method of GridOptions.
  if (method == "circle_regrouped" || method == "regrouped")
    opt.method = orvik::GridMethod::circle_regrouped;
  else if (method != "exact")
    throw py::value_error("method must be 'exact', 'regrouped' or 'circle_regrouped', not '" +
                          method + "'");
  opt.threads = threads;
  const orvik::Source src = source_from(source);
  // All Python arguments are C++ values by now, so the callback touches no Python object.
  const orvik::GridField r = pm.read([&](const orvik::Model &m) { return m.grid(src, g, opt); });
  const py::ssize_t ncomp = src == orvik::Source::external ? 3 : 4;
  darray out({static_cast<py::ssize_t>(r.nlat), static_cast<py::ssize_t>(r.nlon),
              static_cast<py::ssize_t>(r.nlev), ncomp});
  double *o = out.mutable_data();
  // Point i fills ncomp neighbouring slots, level varying fastest, then longitude, then latitude.
  // With nlon = 3, nlev = 4 and ncomp = 4, point 5 is out[0, 1, 1] and starts at o[20].
  for (std::size_t i = 0; i < r.x.size(); ++i) {
    o[i * ncomp] = r.x[i];
    o[i * ncomp + 1] = r.y[i];
    o[i * ncomp + 2] = r.z[i];
    if (ncomp == 4) o[i * ncomp + 3] = r.f[i];
  }
  return out;
}

} // namespace

void bind_grid(py::class_<PyModel> &cls) {
  cls.def("_grid", &grid, py::arg("source"), py::arg("latitude"), py::arg("longitude"),
          py::arg("levels"), py::arg("geodetic"), py::arg("t"), py::arg("est"), py::arg("ist"),
          py::arg("imf_by"), py::arg("method"), py::arg("threads"),
          "Field on a grid, shape (nlat, nlon, nlev, ncomp); use Model.grid.");
}

} // namespace orvik::python
