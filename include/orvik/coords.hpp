// Magnetic coordinates, frames and field lines of a loaded model.
//
// Frames (GEO, MAG, GSM, SM, GSE), the dipole tilt and the subsolar point of
// a time; centred-dipole coordinates and magnetic local time; field-line
// tracing along a model's field, and from it the apex, Modified Apex and
// Quasi-Dipole coordinates (and their inverse), conjugate points, footpoints
// and modip. docs/coords.md has the definitions, conventions and accuracy.
//
// Units: angles in degrees, lengths in km, field in nT, time as fday (days
// from 2000-01-01T00:00 UT). Positions in and out are geodetic (WGS84)
// latitude, longitude and height above the ellipsoid, as the apex
// definitions measure heights there. Every function is thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include <orvik/orvik.hpp>

namespace orvik::coords {

using Vec3 = std::array<double, 3>;
/// A frame: its unit axes X, Y, Z written in GEO Cartesian components, as
/// rows, so that v_frame = M v_GEO (and v_GEO = M^T v_frame).
using Mat3 = std::array<Vec3, 3>;

/// Mean Earth radius R of the apex formulas, km.
inline constexpr double apex_earth_radius = 6371.009;

// ---- Sun -------------------------------------------------------------------

/// The low-precision solar ephemeris of the library (the almanac's mean Sun
/// with the equation of centre to 2g): about 0.01 degree in declination and
/// subsolar longitude over 1950-2050, usable (a few hundredths of a degree)
/// over 1900-2100; every day has 86400 s.
struct Sun {
  Vec3 s{};               ///< unit vector Earth to Sun, GEO
  double declination = 0; ///< degrees (= subsolar latitude)
  double longitude = 0;   ///< east longitude of the subsolar point, degrees, (-180, 180]
  double gmst = 0;        ///< Greenwich mean sidereal time, degrees, 0..360
  double obliquity = 0;   ///< obliquity of the ecliptic, degrees
};
Sun sun(double fday) noexcept;

// ---- Dipole and frames -------------------------------------------------------

/// The centred dipole of degree-1 Gauss coefficients g10, g11, h11 (nT).
struct Dipole {
  double g10 = 0, g11 = 0, h11 = 0; ///< nT
  double b0 = 0;                    ///< sqrt(g10^2 + g11^2 + h11^2), nT
  Vec3 axis{0, 0, 1};               ///< unit vector to the CD north pole, -(g11, h11, g10)/b0
  double pole_latitude = 90;        ///< geocentric latitude of the CD north pole, degrees
  double pole_longitude = 0;        ///< its east longitude, degrees, (-180, 180]
  double moment = 0;                ///< dipole moment, A m^2 (10^7 a^3 b0, a = 6371.2 km)
};
/// The dipole of the coefficients; all zero or non-finite gives NaN fields.
Dipole dipole(double g10, double g11, double h11) noexcept;

enum class Frame { geo, mag, gsm, sm, gse };
/// "geo", "mag", "gsm", "sm", "gse".
std::string_view frame_name(Frame f) noexcept;
/// The frame of a name (as frame_name); throws std::invalid_argument naming it.
Frame frame_from_name(std::string_view name);

/// MAG (centred dipole): Z = axis, Y = unit(z_GEO x axis), X = Y x Z; an
/// axial dipole (z_GEO x axis = 0) gives X = x_GEO, Z = axis, Y = Z x X.
Mat3 mag_axes(const Vec3 &axis) noexcept;
/// SM: Z = axis, Y = unit(axis x sun), X = Y x Z.
Mat3 sm_axes(const Vec3 &axis, const Vec3 &sun) noexcept;
/// GSM: X = sun, Y = unit(axis x sun), Z = X x Y.
Mat3 gsm_axes(const Vec3 &axis, const Vec3 &sun) noexcept;
/// GSE: X = sun, Y = unit(pole x sun), Z = X x Y, pole the ecliptic north
/// pole of date in GEO (from the Sun's GMST and obliquity).
Mat3 gse_axes(const Sun &sun) noexcept;
/// Dipole tilt, degrees: asin(axis . sun), positive when the CD north pole
/// leans toward the Sun.
double tilt(const Vec3 &axis, const Vec3 &sun) noexcept;

/// The frames of one time.
struct Frames {
  Dipole dipole;
  Sun sun;
  double tilt = 0; ///< degrees
  Mat3 mag{}, gsm{}, sm{}, gse{};
  /// GEO to the frame (the identity for GEO).
  Mat3 from_geo(Frame f) const noexcept;
  /// The rotation taking components in `from` to components in `to`.
  Mat3 rotation(Frame from, Frame to) const noexcept;
};
Frames frames(const Dipole &d, double fday) noexcept;

Vec3 rotate(const Mat3 &m, const Vec3 &v) noexcept;
Mat3 transpose(const Mat3 &m) noexcept;
Mat3 multiply(const Mat3 &a, const Mat3 &b) noexcept;

/// Cartesian position (km) of a geodetic point and back.
Vec3 cartesian_from_geodetic(double latitude, double longitude, double height) noexcept;
Geodetic geodetic_from_cartesian(const Vec3 &x) noexcept;
/// Spherical latitude and longitude (degrees) of a Cartesian vector.
struct LatLon {
  double latitude = 0, longitude = 0;
};
LatLon latlon(const Vec3 &x) noexcept;

/// A geodetic (north, east, down) field vector at a geodetic point in GEO
/// Cartesian components, and back.
Vec3 geo_from_ned(const Vec3 &ned, double latitude, double longitude) noexcept;
Vec3 ned_from_geo(const Vec3 &v, double latitude, double longitude) noexcept;

// ---- Centred dipole and MLT ----------------------------------------------------

/// Centred-dipole latitude and longitude of a GEO direction (degrees).
LatLon centred_dipole(const Dipole &d, const Vec3 &x) noexcept;

/// Magnetic local time (hours, 0..24) of magnetic longitude `mlon` with the
/// subsolar point at magnetic longitude `mlon_subsolar`:
/// 12 + wrap180(mlon - mlon_subsolar)/15.
double mlt_from_mlon(double mlon, double mlon_subsolar) noexcept;
/// Its inverse: the magnetic longitude (-180, 180] of an MLT.
double mlon_from_mlt(double mlt, double mlon_subsolar) noexcept;

// ---- Field lines -----------------------------------------------------------------

/// Why a quantity is NaN.
enum class Failure : int {
  none = 0,
  bad_input,       ///< non-finite or out-of-range input
  leaves_domain,   ///< the line goes beyond max_radius (open line or apex too far)
  below_ground,    ///< the line goes below min_radius before reaching its goal
  not_monotonic,   ///< the line turns in dipole latitude (traced then in Cartesian coordinates)
  too_many_steps,  ///< more than max_steps integration steps
  above_apex,      ///< the height asked for is above the line's apex height
  below_reference, ///< apex height below the Modified Apex reference height
  no_convergence,  ///< the inverse did not converge
};
/// One sentence: what failed and what to do.
const char *failure_reason(Failure f) noexcept;

/// The MLT convention: from the centred-dipole longitudes of the point and
/// the subsolar point (default; equal to 12 + SM longitude / 15), or from the
/// point's Quasi-Dipole longitude and the subsolar point's centred-dipole
/// longitude.
enum class MltConvention { centred_dipole, quasi_dipole };

struct Options {
  /// The field traced: Source::internal (default) or Source::total (with the
  /// drivers below; the external part of a model that has one).
  Source source = Source::internal;
  Drivers drivers{};
  /// How the traced field's internal part is summed. Method::regrouped (the
  /// default) is several times faster and within about 1e-14 relative of the
  /// exact field, far below the trace's own error (set by `tolerance`);
  /// Method::exact gives the literal algorithm's field.
  Method method = Method::regrouped;
  /// Modified Apex reference height h_R, km above the ellipsoid.
  double reference_height = 0.0;
  /// Local error tolerance of the integrator per step (radians in dipole
  /// longitude, relative in the dipole L-value); errors scale with it. At
  /// the default 1e-8, QD and apex angles are within 1.3e-6 degrees of a
  /// 1e-12 trace on random points at degree 13 (within 1e-5 degrees with a
  /// margin); 1e-10 gives 3e-8 degrees at about twice the cost
  /// (docs/coords.md).
  double tolerance = 1e-8;
  double max_radius = 1.0e6;  ///< km; lines beyond fail with leaves_domain
  double min_radius = 3480.0; ///< km; lines below fail with below_ground
  int max_steps = 2000;
  /// Trace every line in GEO Cartesian coordinates along its arc length
  /// (slower: a few hundred field evaluations a line). By default lines are
  /// traced in dipole coordinates, and only those that turn in dipole
  /// latitude (near the dip poles) in Cartesian coordinates.
  bool cartesian = false;
  MltConvention mlt = MltConvention::centred_dipole;
  unsigned threads = 0; ///< batch threads, 0 = all; results do not depend on it
};

/// The apex of the field line through a point and its apex coordinates.
struct ApexResult {
  double qd_latitude = 0, qd_longitude = 0; ///< Quasi-Dipole, degrees
  double ma_latitude = 0;                   ///< Modified Apex (longitude = qd_longitude)
  double apex_height = 0;                   ///< h_A, km above the ellipsoid (>= the point's height)
  Geodetic apex{};                          ///< the line's highest point above the ellipsoid
  Failure failure = Failure::none;          ///< of the apex (and QD); MA may fail alone
  Failure ma_failure = Failure::none;
};

/// A point reached along a field line.
struct LinePoint {
  Geodetic point{};
  Failure failure = Failure::none;
};

/// Which end of a field line: the point's own hemisphere or the other one.
enum class Hemisphere { same, conjugate };

/// The columns of Coordinates::compute.
enum Quantity : unsigned {
  q_cd = 1,
  q_qd = 2,
  q_apex = 4,
  q_mlt = 8,
  q_modip = 16,
  q_conjugate = 32,
  q_footpoint = 64,
};

/// Per-point results of Coordinates::compute; NaN where not asked for or failed.
struct Row {
  double cd_lat, cd_lon;
  double qd_lat, qd_lon, ma_lat;
  double apex_height, apex_lat, apex_lon;
  double mlt;
  double modip;
  double conj_lat, conj_lon;
  double foot_lat, foot_lon, foot_conj_lat, foot_conj_lon;
  int failure; ///< the first Failure met (as int), 0 when none
};

class Coordinates {
public:
  /// Works on a copy of the model (later changes of `model` are not seen).
  explicit Coordinates(const Model &model, const Options &opt = {});
  Coordinates(const Coordinates &);
  Coordinates &operator=(const Coordinates &);
  Coordinates(Coordinates &&) noexcept;
  Coordinates &operator=(Coordinates &&) noexcept;
  ~Coordinates();

  const Options &options() const noexcept;
  const Model &model() const noexcept;

  /// The model's degree-1 coefficients at the time and their dipole.
  Dipole dipole(double fday) const noexcept;
  Frames frames(double fday) const noexcept;

  /// Centred-dipole latitude and longitude of a geodetic point (geocentric
  /// direction rotated into MAG).
  LatLon centred_dipole(double fday, double lat, double lon, double height) const noexcept;
  /// Magnetic local time (hours) of a point, by options().mlt.
  double mlt(double fday, double lat, double lon, double height) const noexcept;
  /// Centred-dipole longitude of the subsolar point.
  double subsolar_mlon(double fday) const noexcept;

  /// Apex, Quasi-Dipole and Modified Apex coordinates by tracing.
  ApexResult apex(double fday, double lat, double lon, double height) const noexcept;
  /// Geodetic point at `height` of Quasi-Dipole (or, with modified_apex,
  /// Modified Apex) coordinates, by iteration of apex().
  LinePoint geodetic_from_qd(double fday, double qd_lat, double qd_lon,
                             double height) const noexcept;
  LinePoint geodetic_from_ma(double fday, double ma_lat, double ma_lon,
                             double height) const noexcept;

  /// Where the line through the point crosses `target_height` in a hemisphere.
  LinePoint footpoint(double fday, double lat, double lon, double height, double target_height,
                      Hemisphere hemisphere) const noexcept;
  /// The other end of the line at the point's own height.
  LinePoint conjugate(double fday, double lat, double lon, double height) const noexcept;

  /// Modip (degrees): atan(I / sqrt(cos lat)), I the inclination in radians
  /// of the traced field at the point, lat its geodetic latitude.
  double modip(double fday, double lat, double lon, double height) const noexcept;

  /// Many points (geodetic lat, lon, height; fday scalar or one per point):
  /// the quantities of `what` into rows, threaded by options().threads;
  /// footpoints at `foot_height`. Throws std::invalid_argument on sizes.
  void compute(unsigned what, std::span<const double> fday, std::span<const double> lat,
               std::span<const double> lon, std::span<const double> height, double foot_height,
               std::span<Row> out) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  ApexResult trace_apex(double fday, const Mat3 &mag, double lat, double lon, double height,
                        bool cartesian) const noexcept;
  LinePoint trace_footpoint(double fday, const Mat3 &mag, double lat, double lon, double height,
                            double target, Hemisphere hemisphere, bool cartesian) const noexcept;
};

} // namespace orvik::coords
