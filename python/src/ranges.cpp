// The check of the documented ranges before an evaluation: points whose time
// lies outside the model's valid time range or whose radius lies inside the
// core or beyond 100000 km are evaluated all the same, with one
// orvik.RangeWarning per call giving their count; strict=True raises
// orvik.RangeError instead and evaluates nothing.
#include <cstdio>
#include <string>

#include "bindings.hpp"

namespace orvik::python {
namespace {

// Counts the out-of-range points of a batch inside one read of the model, then turns the counts
// into a single Python exception or warning. bind_ranges has to run before check_ranges can report
// anything, because it creates the two classes that check_ranges reaches through these globals.
// bind_range_members gives Python the same bits point by point, with no warning.
PyObject *g_range_warning = nullptr; // orvik.RangeWarning(UserWarning)
PyObject *g_range_error = nullptr;   // orvik.RangeError(ValueError)

// points counts each bad point once, while the other three may overlap: a point with a bad time
// and a radius inside the core adds 1 to points, time and core, so the three can sum to more than
// points.
struct Counts {
  std::size_t points = 0, time = 0, core = 0, beyond = 0;
};

// A fmt with one conversion leaves b unused, which printf permits. Text beyond 159 characters is
// cut off.
std::string format(const char *fmt, double a, double b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

std::string describe(const Counts &c, std::size_t n, std::pair<double, double> range) {
  std::string parts;
  auto add = [&](std::size_t k, const std::string &what) {
    // Kinds that did not occur are left out, so the list in parentheses names only what was found.
    if (k == 0) return;
    parts += (parts.empty() ? "" : ", ") + std::to_string(k) + " " + what;
  };
  add(c.time, format("with a time outside the model's valid range %.2f..%.2f (decimal years)",
                     orvik::decimal_year_from_day(range.first),
                     orvik::decimal_year_from_day(range.second)));
  add(c.core, format("with a radius below %g km (inside the core)", orvik::min_valid_radius));
  add(c.beyond, format("with a radius above %g km (radii and heights are km: metres?)",
                       orvik::max_valid_radius));
  return "orvik: " + std::to_string(c.points) + " of " + std::to_string(n) +
         " points lie outside the documented ranges (" + parts + ")";
}

} // namespace

void check_ranges(const PyModel &pm, const Inputs &in, bool strict) {
  if (in.n == 0) return;
  // Filled inside the callback, so that the range quoted in the message comes from the same read
  // of the model as the counts.
  std::pair<double, double> range;
  const Counts c = pm.read([&](const orvik::Model &model) {
    Counts k;
    range = model.valid_time_range();
    for (std::size_t i = 0; i < in.n; ++i) {
      const unsigned bits = model.check_point(in.at(0, i), in.at(1, i));
      if (bits == orvik::valid) continue;
      ++k.points;
      // Comparing with 0 makes each bit add exactly 1, whatever its value in the mask.
      k.time += (bits & orvik::time_outside) != 0;
      k.core += (bits & orvik::radius_inside_core) != 0;
      k.beyond += (bits & orvik::radius_beyond) != 0;
    }
    return k;
  });
  if (c.points == 0) return;
  const std::string msg = describe(c, in.n, range);
  if (strict) {
    // The Python error must be set before the throw, since error_already_set picks up the pending
    // one.
    PyErr_SetString(g_range_error, (msg + "; nothing evaluated (strict=True)").c_str());
    throw py::error_already_set();
  }
  // Stack level 1 attributes the warning to the Python line that made the call.
  if (PyErr_WarnEx(g_range_warning, (msg + "; they are evaluated all the same").c_str(), 1) != 0)
    throw py::error_already_set(); // the warning filter turned it into an error
}

void bind_ranges(py::module_ &m) {
  g_range_warning = PyErr_NewExceptionWithDoc(
      "orvik.RangeWarning",
      "Points outside the documented ranges (time outside the model's valid range, radius below "
      "3480 km or above 100000 km) were evaluated; issued once per call with their count.",
      PyExc_UserWarning, nullptr);
  g_range_error = PyErr_NewExceptionWithDoc(
      "orvik.RangeError",
      "Points outside the documented ranges with strict=True; nothing was evaluated.",
      PyExc_ValueError, nullptr);
  // The handle takes no ownership and the module attribute holds its own reference, so the globals
  // keep theirs and stay valid even if the attribute is deleted.
  m.attr("RangeWarning") = py::handle(g_range_warning);
  m.attr("RangeError") = py::handle(g_range_error);
  m.attr("TIME_OUTSIDE") = static_cast<unsigned>(orvik::time_outside);
  m.attr("RADIUS_INSIDE_CORE") = static_cast<unsigned>(orvik::radius_inside_core);
  m.attr("RADIUS_BEYOND") = static_cast<unsigned>(orvik::radius_beyond);
  m.attr("MIN_VALID_RADIUS") = orvik::min_valid_radius;
  m.attr("MAX_VALID_RADIUS") = orvik::max_valid_radius;
}

void bind_range_members(py::class_<PyModel> &cls) {
  cls.def_property_readonly(
         "valid_time_range",
         [](const PyModel &self) {
           return self.read([](const orvik::Model &m) { return m.valid_time_range(); });
         },
         "(first, last) day of the model's valid time range (days from 2000-01-01T00:00 UT).")
      .def(
          "validity",
          [](const PyModel &self, const py::object &t, const py::object &r) {
            static const char *const names[] = {"t", "r"};
            // Times become day counts first; t and r are then broadcast together, and the result
            // takes the common shape.
            const Inputs in = broadcast({as_days(t), r}, names);
            py::array_t<unsigned> out(in.shape);
            unsigned *o = out.mutable_data();
            self.read([&](const orvik::Model &m) {
              for (std::size_t i = 0; i < in.n; ++i)
                o[i] = m.check_point(in.at(0, i), in.at(1, i));
              // The value is not used; the results are already in out.
              return 0;
            });
            return out;
          },
          py::arg("t"), py::arg("r"),
          R"(Validity bits of points at times t and geocentric radii r (km), broadcast:
0 inside the documented ranges, else a sum of orvik.TIME_OUTSIDE (outside
valid_time_range), orvik.RADIUS_INSIDE_CORE (below 3480 km) and
orvik.RADIUS_BEYOND (above 100000 km). A NaN sets no bit.)");
}

} // namespace orvik::python
