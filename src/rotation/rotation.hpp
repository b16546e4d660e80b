// Time base and harmonic factors shared by the SM and GSM rotations and by the
// fast external field. The phase of harmonic h is (h * rate) * fday, formed in
// that order everywhere, so every caller gets the same bits.
#pragma once

#include <cmath>

namespace orvik::detail {

// Daily angular rate, 2*pi per day.
inline constexpr double kOmegaDay = 6.283185307179586;
// Annual angular rate, 2*pi per 365.25 days.
inline constexpr double kOmegaYear = 0.017202423838958484;

// Capacity of the transfer arrays: degree 3 (15 coefficients), harmonics 0..6.
inline constexpr int kGreenNCoeff = 15;
inline constexpr int kGreenMaxHarm = 6;

inline double harmonic_phase(int h, double rate, double fday) {
  return (static_cast<double>(h) * rate) * fday;
}

// Real factor of harmonic h: 1 for h = 0, cos of the phase for h > 0, sin of
// the (negative) phase for h < 0.
inline double harmonic_factor(int h, double rate, double fday) {
  if (h == 0) return 1.0;
  const double a = harmonic_phase(h, rate, fday);
  return h > 0 ? std::cos(a) : std::sin(a);
}

// Pair form: (1, 0) for h = 0, (cos, sin) for h > 0, (sin, cos) for h < 0.
// The real part always equals harmonic_factor.
inline void harmonic_pair(int h, double rate, double fday, double &re, double &im) {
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

} // namespace orvik::detail
