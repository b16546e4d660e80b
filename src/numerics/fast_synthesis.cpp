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

const Factors &factors() {
  static const Factors f;
  return f;
}

} // namespace

SchmidtRows::SchmidtRows(double z)
    : z_(z), s_((1.0 - z) * (1.0 + z)), q_(1.0), num_(-1.0), den_(0.0), pz1_(1.0), pz2_(0.0), l_(0),
      full1_(rows_[0]), full2_(rows_[1]) {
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

void prepare_point(SynthesisPoint &pt, double theta, double phi, double r, int lmax) {
  pt.r = r;
  pt.b = kRefRadius / r;
  double s = std::sin(theta);
  if (std::fabs(s) < 1e-10) s = 1e-10;
  pt.s = s;
  pt.lmax = lmax;
  pt.cosm[0] = 1.0;
  pt.sinm[0] = 0.0;
  for (int m = 1; m <= lmax; ++m) {
    pt.cosm[m] = std::cos(static_cast<double>(m) * phi);
    pt.sinm[m] = std::sin(static_cast<double>(m) * phi);
  }
}

void add_internal_degree(const SynthesisPoint &pt, int l, const double *p, const double *dp,
                         const double *w, FieldSums &sums) {
  const Factors &F = factors();
  const double bb = std::pow(pt.b, l + 2);
  const double down = F.down[l];
  const double s = pt.s;

  // Products of every order first (independent, so they pipeline and
  // vectorise), then the sums in magfdz's order.
  double tx[2 * MAX_0_DEG + 1], ty[2 * MAX_0_DEG + 1], tz[2 * MAX_0_DEG + 1];
  tx[0] = w[0] * (dp[0] * bb);
  tz[0] = w[0] * (down * p[0] * bb);
  for (int m = 1; m <= l; ++m) {
    const double c = pt.cosm[m];
    const double sm = pt.sinm[m];
    const double qn = dp[m] * bb;
    const double qe = F.order[m] * p[m] * bb / s;
    const double qd = down * p[m] * bb;
    const double wg = w[2 * m - 1];
    const double wh = w[2 * m];
    tx[2 * m - 1] = wg * (qn * c);
    tx[2 * m] = wh * (qn * sm);
    ty[2 * m - 1] = wg * (qe * sm);
    ty[2 * m] = wh * (-qe * c);
    tz[2 * m - 1] = wg * (qd * c);
    tz[2 * m] = wh * (qd * sm);
  }
  double x = sums.x, y = sums.y, z = sums.z;
  x += tx[0];
  z += tz[0];
  for (int m = 1; m <= l; ++m) {
    x = (x + tx[2 * m - 1]) + tx[2 * m];
    y = (y + ty[2 * m - 1]) + ty[2 * m];
    z = (z + tz[2 * m - 1]) + tz[2 * m];
  }
  sums.x = x;
  sums.y = y;
  sums.z = z;
}

} // namespace orvik::detail
