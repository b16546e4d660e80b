// Fast internal-source synthesis: Schmidt Legendre values (as plmbar with
// inorm 1 forms them) and the sums of magfdz, in one pass over the degrees.
//
// Every value is formed with the floating-point operations plmbar and magfdz
// use, in their order, so the sums agree with the literal algorithm to the
// last bit. What is saved: the recurrence and derivative factors are
// constants computed once per process (with plmbar's expressions),
// cos(m*phi) and sin(m*phi) are evaluated once per order, no Legendre table,
// potential or per-coefficient array is formed, and nothing is allocated.
//
// The work falls into two stages (fast_synthesis_kernel.inc): the colatitude
// stage (Legendre rows, their derivatives, radial powers and factors: theta
// and r only) and the longitude stage (cos and sin of m phi, the products
// coefficient times basis function, the sums: phi and the coefficients).
// The three sums x, y, z are serial chains of additions whose order is fixed;
// everything else is arranged so that it runs underneath them. For one point
// a pass over the orders of a step does four things for four consecutive
// degrees: the Legendre row of degree l, the colatitude derivatives of degree
// l-1, the products of degree l-2 and the chain of additions of degree l-3.
// The out-of-order core then overlaps the throughput-bound work with the
// latency-bound chains. For the points of one latitude circle the colatitude
// stage runs once (InternalCircle).
#pragma once

#include <vector>

#include "tmodel.h"

namespace orvik::detail {

// Coefficients of a synthesis, as the record stores them (index indx(n, m)),
// with the Taylor factors of the time terms and the degree limits.
struct InternalCoefficients {
  const double *g;               // ORVIK_NCOEFF_INT entries
  const double *gs, *gss, *gsss; // ORVIK_NCOEFF_SV entries each
  int nmin;                      // lowest degree summed (degrees below: zero coefficients)
  int lmax;                      // highest degree, 0..MAX_0_DEG
  int d1, d2, d3;                // highest degrees with time terms, at most MAX_V_DEG
  double t, tt, ttt;             // t, t^2/2, t^3/6 (years)
};

// x, y, z of magfdz at colatitude theta, longitude phi (radians) and radius r
// (km) for Schmidt values of cos(theta), with the coefficients brought to the
// time as the literal algorithm does: w = g (+ t gs) (+ tt gss) (+ ttt gsss).
// width selects the kernel: 0 the widest the processor supports, 2 the
// 128-bit one (SSE2), 4 the 256-bit one (AVX2; the 128-bit one where the
// processor lacks AVX2). All give the same bits.
void internal_sums(const InternalCoefficients &c, double theta, double phi, double r, double &x,
                   double &y, double &z, int width = 0);

// Widest kernel available on this processor (2 or 4).
int internal_sums_widest();

// The points of one latitude circle: the colatitude stage of internal_sums
// (Legendre rows, derivatives, radial factors at theta and r) runs once, in
// the constructor; sums() runs the longitude stage alone at each longitude
// and gives the bits of internal_sums(c, theta, phi, r, ...). The
// coefficient arrays of c must outlive the circle. sums() may run on several
// threads at once.
class InternalCircle {
public:
  InternalCircle(const InternalCoefficients &c, double theta, double r);
  void sums(double phi, double &x, double &y, double &z, int width = 0) const;

private:
  InternalCoefficients c_;
  double theta_, r_;
  int lmax_;
  bool cap_;                    // in the cap around a pole: the exact formulation per point
  std::vector<double> factors_; // qn, qe, qd of every degree
};

} // namespace orvik::detail
