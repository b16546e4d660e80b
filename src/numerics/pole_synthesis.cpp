// Legendre functions degree by degree from cos(theta) and sin(theta) taken
// from theta, with the quotients P(n,m)/sin(theta) of orders m >= 1.
#include "numerics/pole_synthesis.hpp"

#include "numerics/legendre_factors.hpp"

namespace orvik::detail {
namespace {

constexpr int kL = MAX_0_DEG;
constexpr int tri(int l, int m) { return l * (l + 1) / 2 + m; }

// The same factors for the degrees of the model limit, computed once.
struct Factors {
  double f1[tri(kL, kL) + 1], f2[tri(kL, kL) + 1], c1[tri(kL, kL) + 1], c2[tri(kL, kL) + 1];
  Factors() {
    for (int l = 0; l <= kL; ++l)
      for (int m = 0; m <= l; ++m) {
        const int j = tri(l, m);
        f1[j] = m + 2 <= l ? legendre_f1(l, m) : 0.0;
        f2[j] = m + 2 <= l ? legendre_f2(l, m) : 0.0;
        c1[j] = m >= 1 && m <= l - 1 ? legendre_c1(l, m) : 0.0;
        c2[j] = m >= 1 && m <= l - 1 ? legendre_c2(l, m) : 0.0;
      }
  }
};

const Factors &factors() {
  static const Factors f;
  return f;
}

} // namespace

PoleLegendre::PoleLegendre(double theta, int lmax, int inorm)
    : lmax_(lmax < 0 ? 0 : lmax), inorm_(inorm) {
  z_ = std::cos(theta);
  const double s = std::sin(theta);
  t_ = std::fabs(s);
  sign_ = s < 0.0 ? -1.0 : 1.0;
  const int n = lmax_ + 2;
  double *base = fixed_;
  if (n > kFixed) {
    heap_.assign(static_cast<std::size_t>(6 * n), 0.0);
    base = heap_.data();
  } else {
    for (double &v : fixed_)
      v = 0.0;
  }
  qf_[0] = base;
  qf_[1] = base + n;
  qf_[2] = base + 2 * n;
  p_ = base + 3 * n;
  dp_ = base + 4 * n;
  q_ = base + 5 * n;
  p_[0] = 1.0;
  dp_[0] = 0.0;
}

void PoleLegendre::next() {
  const int l = ++l_;
  // Rotate: qf_[0] becomes degree l, qf_[1] degree l-1, qf_[2] degree l-2.
  double *cur = qf_[2];
  qf_[2] = qf_[1];
  qf_[1] = qf_[0];
  qf_[0] = cur;
  const double *prev = qf_[1], *prev2 = qf_[2];
  const long long L = l;

  // Zonal polynomial (unnormalised) and the fully normalised quotients.
  double pl;
  if (l == 1) {
    pl = z_;
    seed_ = std::sqrt(3.0);
  } else {
    pl = (static_cast<double>(2 * l - 1) * z_ * pz1_ - static_cast<double>(l - 1) * pz2_) /
         static_cast<double>(l);
    seed_ = seed_ * t_ * std::sqrt(static_cast<double>(2 * l + 1) / static_cast<double>(2 * l));
  }
  pz2_ = pz1_;
  pz1_ = pl;
  const double root = legendre_root(l);
  const Factors *F = l <= kL ? &factors() : nullptr;
  const int j0 = l <= kL ? tri(l, 0) : 0;
  for (int m = 1; m + 2 <= l; ++m) {
    const double f1 = F ? F->f1[j0 + m] : legendre_f1(L, m);
    const double f2 = F ? F->f2[j0 + m] : legendre_f2(L, m);
    cur[m] = z_ * f1 * prev[m] - f2 * prev2[m];
  }
  if (l >= 2) cur[l - 1] = root * z_ * prev[l - 1];
  cur[l] = seed_;

  // Normalisation, values and quotients of degree l.
  const double fac = inorm_ == 1 ? 1.0 / root : 1.0;
  p_[0] = root * pl * fac;
  for (int m = 1; m <= l; ++m) {
    const double qm = cur[m] * fac;
    p_[m] = t_ * qm;
    q_[m] = sign_ * qm;
  }

  // Colatitude derivatives from the values (as plmbar forms them).
  if (l == 1) {
    dp_[0] = -p_[1];
    dp_[1] = p_[0];
    return;
  }
  dp_[0] = legendre_d0(l) * p_[1];
  dp_[l] = legendre_dl(l) * p_[l - 1];
  for (int m = 1; m <= l - 1; ++m) {
    const double c1 = F ? F->c1[j0 + m] : legendre_c1(L, m);
    const double c2 = F ? F->c2[j0 + m] : legendre_c2(L, m);
    dp_[m] = 0.5 * (c2 * p_[m - 1] - c1 * p_[m + 1]);
  }
}

} // namespace orvik::detail
