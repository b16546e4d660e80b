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

// Fills the per-degree tables of degrees 0..L of t (members root, inv_root,
// zon_a, zon_b, zon_c, sect, d0, dl, down, the kernels' layout).
template <class T> void fill_degree_factors(T &t, int L) {
  for (int l = 0; l <= L; ++l) {
    t.root[l] = legendre_root(l);
    t.inv_root[l] = legendre_schmidt(l);
    t.zon_a[l] = static_cast<double>(2 * l - 1);
    t.zon_b[l] = static_cast<double>(l - 1);
    t.zon_c[l] = static_cast<double>(l);
    t.sect[l] = legendre_sectoral(l);
    t.d0[l] = legendre_d0(l);
    t.dl[l] = legendre_dl(l);
    t.down[l] = -static_cast<double>(l + 1);
  }
}

// Fills f1, f2 (orders 1..l-2) and c1, c2 (orders 1..l-1) of degrees 2..L
// at index at(l, m) of each table.
template <class At>
void fill_order_factors(double *f1, double *f2, double *c1, double *c2, int L, At at) {
  for (int l = 2; l <= L; ++l) {
    for (int m = 1; m + 2 <= l; ++m) {
      f1[at(l, m)] = legendre_f1(l, m);
      f2[at(l, m)] = legendre_f2(l, m);
    }
    for (int m = 1; m <= l - 1; ++m) {
      c1[at(l, m)] = legendre_c1(l, m);
      c2[at(l, m)] = legendre_c2(l, m);
    }
  }
}

} // namespace orvik::detail
