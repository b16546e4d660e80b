// Generator of the SM and GSM rotation coefficient files.
//
// From a fixed dipole axis (the degree-1 internal coefficients of a main
// model), a low-precision solar ephemeris and the exact rotation of real
// spherical harmonics of degrees 1 to 3, it fits the Fourier series that the
// library evaluates: daily harmonics -6..6 for SM, daily times annual
// harmonics -6..6 x -6..6 for GSM.
//
// Time: fday counts days from 2000-01-01T00:00 UT, JD(UT) = 2451544.5 + fday.
// GEO frame: X to (0N, 0E), Y to (0N, 90E), Z to the north pole.
// A frame matrix has the source-frame unit axes in GEO as its rows, so that
// u_src = A * u_geo.
//
// Rotation factors are stored in table order: n = 1..3, i1 = 0..2n (source
// order i2m(i1)), i2 = 0..2n (geographic order i2m(i2)); 83 factors in all.
//
// Nothing here keeps global state; every function may run in any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orvik/constants.hpp"

namespace orvik::rotgen {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>; // rows: source axes X, Y, Z written in GEO

// Degrees and harmonics of the files: the limits the library evaluates.
inline constexpr int kDegExt = orvik::max_external_degree; // 3
inline constexpr int kDegDay = orvik::max_harmonics;       // 6
inline constexpr int kDegAnn = orvik::max_harmonics;       // 6
inline constexpr int kNDay = 2 * kDegDay + 1;              // 13 daily harmonics
inline constexpr int kNAnn = 2 * kDegAnn + 1;              // 13 annual harmonics
inline constexpr int kNFactors = 83;                       // sum of (2n+1)^2, n = 1..3
inline constexpr int kNBasisSm = kNDay;                    // 13
inline constexpr int kNBasisGsm = kNDay * kNAnn;           // 169

// Position of factor (n, i1, i2) in table order.
constexpr int factor_offset(int n) { return n == 1 ? 0 : (n == 2 ? 9 : 34); }
constexpr int factor_index(int n, int i1, int i2) {
  return factor_offset(n) + i1 * (2 * n + 1) + i2;
}

using Factors = std::array<double, kNFactors>;

// ---- Geometry -------------------------------------------------------------

struct Dipole {
  double g10 = 0.0, g11 = 0.0, h11 = 0.0; // nT
};

// The static g10, g11, h11 of a main model file at its epoch, read with the
// library's loader. Throws std::runtime_error with the loader's message when
// the file cannot be read. *epoch (when not null) receives the model epoch
// as a decimal year.
Dipole read_model_dipole(const std::string &path, double *epoch = nullptr);

// Unit vector toward the northern geomagnetic pole: -(g11, h11, g10)/|.|,
// for any finite dipole that is not 0 (1e308 and subnormal values too).
Vec3 dipole_axis(const Dipole &dip);

struct Sun {
  Vec3 s{};         // unit vector toward the Sun, GEO
  double dec = 0.0; // declination, degrees
  double lon = 0.0; // east longitude of the subsolar point, degrees, (-180, 180]
};

// The library's low-precision solar ephemeris (orvik::coords::sun: about
// 0.01 degree over 1950-2050).
Sun sun_position(double fday);

// SM: Z = D, Y = unit(D x S), X = Y x Z.
Mat3 sm_frame(const Vec3 &d, const Vec3 &s);
// GSM: X = S, Y = unit(D x S), Z = X x Y.
Mat3 gsm_frame(const Vec3 &d, const Vec3 &s);
// Dipole tilt psi in degrees, sin(psi) = S . D.
double tilt(const Vec3 &d, const Vec3 &s);

// ---- Exact rotation of real spherical harmonics ---------------------------

// R(n; ms -> mg) = (2n+1)/(4 pi) * integral of Y(n,ms)(A u) Y(n,mg)(u),
// by a product quadrature (4 Gauss-Legendre nodes in cos(theta), 8
// longitudes) that is exact for degrees up to 3.
class ExactRotation {
public:
  ExactRotation();
  Factors factors(const Mat3 &a) const;

  // Schmidt semi-normalised harmonics Y(n, m) of degrees 1..3 at the unit
  // vector v, in the coefficient index order (15 values).
  static std::array<double, 15> harmonics(const Vec3 &v);

private:
  static constexpr int kNodes = 32;
  std::array<Vec3, kNodes> node_{};
  // Weighted GEO-side values w_i * Y(n, mg)(u_ij), [coefficient][node].
  std::array<std::array<double, kNodes>, 15> geo_{};
};

// ---- Fourier basis of the evaluator ----------------------------------------

// harm_d: 1 for md = 0, cos((md w) t) for md > 0, sin((md w) t) for md < 0,
// with the library's daily rate orvik::omega_day (orvik::harmonic_factor).
double harm_d(int md, double fday);
// harm_a: the same with the annual rate orvik::omega_year.
double harm_a(int ma, double fday);

// ---- Least-squares fit ------------------------------------------------------

struct FitOptions {
  double t0 = 0.0;
  double t1 = 3652.5;
  double step = 1.0 / 48.0;
  unsigned threads = 0; // 0: all hardware threads; the result does not depend on it
                        // (the work runs on the library's thread pool, orvik::parallel_for)
  // Called with the fraction of samples done, from one thread at a time.
  std::function<void(double)> progress;
};

// The fit span must lie within these days (1950-01-01 and 2050-01-01), the
// range over which the solar ephemeris is accurate to about 0.01 degree.
inline constexpr double kMinSpanDay = -18262.0;
inline constexpr double kMaxSpanDay = 18263.0;

// Most samples a fit takes (the normal equations hold any number; the limit
// keeps a mistyped step from running for hours).
inline constexpr double kMaxSamples = 1e9;

// Number of samples t_k = t0 + (k + 1/2) step of a span; throws
// std::invalid_argument when the span holds more than kMaxSamples steps, is
// not a whole number of steps, has too few samples or lies outside
// kMinSpanDay..kMaxSpanDay.
std::int64_t sample_count(double t0, double t1, double step);

struct Tables {
  Dipole dipole;
  double t0 = 0.0, t1 = 0.0, step = 0.0;
  std::int64_t samples = 0;
  unsigned threads = 0; // threads the fit ran on
  // SM table, 83 * 13 values: sm[f * 13 + md + 6].
  std::vector<double> sm;
  // GSM table, 83 * 169 values: gsm[f * 169 + (md + 6) * 13 + ma + 6].
  std::vector<double> gsm;
};

// Fits both tables. Deterministic: the same bits for any thread count.
// Throws std::invalid_argument on a bad span or dipole.
Tables fit_tables(const Dipole &dip, const FitOptions &opt = {});

// Rotation factors from the fitted series at fday, summed in the order of
// the evaluator (md ascending, then ma ascending).
Factors sm_table_factors(const Tables &t, double fday);
Factors gsm_table_factors(const Tables &t, double fday);

// ---- Files -----------------------------------------------------------------

// Text of the SM and GSM rotation coefficient files. source describes where
// the dipole came from (for the first header line); it may be empty.
std::string sm_file_text(const Tables &t, const std::string &source = {});
std::string gsm_file_text(const Tables &t, const std::string &source = {});

// ---- Accuracy ----------------------------------------------------------------

// Errors of the tables against the exact factors, per frame, degree n and
// |ms|, over random times in [t0, t1) and, for the field, random points at
// r = 6371.2 km with a 20 nT source in one (n, ms).
struct AccuracyRow {
  int frame = 0; // 0 SM, 1 GSM
  int n = 0, ams = 0;
  double max_dr = 0.0, rms_dr = 0.0; // |table - exact| over all mg and times
  double max_db = 0.0, rms_db = 0.0; // |B_table - B_exact|, nT
};
std::vector<AccuracyRow> accuracy(const Tables &t, int ntimes, std::uint64_t seed = 1,
                                  double t0 = 0.0, double t1 = 3652.5);
std::string accuracy_text(const std::vector<AccuracyRow> &rows);

} // namespace orvik::rotgen
