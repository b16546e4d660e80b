// orvik/navigation.hpp - what navigation users expect besides the field:
// the published error model of the World Magnetic Model (1-sigma
// uncertainty of each element), the zones where a compass is unreliable,
// grid variation, and time series of the activity drivers.
//
// Included by orvik/orvik.hpp; every function here is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class Model;

// ---- Error model -------------------------------------------------------------

/// The published 1-sigma error model of a core-field model at the Earth's
/// surface: one global value per element (no dependence on position, height
/// or date), except the declination, whose uncertainty grows toward the
/// magnetic poles as the horizontal intensity H falls:
///   sigma_D = sqrt(d_offset^2 + (d_coefficient / H)^2) degrees, at most 180.
struct ErrorModel {
  std::string_view model;       ///< the model's name without separators, e.g. "WMM2025"
  double x, y, z, h, f;         ///< nT
  double i;                     ///< inclination, degrees
  double d_offset;              ///< constant term of sigma_D, degrees
  double d_coefficient;         ///< nT * degrees
  int degree;                   ///< the model's whole degree, to which the numbers apply
  std::string_view description; ///< where the numbers come from (one line)
};

/// The error models orvik knows, by model. WMM2015 carries the constants of
/// the error model of that era's public C header (its label names no model;
/// the attribution to WMM2015 follows the header's date).
inline constexpr ErrorModel error_models[] = {
    {"WMM2025", 137, 89, 141, 133, 138, 0.20, 0.26, 5417, 12,
     "WMM2025 error model (NOAA/NCEI, published with the model)"},
    {"WMMHR2025", 135, 85, 134, 130, 134, 0.19, 0.25, 5205, 133,
     "WMMHR2025 error model (NOAA/NCEI, published with the model)"},
    {"WMM2020", 131, 94, 157, 128, 145, 0.21, 0.26, 5625, 12,
     "WMM2020 error model (NOAA/NCEI, published with the model)"},
    {"WMM2015", 138, 89, 165, 133, 152, 0.22, 0.24, 5432, 12,
     "error model of the WMM2015-era public C header"},
    {"WMM2015V2", 138, 89, 165, 133, 152, 0.22, 0.24, 5432, 12,
     "error model of the WMM2015-era public C header"},
};

/// The error model of a model called `name`: the name is compared without
/// case and without any character other than letters and digits, so the COF
/// header names "WMM-2025" and "WMMHR-2025" find WMM2025 and WMMHR2025. No
/// value for a model without a published error model (IGRF, the three-file
/// model, any other).
std::optional<ErrorModel> error_model_for(std::string_view name) noexcept;

/// The error model of a loaded model, by its name (Model::name(): the COF
/// header's model name), or no value when it has none, when it holds fewer
/// degrees than the whole model (ErrorModel::degree) or when the working
/// degree range is not 1..degree(): the error model describes the whole
/// model, not a part of its sum. So WMMHR2025, which loads only cut to
/// degree 120 of its 133 (degrees 121..133 of its crustal field reach about
/// 300 nT at the surface, more than the sigmas), has none here.
std::optional<ErrorModel> error_model(const Model &model) noexcept;

/// The 1-sigma uncertainties of the elements at one point.
struct Uncertainty {
  double x = 0, y = 0, z = 0, f = 0, h = 0; ///< nT
  double d = 0, i = 0;                      ///< degrees
};

/// sigma_D (degrees) where the horizontal intensity is h_nt (nT), by the
/// formula of ErrorModel; 180 for H = 0 (or any H small enough); NaN for a
/// NaN H.
double declination_uncertainty(const ErrorModel &em, double h_nt) noexcept;

/// Every element's uncertainty where the horizontal intensity is h_nt (nT).
Uncertainty uncertainty(const ErrorModel &em, double h_nt) noexcept;

// ---- Zones -------------------------------------------------------------------

/// Where a magnetic compass can be trusted, by the horizontal intensity H.
enum class Zone {
  none,     ///< H >= 6000 nT
  caution,  ///< 2000 nT <= H < 6000 nT: the compass may be degraded
  blackout, ///< H < 2000 nT: the compass is unreliable
  undefined ///< H is NaN
};

/// Limits of the zones, nT (strict: H = 2000 is caution, H = 6000 none).
inline constexpr double blackout_limit = 2000.0, caution_limit = 6000.0;

/// The zone of a horizontal intensity h_nt (nT).
Zone zone(double h_nt) noexcept;

/// "none", "caution", "blackout" or "NaN" (undefined).
std::string_view zone_name(Zone z) noexcept;

// ---- Grid variation ------------------------------------------------------------

/// Grid variation applies at and beyond this latitude (degrees), north and
/// south: where grid navigation is used.
inline constexpr double grid_variation_latitude = 55.0;

/// Grid variation (degrees, -180..180): the angle from grid north of a polar
/// grid aligned with the Greenwich meridian to magnetic north, D - lambda at
/// latitudes >= 55 and D + lambda at latitudes <= -55 (lambda the east
/// longitude reduced to -180..180, D the declination in degrees). NaN between
/// -55 and 55 degrees (there a grid would be a UTM grid, whose convergence of
/// meridians is not computed) and for NaN input.
double grid_variation(double declination_deg, double latitude_deg, double longitude_deg) noexcept;

// ---- Driver series -------------------------------------------------------------

/// A time-indexed table of the activity drivers Est, Ist and IMF-By (nT),
/// one row per hour, and the rule by which a point takes its drivers:
///
///   each row stands for the clock hour (UTC) that holds its time; a point
///   takes the row of the clock hour that holds its own time. Times are taken
///   to the microsecond: a time half a microsecond or less before a whole hour
///   counts as that hour.
///
/// So an hourly table stamped at the start of each hour (00:00, 01:00, ...)
/// and one stamped at the middle (00:30, 01:30, ...) both work; a table
/// stamped at the end of each hour must be shifted by an hour first. A point
/// whose hour has no row (before the first row, after the last row's hour, a
/// missing hour), or whose row lacks a value, is in a gap: there
/// - a missing Est or Ist gives Est = 9999 (est_off), which switches the Est
///   and Ist parts off;
/// - a missing IMF-By gives IMF-By = 0: the IMF-By part and its induced field
///   contribute nothing;
/// and the lookup reports the gap so that front ends count such points. A
/// NaN time gives NaN drivers and is not a gap.
class DriverSeries {
public:
  /// An empty table: every point is in a gap.
  DriverSeries() = default;
  /// From columns of equal length: the times in days from
  /// 2000-01-01T00:00 UT (finite, |day| < 1e8, in increasing order, at most
  /// one per clock hour) and the drivers in nT. A NaN value, or one whose
  /// magnitude is 9999 or more (the usual fill values), is missing.
  /// @throws std::invalid_argument naming the first offending row.
  DriverSeries(std::vector<double> fday, std::vector<double> est, std::vector<double> ist,
               std::vector<double> imf_by);

  /// Reads a CSV table: a header naming a time column (time, date, datetime
  /// or t: ISO-8601 UTC; year or decimal_year: decimal years; fday, day or
  /// days: days from 2000.0) and the columns est, ist and imf_by (any order,
  /// any case; other columns are ignored), then one row per hour. Fields are
  /// separated by commas (or by the delimiter given; ' ' or '\t': any run
  /// of blanks and tabs); blank lines and lines starting with '#' are
  /// skipped. A missing value is an empty field, NaN,
  /// NA, N/A or a number of magnitude 9999 or more.
  /// @throws std::runtime_error "PATH: cannot open ..." when the file cannot
  ///   be read, and std::invalid_argument "PATH:LINE: what was wrong" for a
  ///   malformed table.
  static DriverSeries read(const std::string &path, char delimiter = ',');
  /// The same from a text in memory; `name` stands for the file in messages.
  static DriverSeries from_text(std::string_view text, const std::string &name,
                                char delimiter = ',');

  /// Number of rows.
  std::size_t size() const noexcept { return hour_.size(); }
  /// The rows' times (days) and values as given (missing values NaN).
  std::span<const double> times() const noexcept { return fday_; }
  std::span<const double> est() const noexcept { return est_; }
  std::span<const double> ist() const noexcept { return ist_; }
  std::span<const double> imf_by() const noexcept { return imf_by_; }

  /// The drivers at a time (days) by the rule above.
  struct Lookup {
    double est = 0, ist = 0, imf_by = 0;
    bool gap = false; ///< the point is in a gap (see above)
  };
  Lookup at(double fday) const noexcept;

  /// Fills the drivers of many times (est, ist, imf_by of fday.size()
  /// elements each) and returns the number of times in a gap.
  /// @throws std::invalid_argument when the sizes differ.
  std::size_t fill(std::span<const double> fday, std::span<double> est, std::span<double> ist,
                   std::span<double> imf_by) const;

  /// The clock hour that holds a time: hours from 2000-01-01T00:00 UT,
  /// rounded down, the time taken to the microsecond. No value for a NaN
  /// time or |day| >= 1e8.
  static std::optional<std::int64_t> hour_of(double fday) noexcept;

private:
  std::vector<std::int64_t> hour_;
  std::vector<double> fday_, est_, ist_, imf_by_;
};

} // namespace orvik
