// The time-dependence layer of imported models (see spline.hpp).
#include "models/spline.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "field/internal.hpp"
#include "numerics/fast_synthesis.hpp"

namespace orvik::detail {
namespace {

constexpr double kDaysPerYear = 365.25;
// Highest spline order the basis arrays hold (the readers refuse higher).
constexpr int kOrderCap = 32;

// Interval of t among the knots of a block of order k >= 2: the mu in
// k-1..nb-1 with knots[mu] <= t < knots[mu+1], the last one at the right end
// (t is inside first..last).
int interval(const SplineBlock &b, double t) {
  const auto lo = b.knots.begin() + (b.order - 1), hi = b.knots.begin() + (b.nb + 1);
  const int mu = static_cast<int>(std::upper_bound(lo, hi, t) - b.knots.begin()) - 1;
  return std::clamp(mu, b.order - 1, b.nb - 1);
}

// The B-splines of order j + 1 that are non-zero in interval mu, at t, from
// those of order j held in n[0..j): n[0..j+1) (the Cox-de Boor recurrence).
void raise_order(const double *tau, int mu, int j, double t, double *n) {
  double saved = 0.0;
  for (int r = 0; r < j; ++r) {
    const double right = tau[mu + r + 1] - t, left = t - tau[mu + 1 - j + r];
    const double temp = n[r] / (right + left);
    n[r] = saved + right * temp;
    saved = left * temp;
  }
  n[j] = saved;
}

// The k B-splines B_{mu-k+1+j} (j = 0..k-1) of order k >= 2 non-zero in
// interval mu at t, and their derivatives per day.
void basis(const SplineBlock &b, int mu, double t, double *n, double *d) {
  const int k = b.order;
  const double *tau = b.knots.data();
  n[0] = 1.0;
  for (int j = 1; j < k - 1; ++j)
    raise_order(tau, mu, j, t, n);
  // Order k - 1 in n: the derivatives of order k from them,
  // B'_i = (k-1) (B_{i,k-1} / (tau_{i+k-1} - tau_i) - B_{i+1,k-1} / (tau_{i+k} - tau_{i+1})).
  const int p = k - 1;
  for (int j = 0; j <= p; ++j) {
    const int i = mu - p + j;
    double v = 0.0;
    if (j > 0) v += n[j - 1] / (tau[i + p] - tau[i]);
    if (j < p) v -= n[j] / (tau[i + p + 1] - tau[i + 1]);
    d[j] = p * v;
  }
  raise_order(tau, mu, p, t, n);
}

// Values (into g at the block's positions) and rates per year (into dg, if
// not null) of one block at day t. Each value is the sum over the k
// B-splines in their order (j = 0..k-1), whichever loop runs.
void block_at(const SplineBlock &b, double t, double *g, double *dg) {
  const std::size_t nc = b.pos.size();
  if (nc == 0) return;
  if (b.order == 1) {
    const auto it = std::upper_bound(b.knots.begin(), b.knots.end(), t);
    const std::size_t row =
        it == b.knots.begin() ? 0 : static_cast<std::size_t>(it - b.knots.begin()) - 1;
    const double *c = &b.coef[row * nc];
    for (std::size_t i = 0; i < nc; ++i) {
      g[b.pos[i]] = c[i];
      if (dg) dg[b.pos[i]] = 0.0;
    }
    return;
  }
  // Outside the breaks: the value and rate at the nearest break, linearly on.
  const double te = t < b.first ? b.first : (t > b.last ? b.last : t);
  const bool outside = !(te == t);
  const int mu = interval(b, te);
  double n[kOrderCap], d[kOrderCap];
  basis(b, mu, te, n, d);
  const std::size_t s = static_cast<std::size_t>(mu - b.order + 1);
  const std::size_t k = static_cast<std::size_t>(b.order);
  if (b.contiguous && !outside) {
    // The positions pos[0]..pos[0]+nc-1: row by row over the B-splines.
    double *v = g + b.pos[0];
    const double *c0 = &b.coef[s * nc];
    for (std::size_t i = 0; i < nc; ++i)
      v[i] = n[0] * c0[i];
    for (std::size_t j = 1; j < k; ++j) {
      const double *c = &b.coef[(s + j) * nc];
      for (std::size_t i = 0; i < nc; ++i)
        v[i] += n[j] * c[i];
    }
    if (!dg) return;
    double *r = dg + b.pos[0];
    for (std::size_t i = 0; i < nc; ++i)
      r[i] = d[0] * c0[i];
    for (std::size_t j = 1; j < k; ++j) {
      const double *c = &b.coef[(s + j) * nc];
      for (std::size_t i = 0; i < nc; ++i)
        r[i] += d[j] * c[i];
    }
    for (std::size_t i = 0; i < nc; ++i)
      r[i] *= kDaysPerYear;
    return;
  }
  for (std::size_t i = 0; i < nc; ++i) {
    double v = n[0] * b.coef[s * nc + i], r = d[0] * b.coef[s * nc + i];
    for (std::size_t j = 1; j < k; ++j) {
      const double c = b.coef[(s + j) * nc + i];
      v += n[j] * c;
      r += d[j] * c;
    }
    if (outside) v += (t - te) * r;
    g[b.pos[i]] = v;
    if (dg) dg[b.pos[i]] = r * kDaysPerYear;
  }
}

// Per-thread coefficient arrays of full record size (the synthesis reads
// past the last degree, so everything beyond what was written is zero).
struct Scratch {
  std::unique_ptr<double[]> g, dg;
  std::size_t g_used = 0, dg_used = 0;
  // The layer whose constants g holds and whose zeros dg holds (0: none),
  // and the day whose values they hold (NaN: none).
  std::uint64_t g_layer = 0, dg_layer = 0;
  double g_day = std::numeric_limits<double>::quiet_NaN(), dg_day = g_day;
  Scratch()
      : g(std::make_unique<double[]>(ORVIK_NCOEFF_INT)),
        dg(std::make_unique<double[]>(ORVIK_NCOEFF_INT)) {}
};

void clear_tail(double *a, std::size_t &used, std::size_t now) {
  if (used > now) std::fill(a + now, a + used, 0.0);
  used = now;
}

// The least-squares solution x (nb rows of nc) of sum_i x_i B_i(t_j) =
// values[c][j] over the first `kept` times, or false when the times do not
// determine it.
bool least_squares(const SplineBlock &shape, const std::vector<double> &times, int kept,
                   const std::vector<std::vector<double>> &values, std::vector<double> &x,
                   std::string *why) {
  // Least squares by Givens rotations, one time (one row of the collocation
  // matrix, k non-zero entries from column mu - k + 1) after the other into
  // the banded triangle R (row i: columns i..i+k-1) and the right-hand sides.
  const std::size_t k = static_cast<std::size_t>(shape.order);
  const std::size_t nb = static_cast<std::size_t>(shape.nb), nc = values.size();
  std::vector<double> R(nb * k, 0.0);
  x.assign(nb * nc, 0.0);
  std::vector<double> a(k), rhs(nc);
  double n[kOrderCap], d[kOrderCap];
  for (int j = 0; j < kept; ++j) {
    const double t = times[static_cast<std::size_t>(j)];
    const int mu = interval(shape, t);
    basis(shape, mu, t, n, d);
    std::copy(n, n + k, a.begin());
    for (std::size_t c = 0; c < nc; ++c)
      rhs[c] = values[c][static_cast<std::size_t>(j)];
    const std::size_t s = static_cast<std::size_t>(mu) + 1 - k;
    for (std::size_t p = 0; p < k; ++p) {
      if (a[p] == 0.0) continue;
      double *row = &R[(s + p) * k];
      double *b = &x[(s + p) * nc];
      if (row[0] == 0.0) { // an empty row of R takes the rest of this one
        for (std::size_t q = 0; q + p < k; ++q)
          row[q] = a[p + q];
        std::copy(rhs.begin(), rhs.end(), b);
        break;
      }
      const double h = std::hypot(row[0], a[p]);
      const double cs = row[0] / h, sn = a[p] / h;
      row[0] = h;
      for (std::size_t q = 1; q + p < k; ++q) {
        const double x = row[q], y = a[p + q];
        row[q] = cs * x + sn * y;
        a[p + q] = cs * y - sn * x;
      }
      for (std::size_t c = 0; c < nc; ++c) {
        const double x = b[c], y = rhs[c];
        b[c] = cs * x + sn * y;
        rhs[c] = cs * y - sn * x;
      }
    }
  }
  double big = 0.0;
  for (std::size_t i = 0; i < nb; ++i)
    big = std::max(big, std::fabs(R[i * k]));
  for (std::size_t i = 0; i < nb; ++i)
    if (!(std::fabs(R[i * k]) > 1e-10 * big)) {
      if (why) *why = "the times do not determine B-spline " + std::to_string(i + 1);
      return false;
    }
  for (std::size_t i = nb; i-- > 0;) {
    double *b = &x[i * nc];
    for (std::size_t q = 1; q < k && i + q < nb; ++q) {
      const double r = R[i * k + q];
      const double *y = &x[(i + q) * nc];
      for (std::size_t c = 0; c < nc; ++c)
        b[c] -= r * y[c];
    }
    for (std::size_t c = 0; c < nc; ++c)
      b[c] /= R[i * k];
  }
  return true;
}

} // namespace

std::uint64_t TimeLayer::new_id() {
  static std::atomic<std::uint64_t> next{0};
  return ++next;
}

bool fit_block(int order, int step, const std::vector<double> &times, const std::vector<int> &pos,
               const std::vector<std::vector<double>> &values, SplineBlock &out, std::string *why) {
  out = SplineBlock();
  out.order = order;
  out.pos = pos;
  out.contiguous = !pos.empty();
  for (std::size_t i = 1; i < pos.size(); ++i)
    out.contiguous = out.contiguous && pos[i] == pos[0] + static_cast<int>(i);
  const std::size_t nc = pos.size();
  if (order < 1 || order > kOrderCap || times.empty()) {
    if (why) *why = "spline order or times out of range";
    return false;
  }
  if (order == 1) {
    // Piecewise constant: each time's value holds until the next time.
    out.nb = static_cast<int>(times.size());
    out.knots = times;
    out.coef.resize(times.size() * nc);
    for (std::size_t j = 0; j < times.size(); ++j)
      for (std::size_t c = 0; c < nc; ++c)
        out.coef[j * nc + c] = values[c][j];
    out.first = times.front();
    out.last = times.back();
    return true;
  }
  const int nt = static_cast<int>(times.size());
  const int pieces = step >= 1 ? (nt - 1) / step : 0;
  if (pieces < 1) {
    if (why) *why = "fewer than two breaks";
    return false;
  }
  const int kept = pieces * step + 1;
  out.nb = pieces + order - 1;
  if (kept < out.nb) {
    if (why) *why = "fewer times than B-splines";
    return false;
  }
  const std::size_t k = static_cast<std::size_t>(order);
  out.first = times.front();
  out.last = times[static_cast<std::size_t>(pieces * step)];
  out.knots.assign(k, out.first);
  for (int p = 1; p < pieces; ++p)
    out.knots.push_back(times[static_cast<std::size_t>(p * step)]);
  out.knots.insert(out.knots.end(), k, out.last);

  std::vector<double> x;
  if (!least_squares(out, times, kept, values, out.coef, why)) return false;
  // One step of refinement: the residuals at the epochs, solved the same way.
  std::vector<std::vector<double>> res(nc, std::vector<double>(static_cast<std::size_t>(kept)));
  double n[kOrderCap], d[kOrderCap];
  for (int j = 0; j < kept; ++j) {
    const double t = times[static_cast<std::size_t>(j)];
    const int mu = interval(out, t);
    basis(out, mu, t, n, d);
    const std::size_t s = static_cast<std::size_t>(mu) + 1 - k;
    for (std::size_t c = 0; c < nc; ++c) {
      double v = 0.0;
      for (std::size_t p = 0; p < k; ++p)
        v += n[p] * out.coef[(s + p) * nc + c];
      res[c][static_cast<std::size_t>(j)] = values[c][static_cast<std::size_t>(j)] - v;
    }
  }
  if (!least_squares(out, times, kept, res, x, why)) return false;
  for (std::size_t i = 0; i < out.coef.size(); ++i)
    out.coef[i] += x[i];
  return true;
}

void layer_coefficients(const TimeLayer &layer, double fday, double *g, double *dg) {
  std::copy(layer.fixed.begin(), layer.fixed.end(), g);
  const std::size_t nr =
      static_cast<std::size_t>(layer.rate_degree) * static_cast<std::size_t>(layer.rate_degree + 2);
  if (dg) std::fill(dg, dg + nr, 0.0);
  for (const SplineBlock &b : layer.blocks)
    block_at(b, fday, g, dg);
}

void layer_field(const TimeLayer &layer, const tmodel &rec, double fday, double rad, double theta,
                 double phi, double out[4], double *rates) {
  thread_local Scratch s;
  const std::size_t nr =
      static_cast<std::size_t>(layer.rate_degree) * static_cast<std::size_t>(layer.rate_degree + 2);
  // The constants (and the rates' zeros) once per layer and thread; the
  // blocks write the coefficients that change at every call.
  if (s.g_layer != layer.id) {
    clear_tail(s.g.get(), s.g_used, layer.nk);
    std::copy(layer.fixed.begin(), layer.fixed.end(), s.g.get());
    s.g_layer = layer.id;
    s.g_day = std::numeric_limits<double>::quiet_NaN();
  }
  if (rates && s.dg_layer != layer.id) {
    clear_tail(s.dg.get(), s.dg_used, nr);
    std::fill(s.dg.get(), s.dg.get() + nr, 0.0);
    s.dg_layer = layer.id;
    s.dg_day = std::numeric_limits<double>::quiet_NaN();
  }
  // The values of the day are kept: points at the time of the last call
  // reuse them (a NaN day never matches).
  const bool g_due = !(s.g_day == fday), dg_due = rates && !(s.dg_day == fday);
  if (g_due || dg_due)
    for (const SplineBlock &b : layer.blocks)
      block_at(b, fday, s.g.get(), dg_due ? s.dg.get() : nullptr);
  s.g_day = fday;
  if (rates) s.dg_day = fday;
  const InternalRange r = internal_range(rec);
  InternalCoefficients c;
  c.g = c.gs = c.gss = c.gsss = s.g.get();
  c.nmin = r.nmin;
  c.lmax = r.lmax;
  c.d1 = c.d2 = c.d3 = 0;
  c.t = c.tt = c.ttt = 0.0;
  double sx, sy, sz;
  internal_sums(c, theta, phi, rad, sx, sy, sz);
  const double h = std::sqrt(sx * sx + sy * sy);
  out[0] = sx;
  out[1] = sy;
  out[2] = sz;
  out[3] = std::sqrt(h * h + sz * sz);
  if (!rates) return;
  c.g = c.gs = c.gss = c.gsss = s.dg.get();
  c.lmax = std::min(r.lmax, layer.rate_degree);
  if (c.lmax < 1) {
    rates[0] = rates[1] = rates[2] = 0.0;
    return;
  }
  internal_sums(c, theta, phi, rad, rates[0], rates[1], rates[2]);
}

std::unique_ptr<tmodel> layer_record(const TimeLayer &layer, const tmodel &rec, double fday,
                                     bool with_rates) {
  auto out = std::make_unique<tmodel>(rec);
  tmodel &m = *out;
  m.ref_day = fday;
  std::fill(std::begin(m.gs), std::end(m.gs), 0.0);
  std::fill(std::begin(m.gss), std::end(m.gss), 0.0);
  std::fill(std::begin(m.gsss), std::end(m.gsss), 0.0);
  m.deg_2nd = m.deg_3rd = 0;
  std::vector<double> dg(layer.nk, 0.0);
  layer_coefficients(layer, fday, m.g, with_rates ? dg.data() : nullptr);
  const int d1 = with_rates ? std::min(layer.rate_degree, MAX_V_DEG) : 0;
  m.deg_1st = d1;
  m.control[CTRL_DEG_1ST] = m.default_control[CTRL_DEG_1ST] = d1;
  const std::size_t nsv = static_cast<std::size_t>(d1) * static_cast<std::size_t>(d1 + 2);
  std::copy(dg.begin(), dg.begin() + static_cast<std::ptrdiff_t>(nsv), m.gs);
  return out;
}

} // namespace orvik::detail
