// The batch engine: gathers the points the lanes take, runs the lane kernels,
// sends the others through the caller's point path and combines the
// internal and external parts as a single-point total does.
#include "batch/engine.hpp"

#include <cmath>
#include <vector>

#include "batch/lanes.hpp"
#include "numerics/pole.hpp"

namespace orvik::detail::batch {

bool lane_point(double fday, double rad, double theta, double phi) noexcept {
  return std::isfinite(fday) && std::isfinite(rad) && std::isfinite(theta) && std::isfinite(phi) &&
         rad > 0.0 && theta >= 0.0 && theta <= 3.14159265358979323846 && !in_pole_cap(theta);
}

namespace {

// Working arrays of one thread: gathered inputs and lane results.
struct Scratch {
  std::vector<std::size_t> idx;
  std::vector<double> in[4], res[4];
  void reserve(std::size_t n) {
    if (idx.size() >= n) return;
    idx.resize(n);
    for (auto &v : in)
      v.resize(n);
    for (auto &v : res)
      v.resize(n);
  }
};

Scratch &scratch() {
  thread_local Scratch s;
  return s;
}

void store(const Outputs &out, std::size_t i, const double *r) {
  const std::size_t o = i * out.stride;
  out.x[o] = r[0];
  out.y[o] = r[1];
  out.z[o] = r[2];
  if (out.f) out.f[o] = r[3];
}

} // namespace

void evaluate_range(const Engine &eng, int kind, const Inputs &in, const Outputs &out,
                    std::size_t b, std::size_t e) {
  if (b >= e) return;
  double p[7], r[4];
  auto load = [&](std::size_t i) {
    for (int k = 0; k < 7; ++k)
      p[k] = in.get(k, i);
  };
  if (kind == kExternal) {
    for (std::size_t i = b; i < e; ++i) {
      load(i);
      eng.point(eng.ctx, kind, p, r);
      store(out, i, r);
    }
    return;
  }
  Scratch &s = scratch();
  s.reserve(e - b);
  std::size_t n = 0;
  for (std::size_t i = b; i < e; ++i) {
    const double fday = in.get(0, i), rad = in.get(1, i), theta = in.get(2, i), phi = in.get(3, i);
    if (lane_point(fday, rad, theta, phi)) {
      s.idx[n] = i;
      s.in[0][n] = fday;
      s.in[1][n] = rad;
      s.in[2][n] = theta;
      s.in[3][n] = phi;
      ++n;
    } else {
      load(i);
      eng.point(eng.ctx, kind, p, r);
      store(out, i, r);
    }
  }
  internal_points(*eng.rec, n, s.in[0].data(), s.in[1].data(), s.in[2].data(), s.in[3].data(),
                  s.res[0].data(), s.res[1].data(), s.res[2].data(), s.res[3].data(), eng.width,
                  eng.share);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = s.idx[k];
    r[0] = s.res[0][k];
    r[1] = s.res[1][k];
    r[2] = s.res[2][k];
    r[3] = s.res[3][k];
    if (kind == kTotal) {
      // As a single-point total: internal plus external, f of the sum.
      double ext[4];
      load(i);
      eng.point(eng.ctx, kExternal, p, ext);
      r[0] += ext[0];
      r[1] += ext[1];
      r[2] += ext[2];
      r[3] = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    }
    store(out, i, r);
  }
}

} // namespace orvik::detail::batch
