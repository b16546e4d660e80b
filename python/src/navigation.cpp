// The navigation helpers for numpy: the error models of the World Magnetic
// Model, declination uncertainty, compass zones, grid variation and driver
// series (the named results and the drivers= keyword are in
// orvik/_navigation.py).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "bindings.hpp"

namespace orvik::python {
namespace {

// The positions are a contract with the Python side, which receives a plain tuple: model is item
// 0, the numbers follow, degree is item 9 and description item 10. A new field in the middle would
// shift the later ones. An empty optional becomes None.
py::object error_model_tuple(const std::optional<orvik::ErrorModel> &em) {
  if (!em) return py::none();
  return py::make_tuple(std::string(em->model), em->x, em->y, em->z, em->f, em->h, em->d_offset,
                        em->d_coefficient, em->i, em->degree, std::string(em->description));
}

// The error model of a name; ValueError naming it when it has none.
orvik::ErrorModel error_model_named(const std::string &name) {
  // Unlike _error_model_for, which answers None for a name without an error model, this raises,
  // because its caller needs the numbers to go on.
  const auto em = orvik::error_model_for(name);
  if (!em)
    throw py::value_error("orvik: no published error model for the model \"" + name +
                          "\" (the World Magnetic Model has one: WMM2025, WMM2020, WMM2015, "
                          "WMMHR2025)");
  return *em;
}

// Applies f(in, i) to each point of the broadcast inputs and returns one double per point in the
// broadcast shape. f runs without the GIL, so it must use plain C++ data and may not create or
// touch Python objects. names must hold at least as many entries as args.
template <class F>
darray map_arrays(const std::vector<py::object> &args, const char *const *names, F f) {
  const Inputs in = broadcast(args, names);
  darray out = darray(in.shape);
  double *w = out.mutable_data();
  {
    // The inner braces end the guard before the return, so the GIL is held again when out is
    // handed back. The loop runs in the calling thread; releasing the GIL lets other Python
    // threads work meanwhile.
    py::gil_scoped_release nogil;
    for (std::size_t i = 0; i < in.n; ++i)
      w[i] = f(in, i);
  }
  return out;
}

// Runs f, turning a driver table that cannot be read into OSError.
template <class F> auto os_errors(F f) {
  // pybind11 turns std::invalid_argument into ValueError, the right answer for a malformed table,
  // so that one is passed on. A std::runtime_error would otherwise reach Python as RuntimeError.
  try {
    return f();
  } catch (const std::invalid_argument &) {
    throw;
  } catch (const std::runtime_error &e) {
    // The Python error has to be set first: error_already_set picks up the pending error when it
    // is constructed. Both steps need the GIL, so f must return or throw with it held.
    PyErr_SetString(PyExc_OSError, e.what());
    throw py::error_already_set();
  }
}

// A scalar counts as a series of one row, since a 0-d array has size 1. The values are copied, so
// changing the numpy array later does not change the series built from it.
std::vector<double> vector_of(const py::object &obj, const char *name) {
  const darray a = as_real_array(obj, name);
  if (a.ndim() > 1)
    throw py::value_error(std::string("orvik: DriverSeries: ") + name + " is not one-dimensional");
  return std::vector<double>(a.data(), a.data() + a.size());
}

// The new array owns its memory. Python code can write to it without altering the series, and it
// stays valid after the series is gone. An empty span gives an array of length 0.
py::array copy_of(std::span<const double> s) {
  darray a(static_cast<py::ssize_t>(s.size()));
  std::copy(s.begin(), s.end(), a.mutable_data());
  return a;
}

} // namespace

void bind_navigation(py::module_ &m) {
  m.def(
      "_error_model_for",
      [](const std::string &name) { return error_model_tuple(orvik::error_model_for(name)); },
      py::arg("name"));
  m.def(
      "_error_model",
      [](const PyModel &pm) {
        // read() returns a C++ optional, and the tuple is built after it has finished, which keeps
        // the creation of Python objects out of the callback.
        return error_model_tuple(
            pm.read([](const orvik::Model &model) { return orvik::error_model(model); }));
      },
      py::arg("model"));
  m.def(
      "_declination_uncertainty",
      [](const std::string &name, const py::object &h) {
        // Looked up once, before the loop, so a name without an error model raises even when h is
        // empty. The lambda may hold em by reference because map_arrays finishes before this
        // function returns.
        const orvik::ErrorModel em = error_model_named(name);
        static const char *const names[] = {"h"};
        return map_arrays({h}, names, [&](const Inputs &in, std::size_t i) {
          return orvik::declination_uncertainty(em, in.at(0, i));
        });
      },
      py::arg("name"), py::arg("h"));
  m.def(
      "_zone_codes",
      [](const py::object &h) {
        static const char *const names[] = {"h"};
        return map_arrays({h}, names, [](const Inputs &in, std::size_t i) {
          // map_arrays yields doubles, so the zone codes reach Python as floating-point numbers
          // and need a conversion before they can serve as indices.
          return static_cast<double>(static_cast<int>(orvik::zone(in.at(0, i))));
        });
      },
      py::arg("h"));
  // The order none, caution, blackout, undefined is written out by hand and does not follow the
  // enumeration by itself, so a zone added to orvik::Zone needs its own entry here.
  m.attr("_zone_names") = py::make_tuple(std::string(orvik::zone_name(orvik::Zone::none)),
                                         std::string(orvik::zone_name(orvik::Zone::caution)),
                                         std::string(orvik::zone_name(orvik::Zone::blackout)),
                                         std::string(orvik::zone_name(orvik::Zone::undefined)));
  m.attr("BLACKOUT_LIMIT") = orvik::blackout_limit;
  m.attr("CAUTION_LIMIT") = orvik::caution_limit;
  m.attr("GRID_VARIATION_LATITUDE") = orvik::grid_variation_latitude;
  m.def(
      "grid_variation",
      [](const py::object &d, const py::object &lat, const py::object &lon) {
        static const char *const names[] = {"declination", "latitude", "longitude"};
        return map_arrays({d, lat, lon}, names, [](const Inputs &in, std::size_t i) {
          // The indices follow the order of args and names: declination, latitude, longitude. By
          // the rule in the docstring, D = 10 at longitude 350 (reduced to -10) gives 20 at
          // latitude 70, 0 at latitude -70 and NaN at latitude 40.
          return orvik::grid_variation(in.at(0, i), in.at(1, i), in.at(2, i));
        });
      },
      py::arg("declination"), py::arg("latitude"), py::arg("longitude"),
      R"(Grid variation, degrees (-180..180), of declinations (degrees) at geodetic
latitudes and east longitudes (degrees), broadcast: D - longitude at latitudes
of 55 and above, D + longitude at -55 and below (longitude reduced to
-180..180), NaN between -55 and 55 and for NaN input.)");

  py::class_<orvik::DriverSeries>(
      m, "DriverSeries", R"(An hourly table of the activity drivers Est, Ist and IMF-By (nT).

DriverSeries(t, est, ist, imf_by): one-dimensional arrays of equal length;
t in any form orvik.as_days takes (days, datetime64, ISO texts), in
increasing order, one per clock hour. NaN, or a magnitude of 9999 or more,
marks a missing value. DriverSeries.read(path) reads a CSV table
(a time column: time/date/datetime/t ISO-8601, year/decimal_year, or
fday/day/days; then est, ist, imf_by; empty fields, NaN, NA mark missing
values). orvik.DriverSeries.from_table(obj) takes a pandas DataFrame, an
xarray Dataset or a mapping of columns.

The rule: each row stands for the UTC clock hour that holds its time; a
point takes the row of the hour that holds its time (times to the
microsecond). A point in a gap (no row for its hour, before the first or
after the last row's hour, a missing value) gets Est = 9999 (Est and Ist
parts off) for a missing Est or Ist and IMF-By = 0 for a missing IMF-By,
and is counted (orvik.DriverGapWarning).)")
      .def(py::init([](const py::object &t, const py::object &est, const py::object &ist,
                       const py::object &imf_by) {
             // Times pass through as_days first, so vector_of sees day numbers whatever form the
             // caller used; the three drivers must be numeric already.
             return orvik::DriverSeries(vector_of(as_days(t), "t"), vector_of(est, "est"),
                                        vector_of(ist, "ist"), vector_of(imf_by, "imf_by"));
           }),
           py::arg("t"), py::arg("est"), py::arg("ist"), py::arg("imf_by"))
      .def_static(
          "read",
          [](const py::object &path, const std::string &delimiter) {
            // The size is counted in bytes of UTF-8, so a single character outside ASCII is
            // refused as well. The check also makes delimiter[0] below valid, since an empty text
            // does not get past it.
            if (delimiter.size() != 1)
              throw py::value_error("orvik: DriverSeries.read: the delimiter is one character");
            // Converted outside os_errors, so that a wrong argument type keeps its own exception
            // and just the reading of the table is mapped to OSError.
            const std::string p = text_argument(path, "a driver table path", true);
            return os_errors([&] { return orvik::DriverSeries::read(p, delimiter[0]); });
          },
          py::arg("path"), py::arg("delimiter") = ",",
          "Reads a CSV driver table (see the class). OSError when it cannot be read, "
          "ValueError naming the file and line when it is malformed.")
      .def("__len__", &orvik::DriverSeries::size)
      .def_property_readonly(
          "times", [](const orvik::DriverSeries &s) { return copy_of(s.times()); },
          "the rows' times, days from 2000-01-01T00:00 UT")
      .def_property_readonly("est", [](const orvik::DriverSeries &s) { return copy_of(s.est()); })
      .def_property_readonly("ist", [](const orvik::DriverSeries &s) { return copy_of(s.ist()); })
      .def_property_readonly("imf_by",
                             [](const orvik::DriverSeries &s) { return copy_of(s.imf_by()); })
      .def(
          "_lookup",
          [](const orvik::DriverSeries &s, const py::object &t) {
            // Does its own loop instead of using map_arrays, because a single lookup yields four
            // values, one of them a bool.
            static const char *const names[] = {"t"};
            const Inputs in = broadcast({as_days(t)}, names);
            // All four arrays share the broadcast shape of t, so element k of each belongs to the
            // same time.
            darray e = darray(in.shape), i = darray(in.shape), b = darray(in.shape);
            py::array_t<bool> gap(in.shape);
            // The pointers are fetched while the GIL is held; the loop below then writes through
            // them without touching the arrays as Python objects.
            double *pe = e.mutable_data(), *pi = i.mutable_data(), *pb = b.mutable_data();
            bool *pg = gap.mutable_data();
            {
              py::gil_scoped_release nogil;
              for (std::size_t k = 0; k < in.n; ++k) {
                // One lookup supplies the three drivers and the gap flag together, so they cannot
                // come from different rows. gap lets the Python side tell substituted values from
                // real ones.
                const orvik::DriverSeries::Lookup d = s.at(in.at(0, k));
                pe[k] = d.est, pi[k] = d.ist, pb[k] = d.imf_by, pg[k] = d.gap;
              }
            }
            return py::make_tuple(e, i, b, gap);
          },
          py::arg("t"));
}

} // namespace orvik::python
