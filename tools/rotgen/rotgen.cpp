// Generator of the SM and GSM rotation coefficient files: ephemeris, frames,
// exact rotation factors, least-squares fit, file text and accuracy figures.
#include "rotgen/rotgen.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>

#include "orvik/coords.hpp"
#include "orvik/orvik.hpp"
#include "orvik3d1.h"

namespace orvik::rotgen {

namespace {

// Fits time series to the factors that rotate external field coefficients of degree 1 to 3 from
// the SM and GSM frames to GEO. For each sample time the sun position and the dipole axis give the
// two frames, and ExactRotation integrates products of harmonics over a sphere to get 83 factors.
// These feed least-squares sums over daily harmonics for SM and daily times annual harmonics for
// GSM, which a Cholesky solve turns into tables. The tables can be written as text or compared
// with exact rotations at random times. Factor and basis index order is shared by the fit, the
// evaluation and the file writers, so a change to one must be made in all.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kRefRadius = reference_radius; // km

double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The rows of a are the axes of the target frame in GEO components, so each dot product is one
// coordinate of u in that frame.
Vec3 apply(const Mat3 &a, const Vec3 &u) { return {dot(a[0], u), dot(a[1], u), dot(a[2], u)}; }
// Shortest text that reads back as the same double.
std::string shortest(double x) {
  // The shortest form of a double needs at most 24 characters, so the conversion can't run out of
  // room here.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, res.ptr);
}

std::string fmt(const char *f, auto... args) {
  // Text beyond 511 characters is cut off. Strings of open length, such as the source name in
  // first_line, are therefore appended directly and not passed through here.
  char buf[512];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

// Gauss-Legendre nodes and weights, 4 points.
constexpr std::array<double, 4> kGaussX = {-0.86113631159405257, -0.33998104358485626,
                                           0.33998104358485626, 0.86113631159405257};
// The four weights add up to 2, the length of the interval -1 to 1; the scale in
// ExactRotation::factors relies on this.
constexpr std::array<double, 4> kGaussW = {0.34785484513745368, 0.65214515486254621,
                                           0.65214515486254621, 0.34785484513745368};

// Field (north, east, down) at GEO point (r, theta, phi) of an external
// expansion given in the frame a, computed in that frame and rotated back.
Vec3 source_frame_field(const Mat3 &a, const std::array<double, 15> &q, double r, double theta,
                        double phi);

} // namespace

// ---- Geometry ---------------------------------------------------------------

Dipole read_model_dipole(const std::string &path, double *epoch) {
  MainDipole d;
  try {
    d = read_main_dipole(path);
  } catch (const Error &e) {
    std::string message = e.what();
    // Trailing newlines and spaces are stripped so that the text can end a one-line message; a
    // message left empty drops the colon as well.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
      message.pop_back();
    throw std::runtime_error("cannot read the main model file " + path + " (status " +
                             std::to_string(e.status()) +
                             (message.empty() ? ")" : "): " + message));
  }
  // The caller may pass a null epoch when it needs the dipole alone.
  if (epoch) *epoch = d.epoch;
  return {d.g10, d.g11, d.h11};
}

Vec3 dipole_axis(const Dipole &dip) {
  const double big = std::max({std::fabs(dip.g10), std::fabs(dip.g11), std::fabs(dip.h11)});
  if (!(big > 0.0) || !std::isfinite(big))
    throw std::invalid_argument("dipole coefficients g10, g11, h11 must be finite and not all 0");
  // Scaled by a power of two before squaring, so that neither 1e308 nor a
  // subnormal 1e-310 overflows or underflows; the scaling is exact, so for
  // every other dipole the axis has the same bits as without it.
  int e = 0;
  std::frexp(big, &e);
  const double g10 = std::ldexp(dip.g10, -e), g11 = std::ldexp(dip.g11, -e),
               h11 = std::ldexp(dip.h11, -e);
  const double m = std::sqrt(g10 * g10 + g11 * g11 + h11 * h11);
  // The signs are reversed because a negative g10 belongs to an axis that points north: g10 =
  // -30000 with g11 = h11 = 0 gives the z axis, up to signed zeros.
  return {-g11 / m, -h11 / m, -g10 / m};
}

Sun sun_position(double fday) {
  const coords::Sun c = coords::sun(fday);
  Sun sun;
  sun.dec = c.declination;
  sun.lon = c.longitude;
  sun.s = c.s;
  return sun;
}

Mat3 sm_frame(const Vec3 &d, const Vec3 &s) { return coords::sm_axes(d, s); }

Mat3 gsm_frame(const Vec3 &d, const Vec3 &s) { return coords::gsm_axes(d, s); }

double tilt(const Vec3 &d, const Vec3 &s) { return coords::tilt(d, s); }

// ---- Exact rotation ---------------------------------------------------------

std::array<double, 15> ExactRotation::harmonics(const Vec3 &v) {
  // plmbar rejects |z| > 1, which rounding of A u can produce.
  const double z = std::clamp(v[2], -1.0, 1.0);
  // On the z axis both arguments are 0 and atan2 returns 0; the choice doesn't matter, since
  // harmonics with m > 0 vanish there.
  const double phi = std::atan2(v[1], v[0]);
  double p[10], dp[10];
  const int lmax = 3, inorm = 1;
  plmbar(p, dp, &z, &lmax, &inorm);
  std::array<double, 15> y{};
  for (int n = 1; n <= 3; ++n) {
    // p stores degree n after all lower degrees, with m from 0 up: n = 3 starts at 6 and its m = 3
    // is at 9, the last of the 10 entries.
    const int j0 = n * (n + 1) / 2;
    // Degree n begins at n * n - 1, thus at 0, 3 and 8, with m = 0 first and then cosine and sine
    // pairs. For n = 2, m = 1 they land at 4 and 5.
    y[n * n - 1] = p[j0];
    for (int m = 1; m <= n; ++m) {
      y[n * n + 2 * m - 2] = p[j0 + m] * std::cos(m * phi);
      y[n * n + 2 * m - 1] = p[j0 + m] * std::sin(m * phi);
    }
  }
  return y;
}

// Builds the grid of 4 Gauss latitudes by 8 longitudes and stores the GEO harmonics there, since
// they don't change with time. Products of two harmonics up to degree 3 have degree at most 6;
// four Gauss points are exact to degree 7 and eight equal longitudes resolve orders up to 7, so
// the grid integrates them without error beyond rounding.
ExactRotation::ExactRotation() {
  for (int i = 0; i < 4; ++i) {
    const double x = kGaussX[i];
    const double s = std::sqrt(1.0 - x * x);
    for (int j = 0; j < 8; ++j) {
      const double phi = j * kPi / 4.0;
      const int q = i * 8 + j;
      node_[q] = {s * std::cos(phi), s * std::sin(phi), x};
      const auto y = harmonics(node_[q]);
      for (int k = 0; k < 15; ++k)
        geo_[k][q] = y[k];
    }
  }
}

// Projects each source harmonic, seen at the GEO nodes, on the GEO harmonics of the same degree.
// Other degrees are left out because a rotation doesn't mix them, which leaves 9 + 25 + 49 = 83
// factors.
Factors ExactRotation::factors(const Mat3 &a) const {
  std::array<std::array<double, kNodes>, 15> src;
  for (int q = 0; q < kNodes; ++q) {
    // The nodes are fixed in GEO; turning them into the source frame gives the source harmonics at
    // the same physical points.
    const auto y = harmonics(apply(a, node_[q]));
    for (int k = 0; k < 15; ++k)
      src[k][q] = y[k];
  }
  Factors r{};
  for (int n = 1; n <= 3; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1)
      for (int i2 = 0; i2 <= 2 * n; ++i2) {
        const auto &ys = src[n * n - 1 + i1];
        const auto &yg = geo_[n * n - 1 + i2];
        double sum = 0.0;
        for (int i = 0; i < 4; ++i) {
          double inner = 0.0;
          for (int j = 0; j < 8; ++j)
            inner += ys[i * 8 + j] * yg[i * 8 + j];
          sum += kGaussW[i] * inner;
        }
        // The weights of the whole grid add up to 2 * 8 = 16, and a Schmidt semi-normalized
        // harmonic has mean square 1 / (2n + 1). The scale therefore makes the factors of an
        // identity rotation 1 on the diagonal and 0 elsewhere.
        r[factor_index(n, i1, i2)] = (2 * n + 1) / 16.0 * sum;
      }
  return r;
}

// ---- Fourier basis ------------------------------------------------------------

double harm_d(int md, double fday) { return harmonic_factor(md, omega_day, fday); }

double harm_a(int ma, double fday) { return harmonic_factor(ma, omega_year, fday); }

// ---- Fit ------------------------------------------------------------------------

std::int64_t sample_count(double t0, double t1, double step) {
  if (!std::isfinite(t0) || !std::isfinite(t1) || !std::isfinite(step) || !(t1 > t0) ||
      !(step > 0.0))
    throw std::invalid_argument("the span must satisfy t0 < t1 and the step must be positive");
  // The default span gives 3652.5 * 48 = 175320 steps.
  const double k = (t1 - t0) / step;
  const double kr = std::round(k);
  // The limit first: a span of more samples than that is refused whether or
  // not it is a whole number of steps.
  if (k > kMaxSamples + 0.5)
    throw std::invalid_argument(
        fmt("the span holds %.0f steps, more than the limit of %.0f samples: give a longer step "
            "or a shorter span",
            std::floor(k), kMaxSamples));
  // The tolerance absorbs rounding in steps such as 1/48, which a double can't hold exactly.
  if (std::fabs(k - kr) > 1e-6)
    throw std::invalid_argument("the span must be a whole number of steps");
  // Daily harmonic 6 needs more than 12 samples a day.
  if (!(step < 1.0 / 12.0))
    throw std::invalid_argument("the step must be shorter than 1/12 day to resolve the daily "
                                "harmonics up to 6");
  // Asks for at least two samples per GSM basis function: 2 * 13 * 13 = 338.
  if (kr < 2 * kNBasisGsm)
    throw std::invalid_argument("too few samples: the span needs at least 338 steps");
  // The solar ephemeris holds about 0.01 degree from 1950 to 2050 only.
  if (t0 < kMinSpanDay || t1 > kMaxSpanDay)
    throw std::invalid_argument(
        "the span must lie within fday " + shortest(kMinSpanDay) + " to " + shortest(kMaxSpanDay) +
        " (1950-01-01 to 2050-01-01), where the solar ephemeris is accurate to about 0.01 degree");
  // The limit tested above keeps the rounded count well inside the integer range.
  return static_cast<std::int64_t>(kr);
}

namespace {

// Normal equations of one block of samples; N holds its upper triangle.
struct Normal {
  // Matrices are stored by rows. The normal matrices are square in the basis size, 13 for SM and
  // 169 for GSM; the right-hand sides have one row per basis function and one column per factor.
  std::vector<double> nsm = std::vector<double>(kNBasisSm * kNBasisSm, 0.0);
  std::vector<double> msm = std::vector<double>(kNBasisSm * kNFactors, 0.0);
  std::vector<double> ngsm = std::vector<double>(kNBasisGsm * kNBasisGsm, 0.0);
  std::vector<double> mgsm = std::vector<double>(kNBasisGsm * kNFactors, 0.0);

  // Adds whole arrays, lower triangles included, which stay 0. The order of calls affects the last
  // bits of the sum, so fit_tables fixes it.
  void add(const Normal &o) {
    auto acc = [](std::vector<double> &a, const std::vector<double> &b) {
      for (std::size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    };
    acc(nsm, o.nsm);
    acc(msm, o.msm);
    acc(ngsm, o.ngsm);
    acc(mgsm, o.mgsm);
  }
};

// Adds b b^T (upper triangle) and b R^T of one sample.
void add_sample(int nb, const double *b, const Factors &r, double *nmat, double *mmat) {
  // All 83 factors share one basis, so one normal matrix serves them all and only the right-hand
  // side has a column for each. Starting j at i fills just the upper triangle, the half
  // cholesky_solve reads.
  for (int i = 0; i < nb; ++i) {
    const double bi = b[i];
    double *row = nmat + i * nb;
    for (int j = i; j < nb; ++j)
      row[j] += bi * b[j];
    double *mrow = mmat + i * kNFactors;
    for (int f = 0; f < kNFactors; ++f)
      mrow[f] += bi * r[f];
  }
}

// Handles samples k0 up to but not including k1 and adds to out, which must start at zero for a
// new block. It writes nothing else, so several threads can share d and rot.
void accumulate(const Vec3 &d, const ExactRotation &rot, double t0, double step, std::int64_t k0,
                std::int64_t k1, Normal &out) {
  double hd[kNDay], ha[kNAnn], b[kNBasisGsm];
  for (std::int64_t k = k0; k < k1; ++k) {
    // Samples sit in the middle of their steps: with t0 = 0 and step 1/48 the first is at 0.0104
    // days. Computing the time from k, not by adding up steps, avoids drift and gives the same
    // time wherever the block starts.
    const double t = t0 + (static_cast<double>(k) + 0.5) * step;
    const Vec3 s = sun_position(t).s;
    const Factors fsm = rot.factors(sm_frame(d, s));
    const Factors fgsm = rot.factors(gsm_frame(d, s));
    // Harmonic numbers -6 to 6 are shifted to indices 0 to 12.
    for (int md = -kDegDay; md <= kDegDay; ++md)
      hd[md + kDegDay] = harm_d(md, t);
    for (int ma = -kDegAnn; ma <= kDegAnn; ++ma)
      ha[ma + kDegAnn] = harm_a(ma, t);
    // The annual index runs fastest, as gsm_table_factors and gsm_file_text expect: md = -6, ma =
    // -5 is entry 1, and md = -5, ma = -6 is entry 13.
    for (int i = 0; i < kNDay; ++i)
      for (int j = 0; j < kNAnn; ++j)
        b[i * kNAnn + j] = hd[i] * ha[j];
    add_sample(kNBasisSm, hd, fsm, out.nsm.data(), out.msm.data());
    add_sample(kNBasisGsm, b, fgsm, out.ngsm.data(), out.mgsm.data());
  }
}

// Solves N C = M for symmetric positive definite N (upper triangle given)
// by Cholesky; M (nb x 83) is overwritten with C.
void cholesky_solve(int nb, std::vector<double> nmat, std::vector<double> &m) {
  // Lower factor L in the lower triangle: N = L L^T.
  std::vector<double> l(static_cast<std::size_t>(nb) * nb, 0.0);
  // Works column by column, as column j needs the finished columns to its left. The input matrix
  // is a copy, so the caller's sums survive; the right-hand side is replaced.
  for (int j = 0; j < nb; ++j) {
    double djj = nmat[j * nb + j];
    for (int k = 0; k < j; ++k)
      djj -= l[j * nb + k] * l[j * nb + k];
    // Written as a negated comparison so that a NaN pivot is refused along with zero and negative
    // ones, before the square root and the divisions.
    if (!(djj > 0.0))
      throw std::runtime_error(
          "the normal equations are singular: the span is too short for the annual harmonics");
    const double ljj = std::sqrt(djj);
    l[j * nb + j] = ljj;
    for (int i = j + 1; i < nb; ++i) {
      double v = nmat[j * nb + i]; // N(i, j) = N(j, i), upper triangle
      for (int k = 0; k < j; ++k)
        v -= l[i * nb + k] * l[j * nb + k];
      l[i * nb + j] = v / ljj;
    }
  }
  // The costly factorization is done once and each of the 83 columns then needs two triangular
  // solves, both in place.
  for (int f = 0; f < kNFactors; ++f) {
    // Forward: L y = m(:, f); backward: L^T c = y.
    for (int i = 0; i < nb; ++i) {
      double v = m[i * kNFactors + f];
      for (int k = 0; k < i; ++k)
        v -= l[i * nb + k] * m[k * kNFactors + f];
      m[i * kNFactors + f] = v / l[i * nb + i];
    }
    // Rows below i already hold the solution. L^T isn't stored, so its entry (i, k) is read as
    // l(k, i).
    for (int i = nb - 1; i >= 0; --i) {
      double v = m[i * kNFactors + f];
      for (int k = i + 1; k < nb; ++k)
        v -= l[k * nb + i] * m[k * kNFactors + f];
      m[i * kNFactors + f] = v / l[i * nb + i];
    }
  }
}

} // namespace

Tables fit_tables(const Dipole &dip, const FitOptions &opt) {
  const Vec3 d = dipole_axis(dip);
  // Checks the span and step before any memory is sized from them.
  const std::int64_t nsamples = sample_count(opt.t0, opt.t1, opt.step);
  const ExactRotation rot;

  // Samples are cut into fixed blocks, each accumulated on its own, and the
  // blocks are summed in their order: the result has the same bits for any
  // number of threads.
  constexpr std::int64_t kBlock = 1024;
  // Rounds up so that a partial block counts: 175320 samples make 172 blocks, 171 full ones and a
  // last one of 216 samples.
  const std::int64_t nblocks = (nsamples + kBlock - 1) / kBlock;

  Normal total;
  // An empty pointer means that the block isn't finished or has already been folded; next_fold
  // tells the two apart.
  std::vector<std::unique_ptr<Normal>> done(static_cast<std::size_t>(nblocks));
  std::int64_t next_fold = 0;
  std::mutex mu;
  // One block per chunk of the library's thread pool; finished blocks are
  // folded into the total in block order as soon as all before them are in.
  const unsigned used = parallel_for(
      static_cast<std::size_t>(nblocks), opt.threads,
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t b = begin; b < end; ++b) {
          const auto blk = static_cast<std::int64_t>(b);
          // Accumulated without the lock, so that threads wait for each other only during the
          // short fold below.
          auto part = std::make_unique<Normal>();
          accumulate(d, rot, opt.t0, opt.step, blk * kBlock, std::min(nsamples, (blk + 1) * kBlock),
                     *part);
          // Guards done, next_fold and total, and also keeps calls of the progress function from
          // overlapping. That function runs with the lock held, so a slow one holds up the
          // workers.
          std::lock_guard<std::mutex> lock(mu);
          done[b] = std::move(part);
          const std::int64_t before = next_fold;
          // If blocks 1 and 2 finish before block 0, they wait here; the arrival of block 0 then
          // folds all three in order.
          while (next_fold < nblocks && done[next_fold]) {
            total.add(*done[next_fold]);
            // Frees the block at once. Each holds 43836 doubles, about 351 kB, so keeping all 172
            // of a default run would take about 60 MB.
            done[next_fold].reset();
            ++next_fold;
          }
          // Reports only when the fold has advanced, so the fraction never falls. The minimum caps
          // the short last block, which makes the final value exactly 1.
          if (opt.progress && next_fold != before)
            opt.progress(static_cast<double>(std::min(nsamples, next_fold * kBlock)) / nsamples);
        }
      },
      1);

  Tables t;
  t.dipole = dip;
  t.t0 = opt.t0;
  t.t1 = opt.t1;
  t.step = opt.step;
  t.samples = nsamples;
  t.threads = used;
  cholesky_solve(kNBasisSm, total.nsm, total.msm);
  cholesky_solve(kNBasisGsm, total.ngsm, total.mgsm);
  t.sm.resize(kNFactors * kNBasisSm);
  t.gsm.resize(kNFactors * kNBasisGsm);
  // The solver leaves one row per basis function; the tables want the coefficients of one factor
  // side by side, so the result is transposed while it is copied.
  for (int f = 0; f < kNFactors; ++f) {
    for (int i = 0; i < kNBasisSm; ++i)
      t.sm[f * kNBasisSm + i] = total.msm[i * kNFactors + f];
    for (int i = 0; i < kNBasisGsm; ++i)
      t.gsm[f * kNBasisGsm + i] = total.mgsm[i * kNFactors + f];
  }
  return t;
}

// Evaluates the fitted series at one time, with harmonics in the order used by accumulate. Nothing
// limits fday to the fitted span; outside it the series is an extrapolation.
Factors sm_table_factors(const Tables &t, double fday) {
  double hd[kNDay];
  for (int md = -kDegDay; md <= kDegDay; ++md)
    hd[md + kDegDay] = harm_d(md, fday);
  Factors r{};
  for (int f = 0; f < kNFactors; ++f) {
    double v = 0.0;
    for (int i = 0; i < kNDay; ++i)
      v += hd[i] * t.sm[f * kNBasisSm + i];
    r[f] = v;
  }
  return r;
}

// Like the SM version, but each coefficient is multiplied by a daily and an annual harmonic, so
// one factor sums 169 terms.
Factors gsm_table_factors(const Tables &t, double fday) {
  double hd[kNDay], ha[kNAnn];
  for (int md = -kDegDay; md <= kDegDay; ++md)
    hd[md + kDegDay] = harm_d(md, fday);
  for (int ma = -kDegAnn; ma <= kDegAnn; ++ma)
    ha[ma + kDegAnn] = harm_a(ma, fday);
  Factors r{};
  for (int f = 0; f < kNFactors; ++f) {
    double v = 0.0;
    for (int i = 0; i < kNDay; ++i)
      for (int j = 0; j < kNAnn; ++j)
        v += hd[i] * ha[j] * t.gsm[f * kNBasisGsm + i * kNAnn + j];
    r[f] = v;
  }
  return r;
}

// ---- Files ----------------------------------------------------------------------

namespace {

std::string first_line(const char *frame, const Tables &t, const std::string &source) {
  const Vec3 d = dipole_axis(t.dipole);
  const double lat = std::asin(d[2]) / kDeg;
  double lon = std::atan2(d[1], d[0]) / kDeg;
  // atan2 returns -180 to 180 degrees; the header gives east longitude from 0, so -72 becomes 288.
  if (lon < 0.0) lon += 360.0;
  std::string s = std::string(frame) +
                  " rotation coefficients from the dipole g10 = " + shortest(t.dipole.g10) +
                  ", g11 = " + shortest(t.dipole.g11) + ", h11 = " + shortest(t.dipole.h11) + " nT";
  if (!source.empty()) s += " of " + source;
  s += fmt(" (north geomagnetic pole %.3f N, %.3f E); least-squares fit over fday ", lat, lon);
  s += shortest(t.t0) + " to " + shortest(t.t1) + ", step " + shortest(t.step) + " d";
  const double per_day = 1.0 / t.step;
  // A step that divides the day evenly is also shown as a fraction, so 1/48 adds "(1/48 d)". A
  // step of 0.03 gives 33.33 per day and adds nothing.
  if (std::fabs(per_day - std::round(per_day)) < 1e-9) s += fmt(" (1/%.0f d)", std::round(per_day));
  s += fmt(", %lld samples\n", static_cast<long long>(t.samples));
  return s;
}

// Has no newline on purpose: the formula appended after it completes the same header line.
const char *kTimeLine = "fday = days since 2000-01-01T00:00 UT (JD(UT) = 2451544.5 + fday); ";

} // namespace

// Writes four header lines and then 83 * 13 = 1079 rows with one coefficient each. The format
// gives 17 significant digits, enough to read back the same double. Readers that go by position
// depend on the loop order.
std::string sm_file_text(const Tables &t, const std::string &source) {
  std::string out = first_line("SM", t, source);
  out += fmt("%d %d   deg_ext deg_day\n", kDegExt, kDegDay);
  out += kTimeLine;
  out += "R = sum over md of c * harm_d(md, fday)\n";
  out += "   n  msm mgeo   md                        c\n";
  for (int n = 1; n <= kDegExt; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1)
      for (int i2 = 0; i2 <= 2 * n; ++i2)
        for (int md = -kDegDay; md <= kDegDay; ++md)
          out += fmt("%4d %4d %4d %4d %24.16e\n", n, i2m(i1), i2m(i2), md,
                     t.sm[factor_index(n, i1, i2) * kNBasisSm + md + kDegDay]);
  return out;
}

// Has 1079 rows as well, but each carries the 13 annual coefficients of one daily harmonic after
// the four index columns.
std::string gsm_file_text(const Tables &t, const std::string &source) {
  std::string out = first_line("GSM", t, source);
  out += fmt("%d %d %d   deg_ext deg_day deg_ann\n", kDegExt, kDegDay, kDegAnn);
  out += kTimeLine;
  out += "R = sum over md, ma of c * harm_d(md, fday) * harm_a(ma, fday)\n";
  out += "   n mgsm mgeo   md   c for ma = -6 .. 6\n";
  for (int n = 1; n <= kDegExt; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1)
      for (int i2 = 0; i2 <= 2 * n; ++i2)
        for (int md = -kDegDay; md <= kDegDay; ++md) {
          out += fmt("%4d %4d %4d %4d", n, i2m(i1), i2m(i2), md);
          // Points at the 13 consecutive annual coefficients of this factor and daily harmonic,
          // which works because the annual index runs fastest in the table.
          const double *c = &t.gsm[factor_index(n, i1, i2) * kNBasisGsm + (md + kDegDay) * kNAnn];
          for (int j = 0; j < kNAnn; ++j)
            out += fmt(" %24.16e", c[j]);
          out += "\n";
        }
  return out;
}

// ---- Accuracy -------------------------------------------------------------------

namespace {

// Theta is the angle from the z axis, in radians. At theta = 90 degrees and phi = 0, north is +z,
// east is +y and down is -x.
Vec3 local_to_cart(double theta, double phi, const Vec3 &ned) {
  const double ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
  const Vec3 north{-ct * cp, -ct * sp, st}, east{-sp, cp, 0.0}, down{-st * cp, -st * sp, -ct};
  Vec3 v{};
  for (int k = 0; k < 3; ++k)
    v[k] = ned[0] * north[k] + ned[1] * east[k] + ned[2] * down[k];
  return v;
}

// Inverse of local_to_cart for the same angles: the three directions are orthonormal, so dot
// products recover the components.
Vec3 cart_to_local(double theta, double phi, const Vec3 &v) {
  const double ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
  const Vec3 north{-ct * cp, -ct * sp, st}, east{-sp, cp, 0.0}, down{-st * cp, -st * sp, -ct};
  return {dot(v, north), dot(v, east), dot(v, down)};
}

// Only the three field components are kept; the remaining outputs must still have storage because
// the routine takes pointers to them. The array sizes 10 and 15 go with lmax = 3 and must grow
// with it.
Vec3 synth_ext(const std::array<double, 15> &q, double r, double theta, double phi) {
  double p[10], dp[10], dx[15], dy[15], dz[15], dpot[15];
  double x, y, z, h, f, ainc, decl, pot;
  const double ct = std::cos(theta);
  const int lmax = 3, inorm = 1;
  plmbar(p, dp, &ct, &lmax, &inorm);
  magfdz_ext(p, dp, &theta, &phi, &r, &lmax, q.data(), dx, dy, dz, dpot, &x, &y, &z, &h, &f, &ainc,
             &decl, &pot);
  return {x, y, z};
}

Vec3 source_frame_field(const Mat3 &a, const std::array<double, 15> &q, double r, double theta,
                        double phi) {
  const Vec3 u{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
  const Vec3 v = apply(a, u);
  // Rounding in the rotation can push the component just past 1, where acos would return NaN.
  const double ts = std::acos(std::clamp(v[2], -1.0, 1.0));
  const double ps = std::atan2(v[1], v[0]);
  const Vec3 bs = local_to_cart(ts, ps, synth_ext(q, r, ts, ps)); // source Cartesian
  // Back to GEO: b = A^T bs.
  Vec3 b{};
  // Indexing by column applies the transpose, which for a rotation is the inverse.
  for (int k = 0; k < 3; ++k)
    b[k] = a[0][k] * bs[0] + a[1][k] * bs[1] + a[2][k] * bs[2];
  return cart_to_local(theta, phi, b);
}

} // namespace

// Compares the tables with exact rotations, both as factors and as the field of a single 20 nT
// source coefficient. Needs ntimes of at least 1, since the rms values divide by the counts. A
// given seed repeats the same times and points.
std::vector<AccuracyRow> accuracy(const Tables &t, int ntimes, std::uint64_t seed, double t0,
                                  double t1) {
  const Vec3 d = dipole_axis(t.dipole);
  const ExactRotation rot;
  std::mt19937_64 rng(seed);
  // Drawing cos(theta) evenly, rather than theta, spreads the points evenly over the sphere
  // instead of crowding them near the poles.
  std::uniform_real_distribution<double> ut(t0, t1), uz(-1.0, 1.0), up(0.0, 2.0 * kPi);
  // Groups (frame, n, |ms|): 2 * (2 + 3 + 4) = 18.
  struct Acc {
    double max_dr = 0, sum_dr = 0, max_db = 0, sum_db = 0;
    long long cnt_dr = 0, cnt_db = 0;
  };
  // Indexed by frame, n and |ms|; the entries for n = 0 and for |ms| > n stay unused, which lets n
  // and |ms| serve as indices directly.
  std::array<std::array<std::array<Acc, 4>, 4>, 2> acc{};
  for (int it = 0; it < ntimes; ++it) {
    const double fday = ut(rng);
    const Vec3 s = sun_position(fday).s;
    double theta = std::acos(uz(rng)), phi = up(rng);
    // Keep away from the poles, where the north and east directions are
    // undefined and the synthesis clamps sin(theta).
    theta = std::clamp(theta, 1e-3, kPi - 1e-3);
    for (int frame = 0; frame < 2; ++frame) {
      const Mat3 a = frame == 0 ? sm_frame(d, s) : gsm_frame(d, s);
      const Factors exact = rot.factors(a);
      const Factors table = frame == 0 ? sm_table_factors(t, fday) : gsm_table_factors(t, fday);
      for (int n = 1; n <= 3; ++n)
        for (int i1 = 0; i1 <= 2 * n; ++i1) {
          // Maps the position within a degree to |ms|: 0 gives 0, 1 and 2 give 1, 3 and 4 give 2.
          // The cosine and sine terms thus share a group.
          const int ams = (i1 + 1) / 2;
          Acc &g = acc[frame][n][ams];
          std::array<double, 15> qgeo{}, qsrc{};
          qsrc[n * n - 1 + i1] = 20.0;
          for (int i2 = 0; i2 <= 2 * n; ++i2) {
            const int f = factor_index(n, i1, i2);
            const double e = std::fabs(table[f] - exact[f]);
            g.max_dr = std::max(g.max_dr, e);
            g.sum_dr += e * e;
            ++g.cnt_dr;
            // With a single source coefficient of 20, the GEO coefficients are simply 20 times the
            // row of factors that belongs to it.
            qgeo[n * n - 1 + i2] = 20.0 * table[f];
          }
          const Vec3 bt = synth_ext(qgeo, kRefRadius, theta, phi);
          // The reference evaluates the source in its own frame and turns the vector back, so it
          // uses no rotation factors, neither fitted nor exact, and tests the tables
          // independently.
          const Vec3 be = source_frame_field(a, qsrc, kRefRadius, theta, phi);
          const Vec3 diff{bt[0] - be[0], bt[1] - be[1], bt[2] - be[2]};
          const double e = std::sqrt(dot(diff, diff));
          g.max_db = std::max(g.max_db, e);
          g.sum_db += e * e;
          ++g.cnt_db;
        }
    }
  }
  std::vector<AccuracyRow> rows;
  for (int frame = 0; frame < 2; ++frame)
    for (int n = 1; n <= 3; ++n)
      for (int ams = 0; ams <= n; ++ams) {
        const Acc &g = acc[frame][n][ams];
        AccuracyRow r;
        r.frame = frame;
        r.n = n;
        r.ams = ams;
        r.max_dr = g.max_dr;
        r.rms_dr = std::sqrt(g.sum_dr / static_cast<double>(g.cnt_dr));
        r.max_db = g.max_db;
        // Each time adds one field error per source term, so groups with |ms| > 0 gain two and
        // those with |ms| = 0 gain one. Factor errors are counted separately because each source
        // term has 2n + 1 of them.
        r.rms_db = std::sqrt(g.sum_db / static_cast<double>(g.cnt_db));
        rows.push_back(r);
      }
  return rows;
}

// Bars that belong to a heading are escaped with a backslash, as a Markdown table would otherwise
// take them for column borders.
std::string accuracy_text(const std::vector<AccuracyRow> &rows) {
  std::string out = "| frame | n | \\|ms\\| | max \\|dR\\| | rms \\|dR\\| | 20 nT: max \\|dB\\| "
                    "| rms \\|dB\\| |\n"
                    "|---|---|---|---|---|---|---|\n";
  for (const auto &r : rows)
    out += fmt("| %s | %d | %d | %.2e | %.2e | %.2e nT | %.2e nT |\n", r.frame ? "GSM" : "SM", r.n,
               r.ams, r.max_dr, r.rms_dr, r.max_db, r.rms_db);
  return out;
}

} // namespace orvik::rotgen
