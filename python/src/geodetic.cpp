// Vectorised position and element helpers: geodetic <-> geocentric
// positions, the rotation between the two frames, the derived elements.
#include <vector>

#include "bindings.hpp"

namespace orvik::python {

// Broadcasts the three inputs, then converts point by point into five arrays of the common shape.
// Also called from evaluate_geodetic, which relies on the order of the returned tuple.
py::tuple geocentric_from_geodetic(const py::object &lat, const py::object &lon,
                                   const py::object &height) {
  static const char *const names[] = {"latitude", "longitude", "height"};
  const Inputs in = broadcast({lat, lon, height}, names);
  // Each array is constructed on its own: copying one darray would only add a reference to the
  // same memory.
  darray out[5] = {darray(in.shape), darray(in.shape), darray(in.shape), darray(in.shape),
                   darray(in.shape)};
  double *o[5];
  // The raw pointers are taken while the GIL is still held, so that the loop below works on plain
  // memory.
  for (int k = 0; k < 5; ++k)
    o[k] = out[k].mutable_data();
  {
    py::gil_scoped_release nogil;
    for (std::size_t i = 0; i < in.n; ++i) {
      // Read through in.at because broadcast leaves a single-valued argument with one element,
      // where a plain index i would run past its end.
      const orvik::Geocentric g =
          orvik::geocentric_from_geodetic(in.at(0, i), in.at(1, i), in.at(2, i));
      o[0][i] = g.rad;
      o[1][i] = g.theta;
      o[2][i] = g.phi;
      o[3][i] = g.cos_psi;
      o[4][i] = g.sin_psi;
    }
  }
  return py::make_tuple(out[0], out[1], out[2], out[3], out[4]);
}

namespace {

// The reverse conversion, built in the same way; it takes the first three results of
// geocentric_from_geodetic in their order.
py::tuple geodetic_from_geocentric(const py::object &rad, const py::object &theta,
                                   const py::object &phi) {
  static const char *const names[] = {"r", "theta", "phi"};
  const Inputs in = broadcast({rad, theta, phi}, names);
  darray out[3] = {darray(in.shape), darray(in.shape), darray(in.shape)};
  double *o[3] = {out[0].mutable_data(), out[1].mutable_data(), out[2].mutable_data()};
  {
    py::gil_scoped_release nogil;
    for (std::size_t i = 0; i < in.n; ++i) {
      const orvik::Geodetic g =
          orvik::geodetic_from_geocentric(in.at(0, i), in.at(1, i), in.at(2, i));
      o[0][i] = g.latitude;
      o[1][i] = g.longitude;
      o[2][i] = g.height;
    }
  }
  return py::make_tuple(out[0], out[1], out[2]);
}

// Field array (..., 3) or (..., 4) checked and in C order.
darray field_array(const py::object &field, std::size_t &ncomp) {
  // Sets ncomp to the length of the last axis, 3 or 4; on a bad shape it throws and leaves ncomp
  // alone.
  darray f = as_real_array(field, "field");
  // The test of ndim comes first, as a scalar has no last axis to look at.
  if (f.ndim() < 1 || (f.shape(f.ndim() - 1) != 3 && f.shape(f.ndim() - 1) != 4))
    throw py::value_error("orvik: a field array has shape (..., 3) or (..., 4)");
  ncomp = static_cast<std::size_t>(f.shape(f.ndim() - 1));
  return f;
}

// The named result orvik.Elements(f, h, d, i), created when the module is
// imported.
py::object *g_elements_type = nullptr;

py::object elements(const py::object &field) {
  std::size_t ncomp = 0;
  darray f = field_array(field, ncomp);
  // All axes but the last: a field of shape (2, 5, 4) gives (2, 5), and a single vector of shape
  // (3,) gives (), one point.
  const std::vector<py::ssize_t> lead(f.shape(), f.shape() + f.ndim() - 1);
  darray out[4] = {darray(lead), darray(lead), darray(lead), darray(lead)};
  double *o[4] = {out[0].mutable_data(), out[1].mutable_data(), out[2].mutable_data(),
                  out[3].mutable_data()};
  // For shape (2, 5, 4) this is 40 / 4 = 10 points. field_array has made sure that ncomp is not 0.
  const auto n = static_cast<std::size_t>(f.size()) / ncomp;
  const double *src = f.data();
  {
    py::gil_scoped_release nogil;
    for (std::size_t i = 0; i < n; ++i) {
      const double *v = src + i * ncomp;
      // Only x, y and z are used; a fourth column in the input is skipped over by the stride and
      // not read.
      const orvik::Elements e = orvik::elements(v[0], v[1], v[2]);
      o[0][i] = e.f;
      o[1][i] = e.h;
      o[2][i] = e.d;
      o[3][i] = e.i;
    }
  }
  // The order must match the field names given to the namedtuple in bind_geodetic.
  return (*g_elements_type)(out[0], out[1], out[2], out[3]);
}

} // namespace

// A field of shape (24, 1, 4) with angles of shape (5,) gives a result of shape (24, 5, 4). The
// same angles serve both directions; to_geodetic picks which way to turn.
darray rotate_frame(const py::object &field, const py::object &cos_psi, const py::object &sin_psi,
                    bool to_geodetic) {
  std::size_t ncomp = 0;
  darray f = field_array(field, ncomp);
  py::module_ np = py::module_::import("numpy");
  // Broadcast the field's leading axes with the rotation angles.
  std::vector<py::ssize_t> lead(f.shape(), f.shape() + f.ndim() - 1);
  // Stands in for the field in broadcast, so that its component axis takes no part; only the shape
  // matters and the ones are not read.
  py::object ones = np.attr("ones")(py::cast(lead));
  static const char *const names[] = {"field", "cos_psi", "sin_psi"};
  const Inputs in = broadcast({ones, cos_psi, sin_psi}, names);
  std::vector<py::ssize_t> full = in.shape;
  full.push_back(static_cast<py::ssize_t>(ncomp));
  // Expands the field to the full shape, so that the components of point i start at i * ncomp for
  // every i.
  darray fb = darray::ensure(
      np.attr("ascontiguousarray")(np.attr("broadcast_to")(f, py::tuple(py::cast(full)))));
  darray out = new_array(in.shape, static_cast<py::ssize_t>(ncomp));
  const double *src = fb.data();
  double *dst = out.mutable_data();
  // Held to the end of the function. Being the last such local declared, it is destroyed first, so
  // the GIL is back before the arrays above give up their references.
  py::gil_scoped_release nogil;
  for (std::size_t i = 0; i < in.n; ++i) {
    orvik::Geocentric where;
    where.cos_psi = in.at(1, i);
    where.sin_psi = in.at(2, i);
    const double *v = src + i * ncomp;
    // A three-component field gets 0.0 as its intensity, which is not copied out below.
    const orvik::Field in_f{v[0], v[1], v[2], ncomp == 4 ? v[3] : 0.0};
    const orvik::Field r = to_geodetic ? orvik::to_geodetic_frame(in_f, where)
                                       : orvik::to_geocentric_frame(in_f, where);
    double *w = dst + i * ncomp;
    w[0] = r.x;
    w[1] = r.y;
    w[2] = r.z;
    // With three components w[3] would be the x of the next point, or lie past the end of the
    // array at the last one.
    if (ncomp == 4) w[3] = r.f;
  }
  return out;
}

void bind_geodetic(py::module_ &m) {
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
        // The two frame functions differ only in this flag.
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
  // Allocated with new and not deleted, so no Python reference is dropped by a static destructor
  // after the interpreter has ended. The module argument sets the class's __module__, by which
  // pickle looks it up.
  g_elements_type =
      new py::object(py::module_::import("collections")
                         .attr("namedtuple")("Elements", "f h d i", py::arg("module") = "orvik"));
  g_elements_type->attr("__doc__") =
      "Derived elements, each an array shaped like the field without its last axis: f total "
      "intensity nT, h horizontal intensity nT, d declination degrees east of north, i "
      "inclination degrees, positive down (the order of the command line's columns F, H, D, I).";
  m.attr("Elements") = *g_elements_type;
  m.def("elements", &elements, py::arg("field"),
        R"(Derived elements of field components (..., 3 or 4), nT.

Returns orvik.Elements(f, h, d, i), each an array of shape (...):
f total intensity nT, h horizontal intensity nT, d declination degrees east
of north, i inclination degrees, positive down (the order of the command
line's columns F, H, D, I):  f, h, d, i = orvik.elements(b).)");
}

} // namespace orvik::python
