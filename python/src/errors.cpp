// The exception types of the package: orvik.Error (a RuntimeError) with
// .status, and its subclasses LoadError (a model that could not be loaded)
// and CommandError (an illegal control command).
#include <exception>
#include <string>

#include "bindings.hpp"

namespace orvik::python {
namespace {

// Python exception types, created once when the module is imported.
PyObject *g_error = nullptr;         // orvik.Error(RuntimeError)
PyObject *g_load_error = nullptr;    // orvik.LoadError(Error)
PyObject *g_command_error = nullptr; // orvik.CommandError(Error)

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

} // namespace

void bind_errors(py::module_ &m) {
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
}

} // namespace orvik::python
