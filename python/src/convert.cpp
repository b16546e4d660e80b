// Conversion of Python arguments to float64 arrays and their broadcasting
// against each other.
#include <string>
#include <utility>
#include <vector>

#include "bindings.hpp"

namespace orvik::python {

namespace {

// Raises TypeError naming the argument. Because it never returns, the refusing cases in
// as_real_array need no break: control cannot run on into the next label.
[[noreturn]] void refuse(const char *name, const std::string &what) {
  throw py::type_error(std::string("orvik: argument '") + name +
                       "' must be a real number or an array of real numbers, not " + what);
}

// What is wrong with an element of an object array, or nullptr when it is a
// real number (int, float, Fraction, Decimal, numpy scalars ...).
const char *refused_element(PyObject *x) {
  // nullptr only means not refused here; whether the element really converts is settled by the
  // float64 cast at the end of as_real_array.
  if (x == Py_None) return "None (a missing value is NaN)";
  if (PyUnicode_Check(x) || PyBytes_Check(x) || PyByteArray_Check(x)) return "text";
  if (PyComplex_Check(x)) return "complex";
  if (py::isinstance<py::array>(x) || PyList_Check(x) || PyTuple_Check(x))
    return "nested sequences";
  return nullptr;
}

} // namespace

// Converts in two steps: numpy first picks its own dtype, whose kind is judged, and only then is
// float64 asked for. Asking at once would let numpy parse numeric text such as '1.5' as a number.
darray as_real_array(const py::object &obj, const char *name) {
  // None and text are refused before numpy wraps them, so the message names the value itself and
  // not an array.
  if (obj.is_none()) refuse(name, "None");
  if (PyUnicode_Check(obj.ptr()) || PyBytes_Check(obj.ptr()) || PyByteArray_Check(obj.ptr()))
    refuse(name, "text (" + std::string(Py_TYPE(obj.ptr())->tp_name) + ")");
  py::module_ np = py::module_::import("numpy");
  py::array a;
  try {
    a = np.attr("asarray")(obj);
  } catch (py::error_already_set &e) {
    // Lack of memory is no fault of the argument's type, so it passes unchanged; other numpy
    // errors become the TypeError of refuse, with numpy's text in brackets.
    if (e.matches(PyExc_MemoryError)) throw;
    refuse(name, std::string(Py_TYPE(obj.ptr())->tp_name) + " (" + e.what() + ")");
  }
  switch (a.dtype().kind()) {
  case 'f': // floating point
  case 'i': // signed integer
  case 'u': // unsigned integer
  case 'b': // boolean
    break;
  case 'c':
    refuse(name, "complex (" + py::str(a.dtype()).cast<std::string>() +
                     "; pass the real part, e.g. z.real)");
  case 'U':
  case 'S':
    refuse(name, "text (" + py::str(a.dtype()).cast<std::string>() + ")");
  case 'm':
    refuse(name, "a timedelta64 (convert it to the unit the argument takes)");
  case 'M':
    refuse(name, "a datetime64 (only the time argument takes dates)");
  case 'O':
    // Elements are checked one by one because the cast of an object array to float64 would turn
    // None into NaN and the text '1.5' into 1.5.
    for (py::handle x : np.attr("ravel")(a)) {
      if (const char *why = refused_element(x.ptr()))
        refuse(name, std::string("an array holding ") + why);
    }
    break;
  default:
    refuse(name, "an array of " + py::str(a.dtype()).cast<std::string>());
  }
  // A copy only when the array is not already C-ordered float64; one too
  // big for memory raises MemoryError.
  py::object c =
      np.attr("asarray")(a, py::arg("dtype") = np.attr("float64"), py::arg("order") = "C");
  return darray::ensure(c);
}

// Runs Python code, so the caller must hold the GIL.
py::object as_days(const py::object &t) {
  return py::module_::import("orvik._time").attr("as_days")(t);
}

// With path set, an object having __fspath__ is first resolved by os.fspath. That may yield bytes,
// so the str check is made on the result and not on the argument.
std::string text_argument(const py::object &obj, const char *what, bool path) {
  py::object text = obj;
  if (path && !py::isinstance<py::str>(obj) && PyObject_HasAttrString(obj.ptr(), "__fspath__"))
    text = py::module_::import("os").attr("fspath")(obj);
  if (!py::isinstance<py::str>(text))
    throw py::type_error(std::string("orvik: ") + what + " must be a str" +
                         (path ? " or an os.PathLike of str" : "") + ", not " +
                         Py_TYPE(text.ptr())->tp_name);
  std::string s = text.cast<std::string>();
  if (s.find('\0') != std::string::npos)
    throw py::value_error(std::string("orvik: ") + what +
                          " contains a NUL character (the text would be cut there): " +
                          py::repr(text).cast<std::string>());
  return s;
}

// Shapes (3, 1) and (4,) give in.shape (3, 4) and in.n 12, and both arrays are expanded to 12
// elements. names must hold at least one entry per argument, in the same order.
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
    // Only a ValueError means that the shapes clash; other errors pass through unchanged.
    if (!e.matches(PyExc_ValueError)) throw;
    std::string msg = "orvik: the shapes of the arguments do not broadcast together:";
    for (std::size_t k = 0; k < args.size(); ++k)
      msg += std::string(" ") + names[k] + py::str(shapes[k]).cast<std::string>();
    throw py::value_error(msg);
  }
  // Starting at 1 gives one point when all arguments are scalars (shape ()); an axis of length 0
  // makes the count 0.
  in.n = 1;
  for (auto d : shape) {
    in.shape.push_back(d.cast<py::ssize_t>());
    in.n *= static_cast<std::size_t>(in.shape.back());
  }
  for (auto &a : in.arrays) {
    // With no points at all, even a single value goes on to be expanded, to zero elements, so that
    // all arrays end up empty alike.
    if (a.size() == 1 && in.n != 0) continue; // one value for every point
    bool same = a.ndim() == static_cast<py::ssize_t>(in.shape.size());
    for (py::ssize_t d = 0; same && d < a.ndim(); ++d)
      same = a.shape(d) == in.shape[static_cast<std::size_t>(d)];
    // broadcast_to repeats elements through zero strides; the contiguous copy puts the value of
    // point i at index i.
    if (!same) a = darray::ensure(np.attr("ascontiguousarray")(np.attr("broadcast_to")(a, shape)));
  }
  return in;
}

// The memory is not initialised, so the caller must write every element. Shape (2, 5) with last 3
// gives (2, 5, 3).
darray new_array(const std::vector<py::ssize_t> &shape, py::ssize_t last) {
  std::vector<py::ssize_t> s = shape;
  s.push_back(last);
  return darray(s);
}

} // namespace orvik::python
