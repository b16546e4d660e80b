// Normalised associated Legendre functions and their colatitude derivatives.
// This is the literal reference of the numerics: the fast synthesis paths
// must reproduce its values bit for bit.
#include <cmath>

#include "common/message.hpp"
#include "orvik3d1.h"

extern "C" int plmbar(double *p, double *dp, const double *zp, const int *lmaxp,
                      const int *inormp) {
  const double z = *zp;
  const int lmax = *lmaxp;
  const int inorm = *inormp;

  // A z that is not a number is refused like one beyond 1.
  if (lmax < 0 || !(std::fabs(z) <= 1.0)) {
    orvik::detail::emitf("plmbar: bad arguments. lmax = %d, z = %14.4f\n", lmax, z);
    return -1;
  }
  if (inorm != 1 && inorm != 2) {
    orvik::detail::emit("plmbar: plmbar: inorm incorrect: use inorm=1 for schmidt norm\n");
    orvik::detail::emit("  inorm=2 for full norm.\n");
    return -2;
  }

  auto at = [](int l, int m) { return l * (l + 1) / 2 + m; };

  // Degree 0.
  p[0] = 1.0;
  dp[0] = 0.0;
  if (lmax == 0) return 0;

  // Zonal functions: recurrence of the unnormalised Legendre polynomials.
  double pm2 = 1.0;
  double pm1 = z;
  p[at(1, 0)] = std::sqrt(3.0) * z;
  for (int l = 2; l <= lmax; ++l) {
    const double pl =
        (static_cast<double>(2 * l - 1) * z * pm1 - static_cast<double>(l - 1) * pm2) /
        static_cast<double>(l);
    p[at(l, 0)] = std::sqrt(static_cast<double>(2 * l + 1)) * pl;
    pm2 = pm1;
    pm1 = pl;
  }

  // Orders m >= 1, fully normalised.
  const double s = (1.0 - z) * (1.0 + z);
  double q = 1.0;
  double num = -1.0;
  double den = 0.0;
  for (int m = 1; m <= lmax; ++m) {
    num += 2.0;
    den += 2.0;
    q = q * s * num / den;
    p[at(m, m)] = std::sqrt(static_cast<double>(4 * m + 2) * q);
    if (m == lmax) break;
    p[at(m + 1, m)] = std::sqrt(static_cast<double>(2 * m + 3)) * z * p[at(m, m)];
    for (int l = m + 2; l <= lmax; ++l) {
      const long long l2 = l;
      const long long mm = m;
      const double f1 = std::sqrt(static_cast<double>((2 * l2 + 1) * (2 * l2 - 1)) /
                                  static_cast<double>((l2 + mm) * (l2 - mm)));
      const double f2 =
          std::sqrt(static_cast<double>((2 * l2 + 1) * (l2 - mm - 1) * (l2 + mm - 1)) /
                    static_cast<double>((2 * l2 - 3) * (l2 + mm) * (l2 - mm)));
      p[at(l, m)] = z * f1 * p[at(l - 1, m)] - f2 * p[at(l - 2, m)];
    }
  }

  // Schmidt semi-normalisation.
  if (inorm == 1) {
    for (int l = 1; l <= lmax; ++l) {
      const double fac = 1.0 / std::sqrt(static_cast<double>(2 * l + 1));
      for (int m = 0; m <= l; ++m)
        p[at(l, m)] = p[at(l, m)] * fac;
    }
  }

  // Derivatives with respect to colatitude, from the final values.
  dp[at(1, 0)] = -p[at(1, 1)];
  dp[at(1, 1)] = p[at(1, 0)];
  for (int l = 2; l <= lmax; ++l) {
    dp[at(l, 0)] = -std::sqrt(static_cast<double>(l * (l + 1)) / 2.0) * p[at(l, 1)];
    dp[at(l, l)] = std::sqrt(static_cast<double>(l) / 2.0) * p[at(l, l - 1)];
    for (int m = 1; m <= l - 1; ++m) {
      const double c1 = std::sqrt(static_cast<double>((l - m) * (l + m + 1)));
      double c2 = std::sqrt(static_cast<double>((l + m) * (l - m + 1)));
      if (m == 1) c2 = c2 * std::sqrt(2.0);
      dp[at(l, m)] = 0.5 * (c2 * p[at(l, m - 1)] - c1 * p[at(l, m + 1)]);
    }
  }
  return 0;
}
