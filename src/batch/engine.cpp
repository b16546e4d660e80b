// The batch engine: gathers the points the lanes take, runs the lane kernels,
// sends the others through the caller's point path and combines the
// internal and external parts as a single-point total does.
#include "batch/engine.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "batch/grid.hpp"
#include "batch/lanes.hpp"
#include "batch/lanes_tables.hpp"
#include "batch/regrouped.hpp"
#include "common/exact_order.hpp"
#include "field/external.hpp"
#include "numerics/pole.hpp"

namespace orvik::detail::batch {

bool lane_point(double fday, double rad, double theta, double phi) noexcept {
  return in_domain(fday, rad, theta, phi) && !in_pole_cap(theta);
}

namespace {

// Working arrays of one thread: gathered inputs and lane results.
struct Scratch {
  std::vector<std::size_t> idx;
  std::vector<double> in[7], res[4], ext[3];
  void reserve(std::size_t n) {
    if (idx.size() >= n) return;
    idx.resize(n);
    for (auto &v : in)
      v.resize(n);
    for (auto &v : res)
      v.resize(n);
    for (auto &v : ext)
      v.resize(n);
  }
};

Scratch &scratch() {
  thread_local Scratch s;
  return s;
}

// Runs of points at one time, radius and colatitude go through the circle
// kernel (shared Legendre values, powers and products) instead of the point
// lanes: runs of at least kMinRun consecutive points, and interleaved runs
// (a grid listed by latitude, longitude, then one of p levels) in which each
// point repeats the time, radius and colatitude of the point p before it,
// p = 2..kMaxPeriod, with at least kMinRun points per circle. Runs of at
// least kMinRun consecutive points at one position (a time series) share the
// circle's products and cos/sin(m phi) and form only the coefficients at
// each time (series kernel).
constexpr std::size_t kMinRun = 16;
constexpr std::size_t kMaxPeriod = 8;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// End of the stretch from i on in which every point repeats the time,
// radius and colatitude of the point p before it.
std::size_t periodic_end(const double *t, const double *r, const double *th, std::size_t n,
                         std::size_t i, std::size_t p) {
  std::size_t j = i + p;
  while (j < n && same_bits(t[j], t[j - p]) && same_bits(r[j], r[j - p]) &&
         same_bits(th[j], th[j - p]))
    ++j;
  return j < n ? j : n;
}

// End of the stretch from i on in which every point has the radius,
// colatitude and longitude of point i.
std::size_t position_end(const double *r, const double *th, const double *ph, std::size_t n,
                         std::size_t i) {
  std::size_t j = i + 1;
  while (j < n && same_bits(r[j], r[i]) && same_bits(th[j], th[i]) && same_bits(ph[j], ph[i]))
    ++j;
  return j;
}

// Working storage of the runs: coefficients at the run's time, the circle's
// products, the cos/sin tables of its longitudes, and the longitudes and
// results of one circle of an interleaved run.
struct RunWork {
  std::vector<double> w, cs, sn, phi, res[4], cm, sm;
  double w_day = 0;
  bool w_valid = false;
  std::vector<double> trig_phi; // the longitudes of cs, sn (up to degree trig_L)
  int trig_L = -1;
  CircleProducts C;
};

RunWork &run_work() {
  thread_local std::unique_ptr<RunWork> r;
  if (!r) r = std::make_unique<RunWork>();
  return *r;
}

// The internal field of the n gathered points of `s`: runs through the
// circle kernel, the rest through the point lanes. Same bits either way.
void internal_gathered(const Engine &eng, Scratch &s, std::size_t n) {
  const ModelView mv = view(*eng.rec);
  const int L = mv.lmax < kL ? mv.lmax : kL;
  const double *t = s.in[0].data(), *r = s.in[1].data(), *th = s.in[2].data();
  const double *ph = s.in[3].data();
  RunWork *rw = nullptr;
  auto lanes = [&](std::size_t a, std::size_t b) {
    if (b > a)
      internal_points(*eng.rec, b - a, t + a, r + a, th + a, ph + a, s.res[0].data() + a,
                      s.res[1].data() + a, s.res[2].data() + a, s.res[3].data() + a, eng.width,
                      eng.share);
  };
  // The working storage of the runs, taken on first use.
  auto work = [&] {
    if (!rw) {
      rw = &run_work();
      rw->w_valid = false; // the record may have changed since the last call
      rw->w.resize(ORVIK_NCOEFF_INT);
    }
  };
  // One circle: the m points a, a + p, ... of one time, radius and colatitude.
  auto circle = [&](std::size_t a, std::size_t m, std::size_t p) {
    work();
    if (!rw->w_valid || !same_bits(rw->w_day, t[a])) {
      coefficients_at(mv, t[a], rw->w.data());
      rw->w_day = t[a];
      rw->w_valid = true;
    }
    circle_products(rw->C, L, r[a], th[a]);
    double *o[4] = {s.res[0].data() + a, s.res[1].data() + a, s.res[2].data() + a,
                    s.res[3].data() + a};
    const double *phis = ph + a;
    if (p > 1) { // gather the circle's longitudes; its results are scattered below
      rw->phi.resize(m);
      for (auto &v : rw->res)
        v.resize(m);
      for (std::size_t k = 0; k < m; ++k)
        rw->phi[k] = ph[a + k * p];
      phis = rw->phi.data();
      for (int c = 0; c < 4; ++c)
        o[c] = rw->res[c].data();
    }
    // The tables of the last circle serve again when it had the same
    // longitudes (every level and latitude of a listed grid).
    if (rw->trig_L != L || rw->trig_phi.size() != m ||
        std::memcmp(rw->trig_phi.data(), phis, m * sizeof(double)) != 0) {
      trig_tables(L, phis, m, rw->cs, rw->sn);
      rw->trig_phi.assign(phis, phis + m);
      rw->trig_L = L;
    }
    circle_lanes(products_view(rw->C, L), rw->w.data(), {m, rw->cs.data(), rw->sn.data()},
                 {o[0], o[1], o[2], o[3]}, eng.width);
    if (p > 1)
      for (int c = 0; c < 4; ++c)
        for (std::size_t k = 0; k < m; ++k)
          s.res[c][a + k * p] = rw->res[c][k];
  };
  // A time series at one position: products and cos/sin(m phi) once.
  auto series = [&](std::size_t a, std::size_t m) {
    work();
    circle_products(rw->C, L, r[a], th[a]);
    rw->cm.assign(static_cast<std::size_t>(L) + 1, 0.0);
    rw->sm.assign(static_cast<std::size_t>(L) + 1, 0.0);
    for (int k = 1; k <= L; ++k) {
      const double arg = static_cast<double>(k) * ph[a];
      rw->cm[k] = std::cos(arg);
      rw->sm[k] = std::sin(arg);
    }
    series_lanes(
        *eng.rec, products_view(rw->C, L), rw->cm.data(), rw->sm.data(), m, t + a,
        {s.res[0].data() + a, s.res[1].data() + a, s.res[2].data() + a, s.res[3].data() + a},
        eng.width);
  };
  std::size_t pending = 0;
  for (std::size_t i = 0; i < n && eng.share && L >= 1;) {
    std::size_t p = 1, j = periodic_end(t, r, th, n, i, 1);
    if (j - i < kMinRun) {
      const std::size_t e = position_end(r, th, ph, n, i);
      if (e - i >= kMinRun) {
        lanes(pending, i);
        series(i, e - i);
        pending = e;
        i = e;
        continue;
      }
      const std::size_t short_end = j;
      for (std::size_t q = 2; q <= kMaxPeriod && i + q * kMinRun <= n; ++q) {
        const std::size_t e = periodic_end(t, r, th, n, i, q);
        if (e - i >= q * kMinRun) {
          p = q;
          j = e;
          break;
        }
      }
      if (p == 1) {
        i = short_end;
        continue;
      }
    }
    lanes(pending, i);
    for (std::size_t q = 0; q < p; ++q)
      circle(i + q, (j - i - q + p - 1) / p, p);
    pending = j;
    i = j;
  }
  lanes(pending, n);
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
  if (kind == kExternal && !eng.external) {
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
    if (eng.rg ? regrouped::domain_point(fday, rad, theta, phi)
               : lane_point(fday, rad, theta, phi)) {
      s.idx[n] = i;
      s.in[0][n] = fday;
      s.in[1][n] = rad;
      s.in[2][n] = theta;
      s.in[3][n] = phi;
      for (int k = 4; k < 7 && eng.external; ++k)
        s.in[k][n] = in.get(k, i);
      ++n;
    } else {
      load(i);
      eng.point(eng.ctx, kind, p, r);
      store(out, i, r);
    }
  }
  if (kind != kExternal && eng.rg)
    regrouped::points(*eng.rg, simd::resolve(static_cast<unsigned>(eng.width)), n, s.in[0].data(),
                      s.in[1].data(), s.in[2].data(), s.in[3].data(), s.res[0].data(),
                      s.res[1].data(), s.res[2].data(), s.res[3].data());
  else if (kind != kExternal)
    internal_gathered(eng, s, n);
  const bool ext_here = kind != kInternal && eng.external;
  if (ext_here) {
    // The per-time work once per distinct (time, drivers) of the range.
    const double *pts[7];
    for (int k = 0; k < 7; ++k)
      pts[k] = s.in[k].data();
    external_points(*eng.rec, n, pts, s.ext[0].data(), s.ext[1].data(), s.ext[2].data(),
                    resolve_width(eng.width));
  }
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = s.idx[k];
    if (kind == kExternal) {
      // As a single-point evaluation of the external field: f of x, y, z.
      r[0] = s.ext[0][k];
      r[1] = s.ext[1][k];
      r[2] = s.ext[2][k];
      r[3] = order::magnitude(r[0], r[1], r[2]);
      store(out, i, r);
      continue;
    }
    r[0] = s.res[0][k];
    r[1] = s.res[1][k];
    r[2] = s.res[2][k];
    r[3] = s.res[3][k];
    if (kind == kTotal) {
      // As a single-point total: internal plus external, f of the sum.
      double ext[4];
      if (ext_here) {
        ext[0] = s.ext[0][k], ext[1] = s.ext[1][k], ext[2] = s.ext[2][k];
      } else {
        load(i);
        eng.point(eng.ctx, kExternal, p, ext);
      }
      r[0] += ext[0];
      r[1] += ext[1];
      r[2] += ext[2];
      r[3] = order::magnitude(r[0], r[1], r[2]);
    }
    store(out, i, r);
  }
}

} // namespace orvik::detail::batch
