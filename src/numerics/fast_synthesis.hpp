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
  double p_[MAX_0_DEG + 2];
  double dp_[MAX_0_DEG + 2];
};

// Orders of magnitude and trigonometry shared by every degree of one point.
struct SynthesisPoint {
  double r;                   // radius, km
  double b;                   // 6371.2 / r
  double s;                   // sin(theta), bounded away from 0 as magfdz bounds it
  int lmax;                   // degree of the last row that will be summed
  double cosm[MAX_0_DEG + 1]; // cos(m*phi), m = 0..lmax
  double sinm[MAX_0_DEG + 1]; // sin(m*phi)
};

// Fills the per-point values of magfdz for theta, phi, r, up to degree lmax.
void prepare_point(SynthesisPoint &pt, double theta, double phi, double r, int lmax);

// Running sums of the three components (magfdz's x, y, z).
struct FieldSums {
  double x = 0.0, y = 0.0, z = 0.0;
};

// Adds the contribution of degree l of an internal-source expansion exactly
// as magfdz does: p and dp are the Schmidt rows of degree l, w the 2l+1
// coefficients of degree l in index-scheme order (g(l,0), g(l,1), h(l,1),
// ...).
void add_internal_degree(const SynthesisPoint &pt, int l, const double *p, const double *dp,
                         const double *w, FieldSums &sums);

} // namespace orvik::detail
