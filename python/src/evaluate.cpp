// Evaluation of a model on broadcast numpy inputs through the threaded batch
// path of the C++ API, without the GIL.
#include <tuple>
#include <vector>

#include "bindings.hpp"

namespace orvik::python {

// The components are written straight into the rows of a (ncomp, ...) array
// by the batch path (no copy); the result is its view with the component
// axis last.
orvik::Method method_from_name(const std::string &name) {
  // The match is exact and case-sensitive.
  if (name == "exact") return orvik::Method::exact;
  if (name == "regrouped") return orvik::Method::regrouped;
  throw py::value_error("method must be 'exact' or 'regrouped', not '" + name + "'");
}

// args holds t, r, theta, phi, optionally followed by est, ist, imf_by: four or seven entries in
// this order, on which the span numbers below rely. The GIL must be held on entry, as the inputs
// are converted through numpy.
py::array evaluate(const PyModel &pm, orvik::Source source, const std::vector<py::object> &args,
                   unsigned threads, bool strict, orvik::Method method) {
  // The copy is of object references, not of array data; it lets the time be replaced without
  // touching the caller's list.
  std::vector<py::object> a = args;
  // Must come before broadcast, whose conversion refuses text and datetime64.
  a[0] = as_days(a[0]);
  const Inputs in = broadcast(a, kPointNames);
  // Done before the output is allocated, so a strict call that raises has computed nothing.
  check_ranges(pm, in, strict);
  // The external field has no total intensity column; the other sources add f as the fourth.
  const std::size_t ncomp = source == orvik::Source::external ? 3 : 4;
  // With the component axis first, each component is one unbroken run of in.n doubles, as the
  // spans need. Points of shape (2, 5) give in.n = 10 and rows of shape (4, 2, 5), where y starts
  // at double 10 and f at double 30.
  std::vector<py::ssize_t> rows_shape{static_cast<py::ssize_t>(ncomp)};
  rows_shape.insert(rows_shape.end(), in.shape.begin(), in.shape.end());
  darray rows(rows_shape);
  // Without points the evaluation is skipped, but the result still has its proper shape: input of
  // shape (0,) gives (0, 4), or (0, 3) for the external field.
  if (in.n != 0) {
    orvik::PointSpans ps{in.span(0), in.span(1), in.span(2), in.span(3)};
    // With four arguments the three index spans are left as they were constructed.
    if (in.arrays.size() == 7) {
      ps.est = in.span(4);
      ps.ist = in.span(5);
      ps.imf_by = in.span(6);
    }
    double *base = rows.mutable_data();
    // c must be below ncomp, or the span would lie outside rows.
    auto row = [&](std::size_t c) { return std::span<double>(base + c * in.n, in.n); };
    orvik::FieldSpans fs{row(0), row(1), row(2)};
    // For the external field fs.f is not set, because rows has no fourth run to point it at.
    if (ncomp == 4) fs.f = row(3);
    // The spans point into in and rows, which both outlive this call.
    pm.read([&](const orvik::Model &model) {
      orvik::BatchOptions opt{threads};
      opt.method = method;
      model.evaluate(source, ps, fs, opt);
      // read hands back the value of the callback; there is nothing to report here, and the value
      // is dropped.
      return 0;
    });
  }
  // (4, 2, 5) becomes (2, 5, 4) by a change of strides only, so the result is generally not
  // C-contiguous.
  return py::module_::import("numpy").attr("moveaxis")(rows, 0, -1);
}

// The field is returned in the geodetic frame (x along the ellipsoid's
// north, z along its downward normal).
py::array evaluate_geodetic(const PyModel &pm, orvik::Source source,
                            const std::vector<py::object> &args, unsigned threads, bool strict,
                            orvik::Method method) {
  // Gives r, theta, phi, cos_psi and sin_psi in this order: the first three replace latitude,
  // longitude and height, the last two turn the field afterwards.
  py::tuple g = geocentric_from_geodetic(args[1], args[2], args[3]);
  // The time and any indices stay in place and are converted in evaluate. Its range check
  // therefore sees the geocentric radius, not the height.
  std::vector<py::object> a = args;
  a[1] = g[0];
  a[2] = g[1];
  a[3] = g[2];
  py::array field = evaluate(pm, source, a, threads, strict, method);
  // The angles have the shape of the positions alone, while the field may be larger. One position
  // at 24 times gives a field of shape (24, 4) and angles of shape (), which rotate_frame
  // broadcasts. The strided view from evaluate is copied to C order there.
  return rotate_frame(field, g[3], g[4], true);
}

} // namespace orvik::python

namespace orvik::python {
namespace {

// A raw string, so its line breaks and quotation marks reach Python's help text as written.
const char *const kInternalDoc = R"(Internal (core and crust) field.

Arguments broadcast against each other like numpy; scalars are allowed.

t      time: days from 2000-01-01T00:00 UT (float), numpy.datetime64,
       ISO-8601 text or datetime.datetime (naive: UTC)
r      geocentric radius, km
theta  geocentric colatitude, radians
phi    east longitude, radians
threads  threads of the batch (0: all hardware threads); the result does
         not depend on it
strict   points outside the documented ranges (time outside the model's
         valid range, radius below 3480 km or above 100000 km) raise
         orvik.RangeError; by default they are evaluated with one
         orvik.RangeWarning per call giving their count
method   "exact" (default: the bits of the literal algorithm) or "regrouped"
         (the internal field within 10 N eps S of the exact one, per
         component, eps = 2^-53, S = sum (n+1) (a/r)^(n+2) |g_n|; several
         times faster; the last bits may differ between processors)

Returns an array of shape (..., 4): x (north), y (east), z (down) and the
total intensity f, nT, in the geocentric frame. A NaN or infinite time or
position gives NaN. The GIL is released during the evaluation.)";

const char *const kExternalDoc = R"(External (magnetospheric) plus induced field.

Arguments broadcast against each other like numpy; scalars are allowed.

t       time: days from 2000-01-01T00:00 UT (float), numpy.datetime64,
        ISO-8601 text or datetime.datetime (naive: UTC)
r       geocentric radius, km
theta   geocentric colatitude, radians
phi     east longitude, radians
est, ist  Est and Ist indices, nT (est = 9999 switches both parts off)
imf_by  IMF-By, nT
threads threads of the batch (0: all hardware threads)
strict  raise orvik.RangeError for points outside the documented ranges
        (default: one orvik.RangeWarning per call)

Returns an array of shape (..., 3): x (north), y (east), z (down), nT, in
the geocentric frame. The GIL is released during the evaluation.)";

const char *const kTotalDoc = R"(Internal plus external and induced field.

Arguments as for external(), and method as for internal() (the external
part is always summed exactly). Returns an array of shape (..., 4): x, y, z
(nT, geocentric frame) and f = sqrt(x*x + y*y + z*z) of the sum.)";

// Shared by the three geodetic members, hence worded relative to the geocentric member of the same
// source.
const char *const kGeodeticDoc = R"(The same field at geodetic (WGS84) positions.

t          time: days from 2000-01-01T00:00 UT, numpy.datetime64, ISO-8601
           text or datetime.datetime
latitude   geodetic latitude, degrees (-90..90)
longitude  east longitude, degrees
height     height above the WGS84 ellipsoid, km

Components are returned in the geodetic frame (x north along the
ellipsoid, z down along its normal), nT; shapes as for the geocentric
member.)";

using obj = py::object;

} // namespace

// Positions and indices are taken as plain Python objects, so that scalars, lists, arrays and
// dates all get through to evaluate, which converts them. The settings after kw_only (threads,
// strict, method) can be given by name only.
void bind_evaluation(py::class_<PyModel> &cls) {
  using S = orvik::Source;
  cls.def(
         "internal",
         [](const PyModel &self, obj t, obj r, obj theta, obj phi, unsigned threads, bool strict,
            const std::string &method) {
           // method_from_name runs while the arguments of evaluate are being formed, so an unknown
           // method raises before any input is converted.
           return evaluate(self, S::internal, {t, r, theta, phi}, threads, strict,
                           method_from_name(method));
         },
         py::arg("t"), py::arg("r"), py::arg("theta"), py::arg("phi"), py::kw_only(),
         py::arg("threads") = 0u, py::arg("strict") = false, py::arg("method") = "exact",
         kInternalDoc)
      .def(
          "external",
          [](const PyModel &self, obj t, obj r, obj theta, obj phi, obj est, obj ist, obj imf_by,
             unsigned threads, bool strict, const std::string &method) {
            // All seven values are passed even when the indices are left at 0.0, so evaluate sets
            // the index spans on every external call.
            return evaluate(self, S::external, {t, r, theta, phi, est, ist, imf_by}, threads,
                            strict, method_from_name(method));
          },
          py::arg("t"), py::arg("r"), py::arg("theta"), py::arg("phi"), py::arg("est") = 0.0,
          py::arg("ist") = 0.0, py::arg("imf_by") = 0.0, py::kw_only(), py::arg("threads") = 0u,
          py::arg("strict") = false, py::arg("method") = "exact", kExternalDoc)
      .def(
          "total",
          [](const PyModel &self, obj t, obj r, obj theta, obj phi, obj est, obj ist, obj imf_by,
             unsigned threads, bool strict, const std::string &method) {
            return evaluate(self, S::total, {t, r, theta, phi, est, ist, imf_by}, threads, strict,
                            method_from_name(method));
          },
          py::arg("t"), py::arg("r"), py::arg("theta"), py::arg("phi"), py::arg("est") = 0.0,
          py::arg("ist") = 0.0, py::arg("imf_by") = 0.0, py::kw_only(), py::arg("threads") = 0u,
          py::arg("strict") = false, py::arg("method") = "exact", kTotalDoc)
      .def(
          "internal_geodetic",
          [](const PyModel &self, obj t, obj lat, obj lon, obj h, unsigned threads, bool strict,
             const std::string &method) {
            // The time stays at index 0 and the position at 1 to 3, where evaluate_geodetic looks
            // for them.
            return evaluate_geodetic(self, S::internal, {t, lat, lon, h}, threads, strict,
                                     method_from_name(method));
          },
          py::arg("t"), py::arg("latitude"), py::arg("longitude"), py::arg("height") = 0.0,
          py::kw_only(), py::arg("threads") = 0u, py::arg("strict") = false,
          py::arg("method") = "exact", kGeodeticDoc)
      .def(
          "external_geodetic",
          [](const PyModel &self, obj t, obj lat, obj lon, obj h, obj est, obj ist, obj imf_by,
             unsigned threads, bool strict, const std::string &method) {
            return evaluate_geodetic(self, S::external, {t, lat, lon, h, est, ist, imf_by}, threads,
                                     strict, method_from_name(method));
          },
          py::arg("t"), py::arg("latitude"), py::arg("longitude"), py::arg("height") = 0.0,
          py::arg("est") = 0.0, py::arg("ist") = 0.0, py::arg("imf_by") = 0.0, py::kw_only(),
          py::arg("threads") = 0u, py::arg("strict") = false, py::arg("method") = "exact",
          kGeodeticDoc)
      .def(
          "total_geodetic",
          [](const PyModel &self, obj t, obj lat, obj lon, obj h, obj est, obj ist, obj imf_by,
             unsigned threads, bool strict, const std::string &method) {
            // Positions come before the indices, as in total, so that only entries 1 to 3 need
            // replacing.
            return evaluate_geodetic(self, S::total, {t, lat, lon, h, est, ist, imf_by}, threads,
                                     strict, method_from_name(method));
          },
          py::arg("t"), py::arg("latitude"), py::arg("longitude"), py::arg("height") = 0.0,
          py::arg("est") = 0.0, py::arg("ist") = 0.0, py::arg("imf_by") = 0.0, py::kw_only(),
          py::arg("threads") = 0u, py::arg("strict") = false, py::arg("method") = "exact",
          kGeodeticDoc);
}

} // namespace orvik::python
