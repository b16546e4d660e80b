// orvik/constants.hpp - the constants of the orvik field model, defined once
// for the core and every front end (the C++ API includes this header).
//
// The C headers carry the same limits as macros (tmodel.h: MAX_0_DEG,
// ORVIK_MAX_EXT_DEG, ORVIK_MAX_HARM, ORVIK_NCOEFF_EXT, ORVIK_MODEL_NBYTES); the
// core checks at compile time that both agree.
#pragma once

#include <cmath>
#include <cstddef>

namespace orvik {

/// Size in bytes of the model record owned by a Model.
inline constexpr std::size_t record_size = 455744;

/// Reference radius of every expansion, km.
inline constexpr double reference_radius = 6371.2;

/// Value of Est that switches the Est and Ist parts off.
inline constexpr double est_off = 9999.0;

/// Highest degree of the static internal coefficients.
inline constexpr int max_internal_degree = 120;

/// Highest degree of the external (SM, GSM) coefficients and of the rotation
/// tables; the external and induced fields are synthesised to this degree.
inline constexpr int max_external_degree = 3;

/// Number of external coefficients of degrees 1..max_external_degree.
inline constexpr int external_coefficients = max_external_degree * (max_external_degree + 2);

/// Highest daily and annual harmonic number of the rotation tables.
inline constexpr int max_harmonics = 6;

/// Daily angular rate of the rotation series, radians per day (2 pi).
inline constexpr double omega_day = 6.283185307179586;

/// Annual angular rate of the rotation series, radians per day (2 pi / 365.25).
inline constexpr double omega_year = 0.017202423838958484;

/// Phase of harmonic h at time fday (days): (h * rate) * fday, multiplied in
/// that order everywhere, so every caller gets the same bits.
inline double harmonic_phase(int h, double rate, double fday) noexcept {
  return (static_cast<double>(h) * rate) * fday;
}

/// Real factor of harmonic h: 1 for h = 0, cos of the phase for h > 0, sin of
/// the (negative) phase for h < 0.
inline double harmonic_factor(int h, double rate, double fday) noexcept {
  if (h == 0) return 1.0;
  const double a = harmonic_phase(h, rate, fday);
  return h > 0 ? std::cos(a) : std::sin(a);
}

/// Pair form of the harmonic factor: (1, 0) for h = 0, (cos, sin) of the phase
/// for h > 0, (sin, cos) for h < 0. The real part always equals
/// harmonic_factor.
inline void harmonic_pair(int h, double rate, double fday, double &re, double &im) noexcept {
  if (h == 0) {
    re = 1.0;
    im = 0.0;
    return;
  }
  const double a = harmonic_phase(h, rate, fday);
  if (h > 0) {
    re = std::cos(a);
    im = std::sin(a);
  } else {
    re = std::sin(a);
    im = std::cos(a);
  }
}

} // namespace orvik
