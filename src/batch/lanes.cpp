// Lane kernels of the batch engine: constants, the record view, the run-time
// choice of the vector width and the kernels themselves (lanes_kernel.inc,
// built once per width).
#include "batch/lanes.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "batch/lanes_tables.hpp"
#include "common/exact_order.hpp"
#include "common/simd.hpp"
#include "field/internal.hpp"
#include "numerics/legendre_factors.hpp"
#include "numerics/pole.hpp"

namespace orvik::detail::batch {

// Degree l has 2l + 1 coefficients, so 2 * kL + 2 entries cover even degree kL, with one to spare.
const double kZeroCoeffs[2 * kL + 2] = {};

namespace {
struct TablesInit : Tables {
  TablesInit() {
    // Clears all tables before the fills below, so an entry they do not write reads as 0; clearing
    // later would wipe the factors.
    std::memset(static_cast<Tables *>(this), 0, sizeof(Tables));
    fill_degree_factors(*this, kL);
    // Runs one past kL because order has kL + 2 entries.
    for (int m = 0; m <= kL + 1; ++m)
      order[m] = static_cast<double>(m);
    // The lambda gives the triangular position of each (l, m): (2, 1) goes to 2 * 3 / 2 + 1 = 4.
    fill_order_factors(f1, f2, c1, c2, kL, [](int l, int m) { return at(l, m); });
  }
};
} // namespace

const Tables &tables() {
  // Built on the first call and shared by every thread; the language makes this initialization
  // happen once even when threads race to it.
  static const TablesInit t;
  return t;
}

ModelView view(const tmodel &m) {
  const InternalRange r = internal_range(m);
  ModelView v;
  take_coefficients(v, m, r);
  v.ref_day = m.ref_day;
  const int d = highest_time_degree(r);
  // Clamped to 0..MAX_V_DEG; a negative degree becomes 0, which stands for no time term.
  v.dany = d < 0 ? 0 : (d > MAX_V_DEG ? MAX_V_DEG : d);
  return v;
}

void coefficients_at(const ModelView &mv, double fday, double *w) {
  const order::Taylor<double> tf = order::taylor(fday, mv.ref_day);
  const int L = mv.lmax < kL ? mv.lmax : kL;
  // The loop writes only degrees nmin..L, so the entries of all others must be cleared here, as w
  // may still hold another time's values.
  std::memset(w, 0, sizeof(double) * ORVIK_NCOEFF_INT);
  // Degree n fills the half-open range from n * n - 1 to n * (n + 2), 2n + 1 entries: degree 1
  // takes 0..2, degree 2 takes 3..7.
  for (int n = mv.nmin; n <= L; ++n)
    order::timed_range(w, mv, n, n * n - 1, n * (n + 2), tf);
}

// The kernels, one per width (common/simd_targets.inc).
#define ORVIK_SIMD_KERNEL "batch/lanes_kernel.inc"
#include "common/simd_targets.inc"

int widest() { return static_cast<int>(simd::exact_widest()); }

int resolve_width(int requested) { return static_cast<int>(simd::exact_resolve(requested)); }

void internal_points(const tmodel &m, std::size_t n, const double *fday, const double *rad,
                     const double *theta, const double *phi, double *x, double *y, double *z,
                     double *f, int width, bool share) {
  if (n == 0) return;
  const ModelView mv = view(m);
  // Widths 8 and 4 are compiled only for x86; elsewhere every request ends in the two-lane kernel.
  switch (resolve_width(width)) {
#ifdef ORVIK_SIMD_X86
  case 8:
    w8::points(mv, n, fday, rad, theta, phi, x, y, z, f, share);
    break;
  case 4:
    w4::points(mv, n, fday, rad, theta, phi, x, y, z, f, share);
    break;
#endif
  default:
    w2::points(mv, n, fday, rad, theta, phi, x, y, z, f, share);
  }
  // Points in the cap around a pole: the point path's exact formulation.
  for (std::size_t i = 0; i < n; ++i)
    if (in_pole_cap(theta[i])) {
      // Takes the intensity locally because f may be null; x, y and z replace what the kernel
      // wrote for this point.
      double ff;
      internal_field(m, fday[i], rad[i], theta[i], phi[i], x[i], y[i], z[i], ff);
      if (f) f[i] = ff;
    }
}

// Unlike internal_points, this has no pass for the pole caps: callers keep such circles out with
// lane_point first.
void circle_lanes(const ProductsView &q, const double *w, const TrigView &trig, const FieldOut &out,
                  int width) {
  switch (resolve_width(width)) {
#ifdef ORVIK_SIMD_X86
  case 8:
    w8::circle(q, w, trig, out);
    return;
  case 4:
    w4::circle(q, w, trig, out);
    return;
#endif
  default:
    w2::circle(q, w, trig, out);
  }
}

void series_lanes(const tmodel &m, const ProductsView &q, const double *cm, const double *sm,
                  std::size_t n, const double *fday, const FieldOut &out, int width) {
  // One view serves all n times, since only the coefficients change with time; pole positions are
  // again left to the caller.
  const ModelView mv = view(m);
  switch (resolve_width(width)) {
#ifdef ORVIK_SIMD_X86
  case 8:
    w8::series(mv, q, cm, sm, n, fday, out);
    return;
  case 4:
    w4::series(mv, q, cm, sm, n, fday, out);
    return;
#endif
  default:
    w2::series(mv, q, cm, sm, n, fday, out);
  }
}

} // namespace orvik::detail::batch
