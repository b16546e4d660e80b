// The constant factors of the Legendre recurrences and derivatives, each
// formed with the expression of the literal routine (plmbar), for the paths
// that keep them in tables: f1, f2 of the three-term recurrence
// p(l,m) = z f1 p(l-1,m) - f2 p(l-2,m) (orders m <= l-2), c1, c2 of the
// derivatives dp(l,m) = 0.5 (c2 p(l,m-1) - c1 p(l,m+1)) (orders 1..l-1; c2
// with sqrt(2) at m = 1), and the derivative factors at the ends of a row,
// dp(l,0) = d0 p(l,1) and dp(l,l) = dl p(l,l-1) (l >= 2); per degree, the
// root sqrt(2l+1) of p(l,0) = root pl and p(l,l-1) = root z p(l-1,l-1), the
// Schmidt factor 1/sqrt(2l+1) and the sectoral factor 4l+2 of
// p(l,l) = sqrt((4l+2) q).
#pragma once

#include <cmath>

namespace orvik::detail {

inline double legendre_f1(long long l, long long m) {
  return std::sqrt(static_cast<double>((2 * l + 1) * (2 * l - 1)) /
                   static_cast<double>((l + m) * (l - m)));
}
inline double legendre_f2(long long l, long long m) {
  return std::sqrt(static_cast<double>((2 * l + 1) * (l - m - 1) * (l + m - 1)) /
                   static_cast<double>((2 * l - 3) * (l + m) * (l - m)));
}
inline double legendre_c1(long long l, long long m) {
  return std::sqrt(static_cast<double>((l - m) * (l + m + 1)));
}
inline double legendre_c2(long long l, long long m) {
  double c2 = std::sqrt(static_cast<double>((l + m) * (l - m + 1)));
  if (m == 1) c2 = c2 * std::sqrt(2.0);
  return c2;
}
inline double legendre_root(long long l) { return std::sqrt(static_cast<double>(2 * l + 1)); }
inline double legendre_schmidt(long long l) {
  return 1.0 / std::sqrt(static_cast<double>(2 * l + 1));
}
inline double legendre_sectoral(long long l) { return static_cast<double>(4 * l + 2); }
inline double legendre_d0(long long l) {
  return -std::sqrt(static_cast<double>(l * (l + 1)) / 2.0);
}
inline double legendre_dl(long long l) { return std::sqrt(static_cast<double>(l) / 2.0); }

} // namespace orvik::detail
