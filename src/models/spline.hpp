// The time-dependence layer of imported models whose time dependence a model
// record cannot hold (SHC files with B-splines of order 3 and above,
// piecewise-constant files, breaks every `step`-th time, several blocks):
// each coefficient's value and rate at any time from its B-spline, and the
// internal field and its rates from those coefficients.
//
// A block of an SHC file gives, for the coefficients that change between its
// times, a spline of order k (degree k - 1) on the clamped knots of its breaks
// (every step-th time from the first; k copies of the first and last break).
// Its B-spline coefficients are the least-squares solution of the collocation
// system sum_i c_i B_i(t_j) = v_j over the block's times (the file's values
// are the spline's values at those times), solved by Givens rotations on the
// banded system. Coefficients with the same value at every time of their
// block are held as constants. Outside its first and last break a block
// continues linearly with the value and rate at that break (order 1: the
// first or last value).
//
// Times are days from 2000.0 (365.25-day years), as in the model record; the
// knots are the file's decimal years on that scale; rates are per year.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tmodel.h"

namespace orvik::detail {

struct SplineBlock {
  int order = 1;              // k
  int nb = 0;                 // number of B-splines
  std::vector<double> knots;  // nb + k days (order 1: the nb times, one each)
  std::vector<int> pos;       // indx positions of the coefficients that change
  bool contiguous = false;    // pos[i] == pos[0] + i
  std::vector<double> coef;   // nb rows of pos.size() B-spline coefficients, nT
  double first = 0, last = 0; // first and last break, days
};

struct TimeLayer {
  std::uint64_t id = new_id(); // one per layer made (what a thread's scratch holds)
  std::size_t nk = 0;          // coefficients held: deg (deg + 2)
  int rate_degree = 0;         // highest degree with a coefficient that changes
  std::vector<double> fixed;   // nk values: the constants (0 where a block varies)
  std::vector<SplineBlock> blocks;

  static std::uint64_t new_id();
};

// Fits a block: times (days, increasing, the kept ones), values[c][j] the
// value of coefficient pos[c] at times[j]. False with a reason when the
// times do not determine the B-spline coefficients.
bool fit_block(int order, int step, const std::vector<double> &times, const std::vector<int> &pos,
               const std::vector<std::vector<double>> &values, SplineBlock &out, std::string *why);

// The coefficients at day fday (g[0..nk)) and, if dg is not null, their time
// derivatives per year (dg[0..nk)).
void layer_coefficients(const TimeLayer &layer, double fday, double *g, double *dg);

// The internal field (x, y, z, f) at a time and place from the coefficients
// at that time, summed over the degree range of `rec` (its control slots) by
// the internal fast path on a record without time terms; the same bits as
// internal_field on layer_record(layer, rec, fday, false). If rates is not
// null, also the time derivatives (dx, dy, dz per year): the same synthesis
// over the coefficients' rates.
void layer_field(const TimeLayer &layer, const tmodel &rec, double fday, double rad, double theta,
                 double phi, double out[4], double *rates);

// A record at day fday: rec's control slots and degrees, epoch fday, the
// coefficients at fday, and (with_rates) their rates as first time
// derivatives up to degree MAX_V_DEG, else no time terms.
std::unique_ptr<tmodel> layer_record(const TimeLayer &layer, const tmodel &rec, double fday,
                                     bool with_rates);

} // namespace orvik::detail
