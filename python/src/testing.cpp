// The private submodule _orvik._testing: hooks for the tests and the
// benchmark, not part of the package's interface.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "orvik/orvik3d1.h"
#include "orvik/tmodel.h"

namespace orvik::python {
namespace {

// The same points through the C entries orvik_internal_field_mp,
// orvik_external_field_mp and orvik_field_mp, one point after the other, on a
// private copy of the record (the entries may write into it). For checking
// the batch path; keeps the GIL.
darray evaluate_c_entries(const PyModel &pm, orvik::Source source,
                          const std::vector<py::object> &args) {
  std::vector<py::object> a = args;
  a[0] = as_days(a[0]);
  const Inputs in = broadcast(a, kPointNames);
  const std::size_t ncomp = source == orvik::Source::external ? 3 : 4;
  darray out = new_array(in.shape, static_cast<py::ssize_t>(ncomp));
  auto rec = std::make_unique<tmodel>();
  pm.read([&](const orvik::Model &model) {
    return std::memcpy(rec.get(), model.record_data(), sizeof(tmodel));
  });
  double *o = out.mutable_data();
  auto at = [&](std::size_t k, std::size_t i) { return k < in.arrays.size() ? in.at(k, i) : 0.0; };
  for (std::size_t i = 0; i < in.n; ++i) {
    double x = 0, y = 0, z = 0, f = 0;
    const double t = at(0, i), r = at(1, i), th = at(2, i), ph = at(3, i);
    if (!(std::isfinite(t) && std::isfinite(r) && std::isfinite(th) && std::isfinite(ph))) {
      // The C entries are never called with a non-finite time or position.
      x = y = z = f = std::nan("");
    } else if (source == orvik::Source::internal) {
      orvik_internal_field_mp(rec.get(), t, r, th, ph, &x, &y, &z, &f);
    } else if (source == orvik::Source::external) {
      orvik_external_field_mp(rec.get(), t, r, th, ph, at(4, i), at(5, i), at(6, i), &x, &y, &z);
    } else {
      orvik_field_mp(rec.get(), t, r, th, ph, at(4, i), at(5, i), at(6, i), &x, &y, &z, &f);
    }
    const double v[4] = {x, y, z, f};
    std::copy(v, v + ncomp, o + i * ncomp);
  }
  return out;
}

// Timing of the C++ batch path alone on contiguous inputs (for the
// benchmark): returns the seconds of the fastest of `repeat` runs.
double time_batch(const PyModel &pm, orvik::Source source, darray t, darray r, darray th, darray ph,
                  unsigned threads, int repeat) {
  const auto n = static_cast<std::size_t>(t.size());
  if (r.size() != t.size() || th.size() != t.size() || ph.size() != t.size())
    throw py::value_error("orvik: the arrays must have the same size");
  std::vector<double> x(n), y(n), z(n), f(n);
  const orvik::PointSpans ps{{t.data(), n}, {r.data(), n}, {th.data(), n}, {ph.data(), n}};
  const orvik::FieldSpans fs{x, y, z, f};
  return pm.read([&](const orvik::Model &model) {
    double best = 1e300;
    for (int k = 0; k < std::max(1, repeat); ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      model.evaluate(source, ps, fs, orvik::BatchOptions{threads});
      const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
      best = std::min(best, dt.count());
    }
    return best;
  });
}

} // namespace

void bind_testing(py::module_ &m) {
  py::module_ t = m.def_submodule("_testing", "Private hooks of the tests and the benchmark.");
  t.def(
      "c_entries",
      [](const PyModel &model, const std::string &source, py::object t, py::object r,
         py::object theta, py::object phi, py::object est, py::object ist, py::object imf_by) {
        return evaluate_c_entries(model, source_from(source), {t, r, theta, phi, est, ist, imf_by});
      },
      py::arg("model"), py::arg("source"), py::arg("t"), py::arg("r"), py::arg("theta"),
      py::arg("phi"), py::arg("est") = 0.0, py::arg("ist") = 0.0, py::arg("imf_by") = 0.0,
      "The same points through the C entries, one by one, on a copy of the record.");
  t.def(
      "time_batch",
      [](const PyModel &model, const std::string &source, darray t, darray r, darray th, darray ph,
         unsigned threads, int repeat) {
        return time_batch(model, source_from(source), t, r, th, ph, threads, repeat);
      },
      py::arg("model"), py::arg("source"), py::arg("t"), py::arg("r"), py::arg("theta"),
      py::arg("phi"), py::arg("threads") = 0u, py::arg("repeat") = 1,
      "Seconds of the C++ batch path alone on contiguous arrays (fastest of repeat runs).");
}

} // namespace orvik::python
