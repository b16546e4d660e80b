// Internal field of a model record at one time and place.
//
// Working degree range. Records produced by the loader and the control
// commands always satisfy 1 <= DEG_MIN, DEG_MAX <= control[CTRL_DEG_INT] <=
// deg_int <= MAX_0_DEG. A record edited by its caller may not, so both the
// literal and the fast path take their limits from internal_range(), which
// clamps to what the coefficient arrays can hold:
//   deg_int                 -> 0..MAX_0_DEG
//   summed up to (lmax)     -> min(control[CTRL_DEG_MAX], clamped deg_int)
//   summed from             -> max(control[CTRL_DEG_MIN], 1)
//   deg_1st, deg_2nd, deg_3rd -> at most MAX_V_DEG (below 1: no time term)
// For valid records this changes nothing.
#include "field/internal.hpp"

#include <cmath>
#include <memory>

#include "common/exact_order.hpp"
#include "common/message.hpp"
#include "numerics/fast_synthesis.hpp"
#include "orvik3d1.h"

namespace orvik::detail {
namespace {

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

InternalRange internal_range(const tmodel &m) {
  InternalRange r;
  const int deg_int = clamp_int(m.deg_int, 0, MAX_0_DEG);
  r.lmax = m.control[CTRL_DEG_MAX] < deg_int ? m.control[CTRL_DEG_MAX] : deg_int;
  r.nmin = m.control[CTRL_DEG_MIN] > 1 ? m.control[CTRL_DEG_MIN] : 1;
  r.d1 = m.deg_1st < MAX_V_DEG ? m.deg_1st : MAX_V_DEG;
  r.d2 = m.deg_2nd < MAX_V_DEG ? m.deg_2nd : MAX_V_DEG;
  r.d3 = m.deg_3rd < MAX_V_DEG ? m.deg_3rd : MAX_V_DEG;
  return r;
}

TimeFactors time_factors(const tmodel &m, double fday) {
  const order::Taylor<double> o = order::taylor(fday, m.ref_day);
  TimeFactors f;
  f.t = o.t;
  f.tt = o.tt;
  f.ttt = o.ttt;
  return f;
}

bool settle_internal_control(tmodel &m) {
  if (m.control[CTRL_DEG_INT] > m.deg_int) {
    m.control[CTRL_DEG_INT] = m.deg_int;
    return true;
  }
  return false;
}

void internal_field(const tmodel &m, double fday, double rad, double theta, double phi, double &x,
                    double &y, double &z, double &f) {
  const InternalRange r = internal_range(m);
  const TimeFactors tf = time_factors(m, fday);
  InternalCoefficients c;
  take_coefficients(c, m, r);
  c.t = tf.t;
  c.tt = tf.tt;
  c.ttt = tf.ttt;
  double sx, sy, sz;
  internal_sums(c, theta, phi, rad, sx, sy, sz);
  x = sx;
  y = sy;
  z = sz;
  f = order::intensity(sx, sy, sz);
}

void internal_rates(const tmodel &m, double fday, double rad, double theta, double phi, double &dx,
                    double &dy, double &dz) {
  const InternalRange r = internal_range(m);
  const TimeFactors tf = time_factors(m, fday);
  // Coefficients of the rates: every degree up to MAX_V_DEG; the array is
  // full-size (zero beyond) since the synthesis reads past the last degree.
  thread_local std::unique_ptr<double[]> rate;
  if (!rate) rate = std::make_unique<double[]>(ORVIK_NCOEFF_INT);
  const int dmax = highest_time_degree(r);
  for (int n = 1; n <= MAX_V_DEG; ++n) {
    for (int k = n * n - 1; k < n * (n + 2); ++k) {
      double v = 0.0;
      if (n <= r.d1) v += m.gs[k];
      if (n <= r.d2) v += tf.t * m.gss[k];
      if (n <= r.d3) v += tf.tt * m.gsss[k];
      rate[static_cast<std::size_t>(k)] = v;
    }
  }
  InternalCoefficients c;
  c.g = rate.get();
  c.gs = c.gss = c.gsss = rate.get();
  c.nmin = r.nmin;
  c.lmax = r.lmax < dmax ? r.lmax : dmax;
  c.d1 = c.d2 = c.d3 = 0;
  c.t = c.tt = c.ttt = 0.0;
  if (c.lmax < 1) {
    dx = dy = dz = 0.0;
    return;
  }
  internal_sums(c, theta, phi, rad, dx, dy, dz);
}

} // namespace orvik::detail

extern "C" int orvik_internal_field_mp(tmodel *model, double fday, double rad, double theta,
                                       double phi, double *x, double *y, double *z, double *f) {
  using namespace orvik::detail;
  if (model->verbose)
    emitf("fday: %12.2f rad: %12.2f theta: %8.2f phi: %8.2f \n", fday, rad, theta, phi);
  const int old = model->control[CTRL_DEG_INT];
  if (settle_internal_control(*model) && model->verbose)
    emitf("reset degree(control)= %d to maximal value=%d\n", old, model->deg_int);
  // The literal algorithm hands a negative working degree to plmbar, which
  // rejects it with this message; the field is then zero.
  const int deg_max = model->control[CTRL_DEG_MAX];
  if (deg_max < 0)
    emitf("plmbar: bad arguments. lmax = %d, z = %14.4f\n", deg_max, std::cos(theta));
  double xx, yy, zz, ff;
  internal_field(*model, fday, rad, theta, phi, xx, yy, zz, ff);
  *x = xx;
  *y = yy;
  *z = zz;
  *f = ff;
  return 0;
}
