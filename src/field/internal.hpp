// Internal (core and crustal) field of a model record: the fast path, which
// performs the floating-point operations of the literal algorithm (plmbar,
// then magfdz with its per-coefficient arrays; in the reference library,
// reference/literal.hpp) in the same order and so gives the same bits.
#pragma once

#include "tmodel.h"

namespace orvik::detail {

// Lowers control[CTRL_DEG_INT] to deg_int if it exceeds it (what an evaluation
// would do); returns true if it changed. The C++ API settles a model once with
// this, then evaluates const.
bool settle_internal_control(tmodel &m);

// Working degree range of a record, clamped to what the coefficient arrays
// can hold (the one rule both paths and the batch engine use).
struct InternalRange {
  int nmin;       // lowest degree summed (>= 1)
  int lmax;       // highest degree summed and degree of the Legendre table (<= MAX_0_DEG)
  int d1, d2, d3; // highest degrees with first, second, third time terms (<= MAX_V_DEG)
};
InternalRange internal_range(const tmodel &m);

// The highest of d1, d2, d3: the highest degree with any time term (below 1:
// none).
inline int highest_time_degree(const InternalRange &r) {
  return r.d1 > r.d2 ? (r.d1 > r.d3 ? r.d1 : r.d3) : (r.d2 > r.d3 ? r.d2 : r.d3);
}

// Gives c (an InternalCoefficients, or a view of a record with its members
// g, gs, gss, gsss, nmin, lmax, d1, d2, d3) the record's coefficient arrays
// and the working degree range r.
template <class C> void take_coefficients(C &c, const tmodel &m, const InternalRange &r) {
  c.g = m.g;
  c.gs = m.gs;
  c.gss = m.gss;
  c.gsss = m.gsss;
  c.nmin = r.nmin;
  c.lmax = r.lmax;
  c.d1 = r.d1;
  c.d2 = r.d2;
  c.d3 = r.d3;
}

// Taylor factors of the time terms: t years, t^2/2, t^3/6.
struct TimeFactors {
  double t, tt, ttt;
};
TimeFactors time_factors(const tmodel &m, double fday);

// Fast path: same bits as the literal algorithm; const, thread-safe, allocates
// nothing per call, prints nothing, keeps no large arrays on the stack.
void internal_field(const tmodel &m, double fday, double rad, double theta, double phi, double &x,
                    double &y, double &z, double &f);

// Time derivatives (per year) of x, y, z of the internal field: the same
// synthesis over the time derivative of each coefficient's Taylor series,
// gs + t gss + (t^2/2) gsss, each term where its degree limit allows (degrees
// without time terms contribute nothing). Const, thread-safe, prints nothing.
void internal_rates(const tmodel &m, double fday, double rad, double theta, double phi, double &dx,
                    double &dy, double &dz);

} // namespace orvik::detail
