// Internal field for many points at once, one point per vector lane.
//
// Each lane performs exactly the scalar sequence of floating-point
// operations of the point path (src/field/internal.cpp), so every result is
// identical to the bit with detail::internal_field for the same point. The
// vector width is chosen at run time: 2 lanes (SSE2), 4 (AVX2) or 8
// (AVX-512F); no fused multiply-add anywhere.
#pragma once

#include <cstddef>

#include "batch/circle.hpp"
#include "tmodel.h"

namespace orvik::detail::batch {

// Widest lane count this processor supports (2, 4 or 8).
int widest();
// The lane count used for a request: 0 (or more than the processor has) the
// widest, otherwise 2, 4 or 8 rounded down.
int resolve_width(int requested);

// Internal field of n points, structure of arrays (each n long; x, y, z, f
// receive n values). Same bits as detail::internal_field for each point with
// finite inputs. width as resolve_width; share: test each group of lanes for
// bitwise equal times, radii, colatitudes and longitudes and then make the
// Taylor step, the powers, cos/sin of the colatitude and cos/sin(m phi) once
// for the group (the results do not change). Points in the cap around a pole
// (numerics/pole.hpp) are given the point path's result.
void internal_points(const tmodel &m, std::size_t n, const double *fday, const double *rad,
                     const double *theta, const double *phi, double *x, double *y, double *z,
                     double *f, int width = 0, bool share = true);

// One latitude circle of trig.n longitudes: the products of every (l, m)
// and the coefficients w at the circle's time are shared; cos/sin(m phi) of
// each longitude come from the tables of trig (batch/circle.hpp). out.f may
// be null.
void circle_lanes(const ProductsView &q, const double *w, const TrigView &trig, const FieldOut &out,
                  int width = 0);

// One position at n times (a time series): the products of its circle (as
// circle_lanes takes them) and cos/sin(m phi) of its longitude (cm[m],
// sm[m], m = 1..q.L) are shared, the coefficients at each time are formed in
// the lanes. Same bits as the point path; out.f may be null.
void series_lanes(const tmodel &m, const ProductsView &q, const double *cm, const double *sm,
                  std::size_t n, const double *fday, const FieldOut &out, int width = 0);

} // namespace orvik::detail::batch
