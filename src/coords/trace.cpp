// Field-line tracing in centred-dipole coordinates (trace.hpp).
#include "coords/trace.hpp"

#include <cmath>
#include <numbers>

namespace orvik::coords::detail {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
// Lines are followed up to this dipole latitude (radians, 89.9 degrees).
constexpr double kMaxLat = 89.9 * kDeg;

using Y = std::array<double, 3>;

// Dormand-Prince 5(4) tableau.
constexpr double a21 = 1.0 / 5;
constexpr double a31 = 3.0 / 40, a32 = 9.0 / 40;
constexpr double a41 = 44.0 / 45, a42 = -56.0 / 15, a43 = 32.0 / 9;
constexpr double a51 = 19372.0 / 6561, a52 = -25360.0 / 2187, a53 = 64448.0 / 6561,
                 a54 = -212.0 / 729;
constexpr double a61 = 9017.0 / 3168, a62 = -355.0 / 33, a63 = 46732.0 / 5247, a64 = 49.0 / 176,
                 a65 = -5103.0 / 18656;
constexpr double b1 = 35.0 / 384, b3 = 500.0 / 1113, b4 = 125.0 / 192, b5 = -2187.0 / 6784,
                 b6 = 11.0 / 84;
constexpr double er1 = 71.0 / 57600, er3 = -71.0 / 16695, er4 = 71.0 / 1920,
                 er5 = -17253.0 / 339200, er6 = 22.0 / 525, er7 = -1.0 / 40;
// Continuous output of order 4 (Hairer, Norsett and Wanner).
constexpr double d1 = -12715105075.0 / 11282082432.0, d3 = 87487479700.0 / 32700410799.0,
                 d4 = -10690763975.0 / 1880347072.0, d5 = 701980252875.0 / 199316789632.0,
                 d6 = -1453857185.0 / 822651844.0, d7 = 69997945.0 / 29380423.0;

// The continuous output of one accepted step.
struct Dense {
  double lam0 = 0, h = 0;
  std::array<Y, 5> r{};
  LineState at(double t) const {
    const double t1 = 1.0 - t;
    LineState s;
    s.lam = lam0 + t * h;
    for (int i = 0; i < 3; ++i)
      s.y[i] = r[0][i] + t * (r[1][i] + t1 * (r[2][i] + t * (r[3][i] + t1 * r[4][i])));
    return s;
  }
};

} // namespace

Tracer::Tracer(const Model &model, const Options &opt, double fday, const Mat3 &mag, bool cartesian)
    : model_(model), opt_(opt), fday_(fday), mag_(mag), back_(transpose(mag)),
      cartesian_(cartesian) {}

double Tracer::longitude(const LineState &s) const {
  double d = 0;
  if (cartesian_) {
    const Vec3 p = rotate(mag_, Vec3{s.y[0], s.y[1], s.y[2]});
    d = std::atan2(p[1], p[0]) / kDeg;
  } else {
    d = std::remainder(s.y[1], 2.0 * kPi) / kDeg;
  }
  if (d <= -180.0) d += 360.0;
  return d;
}

double Tracer::hemisphere(const LineState &s) const {
  if (!cartesian_) return s.lam >= 0.0 ? 1.0 : -1.0;
  return rotate(mag_, Vec3{s.y[0], s.y[1], s.y[2]})[2] >= 0.0 ? 1.0 : -1.0;
}

Vec3 Tracer::position(const LineState &s) const {
  if (cartesian_) return {s.y[0], s.y[1], s.y[2]};
  const double cl = std::cos(s.lam), sl = std::sin(s.lam);
  const double r = std::exp(s.y[0]) * cl * cl;
  const Vec3 p{r * cl * std::cos(s.y[1]), r * cl * std::sin(s.y[1]), r * sl};
  return rotate(back_, p);
}

double Tracer::height_of(const LineState &s) const {
  return geodetic_from_cartesian(position(s)).height;
}

Tracer::Eval Tracer::eval(double lam, const Y &y, bool with_height) const {
  Eval e;
  // The GEO position: the state itself, or the dipole state's point.
  const double cl = std::cos(lam), sl = std::sin(lam);
  const double cp = std::cos(y[1]), sp = std::sin(y[1]);
  const Vec3 rhat_cd{cl * cp, cl * sp, sl};
  double r = 0;
  Vec3 x{};
  if (cartesian_) {
    x = {y[0], y[1], y[2]};
    r = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  } else {
    r = std::exp(y[0]) * cl * cl;
    x = rotate(back_, Vec3{r * rhat_cd[0], r * rhat_cd[1], r * rhat_cd[2]});
  }
  if (!(r <= opt_.max_radius)) {
    e.failure = r > opt_.max_radius ? Failure::leaves_domain : Failure::bad_input;
    return e;
  }
  if (!(r >= opt_.min_radius)) {
    e.failure = Failure::below_ground;
    return e;
  }
  const double rho = std::sqrt(x[0] * x[0] + x[1] * x[1]);
  const double theta = std::atan2(rho, x[2]);
  const double phi = std::atan2(x[1], x[0]);
  const Field b = model_.evaluate(
      opt_.source,
      Point{fday_, r, theta, phi, opt_.drivers.est, opt_.drivers.ist, opt_.drivers.imf_by},
      opt_.method);
  // Geocentric north, east, down to GEO Cartesian.
  const double st = rho / r, ct = x[2] / r;
  const double cf = rho > 0.0 ? x[0] / rho : 1.0, sf = rho > 0.0 ? x[1] / rho : 0.0;
  const double br = -b.z, bt = -b.x, bf = b.y;
  const Vec3 bgeo{br * st * cf + bt * ct * cf - bf * sf, br * st * sf + bt * ct * sf + bf * cf,
                  br * ct - bt * st};
  // d state / d variable, and the factor taking the field's upward
  // component to the rate of height.
  double per = 0;
  if (cartesian_) {
    // dx/ds = B/|B|.
    const double bn = std::sqrt(bgeo[0] * bgeo[0] + bgeo[1] * bgeo[1] + bgeo[2] * bgeo[2]);
    if (!(bn > 0.0) || !std::isfinite(bn)) {
      e.failure = Failure::bad_input;
      return e;
    }
    e.f = {bgeo[0] / bn, bgeo[1] / bn, bgeo[2] / bn};
    per = 1.0 / bn;
  } else {
    const Vec3 bcd = rotate(mag_, bgeo);
    const double b_r = bcd[0] * rhat_cd[0] + bcd[1] * rhat_cd[1] + bcd[2] * rhat_cd[2];
    const double b_l = -sl * cp * bcd[0] - sl * sp * bcd[1] + cl * bcd[2];
    const double b_p = -sp * bcd[0] + cp * bcd[1];
    if (!(b_l > 0.0)) {
      e.failure = std::isfinite(b_l) ? Failure::not_monotonic : Failure::bad_input;
      return e;
    }
    e.f = {b_r / b_l + 2.0 * sl / cl, b_p / (b_l * cl), 0.0};
    per = r / b_l;
  }
  e.x = x;
  if (with_height) {
    e.where = geodetic_from_geocentric(r, theta, phi);
    const double la = e.where.latitude * kDeg;
    // cos and sin of phi are cf and sf (x / rho, y / rho).
    const double cla = std::cos(la);
    const Vec3 up{cla * cf, cla * sf, std::sin(la)};
    e.height = e.where.height;
    e.rate = per * (up[0] * bgeo[0] + up[1] * bgeo[1] + up[2] * bgeo[2]);
  }
  return e;
}

Failure Tracer::start(double lat, double lon, double height, LineState &s, double &rate) const {
  if (!std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(height) || lat < -90.0 ||
      lat > 90.0)
    return Failure::bad_input;
  const Vec3 x = cartesian_from_geodetic(lat, lon, height);
  if (cartesian_) {
    s.lam = 0.0;
    s.y = {x[0], x[1], x[2]};
    const Eval e = eval(s.lam, s.y, true);
    rate = e.rate;
    first_ = e;
    first_state_ = s;
    has_first_ = true;
    return e.failure;
  }
  const Vec3 p = rotate(mag_, x);
  const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  if (!(r > 0.0)) return Failure::bad_input;
  s.lam = std::atan2(p[2], std::hypot(p[0], p[1]));
  if (std::fabs(s.lam) >= kMaxLat) return Failure::leaves_domain;
  const double cl = std::cos(s.lam);
  s.y = {std::log(r / (cl * cl)), std::atan2(p[1], p[0]), 0.0};
  const Eval e = eval(s.lam, s.y, true);
  rate = e.rate;
  first_ = e;
  first_state_ = s;
  has_first_ = true;
  return e.failure;
}

TraceEnd Tracer::run(const LineState &s0, double dir, Goal goal, double target) const {
  TraceEnd out;
  // Cartesian steps take a tenth of the tolerance: the lines that need
  // them are long and their position errors are not damped as the dipole
  // state's are.
  const double tol = (opt_.tolerance > 0.0 ? opt_.tolerance : 1e-10) * (cartesian_ ? 0.1 : 1.0);
  LineState s = s0;
  // The start's field, when start() just evaluated it at this state.
  Eval e0 = has_first_ && first_state_.lam == s.lam && first_state_.y == s.y
                ? first_
                : eval(s.lam, s.y, true);
  if (e0.failure != Failure::none) {
    out.failure = e0.failure;
    return out;
  }
  // Lengths of the variable: radians, or km of arc in Cartesian coordinates.
  auto scale_at = [&](const LineState &st) {
    return cartesian_ ? std::sqrt(st.y[0] * st.y[0] + st.y[1] * st.y[1] + st.y[2] * st.y[2]) : 1.0;
  };
  double step = dir * 0.05 * scale_at(s);
  auto finish = [&](const LineState &st) {
    out.state = st;
    out.x = position(st);
    out.where = geodetic_from_cartesian(out.x);
  };
  // One Dormand-Prince step of length h from s (k1 its slope): the
  // solution and the inner slopes.
  struct Trial {
    Y y1{}, k2{}, k3{}, k4{}, k5{}, k6{};
    Failure fail = Failure::none;
  };
  auto trial = [&](const LineState &st, const Y &k1, double h) {
    Trial t;
    Y yt{};
    auto stage = [&](double c, const Y &yy, Y &k) {
      if (t.fail != Failure::none) return;
      const Eval e = eval(st.lam + c * h, yy, false);
      t.fail = e.failure;
      k = e.f;
    };
    for (int i = 0; i < 3; ++i)
      yt[i] = st.y[i] + h * a21 * k1[i];
    stage(1.0 / 5, yt, t.k2);
    for (int i = 0; i < 3; ++i)
      yt[i] = st.y[i] + h * (a31 * k1[i] + a32 * t.k2[i]);
    stage(3.0 / 10, yt, t.k3);
    for (int i = 0; i < 3; ++i)
      yt[i] = st.y[i] + h * (a41 * k1[i] + a42 * t.k2[i] + a43 * t.k3[i]);
    stage(4.0 / 5, yt, t.k4);
    for (int i = 0; i < 3; ++i)
      yt[i] = st.y[i] + h * (a51 * k1[i] + a52 * t.k2[i] + a53 * t.k3[i] + a54 * t.k4[i]);
    stage(8.0 / 9, yt, t.k5);
    for (int i = 0; i < 3; ++i)
      yt[i] = st.y[i] +
              h * (a61 * k1[i] + a62 * t.k2[i] + a63 * t.k3[i] + a64 * t.k4[i] + a65 * t.k5[i]);
    stage(1.0, yt, t.k6);
    for (int i = 0; i < 3; ++i)
      t.y1[i] =
          st.y[i] + h * (b1 * k1[i] + b3 * t.k3[i] + b4 * t.k4[i] + b5 * t.k5[i] + b6 * t.k6[i]);
    return t;
  };
  // The state at fraction f of the step of length h from st: a step of its
  // own (the continuous output's error is larger than the step's).
  auto exact_at = [&](const LineState &st, const Y &k1, double h, double f, const Dense &dense) {
    const Trial t = trial(st, k1, f * h);
    if (t.fail != Failure::none) return dense.at(f);
    LineState r;
    r.lam = st.lam + f * h;
    r.y = t.y1;
    return r;
  };
  for (int n = 0; n < opt_.max_steps; ++n) {
    const double scale = scale_at(s);
    if (!cartesian_) {
      // Keep inside the latitudes the variable can take.
      const double room = dir > 0 ? kMaxLat - s.lam : s.lam + kMaxLat;
      if (room <= 1e-12) {
        out.failure = Failure::leaves_domain;
        return out;
      }
      if (std::fabs(step) > room) step = dir * room;
    }
    const double h = step;
    const Y &k1 = e0.f;
    const Trial tr = trial(s, k1, h);
    Failure fail = tr.fail;
    const Y &k3 = tr.k3, &k4 = tr.k4, &k5 = tr.k5, &k6 = tr.k6, &y1 = tr.y1;
    Y k7{};
    Eval e1;
    if (fail == Failure::none) {
      e1 = eval(s.lam + h, y1, true);
      fail = e1.failure;
      k7 = e1.f;
    }
    if (fail != Failure::none) {
      // A trial outside the domain: a shorter step, until it is the line itself.
      if (std::fabs(h) < 1e-7 * scale) {
        out.failure = fail;
        return out;
      }
      step = h / 4;
      continue;
    }
    double err = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double d =
          h * (er1 * k1[i] + er3 * k3[i] + er4 * k4[i] + er5 * k5[i] + er6 * k6[i] + er7 * k7[i]) /
          (tol * scale);
      err += d * d;
    }
    err = std::sqrt(err / (cartesian_ ? 3 : 2));
    if (err > 1.0) {
      step = h * std::fmax(0.2, 0.9 * std::pow(err, -0.2));
      continue;
    }
    Dense dense;
    dense.lam0 = s.lam;
    dense.h = h;
    for (int i = 0; i < 3; ++i) {
      const double dy = y1[i] - s.y[i];
      const double bspl = h * k1[i] - dy;
      dense.r[0][i] = s.y[i];
      dense.r[1][i] = dy;
      dense.r[2][i] = bspl;
      dense.r[3][i] = dy - h * k7[i] - bspl;
      dense.r[4][i] =
          h * (d1 * k1[i] + d3 * k3[i] + d4 * k4[i] + d5 * k5[i] + d6 * k6[i] + d7 * k7[i]);
    }
    // Heights along the step, in the direction of travel the rate is
    // dir * rate (km per radian).
    const double up0 = dir * e0.rate, up1 = dir * e1.rate;
    double t_lo = 0.0, t_hi = 1.0;
    bool apex_here = false;
    if (up0 > 0.0 && up1 <= 0.0 && !out.apex_passed) {
      // The highest point of the step: where the rate of height along the
      // line vanishes, by false position (Illinois) on the field's own rate
      // at states of the continuous output.
      double a = 0.0, b = 1.0, fa = up0, fb = up1, ta = 0.0;
      // The first trial: the top of the cubic through the heights and rates
      // at the step's ends.
      {
        const double q0 = up0 * std::fabs(h), q1 = up1 * std::fabs(h);
        const double c2 = 3.0 * (e1.height - e0.height) - 2.0 * q0 - q1,
                     c3 = 2.0 * (e0.height - e1.height) + q0 + q1;
        double lo = 0.0, hi = 1.0;
        for (int it = 0; it < 50; ++it) {
          const double m = 0.5 * (lo + hi);
          if (q0 + (2.0 * c2 + 3.0 * c3 * m) * m > 0.0)
            lo = m;
          else
            hi = m;
        }
        ta = 0.5 * (lo + hi);
      }
      int side = 0;
      double tp = 0.0, fp = 0.0, tcur = 0.0, fcur = 0.0; // the last two trials, for a secant
      for (int it = 0; it < 60; ++it) {
        if (it > 0) {
          const double sec = fp != fcur ? tcur - fcur * (tcur - tp) / (fcur - fp) : -1.0;
          ta = sec > a && sec < b ? sec : (a * fb - b * fa) / (fb - fa);
          tp = tcur, fp = fcur;
        }
        if (!(ta > a && ta < b)) ta = 0.5 * (a + b);
        const LineState st = dense.at(ta);
        const Eval ev = eval(st.lam, st.y, true);
        const double fc = ev.failure == Failure::none ? dir * ev.rate : 0.0;
        tcur = ta, fcur = fc;
        if (it == 0) tp = fc < 0.0 ? 0.0 : 1.0, fp = fc < 0.0 ? up0 : up1;
        if (fc == 0.0 || b - a < 1e-13) break;
        if (fc < 0.0) {
          b = ta, fb = fc;
          if (side == -1) fa /= 2;
          side = -1;
        } else {
          a = ta, fa = fc;
          if (side == 1) fb /= 2;
          side = 1;
        }
        if (std::fabs(fc) * std::fabs(h) < 1e-6) break; // km: the height is stationary
      }
      out.apex_state = exact_at(s, k1, h, ta, dense);
      out.apex_height = height_of(out.apex_state);
      out.apex_passed = true;
      apex_here = true;
      if (goal == Goal::apex) {
        finish(out.apex_state);
        return out;
      }
      if (out.apex_height < target) {
        out.failure = Failure::above_apex;
        return out;
      }
      if (goal == Goal::height)
        t_hi = ta;
      else
        t_lo = ta;
    }
    const bool want = goal == Goal::height ? (!out.apex_passed || apex_here)
                                           : (goal == Goal::height_after && out.apex_passed);
    if (goal != Goal::apex && want) {
      const double f_lo = (t_lo == 0.0 ? e0.height : height_of(dense.at(t_lo))) - target;
      const double f_hi = (t_hi == 1.0 ? e1.height : height_of(dense.at(t_hi))) - target;
      if ((f_lo < 0.0 && f_hi >= 0.0) || (f_lo > 0.0 && f_hi <= 0.0)) {
        // Illinois false position on the continuous output.
        double a = t_lo, b = t_hi, fa = f_lo, fb = f_hi;
        int side = 0;
        for (int it = 0; it < 100 && b - a > 1e-15; ++it) {
          const double c = (a * fb - b * fa) / (fb - fa);
          const double fc = height_of(dense.at(c)) - target;
          if (fc == 0.0) {
            a = b = c;
            break;
          }
          if ((fc < 0.0) == (fb < 0.0)) {
            b = c, fb = fc;
            if (side == -1) fa /= 2;
            side = -1;
          } else {
            a = c, fa = fc;
            if (side == 1) fb /= 2;
            side = 1;
          }
          if (std::fabs(fc) < 1e-10) {
            a = b = c;
            break;
          }
        }
        finish(exact_at(s, k1, h, 0.5 * (a + b), dense));
        return out;
      }
    }
    if (goal == Goal::height && out.apex_passed) {
      out.failure = Failure::above_apex;
      return out;
    }
    s.lam += h;
    s.y = y1;
    e0 = e1;
    step = h * std::fmin(5.0, std::fmax(0.2, 0.9 * std::pow(std::fmax(err, 1e-10), -0.2)));
  }
  out.failure = Failure::too_many_steps;
  return out;
}

} // namespace orvik::coords::detail
