// Field-line tracing: apex, Quasi-Dipole and Modified Apex coordinates,
// conjugate points, footpoints, modip and the inverse, against the closed
// forms of dipole models, traced reference values of IGRF-14 and the
// properties of a line.
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvik/coords.hpp"

namespace {

using namespace orvik::coords;
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
constexpr double kR = apex_earth_radius;

std::string data_file(const std::string &name) {
  return std::string(ORVIK_SOURCE_DIR) + "/data/" + name;
}
const orvik::Model &igrf() {
  static const orvik::Model m = orvik::Model::from_shc(data_file("IGRF14.shc"));
  return m;
}
double year(double y) { return orvik::day_from_decimal_year(y); }
double angle_diff(double a, double b) { return std::remainder(a - b, 360.0); }

// A static dipole model file (SHC, degree 1 only).
orvik::Model dipole_model(double g10, double g11, double h11) {
  char text[256];
  std::snprintf(text, sizeof text,
                "# dipole\n1 1 1 1 1 2020.0 2020.0\n2020.0\n1 0 %.17g\n1 1 %.17g\n1 -1 %.17g\n",
                g10, g11, h11);
  return orvik::Model::from_text(text, "dipole.shc");
}

// Dipole coordinates (latitude, longitude in radians, radius) of a geodetic point.
struct Cd {
  double lam, phi, r;
};
Cd cd_of(const Dipole &d, double lat, double lon, double h) {
  const Vec3 p = rotate(mag_axes(d.axis), cartesian_from_geodetic(lat, lon, h));
  const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  return {std::asin(p[2] / r), std::atan2(p[1], p[0]), r};
}
// The L-value r / cos^2(lambda) of a dipole line.
double lvalue(const Cd &c) { return c.r / (std::cos(c.lam) * std::cos(c.lam)); }

// The highest geodetic height of the dipole line (L, phi): golden section on
// the closed-form line r = L cos^2(lambda), independent of the tracer.
double dipole_apex_height(const Dipole &d, double L, double phi) {
  const Mat3 back = transpose(mag_axes(d.axis));
  auto h = [&](double lam) {
    const double r = L * std::cos(lam) * std::cos(lam);
    return geodetic_from_cartesian(
               rotate(back, Vec3{r * std::cos(lam) * std::cos(phi),
                                 r * std::cos(lam) * std::sin(phi), r * std::sin(lam)}))
        .height;
  };
  double a = -0.5, b = 0.5;
  const double g = 0.6180339887498949;
  for (int i = 0; i < 200; ++i) {
    const double c = b - g * (b - a), e = a + g * (b - a);
    if (h(c) > h(e))
      b = e;
    else
      a = c;
  }
  return h(0.5 * (a + b));
}

struct DipoleCase {
  const char *name;
  double g10, g11, h11;
};
const DipoleCase kDipoles[] = {{"axial", -30000.0, 0.0, 0.0},
                               {"tilted", -29403.41, -1451.37, 4653.35},
                               {"reversed tilted", 20000.0, 3000.0, -4000.0}};
struct P {
  double lat, lon, h;
};
const P kPoints[] = {{45, 0, 0},    {45, 0, 300}, {70, 110, 110},   {20, -60, 0},   {-35, 150, 400},
                     {-65, -20, 0}, {5, 80, 250}, {-12, -170, 800}, {58, 15, 1500}, {30, 170, 100}};

// In a pure dipole: QD longitude = CD longitude; the apex on the dipole line
// and at its highest geodetic point; QD and MA latitudes from that height;
// conjugate point and footpoints on the same line (same L and longitude).
TEST(CoordsDipoleModel, ClosedForms) {
  for (const DipoleCase &dc : kDipoles) {
    const orvik::Model m = dipole_model(dc.g10, dc.g11, dc.h11);
    Options opt;
    opt.reference_height = 110.0;
    const Coordinates c(m, opt);
    const double t = year(2020.0);
    const Dipole d = c.dipole(t);
    EXPECT_NEAR(d.g10, dc.g10, 1e-9);
    EXPECT_NEAR(d.g11, dc.g11, 1e-9);
    EXPECT_NEAR(d.h11, dc.h11, 1e-9);
    for (const P &p : kPoints) {
      SCOPED_TRACE(std::string(dc.name) + " " + std::to_string(p.lat) + " " +
                   std::to_string(p.lon) + " " + std::to_string(p.h));
      const Cd q = cd_of(d, p.lat, p.lon, p.h);
      const double L = lvalue(q);
      const ApexResult a = c.apex(t, p.lat, p.lon, p.h);
      ASSERT_EQ(a.failure, Failure::none) << failure_reason(a.failure);
      EXPECT_NEAR(angle_diff(a.qd_longitude, q.phi / kDeg), 0.0, 1e-8);
      const Cd qa = cd_of(d, a.apex.latitude, a.apex.longitude, a.apex.height);
      EXPECT_NEAR(lvalue(qa) / L - 1.0, 0.0, 1e-12);
      EXPECT_NEAR(angle_diff(qa.phi / kDeg, q.phi / kDeg), 0.0, 1e-8);
      const double ha = std::fmax(p.h, dipole_apex_height(d, L, q.phi));
      EXPECT_NEAR(a.apex_height, ha, 1e-6);
      const double sign = q.lam >= 0 ? 1.0 : -1.0;
      EXPECT_NEAR(a.qd_latitude, sign * std::acos(std::sqrt((kR + p.h) / (kR + ha))) / kDeg, 1e-8);
      EXPECT_NEAR(a.ma_latitude, sign * std::acos(std::sqrt((kR + 110.0) / (kR + ha))) / kDeg,
                  1e-8);
      if (dc.g11 == 0.0) { // axial: the apex on the dipole equator
        EXPECT_NEAR(a.apex_height, L - orvik::wgs84_a, 1e-6);
      }

      const LinePoint cj = c.conjugate(t, p.lat, p.lon, p.h);
      ASSERT_EQ(cj.failure, Failure::none) << failure_reason(cj.failure);
      const Cd qc = cd_of(d, cj.point.latitude, cj.point.longitude, cj.point.height);
      EXPECT_NEAR(lvalue(qc) / L - 1.0, 0.0, 1e-12);
      EXPECT_NEAR(angle_diff(qc.phi / kDeg, q.phi / kDeg), 0.0, 1e-8);
      EXPECT_LT(qc.lam * q.lam, 0.0);
      if (dc.g11 == 0.0) { // axial: the mirror image in the equator
        EXPECT_NEAR(cj.point.latitude, -p.lat, 1e-8);
        EXPECT_NEAR(angle_diff(cj.point.longitude, p.lon), 0.0, 1e-8);
      }
      for (double target : {0.0, 110.0, 2000.0}) {
        for (Hemisphere hs : {Hemisphere::same, Hemisphere::conjugate}) {
          const LinePoint f = c.footpoint(t, p.lat, p.lon, p.h, target, hs);
          if (target > ha) {
            EXPECT_EQ(f.failure, Failure::above_apex);
            continue;
          }
          ASSERT_EQ(f.failure, Failure::none) << failure_reason(f.failure);
          const Cd qf = cd_of(d, f.point.latitude, f.point.longitude, target);
          // cos^2(lambda_f) = (r_f / r) cos^2(lambda): the same L.
          const double want =
              std::acos(std::sqrt(qf.r / L)) * (hs == Hemisphere::same ? sign : -sign);
          EXPECT_NEAR(qf.lam / kDeg, want / kDeg, 1e-8);
          EXPECT_NEAR(angle_diff(qf.phi / kDeg, q.phi / kDeg), 0.0, 1e-8);
        }
      }
    }
  }
}

// The reference table of an axial dipole with geodetic heights: QD latitude
// differs from the geocentric dipole latitude by a few hundredths of a degree.
TEST(CoordsDipoleModel, AxialGeodeticTable) {
  const Coordinates c(dipole_model(-30000.0, 0.0, 0.0));
  struct Case {
    double lat, h, geoc, ha, qd;
  };
  const Case cases[] = {{45, 0, 44.807577, 6271.8747, 44.775366},
                        {45, 300, 44.816235, 6871.8459, 44.785481},
                        {70, 110, 69.878102, 48284.6306, 69.857697},
                        {20, 0, 19.876630, 830.8570, 19.855981}};
  for (const Case &k : cases) {
    const ApexResult a = c.apex(year(2020.0), k.lat, 0.0, k.h);
    EXPECT_NEAR(c.centred_dipole(year(2020.0), k.lat, 0.0, k.h).latitude, k.geoc, 1e-6);
    EXPECT_NEAR(a.apex_height, k.ha, 1e-4);
    EXPECT_NEAR(a.qd_latitude, k.qd, 1e-6);
  }
}

// ---- IGRF-14 ---------------------------------------------------------------------

// Traced reference values (IGRF-14, R = 6371.009 km) to 2e-3 degrees, and
// the published values of the most used fitted expansion within its 0.4
// degree fit error.
TEST(CoordsIgrf, ApexReferenceTable) {
  struct Case {
    double year, lat, lon, h, href, qd, ma, lon_a, ha, pub_qd, pub_lon;
  };
  const double n = NAN;
  const Case cases[] = {
      {2000.0, 60, 15, 100, 300, 56.5577, 55.9754, 94.1126, 14935.71, 56.531288, 94.106842},
      {2030.0, 60, 15, 100, 300, 56.9170, 56.3426, 92.0007, 15346.95, 56.878609, 91.998344},
      {2005.0, -30, 180, 0, 0, -34.4072, n, -101.1500, 2988.56, -34.40, -101.14},
      {2005.0, -30, 180, 6371.0, 0, -34.6151, n, -101.4459, 12441.73, -34.62, -101.46},
      {1998.3, 15, -60, 400, 0, 23.4576, n, 16.6062, 1674.96, 23.42, 16.40},
      {1998.3, 15, 0, 400, 0, 4.8047, n, 74.0285, 447.84, 4.67, 73.95},
      {1998.3, 15, 120, 400, 0, 7.4424, n, -168.5414, 515.54, 7.44, -168.61},
      {1998.3, 40, -60, 250, 110, 47.8288, 48.3780, 20.9461, 8319.20, 47.85, 21.00},
      {1998.3, -40, -60, 250, 110, -27.1034, -28.2702, 8.4610, 1984.31, -27.11, 8.51},
      {1998.3, -10, -60, 250, 110, 0.2489, 8.3648, 11.3851, 250.12, 0.21, 11.19},
      {2020.0, 69.66, 18.94, 0, 110, 66.8948, 66.6845, 100.6358, 35000.75, n, n},
      {2025.0, 0, 0, 0, 0, -13.1970, n, 74.1719, 350.32, n, n}};
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.year) + " " + std::to_string(k.lat) + " " +
                 std::to_string(k.lon));
    Options opt;
    opt.reference_height = k.href;
    const Coordinates c(igrf(), opt);
    const ApexResult a = c.apex(year(k.year), k.lat, k.lon, k.h);
    ASSERT_EQ(a.failure, Failure::none) << failure_reason(a.failure);
    EXPECT_NEAR(a.qd_latitude, k.qd, 2e-3);
    EXPECT_NEAR(angle_diff(a.qd_longitude, k.lon_a), 0.0, 2e-3);
    EXPECT_NEAR(a.apex_height, k.ha, 0.05);
    if (!std::isnan(k.ma)) {
      EXPECT_NEAR(a.ma_latitude, k.ma, 2e-3);
    }
    if (!std::isnan(k.pub_qd)) {
      EXPECT_NEAR(a.qd_latitude, k.pub_qd, 0.4);
      EXPECT_NEAR(angle_diff(a.qd_longitude, k.pub_lon), 0.0, 0.4);
    }
  }
}

TEST(CoordsIgrf, FootpointReferenceTable) {
  struct Case {
    double lat, lon, h, target;
    Hemisphere hs;
    double flat, flon, pub_lat, pub_lon;
  };
  const double n = NAN;
  const Case cases[] = {
      {60, 15, 100, 10000, Hemisphere::same, 31.8833, 17.9055, 31.841467, 17.916636},
      {60, 15, 100, 10000, Hemisphere::conjugate, -25.4904, 27.3451, -25.424889, 27.310427},
      {30, 170, 100, 500, Hemisphere::same, 25.7427, 169.5837, 25.727270, 169.605469},
      {30, 170, 100, 500, Hemisphere::conjugate, -13.6726, 164.1403, -13.766429, 164.242599},
      {60, 15, 100, 100, Hemisphere::conjugate, -52.7877, 44.0325, n, n}};
  const Coordinates c(igrf());
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.lat) + " " + std::to_string(k.target));
    const LinePoint f = c.footpoint(year(2000.0), k.lat, k.lon, k.h, k.target, k.hs);
    ASSERT_EQ(f.failure, Failure::none) << failure_reason(f.failure);
    EXPECT_NEAR(f.point.latitude, k.flat, 2e-3);
    EXPECT_NEAR(angle_diff(f.point.longitude, k.flon), 0.0, 2e-3);
    if (!std::isnan(k.pub_lat)) {
      EXPECT_NEAR(f.point.latitude, k.pub_lat, 0.4);
      EXPECT_NEAR(angle_diff(f.point.longitude, k.pub_lon), 0.0, 0.4);
    }
  }
  // A point mapped to its own height in its own hemisphere is itself.
  const LinePoint s = c.footpoint(year(2000.0), 60, 15, 100, 100, Hemisphere::same);
  EXPECT_EQ(s.point.latitude, 60.0);
  EXPECT_EQ(s.point.longitude, 15.0);
}

// Random points of IGRF-14 at 2026-12-21 (latitudes up to 70 degrees).
std::vector<P> random_points(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> lat(-70.0, 70.0), lon(-180.0, 180.0), h(0.0, 1000.0);
  std::vector<P> v;
  for (int i = 0; i < n; ++i)
    v.push_back({lat(rng), lon(rng), h(rng)});
  return v;
}
const double kToday = orvik::day_from_iso("2026-12-21");

// One line seen from both ends: the same apex, opposite QD and MA
// latitudes, the conjugate of the conjugate is the point, a footpoint maps
// back; halving the tolerance moves nothing by more than the stated 1e-6
// degrees. Points within 50 km of their own apex take only the first checks:
// there the QD latitude and the crossings of a height are ill-conditioned.
TEST(CoordsIgrf, LineProperties) {
  Options opt;
  opt.tolerance = 1e-10;
  opt.reference_height = 110.0;
  const Coordinates c(igrf(), opt);
  Options half = opt;
  half.tolerance = opt.tolerance / 2;
  const Coordinates ch(igrf(), half);
  for (const P &p : random_points(60, 11)) {
    SCOPED_TRACE(std::to_string(p.lat) + " " + std::to_string(p.lon) + " " + std::to_string(p.h));
    const ApexResult a = c.apex(kToday, p.lat, p.lon, p.h);
    ASSERT_EQ(a.failure, Failure::none) << failure_reason(a.failure);
    const LinePoint cj = c.conjugate(kToday, p.lat, p.lon, p.h);
    ASSERT_EQ(cj.failure, Failure::none) << failure_reason(cj.failure);
    const ApexResult b = c.apex(kToday, cj.point.latitude, cj.point.longitude, cj.point.height);
    ASSERT_EQ(b.failure, Failure::none);
    EXPECT_NEAR(angle_diff(b.qd_longitude, a.qd_longitude), 0.0, 1e-6);
    if (a.apex_height - p.h < 50.0) continue;
    EXPECT_NEAR(b.apex_height / a.apex_height, 1.0, 1e-7);
    EXPECT_NEAR(b.apex.latitude, a.apex.latitude, 1e-4);
    EXPECT_NEAR(angle_diff(b.apex.longitude, a.apex.longitude), 0.0, 1e-4);
    EXPECT_NEAR(b.ma_latitude, -a.ma_latitude, 1e-6);
    EXPECT_NEAR(b.qd_latitude, -a.qd_latitude, 1e-6);
    const LinePoint back = c.conjugate(kToday, cj.point.latitude, cj.point.longitude, p.h);
    ASSERT_EQ(back.failure, Failure::none);
    EXPECT_NEAR(back.point.latitude, p.lat, 1e-6);
    EXPECT_NEAR(angle_diff(back.point.longitude, p.lon), 0.0, 1e-6);
    const LinePoint f = c.footpoint(kToday, p.lat, p.lon, p.h, 0.0, Hemisphere::same);
    ASSERT_EQ(f.failure, Failure::none);
    const LinePoint up =
        c.footpoint(kToday, f.point.latitude, f.point.longitude, 0.0, p.h, Hemisphere::same);
    ASSERT_EQ(up.failure, Failure::none);
    EXPECT_NEAR(up.point.latitude, p.lat, 1e-6);
    EXPECT_NEAR(angle_diff(up.point.longitude, p.lon), 0.0, 1e-6);
    const ApexResult ah = ch.apex(kToday, p.lat, p.lon, p.h);
    EXPECT_NEAR(angle_diff(ah.qd_longitude, a.qd_longitude), 0.0, 1e-6);
    EXPECT_NEAR(ah.ma_latitude, a.ma_latitude, 1e-6);
    EXPECT_NEAR(ah.qd_latitude, a.qd_latitude, 1e-6);
    const LinePoint cjh = ch.conjugate(kToday, p.lat, p.lon, p.h);
    EXPECT_NEAR(cjh.point.latitude, cj.point.latitude, 1e-6);
    EXPECT_NEAR(angle_diff(cjh.point.longitude, cj.point.longitude), 0.0, 1e-6);
  }
}

// The defaults (regrouped field, tolerance 1e-8) give QD and MA angles
// within the stated 1e-5 degrees of an exact trace at tolerance 1e-12, and
// the regrouped field traces the exact field's line at a tight tolerance.
TEST(CoordsIgrf, DefaultsWithinTheStatedAccuracy) {
  const Options def;
  ASSERT_EQ(def.method, orvik::Method::regrouped);
  Options ref;
  ref.method = orvik::Method::exact;
  ref.tolerance = 1e-12;
  Options tight_rg;
  tight_rg.tolerance = 1e-11;
  Options tight_ex = tight_rg;
  tight_ex.method = orvik::Method::exact;
  const Coordinates c(igrf(), def), r(igrf(), ref), trg(igrf(), tight_rg), tex(igrf(), tight_ex);
  for (const P &p : random_points(60, 23)) {
    SCOPED_TRACE(std::to_string(p.lat) + " " + std::to_string(p.lon) + " " + std::to_string(p.h));
    const ApexResult a = c.apex(kToday, p.lat, p.lon, p.h), b = r.apex(kToday, p.lat, p.lon, p.h);
    ASSERT_EQ(a.failure, Failure::none) << failure_reason(a.failure);
    ASSERT_EQ(b.failure, Failure::none) << failure_reason(b.failure);
    EXPECT_NEAR(angle_diff(a.qd_longitude, b.qd_longitude), 0.0, 1e-5);
    EXPECT_NEAR(a.apex_height / b.apex_height, 1.0, 1e-6);
    const ApexResult x = trg.apex(kToday, p.lat, p.lon, p.h),
                     y = tex.apex(kToday, p.lat, p.lon, p.h);
    EXPECT_NEAR(angle_diff(x.qd_longitude, y.qd_longitude), 0.0, 1e-8);
    EXPECT_NEAR(x.apex_height / y.apex_height, 1.0, 1e-10);
    // Within 50 km of its own apex the QD latitude is ill-conditioned.
    if (b.apex_height - p.h < 50.0) continue;
    EXPECT_NEAR(a.qd_latitude, b.qd_latitude, 1e-5);
    EXPECT_NEAR(a.ma_latitude, b.ma_latitude, 1e-5);
    EXPECT_NEAR(x.qd_latitude, y.qd_latitude, 1e-8);
  }
}

// Two formulations of one line: in dipole coordinates (the default) and in
// Cartesian coordinates along the arc length give the same coordinates.
TEST(CoordsIgrf, CartesianTracingAgrees) {
  Options cart;
  cart.cartesian = true;
  cart.tolerance = 1e-10;
  cart.reference_height = 110.0;
  Options dip;
  dip.tolerance = 1e-10;
  dip.reference_height = 110.0;
  const Coordinates c(igrf(), cart), d(igrf(), dip);
  for (const P &p : random_points(20, 17)) {
    SCOPED_TRACE(std::to_string(p.lat) + " " + std::to_string(p.lon) + " " + std::to_string(p.h));
    const ApexResult a = c.apex(kToday, p.lat, p.lon, p.h), b = d.apex(kToday, p.lat, p.lon, p.h);
    ASSERT_EQ(a.failure, Failure::none) << failure_reason(a.failure);
    EXPECT_NEAR(angle_diff(a.qd_longitude, b.qd_longitude), 0.0, 1e-6);
    EXPECT_NEAR(a.ma_latitude, b.ma_latitude, 1e-6);
    EXPECT_NEAR(a.apex_height / b.apex_height, 1.0, 1e-7);
    const LinePoint x = c.conjugate(kToday, p.lat, p.lon, p.h),
                    y = d.conjugate(kToday, p.lat, p.lon, p.h);
    ASSERT_EQ(x.failure, Failure::none);
    EXPECT_NEAR(x.point.latitude, y.point.latitude, 1e-6);
    EXPECT_NEAR(angle_diff(x.point.longitude, y.point.longitude), 0.0, 1e-6);
  }
}

// Near the south dip pole the horizontal field points away from the dipole
// pole and the line turns in dipole latitude: traced in Cartesian
// coordinates, with the properties of a line.
TEST(CoordsIgrf, NearTheDipPole) {
  Options opt;
  opt.tolerance = 1e-10;
  const Coordinates c(igrf(), opt);
  for (const P &p :
       {P{-72.296, 141.925, 336.2}, P{-74.417, 101.757, 480.8}, P{-66.0, 139.0, 0.0}}) {
    SCOPED_TRACE(std::to_string(p.lat) + " " + std::to_string(p.lon));
    const ApexResult a = c.apex(kToday, p.lat, p.lon, p.h);
    ASSERT_EQ(a.failure, Failure::none) << failure_reason(a.failure);
    EXPECT_LT(a.qd_latitude, -60.0);
    const LinePoint cj = c.conjugate(kToday, p.lat, p.lon, p.h);
    ASSERT_EQ(cj.failure, Failure::none) << failure_reason(cj.failure);
    EXPECT_GT(cj.point.latitude, 40.0);
    const ApexResult b = c.apex(kToday, cj.point.latitude, cj.point.longitude, p.h);
    ASSERT_EQ(b.failure, Failure::none);
    EXPECT_NEAR(b.apex_height / a.apex_height, 1.0, 1e-7);
    EXPECT_NEAR(angle_diff(b.qd_longitude, a.qd_longitude), 0.0, 1e-6);
    EXPECT_NEAR(b.qd_latitude, -a.qd_latitude, 1e-6);
    const LinePoint back = c.conjugate(kToday, cj.point.latitude, cj.point.longitude, p.h);
    ASSERT_EQ(back.failure, Failure::none);
    EXPECT_NEAR(back.point.latitude, p.lat, 1e-6);
    EXPECT_NEAR(angle_diff(back.point.longitude, p.lon), 0.0, 1e-6);
  }
}

// QD and MA to geodetic: the inverse of apex() at the point's height.
TEST(CoordsIgrf, InverseRoundTrip) {
  Options opt;
  opt.reference_height = 110.0;
  const Coordinates c(igrf(), opt);
  for (const P &p : random_points(30, 5)) {
    SCOPED_TRACE(std::to_string(p.lat) + " " + std::to_string(p.lon) + " " + std::to_string(p.h));
    const ApexResult a = c.apex(kToday, p.lat, p.lon, p.h);
    ASSERT_EQ(a.failure, Failure::none);
    if (a.apex_height - p.h < 50.0) continue; // ill-conditioned on the line's top
    const LinePoint g = c.geodetic_from_qd(kToday, a.qd_latitude, a.qd_longitude, p.h);
    ASSERT_EQ(g.failure, Failure::none) << failure_reason(g.failure);
    EXPECT_NEAR(g.point.latitude, p.lat, 1e-7);
    EXPECT_NEAR(angle_diff(g.point.longitude, p.lon), 0.0, 1e-7);
    EXPECT_NEAR(g.point.height, p.h, 1e-9);
    const LinePoint m = c.geodetic_from_ma(kToday, a.ma_latitude, a.qd_longitude, p.h);
    ASSERT_EQ(m.failure, Failure::none) << failure_reason(m.failure);
    EXPECT_NEAR(m.point.latitude, p.lat, 1e-7);
    EXPECT_NEAR(angle_diff(m.point.longitude, p.lon), 0.0, 1e-7);
  }
}

// The apex-height relations of a published test (R = 6371.009 km, h_R =
// 300 km): MA (60, 15) at 100 km is QD (60.498401178276744, 15), QD (60, 15)
// at 100 km is MA 59.49138097045895; apex heights of MA latitudes 10 and 60
// degrees: 507.409702543805 and 20313.026999999987 km.
TEST(CoordsIgrf, PublishedApexRelations) {
  Options opt;
  opt.reference_height = 300.0;
  const Coordinates c(igrf(), opt);
  const double t = year(2000.0);
  const LinePoint p = c.geodetic_from_ma(t, 60.0, 15.0, 100.0);
  ASSERT_EQ(p.failure, Failure::none);
  const ApexResult a = c.apex(t, p.point.latitude, p.point.longitude, 100.0);
  EXPECT_NEAR(a.qd_latitude, 60.498401178276744, 1e-8);
  EXPECT_NEAR(a.ma_latitude, 60.0, 1e-8);
  EXPECT_NEAR(angle_diff(a.qd_longitude, 15.0), 0.0, 1e-8);
  EXPECT_NEAR(a.apex_height, 20313.026999999987, 1e-4);
  const LinePoint q = c.geodetic_from_qd(t, 60.0, 15.0, 100.0);
  ASSERT_EQ(q.failure, Failure::none);
  EXPECT_NEAR(c.apex(t, q.point.latitude, q.point.longitude, 100.0).ma_latitude, 59.49138097045895,
              1e-8);
  const LinePoint r = c.geodetic_from_ma(t, 10.0, 15.0, 300.0);
  ASSERT_EQ(r.failure, Failure::none);
  EXPECT_NEAR(c.apex(t, r.point.latitude, r.point.longitude, 300.0).apex_height, 507.409702543805,
              1e-5);
}

// Modip of WMM2025 at 2025.0 on the ground (reference values), and its edges.
TEST(CoordsModip, ReferenceValues) {
  const Coordinates c(orvik::Model::from_cof(data_file("WMM2025.COF")));
  const double t = year(2025.0);
  EXPECT_NEAR(c.modip(t, 80.0, 0.0, 0.0), 73.9901, 1e-4);
  EXPECT_NEAR(c.modip(t, 0.0, 120.0, 0.0), -14.6058, 1e-4);
  EXPECT_NEAR(c.modip(t, 0.0, 0.0, 0.0), -27.7846, 1e-4);
  EXPECT_NEAR(c.modip(t, 90.0, 0.0, 0.0), 90.0, 1e-6);
  EXPECT_NEAR(c.modip(t, -90.0, 0.0, 0.0), -90.0, 1e-6);
  EXPECT_TRUE(std::isnan(c.modip(t, NAN, 0.0, 0.0)));
}

// Lines that cannot be traced give NaN and a reason.
TEST(CoordsFailures, NaNAndReason) {
  Options opt;
  opt.reference_height = 5000.0;
  const Coordinates c(igrf(), opt);
  const ApexResult bad = c.apex(kToday, 91.0, 0.0, 0.0);
  EXPECT_EQ(bad.failure, Failure::bad_input);
  EXPECT_TRUE(std::isnan(bad.qd_latitude) && std::isnan(bad.apex_height));
  EXPECT_EQ(c.apex(NAN, 10.0, 0.0, 0.0).failure, Failure::bad_input);
  // Near the dipole pole: beyond max_radius, or turning in dipole latitude.
  const Dipole d = c.dipole(kToday);
  const ApexResult pole = c.apex(kToday, d.pole_latitude, d.pole_longitude, 0.0);
  EXPECT_TRUE(pole.failure == Failure::leaves_domain || pole.failure == Failure::not_monotonic)
      << static_cast<int>(pole.failure);
  EXPECT_TRUE(std::isnan(pole.qd_latitude));
  // A low line: QD fine, MA below its reference height.
  const ApexResult low = c.apex(kToday, 10.0, 0.0, 100.0);
  EXPECT_EQ(low.failure, Failure::none);
  EXPECT_EQ(low.ma_failure, Failure::below_reference);
  EXPECT_TRUE(std::isnan(low.ma_latitude));
  EXPECT_FALSE(std::isnan(low.qd_latitude));
  const LinePoint high = c.footpoint(kToday, 10.0, 0.0, 100.0, 5000.0, Hemisphere::conjugate);
  EXPECT_EQ(high.failure, Failure::above_apex);
  EXPECT_EQ(c.footpoint(kToday, 10.0, 0.0, 100.0, 5000.0, Hemisphere::same).failure,
            Failure::above_apex);
  Options small;
  small.max_radius = 10000.0;
  EXPECT_EQ(Coordinates(igrf(), small).apex(kToday, 60.0, 0.0, 0.0).failure,
            Failure::leaves_domain);
  for (int f = 1; f <= static_cast<int>(Failure::no_convergence); ++f)
    EXPECT_GT(std::string(failure_reason(static_cast<Failure>(f))).size(), 10u);
  Options wrong;
  wrong.tolerance = 0.0;
  EXPECT_THROW(Coordinates(igrf(), wrong), std::invalid_argument);
}

// The batch: the point calls' values, whatever the number of threads.
TEST(CoordsBatch, PointValuesForAnyThreadCount) {
  const std::vector<P> pts = random_points(40, 21);
  std::vector<double> lat, lon, h;
  for (const P &p : pts) {
    lat.push_back(p.lat);
    lon.push_back(p.lon);
    h.push_back(p.h);
  }
  lat.push_back(NAN), lon.push_back(0.0), h.push_back(0.0);
  const unsigned all = q_cd | q_qd | q_apex | q_mlt | q_modip | q_conjugate | q_footpoint;
  std::vector<Row> one(lat.size()), four(lat.size());
  const double t[] = {kToday};
  Options o1;
  o1.threads = 1;
  Options o4;
  o4.threads = 4;
  Coordinates(igrf(), o1).compute(all, t, lat, lon, h, 110.0, one);
  const Coordinates c4(igrf(), o4);
  c4.compute(all, t, lat, lon, h, 110.0, four);
  ASSERT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(Row)), 0);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const ApexResult a = c4.apex(kToday, lat[i], lon[i], h[i]);
    EXPECT_EQ(one[i].qd_lat, a.qd_latitude);
    EXPECT_EQ(one[i].apex_height, a.apex_height);
    EXPECT_EQ(one[i].mlt, c4.mlt(kToday, lat[i], lon[i], h[i]));
    EXPECT_EQ(one[i].conj_lat, c4.conjugate(kToday, lat[i], lon[i], h[i]).point.latitude);
  }
  EXPECT_EQ(one.back().failure, static_cast<int>(Failure::bad_input));
  EXPECT_TRUE(std::isnan(one.back().qd_lat));
  std::vector<Row> wrong(3);
  EXPECT_THROW(c4.compute(all, t, lat, lon, h, 0.0, wrong), std::invalid_argument);
}

// The total field of a model with an external part: traced, and equal to
// the internal field's line when every external part is off.
TEST(CoordsTotal, ExternalPartsOffGiveTheInternalLine) {
  orvik::Model m = orvik::Model::from_directory(std::string(ORVIK_SOURCE_DIR) + "/D");
  Options tot;
  tot.source = orvik::Source::total;
  tot.drivers = {-30.0, -10.0, 3.0};
  const double t = year(2010.0);
  const ApexResult with = Coordinates(m, tot).apex(t, 50.0, 10.0, 200.0);
  ASSERT_EQ(with.failure, Failure::none);
  const ApexResult internal = Coordinates(m).apex(t, 50.0, 10.0, 200.0);
  EXPECT_GT(std::fabs(with.apex_height - internal.apex_height), 1.0);
  for (const orvik::PartInfo &p : orvik::external_parts)
    m.set_part(p.part, false);
  const ApexResult off = Coordinates(m, tot).apex(t, 50.0, 10.0, 200.0);
  EXPECT_NEAR(off.qd_latitude, internal.qd_latitude, 1e-12);
  EXPECT_NEAR(off.apex_height, internal.apex_height, 1e-9);
}

} // namespace
