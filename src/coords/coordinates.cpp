// Coordinates: the model-bound magnetic coordinates (coords.hpp).
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "coords/trace.hpp"
#include "orvik/coords.hpp"

namespace orvik::coords {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
const double kNaN = std::nan("");

// std::remainder returns -180 to 180, so a single shift puts the lower end onto 180 and the result
// lies in (-180, 180]: 190 becomes -170, and 540 gives -180 and then 180.
double wrap180(double x) {
  double r = std::remainder(x, 360.0);
  if (r <= -180.0) r += 360.0;
  return r;
}

// Latitude of an apex-height relation: +-acos(sqrt((R + h)/(R + hA))).
double apex_latitude(double h, double h_apex, double sign) {
  // A height ratio of 0.25 has root 0.5 and gives 60 degrees. The fmin holds the ratio at 1 when
  // rounding puts h just above the apex, so that the latitude is 0 and not NaN.
  const double c2 = (apex_earth_radius + h) / (apex_earth_radius + h_apex);
  return sign * std::acos(std::sqrt(std::fmin(1.0, c2))) / kDeg;
}

// Sets failure and ma_failure to the same code, so a reader of the Modified Apex latitude alone
// still sees why it is NaN.
ApexResult apex_failure(Failure f) {
  ApexResult r;
  r.qd_latitude = r.qd_longitude = r.ma_latitude = r.apex_height = kNaN;
  r.apex = {kNaN, kNaN, kNaN};
  r.failure = r.ma_failure = f;
  return r;
}

LinePoint point_failure(Failure f) { return {{kNaN, kNaN, kNaN}, f}; }

} // namespace

// The texts are string literals, so the pointer stays valid and the caller must not free it.
const char *failure_reason(Failure f) noexcept {
  switch (f) {
  case Failure::none:
    return "";
  case Failure::bad_input:
    return "non-finite or out-of-range input: give latitude -90..90, finite longitude and height";
  case Failure::leaves_domain:
    return "the field line leaves the domain (apex beyond max_radius or too near the dipole "
           "pole): raise max_radius or take a lower latitude";
  case Failure::below_ground:
    return "the field line goes below min_radius before reaching its goal";
  case Failure::not_monotonic:
    return "the field line turns in dipole latitude (near a dip pole, where the horizontal field "
           "points away from the dipole pole) and cannot be traced in dipole coordinates";
  case Failure::too_many_steps:
    return "the field line needs more than max_steps steps";
  case Failure::above_apex:
    return "the height asked for is above the apex height of the field line";
  case Failure::below_reference:
    return "the apex height is below the Modified Apex reference height: lower the reference "
           "height";
  case Failure::no_convergence:
    return "the inverse did not converge (too near a pole?)";
  }
  // Reached by a value that matches no enumerator, for example a wrong integer cast back to
  // Failure.
  return "unknown failure";
}

struct Coordinates::Impl {
  Model model;
  Model dipole_model; // the same model summed over degree 1 alone
  Options opt;
  Impl(const Model &m, const Options &o) : model(m), dipole_model(m), opt(o) {
    dipole_model.set_degree_range(1, 1);
  }
};

// The Impl is built first and the options are checked afterwards; a throw from the body destroys
// it again through impl_.
Coordinates::Coordinates(const Model &model, const Options &opt)
    : impl_(std::make_unique<Impl>(model, opt)) {
  // The comparisons are negated so that NaN is refused too: with a NaN tolerance, tolerance > 0 is
  // false and the constructor throws.
  if (!(opt.tolerance > 0.0) || !(opt.max_radius > opt.min_radius) || opt.max_steps < 1 ||
      !std::isfinite(opt.reference_height))
    throw std::invalid_argument("orvik::coords::Options: tolerance must be > 0, max_radius > "
                                "min_radius, max_steps >= 1 and reference_height finite");
}
// Copies have an Impl of their own. The source must not be a moved-from object, because its impl_
// is null and is dereferenced here.
Coordinates::Coordinates(const Coordinates &o) : impl_(std::make_unique<Impl>(*o.impl_)) {}
Coordinates &Coordinates::operator=(const Coordinates &o) {
  // The new Impl is complete before it replaces the old one, so an exception while copying leaves
  // this object as it was.
  if (this != &o) impl_ = std::make_unique<Impl>(*o.impl_);
  return *this;
}
Coordinates::Coordinates(Coordinates &&) noexcept = default;
Coordinates &Coordinates::operator=(Coordinates &&) noexcept = default;
// Defaulted here, below the definition of Impl, because unique_ptr needs the complete type to
// delete it.
Coordinates::~Coordinates() = default;

// The reference points into the Impl and dangles once that is destroyed, which includes copy
// assignment to this object.
const Options &Coordinates::options() const noexcept { return impl_->opt; }
const Model &Coordinates::model() const noexcept { return impl_->model; }

Dipole Coordinates::dipole(double fday) const noexcept {
  // On the reference sphere's equator at longitude 0 a degree-1 field is
  // x = -g10, y = -h11, z = -2 g11.
  const Field f = impl_->dipole_model.internal(fday, reference_radius, kPi / 2, 0.0);
  // The arguments are g10, g11, h11, so z comes before y. A field of x = 30000, y = -4500, z =
  // 3000 gives g10 = -30000, g11 = -1500 and h11 = 4500.
  return coords::dipole(-f.x, -0.5 * f.z, -f.y);
}

Frames Coordinates::frames(double fday) const noexcept {
  return coords::frames(dipole(fday), fday);
}

LatLon Coordinates::centred_dipole(double fday, double lat, double lon,
                                   double height) const noexcept {
  // LatLon has no failure code, so NaN in both members is the signal for a bad time.
  if (!std::isfinite(fday)) return {kNaN, kNaN};
  return coords::centred_dipole(dipole(fday), cartesian_from_geodetic(lat, lon, height));
}

double Coordinates::subsolar_mlon(double fday) const noexcept {
  // The Sun's unit vector can stand in for a position because the dipole longitude depends on
  // direction alone.
  return coords::centred_dipole(dipole(fday), sun(fday).s).longitude;
}

double Coordinates::mlt(double fday, double lat, double lon, double height) const noexcept {
  const double ss = subsolar_mlon(fday);
  // This convention traces a field line. A failed trace leaves qd_longitude NaN, which passes
  // through mlt_from_mlon, so the caller gets NaN without a reason.
  if (impl_->opt.mlt == MltConvention::quasi_dipole)
    return mlt_from_mlon(apex(fday, lat, lon, height).qd_longitude, ss);
  return mlt_from_mlon(centred_dipole(fday, lat, lon, height).longitude, ss);
}

ApexResult Coordinates::apex(double fday, double lat, double lon, double height) const noexcept {
  // Time is checked here because Tracer::start tests latitude, longitude and height but not fday.
  if (!std::isfinite(fday)) return apex_failure(Failure::bad_input);
  const Mat3 mag = mag_axes(dipole(fday).axis);
  // In dipole coordinates; a line that turns in dipole latitude again in
  // Cartesian coordinates.
  ApexResult r = trace_apex(fday, mag, lat, lon, height, impl_->opt.cartesian);
  // The second trace begins again from the given point. The tracer reports not_monotonic in its
  // dipole branch alone, so a Cartesian first trace is not repeated.
  if (r.failure == Failure::not_monotonic) r = trace_apex(fday, mag, lat, lon, height, true);
  return r;
}

ApexResult Coordinates::trace_apex(double fday, const Mat3 &mag, double lat, double lon,
                                   double height, bool cartesian) const noexcept {
  ApexResult r;
  const detail::Tracer tr(impl_->model, impl_->opt, fday, mag, cartesian);
  detail::LineState s;
  double rate = 0;
  // On success rate is the change of height per unit of the line variable, which grows along the
  // field. Its sign therefore tells which way is up, and zero means that the height is stationary
  // here.
  if (Failure f = tr.start(lat, lon, height, s, rate); f != Failure::none) return apex_failure(f);
  // The hemisphere: + where the line rises toward the dipole equator (the
  // field points down, northern magnetic hemisphere).
  double sign = rate < 0.0 ? 1.0 : -1.0;
  // The point is its own apex, so nothing is traced. The quasi-dipole latitude is then 0 whatever
  // the sign, but the Modified Apex latitude is not when the point lies above the reference
  // height, so the hemisphere still has to be found.
  if (rate == 0.0) {
    sign = tr.hemisphere(s);
    r.apex = {lat, wrap180(lon), height};
    r.apex_height = height;
    r.qd_longitude = tr.longitude(s);
  } else {
    // The direction takes the sign of rate so that the trace starts uphill: forward along the
    // field in the south, backward in the north.
    const detail::TraceEnd e = tr.run(s, rate > 0.0 ? 1.0 : -1.0, detail::Goal::apex, 0.0);
    if (e.failure != Failure::none) return apex_failure(e.failure);
    r.apex = e.where;
    // Integration error can put the computed apex slightly below the starting point. The apex
    // cannot be lower than a point on its own line, so the larger height is kept.
    r.apex_height = std::fmax(height, e.apex_height);
    r.qd_longitude = tr.longitude(e.state);
  }
  r.qd_latitude = apex_latitude(height, r.apex_height, sign);
  // A low apex spoils the Modified Apex latitude alone. With a reference height of 110 and an apex
  // at 100, the quasi-dipole values stay valid and failure stays none, while ma_failure tells the
  // reason.
  if (r.apex_height < impl_->opt.reference_height) {
    r.ma_latitude = kNaN;
    r.ma_failure = Failure::below_reference;
  } else {
    r.ma_latitude = apex_latitude(impl_->opt.reference_height, r.apex_height, sign);
  }
  return r;
}

LinePoint Coordinates::footpoint(double fday, double lat, double lon, double height, double target,
                                 Hemisphere hemi) const noexcept {
  // The target needs its own check because it is not passed to Tracer::start.
  if (!std::isfinite(fday) || !std::isfinite(target)) return point_failure(Failure::bad_input);
  const Mat3 mag = mag_axes(dipole(fday).axis);
  LinePoint p = trace_footpoint(fday, mag, lat, lon, height, target, hemi, impl_->opt.cartesian);
  if (p.failure == Failure::not_monotonic)
    p = trace_footpoint(fday, mag, lat, lon, height, target, hemi, true);
  return p;
}

LinePoint Coordinates::trace_footpoint(double fday, const Mat3 &mag, double lat, double lon,
                                       double height, double target, Hemisphere hemi,
                                       bool cartesian) const noexcept {
  const detail::Tracer tr(impl_->model, impl_->opt, fday, mag, cartesian);
  detail::LineState s;
  double rate = 0;
  if (Failure f = tr.start(lat, lon, height, s, rate); f != Failure::none) return point_failure(f);
  const double up = rate > 0.0 ? 1.0 : -1.0;
  // This has to be answered without a trace. The root search in Tracer::run wants heights strictly
  // on either side of the target, so a start exactly at the target shows no crossing, and the
  // climb would end in above_apex. It stands after start() so that bad points are still refused.
  if (hemi == Hemisphere::same && target == height) return {{lat, wrap180(lon), height}, {}};
  detail::TraceEnd e;
  if (rate == 0.0) {
    // The point is its own apex: both ends are below it, one each way.
    if (target > height) return point_failure(Failure::above_apex);
    // Reached for the conjugate hemisphere: a point at its own apex is its own conjugate.
    if (target == height) return {{lat, wrap180(lon), height}, {}};
    const double north = tr.hemisphere(s);
    // Neither direction climbs, so the hemisphere picks the end. At dipole latitude +2 north is 1:
    // the same side runs toward higher latitude with 1, the conjugate side across the equator with
    // -1.
    e = tr.run(s, hemi == Hemisphere::same ? north : -north, detail::Goal::height, target);
  } else if (hemi == Hemisphere::same) {
    // A lower target is reached by walking away from the apex, a higher one by climbing. If the
    // climb passes the apex first, run() reports above_apex.
    e = tr.run(s, target < height ? -up : up, detail::Goal::height, target);
  } else {
    // Climbs in either case and lets height_after ignore crossings before the apex, so the point
    // returned is on the far side.
    e = tr.run(s, up, detail::Goal::height_after, target);
  }
  if (e.failure != Failure::none) return point_failure(e.failure);
  LinePoint out;
  out.point = e.where;
  out.point.height = target; // the crossing's own height, to the root's tolerance
  return out;
}

LinePoint Coordinates::conjugate(double fday, double lat, double lon,
                                 double height) const noexcept {
  // Asking for the conjugate side bypasses the equal-height shortcut, so the line is followed over
  // its apex and down to the starting height.
  return footpoint(fday, lat, lon, height, height, Hemisphere::conjugate);
}

double Coordinates::modip(double fday, double lat, double lon, double height) const noexcept {
  const Geocentric g = geocentric_from_geodetic(lat, lon, height);
  if (!std::isfinite(fday) || !std::isfinite(g.rad)) return kNaN;
  const Field b = impl_->opt.source == Source::internal
                      ? impl_->model.internal(fday, g.rad, g.theta, g.phi)
                      : impl_->model.total(fday, g.rad, g.theta, g.phi, impl_->opt.drivers);
  // Inclination is measured from the geodetic horizontal, so the geocentric components must be
  // turned before the angle is taken.
  const Field gd = to_geodetic_frame(b, g);
  const double inc = std::atan2(gd.z, std::hypot(gd.x, gd.y)); // radians
  // The inclination enters in radians, not as its tangent. For 60 degrees (1.0472) the result is
  // about 46.3 at the equator and about 56 at latitude 60, where the root is 0.7071. With atan2 a
  // vanishing cosine at the poles needs no division.
  return std::atan2(inc, std::sqrt(std::fmax(0.0, std::cos(lat * kDeg)))) / kDeg;
}

namespace {

// Geodetic latitude and longitude at `height` of the point with dipole
// latitude and longitude (lam, phi), degrees, found by Newton on the
// geodetic latitude (the dipole direction of a geodetic point is fixed by
// its geocentric direction, which the height shifts a little).
Geodetic geodetic_of_cd(const Mat3 &mag, double lam, double phi, double height) {
  // The transpose of the MAG rotation is its inverse, so this turns the dipole direction into GEO.
  const Vec3 u = rotate(transpose(mag),
                        Vec3{std::cos(lam * kDeg) * std::cos(phi * kDeg),
                             std::cos(lam * kDeg) * std::sin(phi * kDeg), std::sin(lam * kDeg)});
  const LatLon c = latlon(u);
  // The geodetic latitude whose geocentric direction at this height is c.
  double glat = c.latitude;
  for (int it = 0; it < 8; ++it) {
    const Geocentric g = geocentric_from_geodetic(glat, c.longitude, height);
    const double clat = 90.0 - g.theta / kDeg;
    const double d = c.latitude - clat;
    // The slope is taken as 1, since geodetic and geocentric latitude differ by a fraction of a
    // degree. Near the ground a wanted 45 first gives about 44.81, so the next guess is 45.19. The
    // clamp keeps the guess a valid latitude.
    glat = std::fmax(-90.0, std::fmin(90.0, glat + d));
    if (std::fabs(d) < 1e-13) break;
  }
  return {glat, c.longitude, height};
}

} // namespace

LinePoint Coordinates::geodetic_from_qd(double fday, double qlat, double qlon,
                                        double height) const noexcept {
  LinePoint out;
  auto fail = [&](Failure f) {
    out.point = {kNaN, kNaN, kNaN};
    out.failure = f;
    return out;
  };
  // Height is checked up front because geodetic_of_cd uses it before apex() would refuse it.
  if (!std::isfinite(fday) || !std::isfinite(qlat) || !std::isfinite(qlon) ||
      !std::isfinite(height) || qlat < -90.0 || qlat > 90.0)
    return fail(Failure::bad_input);
  const Mat3 mag = mag_axes(dipole(fday).axis);
  // Chord iteration in dipole coordinates: the Jacobian of QD against
  // dipole latitude and longitude once at the start, by differences.
  double lam = qlat, phi = qlon;
  // The forward map from dipole to quasi-dipole coordinates. Each call traces a field line, or two
  // when apex() repeats it, so the number of calls decides the cost.
  auto qd_of = [&](double l, double p, double &ql, double &qp) {
    const Geodetic g = geodetic_of_cd(mag, l, p, height);
    const ApexResult a = apex(fday, g.latitude, g.longitude, height);
    ql = a.qd_latitude;
    qp = a.qd_longitude;
    return a.failure;
  };
  double ql = 0, qp = 0;
  if (Failure f = qd_of(lam, phi, ql, qp); f != Failure::none) return fail(f);
  // Poleward of 45 degrees the difference is taken toward the equator, so that it does not step
  // over a pole: 80 is compared with 79.99, and -80 with -79.99.
  const double dl = std::fabs(lam) > 45.0 ? -0.01 * (lam > 0 ? 1 : -1) : 0.01;
  const double dp = 0.01;
  double l1, p1, l2, p2;
  if (qd_of(lam + dl, phi, l1, p1) != Failure::none ||
      qd_of(lam, phi + dp, l2, p2) != Failure::none)
    return fail(Failure::no_convergence);
  // Longitude differences are wrapped because the two values can lie on either side of 180:
  // -179.995 minus 179.995 is -359.99, which wraps to 0.01.
  const double j11 = (l1 - ql) / dl, j21 = wrap180(p1 - qp) / dl;
  const double j12 = (l2 - ql) / dp, j22 = wrap180(p2 - qp) / dp;
  const double det = j11 * j22 - j12 * j21;
  // Refuses a nearly singular Jacobian, which would make the corrections huge; the negated form
  // also catches NaN.
  if (!(std::fabs(det) > 1e-6)) return fail(Failure::no_convergence);
  for (int it = 0; it < 40; ++it) {
    const double rl = qlat - ql, rp = wrap180(qlon - qp);
    // The longitude error is weighted by the cosine of latitude to make it a distance on the
    // sphere; at latitude 60 it counts half.
    if (std::fabs(rl) < 1e-10 && std::fabs(rp) * std::cos(qlat * kDeg) < 1e-10) {
      out.point = geodetic_of_cd(mag, lam, phi, height);
      return out;
    }
    // Applies the inverse of the 2 by 2 Jacobian from the start. Keeping it fixed costs one
    // forward map per round where new differences would need three. phi may leave the range of 180
    // degrees, as it is used through its sine and cosine.
    lam += (j22 * rl - j12 * rp) / det;
    phi += (-j21 * rl + j11 * rp) / det;
    lam = std::fmax(-89.9, std::fmin(89.9, lam));
    if (Failure f = qd_of(lam, phi, ql, qp); f != Failure::none) return fail(f);
  }
  return fail(Failure::no_convergence);
}

LinePoint Coordinates::geodetic_from_ma(double fday, double mlat, double mlon,
                                        double height) const noexcept {
  if (!std::isfinite(mlat) || mlat < -90.0 || mlat > 90.0)
    return {{kNaN, kNaN, kNaN}, Failure::bad_input};
  // Both latitudes belong to one apex height, which cancels: cos(qd) = cos(ma) * sqrt((R + h)/(R +
  // h_ref)). If that root is 1.1, a latitude of 60 gives 0.55 and so about 56.6 degrees.
  const double c =
      std::cos(mlat * kDeg) *
      std::sqrt((apex_earth_radius + height) / (apex_earth_radius + impl_->opt.reference_height));
  // A cosine above 1 means that the line does not reach this height: with the same root of 1.1,
  // latitude 10 gives 1.083.
  if (!(c <= 1.0)) return {{kNaN, kNaN, kNaN}, Failure::above_apex};
  // The cosine has lost the hemisphere, so the sign comes from mlat. The longitude is the same in
  // both systems and is passed on unchanged.
  const double qlat = std::copysign(std::acos(c) / kDeg, mlat);
  return geodetic_from_qd(fday, qlat, mlon, height);
}

void Coordinates::compute(unsigned what, std::span<const double> fday, std::span<const double> lat,
                          std::span<const double> lon, std::span<const double> height,
                          double foot_height, std::span<Row> out) const {
  const std::size_t n = out.size();
  // Sizes are checked before the parallel part starts, so a mismatch throws with out untouched.
  if (!scalar_or_per_point(fday.size(), n) || !scalar_or_per_point(lat.size(), n) ||
      !scalar_or_per_point(lon.size(), n) || !scalar_or_per_point(height.size(), n))
    throw std::invalid_argument("orvik::coords::Coordinates::compute: every input needs one value "
                                "or one per point (" +
                                std::to_string(n) + " points)");
  // Blocks need no lock: the inputs are read only, a block writes just its own rows of out, and
  // the tracers are local to the calls.
  parallel_for(n, impl_->opt.threads, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      const double t = per_point(fday, i), la = per_point(lat, i), lo = per_point(lon, i),
                   h = per_point(height, i);
      Row r;
      // Quantities not asked for stay NaN.
      r.cd_lat = r.cd_lon = r.qd_lat = r.qd_lon = r.ma_lat = kNaN;
      r.apex_height = r.apex_lat = r.apex_lon = r.mlt = r.modip = kNaN;
      r.conj_lat = r.conj_lon = r.foot_lat = r.foot_lon = r.foot_conj_lat = r.foot_conj_lon = kNaN;
      r.failure = 0;
      auto note = [&](Failure f) {
        // The first failure wins, in the order apex, Modified Apex, conjugate, footpoint,
        // conjugate footpoint. Later quantities are still computed.
        if (r.failure == 0) r.failure = static_cast<int>(f);
      };
      if (what & q_cd) {
        const LatLon c = centred_dipole(t, la, lo, h);
        r.cd_lat = c.latitude;
        r.cd_lon = c.longitude;
      }
      // One apex trace serves the quasi-dipole values, the apex and, in that convention, the local
      // time.
      if (what & (q_qd | q_apex) ||
          ((what & q_mlt) && impl_->opt.mlt == MltConvention::quasi_dipole)) {
        const ApexResult a = apex(t, la, lo, h);
        note(a.failure);
        if (what & q_qd) {
          r.qd_lat = a.qd_latitude;
          r.qd_lon = a.qd_longitude;
          r.ma_lat = a.ma_latitude;
          if (a.failure == Failure::none) note(a.ma_failure);
        }
        if (what & q_apex) {
          r.apex_height = a.apex_height;
          r.apex_lat = a.apex.latitude;
          r.apex_lon = a.apex.longitude;
        }
        // Takes the longitude already traced, because mlt() would trace the same line again.
        if (what & q_mlt)
          r.mlt = impl_->opt.mlt == MltConvention::quasi_dipole
                      ? mlt_from_mlon(a.qd_longitude, subsolar_mlon(t))
                      : mlt(t, la, lo, h);
      } else if (what & q_mlt) {
        r.mlt = mlt(t, la, lo, h);
      }
      if (what & q_modip) r.modip = modip(t, la, lo, h);
      if (what & q_conjugate) {
        const LinePoint c = conjugate(t, la, lo, h);
        note(c.failure);
        r.conj_lat = c.point.latitude;
        r.conj_lon = c.point.longitude;
      }
      if (what & q_footpoint) {
        // The two ends are traced separately, so one can hold a position while the other is NaN
        // with its failure noted.
        const LinePoint f1 = footpoint(t, la, lo, h, foot_height, Hemisphere::same);
        const LinePoint f2 = footpoint(t, la, lo, h, foot_height, Hemisphere::conjugate);
        note(f1.failure);
        note(f2.failure);
        r.foot_lat = f1.point.latitude;
        r.foot_lon = f1.point.longitude;
        r.foot_conj_lat = f2.point.latitude;
        r.foot_conj_lon = f2.point.longitude;
      }
      out[i] = r;
    }
  });
}

} // namespace orvik::coords
