// The error models of the World Magnetic Model, the compass zones and grid
// variation (orvik/navigation.hpp).
#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "orvik/orvik.hpp"

namespace orvik {

namespace {

// Maps model names to error models, and field values at a point to uncertainties, a zone and grid
// variation. error_model narrows error_model_for by degree, while uncertainty copies constant
// components and computes only declination's, which varies with horizontal intensity. Unusable
// input yields nullopt, NaN or Zone::undefined.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Upper-case letters and digits of a name, nothing else.
std::string name_key(std::string_view name) {
  std::string key;
  for (const char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)))
      key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

} // namespace

std::optional<ErrorModel> error_model_for(std::string_view name) noexcept {
  try {
    // Case and punctuation drop out, so "ab-12" finds an entry stored as "AB12".
    const std::string key = name_key(name);
    for (const ErrorModel &em : error_models)
      if (em.model == key) return em;
  } catch (...) { // no memory for the key: no error model found
  }
  return std::nullopt;
}

std::optional<ErrorModel> error_model(const Model &model) noexcept {
  const auto [lo, hi] = model.degree_range();
  // A narrowed range, say 1 to 10 of degree 12, gets no error model even when the name matches.
  if (lo != 1 || hi != model.degree()) return std::nullopt;
  const auto em = error_model_for(model.name());
  if (!em || em->degree != model.degree()) return std::nullopt;
  return em;
}

// Root sum square of a constant and a term growing as H shrinks: offset 0.3 and coefficient 4000
// at H = 10000 give q = 0.4, hence 0.5 degrees.
double declination_uncertainty(const ErrorModel &em, double h_nt) noexcept {
  if (std::isnan(h_nt)) return kNaN;
  const double q = em.d_coefficient / h_nt;
  const double s = std::sqrt(em.d_offset * em.d_offset + q * q);
  return s < 180.0 ? s : 180.0; // also H = 0 (q infinite)
}

Uncertainty uncertainty(const ErrorModel &em, double h_nt) noexcept {
  Uncertainty u;
  u.x = em.x, u.y = em.y, u.z = em.z, u.f = em.f, u.h = em.h;
  u.d = declination_uncertainty(em, h_nt);
  u.i = em.i;
  return u;
}

Zone zone(double h_nt) noexcept {
  // Tested first, because NaN fails both comparisons below and would end as Zone::none.
  if (std::isnan(h_nt)) return Zone::undefined;
  if (h_nt < blackout_limit) return Zone::blackout;
  if (h_nt < caution_limit) return Zone::caution;
  return Zone::none;
}

std::string_view zone_name(Zone z) noexcept {
  switch (z) {
  case Zone::none:
    return "none";
  case Zone::caution:
    return "caution";
  case Zone::blackout:
    return "blackout";
  default:
    break;
  }
  return "NaN";
}

double grid_variation(double declination_deg, double latitude_deg, double longitude_deg) noexcept {
  const double a = std::fabs(latitude_deg);
  // The negated range test also rejects a NaN latitude.
  if (!(a >= grid_variation_latitude && a <= 90.0) || !std::isfinite(longitude_deg)) return kNaN;
  const double lambda = std::remainder(longitude_deg, 360.0);
  const double gv = latitude_deg > 0 ? declination_deg - lambda : declination_deg + lambda;
  // Wraps again, since the sum can leave ±180: declination 30 at longitude 200 north gives lambda
  // -160, then 190, then -170.
  return std::remainder(gv, 360.0);
}

} // namespace orvik
