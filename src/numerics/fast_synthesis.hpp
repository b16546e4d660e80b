// Fast Schmidt Legendre rows and internal-source synthesis.
//
// These kernels perform, value by value, the same floating-point operations
// in the same order as plmbar (inorm 1) followed by magfdz, so they give the
// same bits. What they save: the recurrence and derivative factors are
// constants computed once per process (with the same expressions plmbar
// uses), cos(m*phi) and sin(m*phi) are evaluated once per order instead of
// once per (degree, order) pair, the Legendre table is produced one degree at
// a time (a few KB of working storage instead of two 7381-entry tables), the
// potential and the per-coefficient arrays are not formed, and nothing is
// allocated.
#pragma once

#include "tmodel.h"

namespace orvik::detail {

// Schmidt semi-normalised Legendre values and their colatitude derivatives,
// generated degree by degree. After next() has been called l times, p()[m]
// and dp()[m] (m = 0..l) equal p and dp at position l(l+1)/2 + m of
// plmbar(z, lmax >= l, inorm = 1), to the last bit.
class SchmidtRows {
public:
  explicit SchmidtRows(double z);
  SchmidtRows(const SchmidtRows &) = delete;
  SchmidtRows &operator=(const SchmidtRows &) = delete;
  // Advances to the next degree; at most MAX_0_DEG times.
  void next();
  int degree() const { return l_; }
  const double *p() const { return p_; }
  const double *dp() const { return dp_; }

private:
  double z_;
  double s_; // (1 - z)(1 + z)
  double q_; // running product of the sectoral values
  double num_, den_;
  double pz1_, pz2_; // unnormalised zonal polynomials of degrees l and l-1
  int l_;
  double *full1_; // fully normalised row of degree l
  double *full2_; // fully normalised row of degree l-1
  double rows_[2][MAX_0_DEG + 2];
  // Padded (and zero beyond the current degree) so that blocks of orders
  // may read a few entries past the end.
  double p_[MAX_0_DEG + 8];
  double dp_[MAX_0_DEG + 8];
};

// Internal-source synthesis of one point, fed one degree at a time with the
// Schmidt rows and the coefficients of that degree; the sums of x, y and z
// are formed exactly as magfdz forms them. The products of degree l are
// computed while the sums of degree l-1 run, so that the work of the next
// degree hides under the (necessarily serial) chain of additions.
class InternalSums {
public:
  // Entries every per-order array of a degree must hold (see feed).
  static constexpr int kPad = MAX_0_DEG + 8;

  // theta, phi in radians, r in km; lmax the last degree that will be fed.
  InternalSums(double theta, double phi, double r, int lmax);
  InternalSums(const InternalSums &) = delete;
  InternalSums &operator=(const InternalSums &) = delete;

  // Adds degree l (1, 2, ... in turn): p, dp its Schmidt rows (orders
  // 0..l), w0 the coefficient g(l,0), wg[m] and wh[m] (m = 1..l) the
  // coefficients g(l,m) and h(l,m). All four arrays must be readable (any
  // finite values) up to index l + 3.
  void feed(int l, const double *p, const double *dp, double w0, const double *wg,
            const double *wh);
  // Completes the sums after the last degree.
  void finish();

  double x = 0.0, y = 0.0, z = 0.0;

private:
  double r_, b_, s_;
  int last_ = 0; // degree whose products wait in the buffers
  int cur_ = 0;  // buffer of that degree
  double t0x_ = 0.0, t0z_ = 0.0;
  double cosm_[kPad]; // cos(m*phi)
  double sinm_[kPad]; // sin(m*phi)
  // Products of one degree, per order: g and h terms of x, y, z.
  struct Terms {
    double xg[kPad], xh[kPad], yg[kPad], yh[kPad], zg[kPad], zh[kPad];
  };
  Terms t_[2];
  void sum_orders(const Terms &t, int from, int to);
};

} // namespace orvik::detail
