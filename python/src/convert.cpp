// Conversion of Python arguments to float64 arrays and their broadcasting
// against each other.
#include <string>
#include <utility>
#include <vector>

#include "bindings.hpp"

namespace orvik::python {

darray as_real_array(const py::object &obj, const char *name) {
  darray a = obj.is_none() ? darray() : darray::ensure(obj);
  if (obj.is_none() || !a) {
    PyErr_Clear();
    throw py::type_error(std::string("orvik: argument '") + name +
                         "' must be a number or an array of numbers");
  }
  return a;
}

py::object as_days(const py::object &t) {
  py::module_ np = py::module_::import("numpy");
  bool datetime = py::isinstance(t, np.attr("datetime64"));
  if (!datetime && py::isinstance<py::array>(t))
    datetime = py::reinterpret_borrow<py::array>(t).dtype().kind() == 'M';
  if (datetime) return py::module_::import("orvik._time").attr("day_from_datetime64")(t);
  return t;
}

std::string text_argument(const py::object &obj, const char *what) {
  (void)what;
  return obj.cast<std::string>();
}

Inputs broadcast(const std::vector<py::object> &args, const char *const *names) {
  Inputs in;
  py::module_ np = py::module_::import("numpy");
  py::list shapes;
  for (std::size_t k = 0; k < args.size(); ++k) {
    darray a = as_real_array(args[k], names[k]);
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

} // namespace orvik::python
