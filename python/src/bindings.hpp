// Shared pieces of the extension module _orvik (the compiled part of the
// Python package orvik): the argument conversion and broadcasting, the
// Python-side Model with its lock, the evaluation on broadcast inputs, and
// the binders of each area (one source file each).
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvik/orvik.hpp"

namespace orvik::python {

namespace py = pybind11;

using darray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// ---- Errors (errors.cpp) -----------------------------------------------------------

// Raised inside the bindings when a model cannot be loaded; becomes
// orvik.LoadError with .status.
struct LoadFailure {
  int status;
  std::string message;
};

// ---- Arguments (convert.cpp) --------------------------------------------------------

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
  // Value i of input k (its only value when it holds one).
  double at(std::size_t k, std::size_t i) const {
    const darray &a = arrays[k];
    return a.data()[a.size() == 1 ? 0 : i];
  }
};

// A real number or an array of real numbers as a C-ordered float64 array.
// Refuses None, text, bytes, complex, time and object values that are not
// real numbers (TypeError naming the argument); an array too big to copy
// raises MemoryError.
darray as_real_array(const py::object &obj, const char *name);

// Converts a time argument to days from 2000-01-01T00:00 UT: numbers stay,
// numpy.datetime64 values, ISO-8601 texts and datetime.datetime/date objects
// are converted (orvik._time.as_days).
py::object as_days(const py::object &t);

// Converts and broadcasts `args` (names[k] names args[k] in messages).
Inputs broadcast(const std::vector<py::object> &args, const char *const *names);

// A new C-ordered array of `shape` with a last axis of `last`.
darray new_array(const std::vector<py::ssize_t> &shape, py::ssize_t last);

// A text argument for the C++ API: a command, or a file name (`path`: a str
// or an os.PathLike of str). Refuses other types (TypeError) and a NUL
// inside (ValueError), at which C would cut the text.
std::string text_argument(const py::object &obj, const char *what, bool path);

// ---- The Model (model.cpp) ----------------------------------------------------------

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

// Names of the evaluation arguments, in the order evaluate() takes them.
inline const char *const kPointNames[] = {"t", "r", "theta", "phi", "est", "ist", "imf_by"};

// The source named "internal", "external" or "total".
orvik::Source source_from(const std::string &name);

// ---- Documented ranges (ranges.cpp) ------------------------------------------------

// Counts the points of `in` (time first, radius second) outside the documented
// ranges; warns once (orvik.RangeWarning) with the count, or with `strict`
// raises orvik.RangeError.
void check_ranges(const PyModel &pm, const Inputs &in, bool strict);

// ---- Evaluation (evaluate.cpp) ------------------------------------------------------

// Evaluates `source` on the arguments (t, r, theta, phi[, est, ist, imf_by]).
// Returns (..., 4) with f for the internal and total field, (..., 3) for the
// external field.
// Points outside the documented ranges give one orvik.RangeWarning (with
// `strict`: orvik.RangeError, nothing evaluated).
// `method`: the internal field's summation (orvik::Method).
py::array evaluate(const PyModel &pm, orvik::Source source, const std::vector<py::object> &args,
                   unsigned threads, bool strict, orvik::Method method = orvik::Method::exact);

// The method of a name: "exact" or "regrouped"; anything else raises
// ValueError.
orvik::Method method_from_name(const std::string &name);

// The same at geodetic positions (t, latitude, longitude, height[, drivers]),
// components in the geodetic frame.
py::array evaluate_geodetic(const PyModel &pm, orvik::Source source,
                            const std::vector<py::object> &args, unsigned threads, bool strict,
                            orvik::Method method = orvik::Method::exact);

// ---- Position helpers (geodetic.cpp) ------------------------------------------------

py::tuple geocentric_from_geodetic(const py::object &lat, const py::object &lon,
                                   const py::object &height);
darray rotate_frame(const py::object &field, const py::object &cos_psi, const py::object &sin_psi,
                    bool to_geodetic);

// ---- Binders, one per area ----------------------------------------------------------

void bind_errors(py::module_ &m);                  // errors.cpp: Error, LoadError, CommandError
void bind_model(py::module_ &m);                   // model.cpp: Part, Model
void bind_evaluation(py::class_<PyModel> &cls);    // evaluate.cpp: the evaluation members
void bind_ranges(py::module_ &m);                  // ranges.cpp: RangeWarning, RangeError
void bind_range_members(py::class_<PyModel> &cls); // ranges.cpp: valid_time_range, validity
void bind_grid(py::class_<PyModel> &cls);          // grid.cpp: _grid (Model.grid in Python)
void bind_imported(py::class_<PyModel> &cls);      // imported.cpp: from_shc ... secular_variation
void bind_data_path(py::module_ &m); // imported.cpp: data_search_path, find_model_file
void bind_time(py::module_ &m);      // time.cpp: day_from_iso, iso_from_day
void bind_geodetic(py::module_ &m);  // geodetic.cpp: positions, frames, elements
void bind_messages(py::module_ &m);  // messages.cpp: set_message_sink
void bind_testing(py::module_ &m);   // testing.cpp: the private submodule _testing
void bind_coords(py::module_ &m);    // coords.cpp: magnetic coordinates, frames

// navigation.cpp: error models, zones, grid variation, DriverSeries.
void bind_navigation(py::module_ &m);

} // namespace orvik::python
