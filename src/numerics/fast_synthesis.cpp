// Fast Schmidt Legendre rows and internal-source synthesis; every value is
// formed with the operations plmbar and magfdz use, in their order.
#include "numerics/fast_synthesis.hpp"

#include <cmath>

namespace orvik::detail {
namespace {

constexpr int kL = MAX_0_DEG;
constexpr int kTri = (kL + 1) * (kL + 2) / 2;
constexpr double kRefRadius = 6371.2; // km

constexpr int at(int l, int m) { return l * (l + 1) / 2 + m; }

// Constant factors of the recurrences, computed with plmbar's expressions.
struct Factors {
  double f1[kTri]; // three-term recurrence, orders 1..l-2
  double f2[kTri];
  double c1[kTri]; // derivative factors, orders 1..l-1
  double c2[kTri];
  double root[kL + 1];     // sqrt(2l+1)
  double inv_root[kL + 1]; // 1/sqrt(2l+1)
  double zon_a[kL + 1];    // 2l-1
  double zon_b[kL + 1];    // l-1
  double zon_c[kL + 1];    // l
  double sect[kL + 1];     // 4m+2
  double d0[kL + 1];       // -sqrt(l(l+1)/2)
  double dl[kL + 1];       // sqrt(l/2)
  double down[kL + 1];     // -(l+1)
  double order[kL + 1];    // m

  Factors() {
    for (int l = 0; l <= kL; ++l) {
      root[l] = std::sqrt(static_cast<double>(2 * l + 1));
      inv_root[l] = 1.0 / std::sqrt(static_cast<double>(2 * l + 1));
      zon_a[l] = static_cast<double>(2 * l - 1);
      zon_b[l] = static_cast<double>(l - 1);
      zon_c[l] = static_cast<double>(l);
      sect[l] = static_cast<double>(4 * l + 2);
      d0[l] = -std::sqrt(static_cast<double>(l * (l + 1)) / 2.0);
      dl[l] = std::sqrt(static_cast<double>(l) / 2.0);
      down[l] = -static_cast<double>(l + 1);
      order[l] = static_cast<double>(l);
    }
    for (int i = 0; i < kTri; ++i)
      f1[i] = f2[i] = c1[i] = c2[i] = 0.0;
    for (int l = 2; l <= kL; ++l) {
      for (int m = 1; m + 2 <= l; ++m) {
        const long long l2 = l;
        const long long mm = m;
        f1[at(l, m)] = std::sqrt(static_cast<double>((2 * l2 + 1) * (2 * l2 - 1)) /
                                 static_cast<double>((l2 + mm) * (l2 - mm)));
        f2[at(l, m)] = std::sqrt(static_cast<double>((2 * l2 + 1) * (l2 - mm - 1) * (l2 + mm - 1)) /
                                 static_cast<double>((2 * l2 - 3) * (l2 + mm) * (l2 - mm)));
      }
      for (int m = 1; m <= l - 1; ++m) {
        c1[at(l, m)] = std::sqrt(static_cast<double>((l - m) * (l + m + 1)));
        double c = std::sqrt(static_cast<double>((l + m) * (l - m + 1)));
        if (m == 1) c = c * std::sqrt(2.0);
        c2[at(l, m)] = c;
      }
    }
  }
};

// Two doubles at a time; element-wise operations round exactly as the scalar
// ones do.
typedef double V2 __attribute__((vector_size(16)));
inline V2 load2(const double *p) {
  V2 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline void store2(double *p, V2 v) { __builtin_memcpy(p, &v, sizeof v); }

const Factors &factors() {
  static const Factors f;
  return f;
}

} // namespace

SchmidtRows::SchmidtRows(double z)
    : z_(z), s_((1.0 - z) * (1.0 + z)), q_(1.0), num_(-1.0), den_(0.0), pz1_(1.0), pz2_(0.0), l_(0),
      full1_(rows_[0]), full2_(rows_[1]) {
  for (int m = 0; m < MAX_0_DEG + 8; ++m)
    p_[m] = dp_[m] = 0.0;
  full1_[0] = 1.0;
  p_[0] = 1.0;
  dp_[0] = 0.0;
}

void SchmidtRows::next() {
  const Factors &F = factors();
  const int l = ++l_;
  const double z = z_;
  // The row of degree l overwrites the row of degree l-2.
  double *row = full2_;
  const double *prev = full1_;
  const double *prev2 = full2_;

  // Order 0: unnormalised zonal recurrence, then sqrt(2l+1).
  double pl;
  if (l == 1) {
    pl = z;
  } else {
    pl = (F.zon_a[l] * z * pz1_ - F.zon_b[l] * pz2_) / F.zon_c[l];
  }
  pz2_ = pz1_;
  pz1_ = pl;

  // Orders 1..l-2: three-term recurrence in the degree.
  const double *f1 = F.f1 + at(l, 0);
  const double *f2 = F.f2 + at(l, 0);
  for (int m = 1; m <= l - 2; ++m)
    row[m] = z * f1[m] * prev[m] - f2[m] * prev2[m];
  row[0] = F.root[l] * pl;
  // Order l-1 from the sectoral value of degree l-1.
  if (l >= 2) row[l - 1] = F.root[l] * z * prev[l - 1];
  // Sectoral value.
  num_ += 2.0;
  den_ += 2.0;
  q_ = q_ * s_ * num_ / den_;
  row[l] = std::sqrt(F.sect[l] * q_);

  full2_ = full1_;
  full1_ = row;

  // Schmidt scaling.
  const double fac = F.inv_root[l];
  for (int m = 0; m <= l; ++m)
    p_[m] = row[m] * fac;

  // Derivatives from the scaled values.
  if (l == 1) {
    dp_[0] = -p_[1];
    dp_[1] = p_[0];
    return;
  }
  dp_[0] = F.d0[l] * p_[1];
  dp_[l] = F.dl[l] * p_[l - 1];
  const double *c1 = F.c1 + at(l, 0);
  const double *c2 = F.c2 + at(l, 0);
  for (int m = 1; m <= l - 1; ++m)
    dp_[m] = 0.5 * (c2[m] * p_[m - 1] - c1[m] * p_[m + 1]);
}

InternalSums::InternalSums(double theta, double phi, double r, int lmax) {
  r_ = r;
  b_ = kRefRadius / r;
  double s = std::sin(theta);
  if (std::fabs(s) < 1e-10) s = 1e-10;
  s_ = s;
  for (int m = 0; m < kPad; ++m)
    cosm_[m] = sinm_[m] = 0.0;
  for (int m = 1; m <= lmax && m <= MAX_0_DEG; ++m) {
    cosm_[m] = std::cos(static_cast<double>(m) * phi);
    sinm_[m] = std::sin(static_cast<double>(m) * phi);
  }
}

// The chain of additions of one degree, orders from..to, in magfdz's order.
inline void InternalSums::sum_orders(const Terms &t, int from, int to) {
  double xx = x, yy = y, zz = z;
  for (int m = from; m <= to; ++m) {
    xx = (xx + t.xg[m]) + t.xh[m];
    yy = (yy + t.yg[m]) + t.yh[m];
    zz = (zz + t.zg[m]) + t.zh[m];
  }
  x = xx;
  y = yy;
  z = zz;
}

void InternalSums::feed(int l, const double *p, const double *dp, double w0, const double *wg,
                        const double *wh) {
  const Factors &F = factors();
  const double bb = std::pow(b_, l + 2);
  const double down = F.down[l];
  const double s = s_;
  const int prev = last_;
  const Terms &old = t_[cur_];
  Terms &nw = t_[cur_ ^ 1];

  // Running sums in locals: the stores of the products below cannot then
  // be taken to alias them.
  double xx = x, yy = y, zz = z;
  // Order 0 of the waiting degree opens its chain.
  if (prev > 0) {
    xx += t0x_;
    zz += t0z_;
  }
  double *__restrict nxg = nw.xg;
  double *__restrict nxh = nw.xh;
  double *__restrict nyg = nw.yg;
  double *__restrict nyh = nw.yh;
  double *__restrict nzg = nw.zg;
  double *__restrict nzh = nw.zh;
  const double *__restrict cosm = cosm_;
  const double *__restrict sinm = sinm_;
  const double *__restrict order = F.order;
  // Products of degree l, four orders at a time, interleaved with the sums
  // of degree l-1 over the same orders.
  constexpr int B = 4;
  const V2 vbb = {bb, bb}, vdown = {down, down}, vs = {s, s};
  for (int m0 = 1; m0 <= l; m0 += B) {
    for (int k = 0; k < B; k += 2) {
      const int m = m0 + k;
      const V2 c = load2(cosm + m);
      const V2 sm = load2(sinm + m);
      const V2 pm = load2(p + m);
      const V2 qn = load2(dp + m) * vbb;
      const V2 qe = load2(order + m) * pm * vbb / vs;
      const V2 qd = vdown * pm * vbb;
      const V2 g = load2(wg + m);
      const V2 h = load2(wh + m);
      store2(nxg + m, g * (qn * c));
      store2(nxh + m, h * (qn * sm));
      store2(nyg + m, g * (qe * sm));
      store2(nyh + m, h * (-qe * c));
      store2(nzg + m, g * (qd * c));
      store2(nzh + m, h * (qd * sm));
    }
    if (m0 <= prev) {
      const int to = m0 + B - 1 < prev ? m0 + B - 1 : prev;
      for (int m = m0; m <= to; ++m) {
        xx = (xx + old.xg[m]) + old.xh[m];
        yy = (yy + old.yg[m]) + old.yh[m];
        zz = (zz + old.zg[m]) + old.zh[m];
      }
    }
  }
  x = xx;
  y = yy;
  z = zz;
  t0x_ = w0 * (dp[0] * bb);
  t0z_ = w0 * (down * p[0] * bb);
  last_ = l;
  cur_ ^= 1;
}

void InternalSums::finish() {
  if (last_ == 0) return;
  x += t0x_;
  z += t0z_;
  sum_orders(t_[cur_], 1, last_);
  last_ = 0;
}

} // namespace orvik::detail
