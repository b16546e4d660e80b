// _orvik: the compiled part of the Python package orvik. Wraps orvik::Model
// and the helpers of orvik/orvik.hpp for numpy arrays: inputs broadcast like
// numpy, evaluation releases the GIL and runs the threaded batch path. Each
// area is bound in its own file (see bindings.hpp).
#include <algorithm>
#include <thread>

#include "bindings.hpp"

PYBIND11_MODULE(_orvik, m) {
  namespace py = pybind11;
  namespace op = orvik::python;
  m.doc() = "Compiled core of the orvik geomagnetic field model (use the package orvik).";
  m.attr("__version__") = orvik::version_string;

  op::bind_errors(m);
  m.attr("REFERENCE_RADIUS") = orvik::reference_radius;
  m.attr("EST_OFF") = orvik::est_off;
  m.attr("RECORD_SIZE") = orvik::record_size;
  m.attr("WGS84_A") = orvik::wgs84_a;
  m.attr("WGS84_F") = orvik::wgs84_f;
  m.def(
      "hardware_threads", []() { return std::max(1u, std::thread::hardware_concurrency()); },
      "Number of hardware threads (what threads=0 uses).");

  op::bind_model(m);
  op::bind_data_path(m);
  op::bind_ranges(m);
  op::bind_time(m);
  op::bind_geodetic(m);
  op::bind_messages(m);
  op::bind_testing(m);
  op::bind_navigation(m);
  op::bind_coords(m);
}
