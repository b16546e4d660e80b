// The literal internal field: the coefficients brought to the time in a full
// working array, plmbar for the Legendre table, then magfdz with its
// per-coefficient arrays.
#include <cmath>
#include <cstring>
#include <memory>

#include "field/internal.hpp"
#include "orvik3d1.h"
#include "reference/literal.hpp"

namespace orvik::detail {
namespace {

// Working storage of the literal algorithm: about 690 KB, one block per
// thread, allocated on first use.
struct LiteralWork {
  double w[ORVIK_NCOEFF_INT];
  double dx[ORVIK_NCOEFF_INT], dy[ORVIK_NCOEFF_INT], dz[ORVIK_NCOEFF_INT], dpot[ORVIK_NCOEFF_INT];
  double p[(MAX_0_DEG + 1) * (MAX_0_DEG + 2) / 2];
  double dp[(MAX_0_DEG + 1) * (MAX_0_DEG + 2) / 2];
};

LiteralWork &literal_work() {
  thread_local std::unique_ptr<LiteralWork> work;
  if (!work) work = std::make_unique<LiteralWork>();
  return *work;
}

} // namespace

void internal_field_literal(const tmodel &m, double fday, double rad, double theta, double phi,
                            double &x, double &y, double &z, double &f) {
  const InternalRange r = internal_range(m);
  const TimeFactors tf = time_factors(m, fday);
  LiteralWork &wk = literal_work();

  std::memset(wk.w, 0, sizeof wk.w);
  for (int n = r.nmin; n <= r.lmax; ++n) {
    for (int mm = -n; mm <= n; ++mm) {
      const int i = indx(n, mm);
      wk.w[i] = m.g[i];
      if (n <= r.d1) wk.w[i] += tf.t * m.gs[i];
      if (n <= r.d2) wk.w[i] += tf.tt * m.gss[i];
      if (n <= r.d3) wk.w[i] += tf.ttt * m.gsss[i];
    }
  }

  const double ct = std::cos(theta);
  const int lmax = r.lmax;
  const int inorm = 1;
  // A negative degree would only make plmbar print and return; the synthesis
  // below then sums nothing.
  if (lmax >= 0) plmbar(wk.p, wk.dp, &ct, &lmax, &inorm);

  double h, ainc, d, pot;
  magfdz(wk.p, wk.dp, &theta, &phi, &rad, &lmax, wk.w, wk.dx, wk.dy, wk.dz, wk.dpot, &x, &y, &z, &h,
         &f, &ainc, &d, &pot);
}

} // namespace orvik::detail
