// Frames, the solar ephemeris, the centred dipole and magnetic local time:
// published and reference values, and the invariants of the definitions.
#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "orvik/coords.hpp"

namespace {

using namespace orvik::coords;
constexpr double kPi = std::numbers::pi;
// Radians in a degree: multiply by it to enter the trigonometric functions, divide by it to come
// back.
constexpr double kDeg = kPi / 180.0;

std::string data_file(const std::string &name) {
  return std::string(ORVIK_SOURCE_DIR) + "/data/" + name;
}
// The function-local static reads the coefficient file on first use and then serves every test
// with the same model.
const orvik::Model &igrf() {
  static const orvik::Model m = orvik::Model::from_shc(data_file("IGRF14.shc"));
  return m;
}
// Calls igrf() during its own initialisation, so the model is in place before the coordinates are
// built, whichever test runs first.
const Coordinates &igrf_coords() {
  static const Coordinates c(igrf());
  return c;
}
// Turns a decimal year into the day count from 2000.0 that the coordinate functions take.
double year(double y) { return orvik::day_from_decimal_year(y); }
// Unit vector in geographic axes. The latitude is taken as geocentric, so for a geodetic latitude
// away from the equator and poles the direction would be slightly off.
Vec3 direction(double lat, double lon) {
  return {std::cos(lat * kDeg) * std::cos(lon * kDeg), std::cos(lat * kDeg) * std::sin(lon * kDeg),
          std::sin(lat * kDeg)};
}
double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Difference wrapped into -180 to 180, so that longitudes on both sides of the date line compare
// as neighbours: 179.9 and -179.9 give -0.2 and not 359.8.
double angle_diff(double a, double b) { return std::remainder(a - b, 360.0); }

// ---- Sun ---------------------------------------------------------------------

// The almanac subsolar points of a published test table: within the stated
// 0.01 degree (declination) and 0.025 degree (longitude) over 1950-2050.
TEST(CoordsSun, PublishedSubsolarPoints) {
  struct Case {
    const char *utc;
    double dec, lon;
  };
  const Case cases[] = {{"2005-02-03T04:05:06", -16.505391672592904, 122.17768157084515},
                        {"2010-12-11T10:09:08", -23.001554595838947, 26.008999999955023},
                        {"2021-11-20T12:12:12.5", -19.79733856741465, -6.635177076865062}};
  for (const Case &c : cases) {
    const Sun s = sun(orvik::day_from_iso(c.utc));
    EXPECT_NEAR(s.declination, c.dec, 0.01) << c.utc;
    EXPECT_NEAR(angle_diff(s.longitude, c.lon), 0.0, 0.025) << c.utc;
    // The vector and the angles describe the same Sun: it has unit length and its Z component is
    // the sine of the declination.
    EXPECT_NEAR(dot(s.s, s.s), 1.0, 1e-15);
    EXPECT_NEAR(s.s[2], std::sin(s.declination * kDeg), 1e-15);
  }
}

// The project's reference Sun (days from 2000.0) to its printed digits.
TEST(CoordsSun, ReferenceTimes) {
  struct Case {
    double fday, dec, lon;
  };
  // Day 0 is midnight, with the Sun near longitude 180. A quarter of a day later it has moved 90
  // degrees west: -179.23 - 90 = -269.23, which is 90.77, close to the listed 90.80.
  const Case cases[] = {{0.0, -23.072142, -179.234201},
                        {0.25, -23.053025, 90.795549},
                        {171.5, 23.437818, 0.402403},
                        {1826.25, -23.068682, 90.767286},
                        {3652.0, -23.102281, -179.290904}};
  for (const Case &c : cases) {
    const Sun s = sun(c.fday);
    EXPECT_NEAR(s.declination, c.dec, 5e-5) << c.fday;
    EXPECT_NEAR(angle_diff(s.longitude, c.lon), 0.0, 5e-5) << c.fday;
  }
}

// ---- Dipole ------------------------------------------------------------------

// IGRF-14 centred-dipole poles at its epochs, read from the model's own
// degree-1 terms at the time.
TEST(CoordsDipole, IgrfPoles) {
  struct Case {
    double year, b0, lat, lon;
  };
  // b0 is the length of the vector of the three degree-1 coefficients in nT; the pole is the
  // northern one, in degrees.
  const Case cases[] = {{1900.0, 32176.2605, 78.6139, -68.7915},
                        {2000.0, 30119.6143, 79.5433, -71.5700},
                        {2015.0, 29867.3132, 80.3131, -72.6131},
                        {2020.0, 29804.7087, 80.5872, -72.6774},
                        {2025.0, 29733.3654, 80.7894, -72.7628}};
  for (const Case &c : cases) {
    const Dipole d = igrf_coords().dipole(year(c.year));
    EXPECT_NEAR(d.b0, c.b0, 1e-4) << c.year;
    EXPECT_NEAR(d.pole_latitude, c.lat, 1e-4) << c.year;
    EXPECT_NEAR(d.pole_longitude, c.lon, 1e-4) << c.year;
  }
  // A published dipole within a year (2014-08-29T15:32:13.811285 UTC as the
  // decimal year 2014.659308 of its day count).
  const Dipole d = igrf_coords().dipole(year(2014.659308));
  EXPECT_NEAR(d.b0, 29872.9290856547, 2e-4);
  // The published figure is a colatitude, hence the 90 minus latitude.
  EXPECT_NEAR(90.0 - d.pole_latitude, 9.707223, 2e-6);
  EXPECT_NEAR(d.pole_longitude, -72.584807, 2e-6);
  // The whole strength is put into the third coefficient: the moment depends on the length of the
  // vector and not on its direction. The tolerance is about 1e-7 of the value.
  EXPECT_NEAR(dipole(0, 0, 29872.9290856547).moment, 7.725766e22, 1e16);
}

TEST(CoordsDipole, AxisAndDegenerateInput) {
  // The axis is minus (g11, h11, g10) divided by b0. Here b0 is 30034.1, so the first component is
  // 1669.05 / 30034.1 = 0.05557. The minus sign makes the axis point to the northern pole although
  // g10 is negative.
  const Dipole d = dipole(-29554.63, -1669.05, 5077.99);
  EXPECT_NEAR(d.axis[0], 0.055571811726549, 1e-14);
  EXPECT_NEAR(d.axis[1], -0.169074086593751, 1e-14);
  EXPECT_NEAR(d.axis[2], 0.984035429740168, 1e-14);
  EXPECT_NEAR(90.0 - d.pole_latitude, 10.2516961, 1e-7);
  EXPECT_NEAR(d.pole_longitude, -71.8051745, 1e-7);
  const Dipole p = dipole(-29442.0, -1501.0, 4797.1);
  EXPECT_NEAR(90.0 - p.pole_latitude, 9.6883, 1e-4);
  // The source counts longitude from 0 to 360 east, the library returns it negative in the west.
  EXPECT_NEAR(p.pole_longitude + 360.0, 287.3748, 1e-4);
  // Coefficients that are all zero define no axis, so the result must be NaN and not a division by
  // zero passed on as a direction.
  EXPECT_TRUE(std::isnan(dipole(0, 0, 0).b0));
  EXPECT_TRUE(std::isnan(dipole(NAN, 1, 1).axis[0]));
}

// Geocentric direction to centred-dipole coordinates with the IGRF-14
// 2020.0 dipole.
TEST(CoordsDipole, CentredDipoleTable) {
  const Dipole d = igrf_coords().dipole(year(2020.0));
  struct Case {
    double lat, lon, cdlat, cdlon;
  };
  // The first two rows follow from the definition: the geographic north pole has the dipole
  // latitude of the dipole's own pole, 80.5872, and longitude 180; the south pole mirrors it with
  // longitude 0.
  const Case cases[] = {{90, 0, 80.587228, 180.0},          {-90, 0, -80.587228, 0.0},
                        {0, 0, 2.791179, 72.896952},        {45, 0, 47.055953, 82.233789},
                        {60, 15, 59.056962, 103.684640},    {-30, 180, -32.373745, -101.793306},
                        {69.6, 19.0, 67.367701, 115.119089}};
  for (const Case &c : cases) {
    const LatLon m = centred_dipole(d, direction(c.lat, c.lon));
    EXPECT_NEAR(m.latitude, c.cdlat, 1e-6) << c.lat << " " << c.lon;
    EXPECT_NEAR(angle_diff(m.longitude, c.cdlon), 0.0, 1e-6) << c.lat << " " << c.lon;
  }
  // The same through the model-bound entry (geodetic input: at the poles
  // geodetic and geocentric latitude agree).
  const LatLon n = igrf_coords().centred_dipole(year(2020.0), 90.0, 0.0, 0.0);
  EXPECT_NEAR(n.latitude, 80.587228, 1e-6);
}

// ---- Frames -------------------------------------------------------------------

double det(const Mat3 &m) {
  // Expansion along the first row. For orthonormal axes the result is +1 or -1, and -1 would mean
  // a left-handed frame, which the dot products cannot show.
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

TEST(CoordsFrames, OrthonormalInversesAndInvariants) {
  // A fixed seed, so a failing day comes up again in the next run.
  std::mt19937_64 rng(7);
  // About 49 years to either side of 2000.
  std::uniform_real_distribution<double> day(-18000.0, 18000.0);
  const Frame all[] = {Frame::geo, Frame::mag, Frame::gsm, Frame::sm, Frame::gse};
  for (int k = 0; k < 200; ++k) {
    const double t = day(rng);
    const Frames f = igrf_coords().frames(t);
    for (Frame a : all) {
      // The rows of this matrix are the axes of frame a written in geographic components, which is
      // why dot() of two rows tests them for being orthonormal.
      const Mat3 m = f.from_geo(a);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          EXPECT_NEAR(dot(m[i], m[j]), i == j ? 1.0 : 0.0, 1e-15);
      EXPECT_NEAR(det(m), 1.0, 1e-15);
      for (Frame b : all) {
        // From a to b and back again. More products enter than above, so the tolerance is wider.
        const Mat3 id = multiply(f.rotation(b, a), f.rotation(a, b));
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(id[i][j], i == j ? 1.0 : 0.0, 4e-15);
      }
    }
    const Vec3 m = f.dipole.axis, s = f.sun.s;
    for (int i = 0; i < 3; ++i) {
      // Exact equality on purpose: frames that share an axis must carry the same numbers, not two
      // separately rounded versions.
      EXPECT_EQ(f.gsm[0][i], s[i]);
      EXPECT_EQ(f.sm[2][i], m[i]);
      EXPECT_EQ(f.mag[2][i], m[i]);
      EXPECT_EQ(f.gsm[1][i], f.sm[1][i]);
      EXPECT_EQ(f.gse[0][i], s[i]);
    }
    const Vec3 mg = rotate(f.gsm, m);
    // The dipole axis lies in the XZ plane of GSM, on the side of positive Z, and its X component
    // is the sine of the tilt.
    EXPECT_NEAR(mg[1], 0.0, 1e-15);
    EXPECT_GT(mg[2], 0.0);
    EXPECT_NEAR(mg[0], std::sin(f.tilt * kDeg), 1e-15);
    // GSM to SM: a rotation about the shared Y axis by the tilt.
    const Vec3 v{0.3, -0.7, 0.5};
    const Vec3 g = rotate(f.gsm, v), sm = rotate(f.sm, v);
    const double c = std::cos(f.tilt * kDeg), sn = std::sin(f.tilt * kDeg);
    // Check with the dipole axis itself: its GSM components are (sn, 0, c), so these formulas give
    // X = c * sn - sn * c = 0 and Z = sn * sn + c * c = 1, the Z axis of SM.
    EXPECT_NEAR(sm[0], c * g[0] - sn * g[2], 1e-15);
    EXPECT_NEAR(sm[2], sn * g[0] + c * g[2], 1e-15);
    // The geographic north pole: CD latitude 90 - theta0, longitude 180.
    const LatLon np = latlon(rotate(f.mag, Vec3{0, 0, 1}));
    EXPECT_NEAR(np.latitude, f.dipole.pole_latitude, 1e-12);
    // 180 and -180 are the same meridian and rounding decides between them, hence the absolute
    // value.
    EXPECT_NEAR(std::fabs(np.longitude), 180.0, 1e-12);
  }
}

// The project's reference frame axes at day 0 (from its dipole and Sun).
TEST(CoordsFrames, ReferenceAxes) {
  const Frames f = frames(dipole(-29554.63, -1669.05, 5077.99), 0.0);
  const Vec3 x_gsm{-0.919929974293, -0.012296253175, -0.391889837269};
  const Vec3 y_gsm{+0.087008142344, -0.980989148833, -0.173464327852};
  const Vec3 z_gsm{-0.382306716607, -0.193672641406, +0.903511196615};
  const Vec3 x_sm{-0.994656401431, -0.095258821711, +0.039804522092};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(f.gsm[0][i], x_gsm[i], 2e-6);
    EXPECT_NEAR(f.gsm[1][i], y_gsm[i], 2e-6);
    EXPECT_NEAR(f.gsm[2][i], z_gsm[i], 2e-6);
    EXPECT_NEAR(f.sm[0][i], x_sm[i], 2e-6);
  }
  // The tilt follows the season: negative at day 0 with the Sun 23 degrees south, positive half a
  // year later. Its size cannot exceed the declination plus the dipole's colatitude, here 23.07 +
  // 10.25 = 33.32 degrees.
  EXPECT_NEAR(f.tilt, -25.764722, 1e-3);
  EXPECT_NEAR(frames(dipole(-29554.63, -1669.05, 5077.99), 171.5).tilt, 26.186829, 1e-3);
}

// A published GSM to GSE conversion and tilt (precise ephemeris) against the
// low-precision Sun: within its 0.01 degree.
TEST(CoordsFrames, PublishedGseAndTilt) {
  const double t = orvik::day_from_iso("2014-08-29T15:32:13.811285");
  const Frames f = frames(igrf_coords().dipole(year(2014.659308)), t);
  EXPECT_NEAR(f.tilt, 18.344635, 0.01);
  // GSM and GSE share the X axis towards the Sun, so X must pass through unchanged to rounding,
  // whatever the error of the Sun; only Y and Z carry it.
  const Vec3 gse = rotate(f.rotation(Frame::gsm, Frame::gse), Vec3{-6.6, 3.4, -2.3});
  // Distance of the point from the centre. An angle error of 0.01 degree moves it by at most r *
  // 0.01 * kDeg, with r = 7.77 about 0.0014.
  const double r = std::sqrt(6.6 * 6.6 + 3.4 * 3.4 + 2.3 * 2.3);
  EXPECT_NEAR(gse[0], -6.6, 1e-12);
  EXPECT_NEAR(gse[1], 4.05437055, r * 0.01 * kDeg);
  EXPECT_NEAR(gse[2], -0.64193415, r * 0.01 * kDeg);
}

TEST(CoordsFrames, NamesAndAxialDipole) {
  for (Frame f : {Frame::geo, Frame::mag, Frame::gsm, Frame::sm, Frame::gse})
    EXPECT_EQ(frame_from_name(frame_name(f)), f);
  EXPECT_THROW(frame_from_name("gsx"), std::invalid_argument);
  // With the axis on the rotation axis the usual choice of the meridian plane is undefined. The
  // dipole frame must then be the geographic frame exactly, without NaN.
  const Mat3 m = mag_axes(dipole(-30000, 0, 0).axis);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(m[i][j], i == j ? 1.0 : 0.0);
}

// ---- MLT ---------------------------------------------------------------------------

TEST(CoordsMlt, SubsolarNoonAndSmIdentity) {
  const Coordinates &c = igrf_coords();
  std::mt19937_64 rng(3);
  // Latitudes stop at 80 degrees, short of the geographic poles.
  std::uniform_real_distribution<double> day(0.0, 10000.0), lat(-80.0, 80.0), lon(-180.0, 180.0);
  for (int k = 0; k < 100; ++k) {
    const double t = day(rng);
    const Sun s = sun(t);
    const double ss = c.subsolar_mlon(t);
    // Magnetic noon is the meridian of the subsolar point, so its own longitude must give 12 h;
    // the opposite meridian is midnight.
    EXPECT_NEAR(mlt_from_mlon(ss, ss), 12.0, 1e-12);
    EXPECT_NEAR(std::fmod(mlt_from_mlon(ss + 180.0, ss), 24.0), 0.0, 1e-12);
    // At the subsolar point itself (its geocentric direction).
    EXPECT_NEAR(centred_dipole(c.dipole(t), s.s).longitude, ss, 1e-12);
    const double la = lat(rng), lo = lon(rng);
    const double m = c.mlt(t, la, lo, 300.0);
    // mlon_from_mlt undoes mlt_from_mlon. The comparison is made in hours, where a longitude that
    // comes back 360 degrees apart does no harm.
    EXPECT_NEAR(mlt_from_mlon(mlon_from_mlt(m, ss), ss), m, 1e-12);
    // 12 h + SM longitude / 15.
    const Frames f = c.frames(t);
    const Vec3 p = rotate(f.sm, cartesian_from_geodetic(la, lo, 300.0));
    const double phi_sm = std::atan2(p[1], p[0]) / kDeg;
    // The wrap at 24 h is needed because 12 + phi_sm / 15 runs from 0 to 24 and rounding may place
    // the two sides at opposite ends of the day.
    EXPECT_NEAR(std::remainder(m - (12.0 + phi_sm / 15.0), 24.0), 0.0, 1e-11);
  }
}

// The centred-dipole MLT of a reference computation (almanac Sun, IGRF-14
// dipole at 2000.0), and the published apex-based value within the 0.004 h
// the two definitions differ by there.
TEST(CoordsMlt, ReferenceValues) {
  const double t = orvik::day_from_iso("2000-02-03T04:05:06");
  // The dipole is held at 2000.0 while the Sun is taken at t, the combination the reference used.
  const double ss = centred_dipole(igrf_coords().dipole(year(2000.0)), sun(t).s).longitude;
  EXPECT_NEAR(ss, -165.239551, 0.01);
  // 12 h + (0 + 165.239551) / 15 = 23.015970 h. The tolerance is the 0.01 degree of the line above
  // expressed in hours.
  EXPECT_NEAR(mlt_from_mlon(0.0, ss), 23.015970, 0.01 / 15);
  // Midnight lies opposite the Sun: -165.239551 + 180 = 14.760449 degrees.
  EXPECT_NEAR(mlon_from_mlt(0.0, ss), 14.760449, 0.01);
  EXPECT_NEAR(mlt_from_mlon(0.0, ss), 23.019629923502603, 0.006);
}

} // namespace
