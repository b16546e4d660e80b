// Grid evaluation: the exact circle kernel (lanes over longitudes) and the
// regrouped circle sums, with the point path for every circle the lanes do
// not take.
#include "batch/grid.hpp"

#include <cmath>
#include <cstring>
#include <memory>

#include "batch/lanes.hpp"
#include "batch/lanes_tables.hpp"
#include "common/exact_order.hpp"
#include "field/external.hpp"
#include "orvik3d1.h"

namespace orvik::detail::batch {

void prepare_grid(const tmodel &m, double fday, const double *drivers, const double *phi,
                  std::size_t nlon, GridPlan &plan) {
  const ModelView mv = view(m);
  plan.L = mv.lmax < kL ? (mv.lmax < 0 ? 0 : mv.lmax) : kL;
  plan.fday = fday;
  plan.est = drivers[0];
  plan.ist = drivers[1];
  plan.imf_by = drivers[2];
  plan.w.assign(ORVIK_NCOEFF_INT, 0.0);
  coefficients_at(mv, fday, plan.w.data());
  plan.phi.assign(phi, phi + nlon);
  trig_tables(plan.L, phi, nlon, plan.cs, plan.sn);
}

namespace {

// Working storage of one circle (about 300 KB, one per thread): the
// internal field, and the inputs and external field of the longitudes with
// a finite value (their indices in `fin`).
struct CircleWork : CircleProducts {
  double ac[6][kL + 1]; // regrouped sums per order
  std::vector<double> x, y, z, f, in[7], ex[3];
  std::vector<std::size_t> fin;
};

CircleWork &circle_work(std::size_t nlon) {
  thread_local std::unique_ptr<CircleWork> w;
  if (!w) w = std::make_unique<CircleWork>();
  if (w->x.size() < nlon) {
    for (auto *v : {&w->x, &w->y, &w->z, &w->f})
      v->resize(nlon);
    for (auto &v : w->in)
      v.resize(nlon);
    for (auto &v : w->ex)
      v.resize(nlon);
    w->fin.resize(nlon);
  }
  return *w;
}

// The external field of the circle's longitudes with a finite value, its
// per-time work once (external_points); returns how many there are.
std::size_t circle_external(CircleWork &C, const tmodel &m, const GridPlan &plan, double rad,
                            double theta, int width) {
  std::size_t n = 0;
  for (std::size_t j = 0; j < plan.phi.size(); ++j)
    if (std::isfinite(plan.phi[j])) C.fin[n++] = j;
  const double v[7] = {plan.fday, rad, theta, 0.0, plan.est, plan.ist, plan.imf_by};
  for (int k = 0; k < 7; ++k)
    for (std::size_t q = 0; q < n; ++q)
      C.in[k][q] = k == 3 ? plan.phi[C.fin[q]] : v[k];
  const double *pts[7];
  for (int k = 0; k < 7; ++k)
    pts[k] = C.in[k].data();
  external_points(m, n, pts, C.ex[0].data(), C.ex[1].data(), C.ex[2].data(), resolve_width(width));
  return n;
}

// The regrouped sums: per order m the sums over degrees of g and h times
// each product, then per longitude the sums over orders.
void circle_regrouped(CircleWork &C, int L, const double *w, std::size_t nlon, const double *cs,
                      const double *sn) {
  for (int m = 0; m <= L; ++m) {
    double s[6] = {};
    for (int l = m > 1 ? m : 1; l <= L; ++l) {
      const int j = at(l, m);
      const double g = m == 0 ? w[l * l - 1] : w[l * l + 2 * m - 2];
      const double h = m == 0 ? 0.0 : w[l * l + 2 * m - 1];
      s[0] += g * C.qn[j];
      s[1] += h * C.qn[j];
      s[2] += g * C.qe[j];
      s[3] += h * C.qe[j];
      s[4] += g * C.qd[j];
      s[5] += h * C.qd[j];
    }
    for (int k = 0; k < 6; ++k)
      C.ac[k][m] = s[k];
  }
  for (std::size_t j0 = 0; j0 < nlon; j0 += kTrigBlock) {
    const std::size_t b = j0 / kTrigBlock;
    double x[kTrigBlock], y[kTrigBlock], z[kTrigBlock];
    for (int i = 0; i < kTrigBlock; ++i) {
      x[i] = C.ac[0][0];
      y[i] = 0.0;
      z[i] = C.ac[4][0];
    }
    for (int m = 1; m <= L; ++m) {
      const double *c = cs + (b * (kL + 1) + m) * kTrigBlock;
      const double *sm = sn + (b * (kL + 1) + m) * kTrigBlock;
      const double a0 = C.ac[0][m], a1 = C.ac[1][m], a2 = C.ac[2][m], a3 = C.ac[3][m],
                   a4 = C.ac[4][m], a5 = C.ac[5][m];
      for (int i = 0; i < kTrigBlock; ++i) {
        x[i] += a0 * c[i] + a1 * sm[i];
        y[i] += a2 * sm[i] - a3 * c[i];
        z[i] += a4 * c[i] + a5 * sm[i];
      }
    }
    for (int i = 0; i < kTrigBlock && j0 + i < nlon; ++i) {
      const std::size_t j = j0 + i;
      C.x[j] = x[i];
      C.y[j] = y[i];
      C.z[j] = z[i];
      C.f[j] = order::intensity(x[i], y[i], z[i]);
    }
  }
}

} // namespace

// Legendre values (the literal routine, Schmidt norm) and the products of
// the synthesis, each formed as the point path forms it.
void grid_circles(const Engine &eng, int kind, int method, const GridPlan &plan, const double *rad,
                  const double *theta, std::size_t nlev, std::size_t c0, std::size_t c1,
                  const Outputs &out) {
  const std::size_t nlon = plan.phi.size();
  CircleWork &C = circle_work(nlon);
  double in[7] = {plan.fday, 0, 0, 0, plan.est, plan.ist, plan.imf_by};
  for (std::size_t c = c0; c < c1; ++c) {
    const std::size_t base = (c / nlev) * nlon * nlev + c % nlev;
    auto put = [&](std::size_t j, const double *r) {
      const std::size_t o = (base + j * nlev) * out.stride;
      out.x[o] = r[0];
      out.y[o] = r[1];
      out.z[o] = r[2];
      if (out.f) out.f[o] = r[3];
    };
    in[1] = rad[c];
    in[2] = theta[c];
    const bool inside = lane_point(plan.fday, rad[c], theta[c], 0.0);
    const bool lanes = kind != kExternal && plan.L >= 1 && inside;
    // The external field of the circle here, its per-time work once.
    const bool ext = kind != kInternal && eng.external && inside;
    std::size_t next = 0, q = 0;
    if (ext) next = circle_external(C, *eng.rec, plan, rad[c], theta[c], eng.width);
    if (lanes) {
      circle_products(C, plan.L, rad[c], theta[c]);
      if (method == kGridRegrouped)
        circle_regrouped(C, plan.L, plan.w.data(), nlon, plan.cs.data(), plan.sn.data());
      else
        circle_lanes(products_view(C, plan.L), plan.w.data(),
                     {nlon, plan.cs.data(), plan.sn.data()},
                     {C.x.data(), C.y.data(), C.z.data(), C.f.data()}, eng.width);
    }
    for (std::size_t j = 0; j < nlon; ++j) {
      in[3] = plan.phi[j];
      double r[4];
      const bool here = q < next && C.fin[q] == j; // its external field is in C.ex[.][q]
      if (kind == kExternal && here) {
        // As a single-point evaluation of the external field: f of x, y, z.
        r[0] = C.ex[0][q];
        r[1] = C.ex[1][q];
        r[2] = C.ex[2][q];
        r[3] = order::magnitude(r[0], r[1], r[2]);
      } else if (!lanes || !std::isfinite(plan.phi[j])) {
        eng.point(eng.ctx, kind, in, r);
      } else {
        r[0] = C.x[j];
        r[1] = C.y[j];
        r[2] = C.z[j];
        r[3] = C.f[j];
        if (kind == kTotal) {
          double e[4];
          if (here) {
            e[0] = C.ex[0][q];
            e[1] = C.ex[1][q];
            e[2] = C.ex[2][q];
          } else {
            eng.point(eng.ctx, kExternal, in, e);
          }
          r[0] += e[0];
          r[1] += e[1];
          r[2] += e[2];
          r[3] = order::magnitude(r[0], r[1], r[2]);
        }
      }
      q += here;
      put(j, r);
    }
  }
}

} // namespace orvik::detail::batch
