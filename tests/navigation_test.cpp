// The navigation helpers: the error model of the World Magnetic Model
// against its published test values, the compass zones at the dip poles of
// WMM2025 (found by minimum H), grid variation against the model's test
// table, and the hourly rule of a driver series at hour boundaries, gaps and
// the ends of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvik/orvik.hpp"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// H, D in the geodetic frame of WMM2025 at a decimal year, height (km),
// latitude, longitude (degrees).
orvik::Elements wmm_elements(const orvik::Model &m, double year, double h, double lat, double lon) {
  const orvik::Geocentric g = orvik::geocentric_from_geodetic(lat, lon, h);
  const orvik::Field f = orvik::to_geodetic_frame(
      m.internal(orvik::day_from_decimal_year(year), g.rad, g.theta, g.phi), g);
  return orvik::elements(f);
}

const orvik::Model &wmm() {
  static const orvik::Model m = orvik::Model::named("wmm2025");
  return m;
}

TEST(ErrorModel, FoundByTheModelName) {
  EXPECT_EQ(orvik::error_model_for("WMM-2025")->model, "WMM2025");
  EXPECT_EQ(orvik::error_model_for("wmmhr-2025")->model, "WMMHR2025");
  EXPECT_EQ(orvik::error_model_for("WMM-2020")->d_coefficient, 5625);
  EXPECT_FALSE(orvik::error_model_for("IGRF14.shc"));
  EXPECT_FALSE(orvik::error_model_for("WMM-2025x"));
  EXPECT_FALSE(orvik::error_model_for(""));
  // The bundled WMM2025 by its COF header, not by its file name.
  const auto em = orvik::error_model(wmm());
  ASSERT_TRUE(em);
  EXPECT_EQ(em->model, "WMM2025");
  EXPECT_EQ(em->x, 137);
  EXPECT_EQ(em->i, 0.20);
  // A model without a published error model, and a part of WMM2025's sum.
  EXPECT_FALSE(orvik::error_model(orvik::Model::named("igrf14")));
  EXPECT_FALSE(orvik::error_model(orvik::Model::named("example")));
  orvik::Model cut = wmm();
  cut.set_degree_range(1, 10);
  EXPECT_FALSE(orvik::error_model(cut));
  cut.reset_degree_range();
  EXPECT_TRUE(orvik::error_model(cut));
}

// WMMHR2025 cut to degree 120 (the most a record holds) is not the whole
// model: no error model. The file is public but not bundled.
TEST(ErrorModel, TruncatedWmmhrHasNone) {
  std::string path;
  for (const char *dir : {"/../shared/data", "/../../shared/data"})
    if (std::ifstream(std::string(ORVIK_SOURCE_DIR) + dir + "/WMMHR-2025.COF"))
      path = std::string(ORVIK_SOURCE_DIR) + dir + "/WMMHR-2025.COF";
  if (path.empty()) GTEST_SKIP() << "WMMHR-2025.COF not present";
  orvik::ImportOptions opt;
  opt.max_degree = 120;
  const orvik::Model m = orvik::Model::from_cof(path, opt);
  EXPECT_EQ(m.name(), "WMMHR-2025");
  EXPECT_FALSE(orvik::error_model(m));
}

// sigma_D of the published test points: H from the model's test tables
// (WMM2025: H given; WMMHR2025: H from the tabulated X, Y), sigma_D as
// published to 4 decimals.
TEST(ErrorModel, DeclinationUncertaintyEqualsTheTables) {
  struct Case {
    const char *model;
    double h, sigma_d;
  };
  const double hr1 = std::hypot(6517.4, 144.8), hr2 = std::hypot(37679.1, -98.7),
               hr3 = std::hypot(6218.5, 15719.7);
  const Case cases[] = {
      {"WMM2025", 6523.2, 0.8702},  {"WMM2025", 39677.9, 0.2937}, {"WMM2025", 16898.1, 0.4128},
      {"WMM2025", 6216.7, 0.9093},  {"WMM2025", 6507.5, 0.8721},  {"WMM2025", 15927.0, 0.4281},
      {"WMM2025", 1504.3, 3.6104},  {"WMM2025", 2164.3, 2.5164},  {"WMM2025", 2302.4, 2.3671},
      {"WMM2025", 24300.8, 0.3425}, {"WMM2025", 29282.2, 0.3191}, {"WMM2025", 34804.0, 0.3030},
      {"WMM2025", 41875, 0.2904},   {"WMM2025", 100, 54.17},      {"WMMHR2025", hr1, 0.8367},
      {"WMMHR2025", hr2, 0.2856},   {"WMMHR2025", hr3, 0.3966},
  };
  for (const Case &c : cases) {
    const auto em = orvik::error_model_for(c.model);
    ASSERT_TRUE(em);
    const double tol = c.sigma_d > 10 ? 0.005 : 0.00005 + 1e-12;
    EXPECT_NEAR(orvik::declination_uncertainty(*em, c.h), c.sigma_d, tol)
        << c.model << " H " << c.h;
  }
  const orvik::ErrorModel em = *orvik::error_model_for("WMM2025");
  // The cap and the limits.
  EXPECT_EQ(orvik::declination_uncertainty(em, 0.0), 180.0);
  EXPECT_EQ(orvik::declination_uncertainty(em, 1.0), 180.0);
  EXPECT_LT(orvik::declination_uncertainty(em, 31.0), 180.0); // 5417/31 = 174.7
  EXPECT_NEAR(orvik::declination_uncertainty(em, 1e12), 0.26, 1e-12);
  EXPECT_TRUE(std::isnan(orvik::declination_uncertainty(em, kNaN)));
  const orvik::Uncertainty u = orvik::uncertainty(em, 6523.2);
  EXPECT_EQ(u.x, 137);
  EXPECT_EQ(u.y, 89);
  EXPECT_EQ(u.z, 141);
  EXPECT_EQ(u.h, 133);
  EXPECT_EQ(u.f, 138);
  EXPECT_EQ(u.i, 0.20);
  EXPECT_EQ(u.d, orvik::declination_uncertainty(em, 6523.2));
}

// The published test points through the model: H to the table's 0.1 nT,
// then sigma_D, grid variation (D - lambda north of 55, D + lambda south of
// -55, NaN between) and the zone.
TEST(ErrorModel, TestPointsThroughTheModel) {
  struct Case {
    double year, h, lat, lon, H, D, GV, sigma_d;
    orvik::Zone zone;
  };
  const Case cases[] = {
      {2025.0, 0, 80, 0, 6523.2, 1.28, 1.28, 0.8702, orvik::Zone::none},
      {2025.0, 0, 0, 120, 39677.9, -0.16, kNaN, 0.2937, orvik::Zone::none},
      {2025.0, 0, -80, 240, 16898.1, 68.78, -51.22, 0.4128, orvik::Zone::none},
      {2025.0, 100, 80, 0, 6216.7, 0.85, 0.85, 0.9093, orvik::Zone::none},
      {2027.5, 0, 80, 0, 6507.5, 2.59, 2.59, 0.8721, orvik::Zone::none},
      {2027.5, 100, -80, 240, 15927.0, 67.93, -52.07, 0.4281, orvik::Zone::none},
      {2025.0, 28, 89, -121, 1504.3, kNaN, kNaN, 3.6104, orvik::Zone::blackout},
      {2025.0, 48, 80, -96, 2164.3, kNaN, kNaN, 2.5164, orvik::Zone::caution},
      {2025.0, 54, 82, 87, 2302.4, kNaN, kNaN, 2.3671, orvik::Zone::caution},
      {2025.0, 65, 43, 93, 24300.8, kNaN, kNaN, 0.3425, orvik::Zone::none},
  };
  const orvik::ErrorModel em = *orvik::error_model(wmm());
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << " " << c.h << " km " << c.lat << " " << c.lon);
    const orvik::Elements e = wmm_elements(wmm(), c.year, c.h, c.lat, c.lon);
    EXPECT_NEAR(e.h, c.H, 0.05);
    EXPECT_NEAR(orvik::declination_uncertainty(em, e.h), c.sigma_d, 0.00006);
    EXPECT_EQ(orvik::zone(e.h), c.zone);
    if (std::isnan(c.D)) continue;
    EXPECT_NEAR(e.d, c.D, 0.005);
    const double gv = orvik::grid_variation(e.d, c.lat, c.lon);
    if (std::isnan(c.GV))
      EXPECT_TRUE(std::isnan(gv));
    else
      EXPECT_NEAR(gv, c.GV, 0.005);
  }
}

TEST(Zone, LimitsAreStrict) {
  using orvik::Zone;
  EXPECT_EQ(orvik::zone(0.0), Zone::blackout);
  EXPECT_EQ(orvik::zone(1999.999), Zone::blackout);
  EXPECT_EQ(orvik::zone(2000.0), Zone::caution);
  EXPECT_EQ(orvik::zone(5999.999), Zone::caution);
  EXPECT_EQ(orvik::zone(6000.0), Zone::none);
  EXPECT_EQ(orvik::zone(kNaN), Zone::undefined);
  EXPECT_EQ(orvik::zone_name(Zone::blackout), "blackout");
  EXPECT_EQ(orvik::zone_name(Zone::caution), "caution");
  EXPECT_EQ(orvik::zone_name(Zone::none), "none");
  EXPECT_EQ(orvik::zone_name(Zone::undefined), "NaN");
}

// The dip poles of WMM2025 at 2025.0 on the ellipsoid, found by minimum H
// (a coarse grid over each polar cap, then grids of a quarter of the step
// around the best point): blackout there, and along the meridian of the
// pole toward the equator the zones come in the order blackout, caution,
// none, each crossing where H crosses its limit.
TEST(Zone, DipPolesOfWmm2025) {
  const orvik::Model &m = wmm();
  const double year = 2025.0;
  for (const double sign : {1.0, -1.0}) {
    SCOPED_TRACE(sign > 0 ? "north" : "south");
    double best_lat = 0, best_lon = 0, best = 1e300, step = 2.0;
    for (double lat = 50; lat <= 90; lat += step)
      for (double lon = -180; lon < 180; lon += step) {
        const double h = wmm_elements(m, year, 0, sign * lat, lon).h;
        if (h < best) best = h, best_lat = sign * lat, best_lon = lon;
      }
    // A pattern search: the best of the 9 x 9 points within a step, again
    // from there while that improves, else with half the step.
    for (int it = 0; it < 4000 && step > 1e-9; ++it) {
      const double lat0 = best_lat, lon0 = best_lon, before = best;
      for (int i = -4; i <= 4; ++i)
        for (int j = -4; j <= 4; ++j) {
          const double lat = std::clamp(lat0 + i * step / 4, -90.0, 90.0),
                       lon = lon0 + j * step / 4;
          const double h = wmm_elements(m, year, 0, lat, lon).h;
          if (h < best) best = h, best_lat = lat, best_lon = lon;
        }
      if (!(best < before)) step /= 2;
    }
    RecordProperty(sign > 0 ? "north_dip_pole" : "south_dip_pole",
                   std::to_string(best_lat) + " " + std::to_string(best_lon));
    EXPECT_LT(best, 1.0) << best_lat << " " << best_lon;
    EXPECT_GT(std::fabs(best_lat), sign > 0 ? 80.0 : 60.0);
    EXPECT_EQ(orvik::zone(best), orvik::Zone::blackout);
    // Walk toward the equator in steps of 0.01 degrees.
    orvik::Zone last = orvik::Zone::blackout;
    double at_caution = kNaN, at_none = kNaN;
    for (int k = 1; k <= 3000 && last != orvik::Zone::none; ++k) {
      const double lat = best_lat - sign * 0.01 * k;
      const double h = wmm_elements(m, year, 0, lat, best_lon).h;
      const orvik::Zone z = orvik::zone(h);
      if (z != last) {
        EXPECT_TRUE((last == orvik::Zone::blackout && z == orvik::Zone::caution) ||
                    (last == orvik::Zone::caution && z == orvik::Zone::none))
            << orvik::zone_name(last) << " then " << orvik::zone_name(z) << " at " << lat;
        const double before = wmm_elements(m, year, 0, lat + sign * 0.01, best_lon).h;
        const double limit = z == orvik::Zone::caution ? 2000.0 : 6000.0;
        EXPECT_LT(before, limit);
        EXPECT_GE(h, limit);
        (z == orvik::Zone::caution ? at_caution : at_none) = lat;
        last = z;
      }
    }
    EXPECT_EQ(last, orvik::Zone::none);
    EXPECT_FALSE(std::isnan(at_caution));
    EXPECT_GT(std::fabs(at_caution - best_lat), 0.5); // H grows ~ 2000 nT per degree or less
  }
  // The point of the issue report: H 37.6 nT, blackout.
  const orvik::Elements e = wmm_elements(m, 2026.97, 0, 85.5, 134.5);
  EXPECT_LT(e.h, 200.0);
  EXPECT_EQ(orvik::zone(e.h), orvik::Zone::blackout);
}

TEST(GridVariation, DefinitionAndLimits) {
  EXPECT_EQ(orvik::grid_variation(10.0, 55.0, 30.0), -20.0);
  EXPECT_EQ(orvik::grid_variation(10.0, -55.0, 30.0), 40.0);
  EXPECT_TRUE(std::isnan(orvik::grid_variation(10.0, 54.999, 30.0)));
  EXPECT_TRUE(std::isnan(orvik::grid_variation(10.0, -54.999, 30.0)));
  EXPECT_TRUE(std::isnan(orvik::grid_variation(10.0, 0.0, 30.0)));
  EXPECT_TRUE(std::isnan(orvik::grid_variation(10.0, 91.0, 30.0)));
  EXPECT_TRUE(std::isnan(orvik::grid_variation(10.0, kNaN, 30.0)));
  EXPECT_TRUE(std::isnan(orvik::grid_variation(10.0, 60.0, kNaN)));
  EXPECT_TRUE(std::isnan(orvik::grid_variation(kNaN, 60.0, 10.0)));
  // Longitudes reduced to -180..180, the result too.
  EXPECT_EQ(orvik::grid_variation(68.78 - 68.78, -80.0, 240.0), -120.0);
  EXPECT_EQ(orvik::grid_variation(170.0, 80.0, -100.0), -90.0);
  EXPECT_EQ(orvik::grid_variation(-170.0, -80.0, -100.0), 90.0);
  EXPECT_EQ(orvik::grid_variation(0.0, 90.0, 720.0 + 45.0), -45.0);
}

// ---- Driver series

double day(const char *iso) { return orvik::day_from_iso(iso); }

TEST(DriverSeries, HourlyRuleAtBoundariesGapsAndEnds) {
  // 00:00, 01:00, (02:00 missing), 03:00, 04:00 with Ist missing, 05:00
  // with IMF-By missing; stamped at the start of each hour.
  const orvik::DriverSeries s = orvik::DriverSeries::from_text("# hourly\n"
                                                               "time,est,ist,imf_by\n"
                                                               "2005-06-30T00:00Z,-10,-3,1.5\n"
                                                               "2005-06-30T01:00Z,-20,-6,2.5\n"
                                                               "\n"
                                                               "2005-06-30T03:00Z,-30,-9,3.5\n"
                                                               "2005-06-30T04:00Z,-40,,4.5\n"
                                                               "2005-06-30T05:00Z,-50,-15,NaN\n",
                                                               "table.csv");
  ASSERT_EQ(s.size(), 5u);
  struct Case {
    double t;
    double est, ist, by;
    bool gap;
  };
  const double us = 1.0 / 86400e6; // a microsecond in days
  const Case cases[] = {
      {day("2005-06-29T23:59:59"), orvik::est_off, 0, 0, true}, // before the table
      {day("2005-06-30T00:00"), -10, -3, 1.5, false},
      {day("2005-06-30T00:30"), -10, -3, 1.5, false},
      {day("2005-06-30T00:59:59.999"), -10, -3, 1.5, false},
      {day("2005-06-30T01:00") - 2 * us, -10, -3, 1.5, false},
      {day("2005-06-30T01:00") - 0.4 * us, -20, -6, 2.5, false}, // to the microsecond
      {day("2005-06-30T01:00"), -20, -6, 2.5, false},
      {day("2005-06-30T01:59:59.9"), -20, -6, 2.5, false},
      {day("2005-06-30T02:00"), orvik::est_off, 0, 0, true}, // a missing hour
      {day("2005-06-30T02:59:59"), orvik::est_off, 0, 0, true},
      {day("2005-06-30T03:00"), -30, -9, 3.5, false},
      {day("2005-06-30T04:10"), orvik::est_off, 0, 4.5, true}, // Ist missing
      {day("2005-06-30T05:00"), -50, -15, 0, true},            // IMF-By missing
      {day("2005-06-30T05:59:59.999"), -50, -15, 0, true},     // the last hour
      {day("2005-06-30T06:00"), orvik::est_off, 0, 0, true},   // after the table
      {day("2030-01-01"), orvik::est_off, 0, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(orvik::iso_from_day(c.t, 6));
    const orvik::DriverSeries::Lookup d = s.at(c.t);
    EXPECT_EQ(d.est, c.est);
    EXPECT_EQ(d.ist, c.ist);
    EXPECT_EQ(d.imf_by, c.by);
    EXPECT_EQ(d.gap, c.gap);
  }
  // A NaN time: NaN drivers, not a gap.
  const auto n = s.at(kNaN);
  EXPECT_TRUE(std::isnan(n.est) && std::isnan(n.ist) && std::isnan(n.imf_by));
  EXPECT_FALSE(n.gap);
  // fill gives the same values and counts the gaps.
  std::vector<double> t, e(std::size(cases)), i(e.size()), b(e.size());
  std::size_t gaps = 0;
  for (const Case &c : cases)
    t.push_back(c.t), gaps += c.gap;
  EXPECT_EQ(s.fill(t, e, i, b), gaps);
  for (std::size_t k = 0; k < t.size(); ++k)
    EXPECT_EQ(e[k], cases[k].est);
  EXPECT_THROW(s.fill(t, e, i, std::span<double>(b).first(2)), std::invalid_argument);
  // An empty table: everything is a gap.
  EXPECT_TRUE(orvik::DriverSeries().at(0.0).gap);
}

// Stamped at the middle of each hour, in decimal years or day counts, the
// table gives the same drivers as stamped at the start.
TEST(DriverSeries, TimeFormsAndStamps) {
  const double t0 = day("2005-06-30T00:00"), t1 = day("2005-06-30T01:00");
  const orvik::DriverSeries start(std::vector<double>{t0, t1}, {-1, -2}, {3, 4}, {5, 6});
  const orvik::DriverSeries middle = orvik::DriverSeries::from_text(
      "Date;Imf_By;Est;x;Ist\n2005-06-30 00:30;5;-1;a;3\n2005-06-30 01:30:00;6;-2;b;4\n", "m", ';');
  const orvik::DriverSeries days = orvik::DriverSeries::from_text(
      "fday,est,ist,imf_by\n" + std::to_string(t0) + ",-1,3,5\n" + std::to_string(t1) + ",-2,4,6\n",
      "d");
  const orvik::DriverSeries years = orvik::DriverSeries::from_text(
      "decimal_year,est,ist,imf_by\n" + std::to_string(orvik::decimal_year_from_day(t0 + 0.02)) +
          ",-1,3,5\n",
      "y"); // 2005-06-30T00:28 or so
  // Blanks: any run of blanks and tabs separates two fields.
  const orvik::DriverSeries blanks = orvik::DriverSeries::from_text(
      "  time   est\tist imf_by\n2005-06-30T00:00  -1 \t 3   5\n2005-06-30T01:00 -2 4 6  \n", "b",
      ' ');
  for (double t : {t0, t0 + 0.5 / 24, t1 - 1e-7, t1, t1 + 0.99 / 24}) {
    for (const orvik::DriverSeries *s : {&middle, &days, &blanks}) {
      const auto a = start.at(t), b = s->at(t);
      EXPECT_EQ(a.est, b.est);
      EXPECT_EQ(a.ist, b.ist);
      EXPECT_EQ(a.imf_by, b.imf_by);
      EXPECT_FALSE(b.gap);
    }
  }
  EXPECT_EQ(years.at(t0).est, -1);
  EXPECT_TRUE(years.at(t1).gap);
  // Fill values are missing values.
  const orvik::DriverSeries fill = orvik::DriverSeries::from_text(
      "t,est,ist,imf_by\n2005-06-30,9999,1,2\n2005-06-30T01:00,1,2,9999.99\n"
      "2005-06-30T02:00,-99999,1,2\n2005-06-30T03:00,NA,1,2\n2005-06-30T04:00,n/a,1,2\n",
      "f");
  for (int h = 0; h < 5; ++h)
    EXPECT_TRUE(fill.at(t0 + h / 24.0 + 0.01).gap) << h;
  EXPECT_EQ(fill.at(t1 + 0.01).est, 1);
  EXPECT_EQ(fill.at(t1 + 0.01).imf_by, 0);
}

TEST(DriverSeries, MalformedTablesNameTheLine) {
  struct Case {
    const char *text, *message;
  };
  const Case cases[] = {
      {"", "t.csv:1: no header line"},
      {"time,est,ist\n", "t.csv:1: the header \"time,est,ist\" lacks the column(s) imf_by"},
      {"est,ist,imf_by\n", "t.csv:1: the header \"est,ist,imf_by\" lacks the column(s) a time"},
      {"time,est,EST,ist,imf_by\n", "t.csv:1: two columns for the same quantity (\"EST\")"},
      {"time,est,ist,imf_by\n2005-06-30,1,2\n", "t.csv:2: expected 4 fields, found 3"},
      {"time,est,ist,imf_by\n2005-13-30,1,2,3\n", "t.csv:2: cannot read the time \"2005-13-30\""},
      {"year,est,ist,imf_by\nx,1,2,3\n", "t.csv:2: cannot read the time \"x\" (a decimal year)"},
      {"time,est,ist,imf_by\n2005-06-30,1,abc,3\n", "t.csv:2: cannot read the Ist \"abc\""},
      {"time,est,ist,imf_by\n2005-06-30T01:00,1,2,3\n2005-06-30T01:59,1,2,3\n",
       "t.csv:3: a second row in the clock hour of the row before"},
      {"time,est,ist,imf_by\n2005-06-30T01:00,1,2,3\n\n2005-06-30T00:00,1,2,3\n",
       "t.csv:4: the time is earlier than that of the row before"},
      {"fday,est,ist,imf_by\n1e9,1,2,3\n", "t.csv:2: the time \"1e9\" is too far from 2000.0"},
  };
  for (const Case &c : cases) {
    try {
      (void)orvik::DriverSeries::from_text(c.text, "t.csv");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::invalid_argument &e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  EXPECT_THROW(orvik::DriverSeries::read("/nonexistent/drivers.csv"), std::runtime_error);
  EXPECT_THROW(orvik::DriverSeries({0.0, 0.01}, {1, 1}, {1, 1}, {1, 1}), std::invalid_argument);
  EXPECT_THROW(orvik::DriverSeries({0.0}, {1, 1}, {1}, {1}), std::invalid_argument);
  EXPECT_THROW(orvik::DriverSeries({kNaN}, {1}, {1}, {1}), std::invalid_argument);
}

// The field with the drivers of a series equals, to the bit, the field with
// the same drivers given per point.
TEST(DriverSeries, FieldEqualsDriversGivenPerPoint) {
  const orvik::Model m = orvik::Model::named("example");
  const orvik::DriverSeries s = orvik::DriverSeries::from_text(
      "time,est,ist,imf_by\n2005-06-30T00:00,-12.5,-3.25,1.75\n2005-06-30T01:00,-40,-8,-2.5\n"
      "2005-06-30T02:00,,1,1\n",
      "s");
  std::vector<double> t, e(6), i(6), b(6);
  for (const char *iso : {"2005-06-30T00:10", "2005-06-30T00:59", "2005-06-30T01:00",
                          "2005-06-30T01:45", "2005-06-30T02:30", "2005-06-30T05:00"})
    t.push_back(day(iso));
  EXPECT_EQ(s.fill(t, e, i, b), 2u);
  const double typed[6][3] = {{-12.5, -3.25, 1.75}, {-12.5, -3.25, 1.75}, {-40, -8, -2.5},
                              {-40, -8, -2.5},      {9999, 1, 1},         {9999, 0, 0}};
  for (std::size_t k = 0; k < t.size(); ++k) {
    const orvik::Geocentric g = orvik::geocentric_from_geodetic(60.0, 10.0 * k, 0.4);
    const orvik::Field a = m.total(t[k], g.rad, g.theta, g.phi, {e[k], i[k], b[k]});
    const orvik::Field want =
        m.total(t[k], g.rad, g.theta, g.phi, {typed[k][0], typed[k][1], typed[k][2]});
    EXPECT_EQ(a.x, want.x);
    EXPECT_EQ(a.y, want.y);
    EXPECT_EQ(a.z, want.z);
  }
}

} // namespace
