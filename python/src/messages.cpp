// The library's messages (verbose echo, notes of the degree commands, the
// message of an illegal command) sent to a Python callable.
#include <string_view>

#include "bindings.hpp"

namespace orvik::python {
namespace {

// The Python callable receiving library messages (owned, never released at
// exit: the interpreter may already be gone by then).
py::object *g_sink = nullptr;

void python_sink(std::string_view text) {
  py::gil_scoped_acquire gil;
  if (!g_sink) return;
  try {
    (*g_sink)(py::str(text.data(), text.size()));
  } catch (py::error_already_set &e) {
    e.discard_as_unraisable("orvik message sink");
  }
}

void set_message_sink(const py::object &fn) {
  if (fn.is_none()) {
    orvik::set_message_sink({});
    delete g_sink;
    g_sink = nullptr;
    return;
  }
  if (!PyCallable_Check(fn.ptr()))
    throw py::type_error("orvik: the message sink must be callable or None");
  if (!g_sink) g_sink = new py::object();
  *g_sink = fn;
  orvik::set_message_sink(python_sink);
}

} // namespace

void bind_messages(py::module_ &m) {
  m.def("set_message_sink", &set_message_sink, py::arg("sink"),
        "Sends every library message (verbose echo, notes of the degree commands, the message of "
        "an illegal command) to sink(text); None restores standard output.");
  // Restore the default sink before the interpreter goes away.
  py::module_::import("atexit").attr("register")(
      py::cpp_function([]() { set_message_sink(py::none()); }));
}

} // namespace orvik::python
