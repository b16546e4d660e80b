// Seeded synthetic models for benchmarks and tests: internal coefficients
// decaying from about 30000 nT at degree 1 to about 0.01 nT at degree 120,
// time derivatives up to degree 20, optional external sections, and rotation
// tables of full size (deg_ext 3, deg_day 6, deg_ann 6). Never model data.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "modelgen/model_text.hpp"

namespace orvik::modelgen {

struct SyntheticOptions {
  std::uint64_t seed = 1;
  int deg_int = 120;
  int deg_sv = 20; // deg_1st, deg_2nd and deg_3rd
  bool external = true;
  double epoch = 2005.0;
};

// Amplitude of degree n: 30000 nT at n = 1 falling geometrically to 0.01 nT
// at n = 120.
inline double synthetic_amplitude(int n) {
  const double rate = std::log(30000.0 / 0.01) / 119.0;
  return 30000.0 * std::exp(-rate * (n - 1));
}

inline MainContent synthetic_main_spec(const SyntheticOptions &o) {
  MainContent s;
  s.epoch = o.epoch;
  s.deg_int = o.deg_int;
  s.deg_1st = s.deg_2nd = s.deg_3rd = o.deg_sv < o.deg_int ? o.deg_sv : o.deg_int;
  auto rng = std::make_shared<std::mt19937_64>(o.seed);
  s.coeff = [rng](int n, int m) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double a = synthetic_amplitude(n);
    CoeffLine c{};
    c[0] = a * u(*rng);
    c[1] = m ? a * u(*rng) : 0.0;
    for (int k = 2; k < 8; k += 2) {
      const double sv = a * 1e-3 / (k * k);
      c[k] = sv * u(*rng);
      c[k + 1] = m ? sv * u(*rng) : 0.0;
    }
    return c;
  };
  if (o.external) {
    s.imfby = std::array<double, 2>{0.2, -0.1};
    s.sm_fac = 1.0;
    s.sm_deg = 3;
    s.gsm_deg = 3;
    std::mt19937_64 ext(o.seed + 7);
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    for (int k = 0; k < 15; ++k)
      s.sm.push_back(k == 0 ? 20.0 : u(ext));
    for (int k = 0; k < 15; ++k)
      s.gsm.push_back(k == 0 ? 15.0 : u(ext));
  }
  return s;
}

// Rotation tables of full size with small seeded values around the identity.
inline double synthetic_rotation(std::uint64_t seed, int n, int ms, int mg, int md, int ma) {
  std::uint64_t h = seed * 0x9E3779B97F4A7C15ull;
  for (int v : {n, ms, mg, md, ma})
    h = (h ^ static_cast<std::uint64_t>(v + 64)) * 0xBF58476D1CE4E5B9ull;
  const double r = static_cast<double>(h >> 11) / 9007199254740992.0 - 0.5;
  const double base = (ms == mg && md == 0 && ma == 0) ? 1.0 : 0.0;
  return base + 0.05 * r / (1 + std::abs(md) + std::abs(ma));
}

inline std::string synthetic_sm_text(std::uint64_t seed = 1) {
  return sm_file_text(3, 6, [seed](int n, int ms, int mg, int md) {
    return synthetic_rotation(seed, n, ms, mg, md, 0);
  });
}

inline std::string synthetic_gsm_text(std::uint64_t seed = 1) {
  return gsm_file_text(3, 6, 6, [seed](int n, int ms, int mg, int md, int ma) {
    return synthetic_rotation(seed + 1, n, ms, mg, md, ma);
  });
}

} // namespace orvik::modelgen
