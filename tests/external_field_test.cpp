// External and induced field: the fast path against the literal algorithm bit
// for bit, edited records, exact rotations as independent oracles, and the
// physics of the parts (Est/Ist, induction, IMF-By, verbose part lines).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "batch/lanes.hpp"
#include "field/external.hpp"
#include "orvik/orvik.hpp"
#include "orvik3d1.h"
#include "reference/literal.hpp"
#include "support/model_files.hpp"
#include "tmodel.h"
#include "x2geo.h"

namespace {

using orvik::detail::external_field;
using orvik::detail::external_field_literal;
using orvik::detail::external_field_parts;
using orvik::detail::ExternalParts;

constexpr double kA = 6371.2;
constexpr double kPi = std::numbers::pi;
constexpr double kOmega = 6.283185307179586;
constexpr double kOmegaA = 0.017202423838958484;

using Model = std::unique_ptr<tmodel>;
Model zero_model() { return std::make_unique<tmodel>(); } // value-initialised: all zero

// Table value by (n, msm, mgeo, md, ma), written in the layout of the files.
using TableFn = std::function<double(int, int, int, int, int)>;

void fill_sm(tmodel &m, int deg_ext, int deg_day, const TableFn &f) {
  m.sm2geo_deg_ext = deg_ext;
  m.sm2geo_deg_day = deg_day;
  int ic = 0;
  for (int n = 1; n <= deg_ext; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1)
      for (int i2 = 0; i2 <= 2 * n; ++i2)
        for (int md = -deg_day; md <= deg_day; ++md)
          m.coeff_sm2geo[ic++] = f(n, i2m(i1), i2m(i2), md, 0);
}

void fill_gsm(tmodel &m, int deg_ext, int deg_day, int deg_ann, const TableFn &f) {
  m.gsm2geo_deg_ext = deg_ext;
  m.gsm2geo_deg_day = deg_day;
  m.gsm2geo_deg_ann = deg_ann;
  int ic = 0;
  for (int n = 1; n <= deg_ext; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1)
      for (int i2 = 0; i2 <= 2 * n; ++i2)
        for (int md = -deg_day; md <= deg_day; ++md)
          for (int ma = -deg_ann; ma <= deg_ann; ++ma)
            m.coeff_gsm2geo[ic++] = f(n, i2m(i1), i2m(i2), md, ma);
}

void set_slots(tmodel &m, int sm, int sm_ind, int est, int ist, int gsm, int gsm_ind, int imfby,
               int imfby_ind, int est_fac) {
  m.control[CTRL_SM] = sm;
  m.control[CTRL_SM_IND] = sm_ind;
  m.control[CTRL_EST] = est;
  m.control[CTRL_IST] = ist;
  m.control[CTRL_GSM] = gsm;
  m.control[CTRL_GSM_IND] = gsm_ind;
  m.control[CTRL_IMFBY] = imfby;
  m.control[CTRL_IMFBY_IND] = imfby_ind;
  m.control[CTRL_EST_FAC] = est_fac;
}

// A record with random coefficients and full-size random rotation tables
// (every table entry set, also those beyond the header's extent).
Model random_model(std::mt19937_64 &rng, int sm_day, int gsm_day, int gsm_ann) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Model m = zero_model();
  for (double &c : m->sm)
    c = 20.0 * u(rng);
  for (double &c : m->gsm)
    c = 15.0 * u(rng);
  m->imfby[1] = u(rng);
  m->imfby[2] = u(rng);
  m->est_fac = 1.0 + 0.5 * u(rng);
  for (double &c : m->coeff_sm2geo)
    c = u(rng);
  for (double &c : m->coeff_gsm2geo)
    c = u(rng);
  m->sm2geo_deg_ext = m->gsm2geo_deg_ext = 3;
  m->sm2geo_deg_day = sm_day;
  m->gsm2geo_deg_day = gsm_day;
  m->gsm2geo_deg_ann = gsm_ann;
  set_slots(*m, 3, 3, 1, 1, 3, 3, 1, 1, 1);
  return m;
}

struct Point {
  double fday, rad, theta, phi, est, ist, imf_by;
};

struct Xyz {
  double x, y, z;
};
Xyz fast(const tmodel &m, const Point &p) {
  Xyz r;
  external_field(m, p.fday, p.rad, p.theta, p.phi, p.est, p.ist, p.imf_by, r.x, r.y, r.z);
  return r;
}
Xyz literal(const tmodel &m, const Point &p) {
  Xyz r;
  external_field_literal(m, p.fday, p.rad, p.theta, p.phi, p.est, p.ist, p.imf_by, r.x, r.y, r.z);
  return r;
}
Xyz entry(tmodel &m, const Point &p) {
  Xyz r;
  orvik_external_field_mp(&m, p.fday, p.rad, p.theta, p.phi, p.est, p.ist, p.imf_by, &r.x, &r.y,
                          &r.z);
  return r;
}
bool same_bits(const Xyz &a, const Xyz &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
std::string show(const Xyz &a) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "(%.17g, %.17g, %.17g)", a.x, a.y, a.z);
  return buf;
}

Point random_point(std::mt19937_64 &rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Point p;
  const double r = u(rng);
  p.fday =
      r < 0.1 ? 0.0 : (r < 0.2 ? std::floor(20000.0 * u(rng) - 5000.0) : 20000.0 * u(rng) - 5000.0);
  p.rad = 6000.0 + 40000.0 * u(rng);
  const double t = u(rng);
  p.theta = t < 0.05 ? 0.0 : (t < 0.1 ? kPi : kPi * u(rng));
  p.phi = 4.0 * kPi * u(rng) - 2.0 * kPi;
  p.est = u(rng) < 0.15 ? 9999.0 : 400.0 * u(rng) - 300.0;
  p.ist = 100.0 * u(rng) - 80.0;
  p.imf_by = 20.0 * u(rng) - 10.0;
  return p;
}

TEST(ExternalField, FastPathGivesTheBitsOfTheLiteralAlgorithm) {
  std::mt19937_64 rng(20240601);
  std::uniform_int_distribution<int> deg(0, 3), bit(0, 1), harm(0, 6);
  Model m;
  int mismatches = 0;
  for (int trial = 0; trial < 1200; ++trial) {
    if (trial % 40 == 0) m = random_model(rng, harm(rng), harm(rng), harm(rng));
    set_slots(*m, deg(rng), deg(rng), bit(rng), bit(rng), deg(rng), deg(rng), bit(rng), bit(rng),
              bit(rng));
    Point p = random_point(rng);
    if (trial % 3 == 0) { // in and around the cap of a pole
      const double d = 3e-4 * std::pow(10.0, 1.0 - 17.0 * std::uniform_real_distribution<>()(rng));
      p.theta = trial % 2 ? d : kPi - d;
    }
    const Xyz a = fast(*m, p), b = literal(*m, p), c = entry(*m, p);
    if (!same_bits(a, b) || !same_bits(a, c)) {
      if (++mismatches < 5)
        ADD_FAILURE() << "trial " << trial << ": fast " << show(a) << " literal " << show(b)
                      << " entry " << show(c);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ExternalField, EveryPartOffGivesZero) {
  std::mt19937_64 rng(5);
  Model m = random_model(rng, 6, 6, 6);
  set_slots(*m, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  const Point p{321.25, 7000.0, 1.0, 2.0, -50.0, -20.0, 4.0};
  const Xyz a = fast(*m, p);
  EXPECT_EQ(a.x, 0.0);
  EXPECT_EQ(a.y, 0.0);
  EXPECT_EQ(a.z, 0.0);
}

// Edited records: each is evaluated as the record with the clamped values
// written in, by both paths, and nothing is read or written outside an array
// (the sanitizer build checks the latter).
TEST(ExternalField, EditedRecordsAreClamped) {
  struct Case {
    const char *what;
    std::function<void(tmodel &)> edit, clamped;
  };
  const std::vector<Case> cases = {
      {"sm deg_ext 7", [](tmodel &m) { m.sm2geo_deg_ext = 7; },
       [](tmodel &m) { m.sm2geo_deg_ext = 3; }},
      {"sm deg_ext -4", [](tmodel &m) { m.sm2geo_deg_ext = -4; },
       [](tmodel &m) { m.sm2geo_deg_ext = 0, m.control[CTRL_SM] = m.control[CTRL_SM_IND] = 0; }},
      {"sm deg_ext 0, Est/Ist on", [](tmodel &m) { m.sm2geo_deg_ext = 0; },
       [](tmodel &m) {
         m.sm2geo_deg_ext = 0;
         m.control[CTRL_SM] = m.control[CTRL_SM_IND] = 0;
         m.control[CTRL_EST] = m.control[CTRL_IST] = 0;
       }},
      {"sm deg_day 100", [](tmodel &m) { m.sm2geo_deg_day = 100; },
       [](tmodel &m) { m.sm2geo_deg_day = 6; }},
      {"sm deg_day -3", [](tmodel &m) { m.sm2geo_deg_day = -3; },
       [](tmodel &m) { m.sm2geo_deg_day = 0; }},
      {"gsm deg_ext INT_MAX", [](tmodel &m) { m.gsm2geo_deg_ext = INT_MAX; },
       [](tmodel &m) { m.gsm2geo_deg_ext = 3; }},
      {"gsm deg_ext 0", [](tmodel &m) { m.gsm2geo_deg_ext = 0; },
       [](tmodel &m) {
         m.gsm2geo_deg_ext = 0;
         m.control[CTRL_GSM] = m.control[CTRL_GSM_IND] = 0;
         m.control[CTRL_IMFBY] = m.control[CTRL_IMFBY_IND] = 0;
       }},
      {"gsm deg_day 50", [](tmodel &m) { m.gsm2geo_deg_day = 50; },
       [](tmodel &m) { m.gsm2geo_deg_day = 6; }},
      {"gsm deg_ann 7", [](tmodel &m) { m.gsm2geo_deg_ann = 7; },
       [](tmodel &m) { m.gsm2geo_deg_ann = 6; }},
      {"gsm deg_ann INT_MIN", [](tmodel &m) { m.gsm2geo_deg_ann = INT_MIN; },
       [](tmodel &m) { m.gsm2geo_deg_ann = 0; }},
      {"CTRL_SM 9", [](tmodel &m) { m.control[CTRL_SM] = 9; },
       [](tmodel &m) { m.control[CTRL_SM] = 3; }},
      {"CTRL_SM_IND -1", [](tmodel &m) { m.control[CTRL_SM_IND] = -1; },
       [](tmodel &m) { m.control[CTRL_SM_IND] = 0; }},
      {"CTRL_GSM INT_MAX", [](tmodel &m) { m.control[CTRL_GSM] = INT_MAX; },
       [](tmodel &m) { m.control[CTRL_GSM] = 3; }},
      {"CTRL_GSM_IND 4", [](tmodel &m) { m.control[CTRL_GSM_IND] = 4; },
       [](tmodel &m) { m.control[CTRL_GSM_IND] = 3; }},
      {"CTRL_IMFBY 5", [](tmodel &m) { m.control[CTRL_IMFBY] = 5; },
       [](tmodel &m) { m.control[CTRL_IMFBY] = 1; }},
      {"CTRL_IMFBY_IND 3", [](tmodel &m) { m.control[CTRL_IMFBY_IND] = 3; },
       [](tmodel &m) { m.control[CTRL_IMFBY_IND] = 1; }},
      {"CTRL_SM 3 over sm deg_ext 1",
       [](tmodel &m) { m.sm2geo_deg_ext = 1, m.control[CTRL_SM] = 3; },
       [](tmodel &m) {
         m.sm2geo_deg_ext = 1;
         m.control[CTRL_SM] = m.control[CTRL_SM_IND] = 1;
       }},
      {"CTRL_GSM_IND 3 over gsm deg_ext 2", [](tmodel &m) { m.gsm2geo_deg_ext = 2; },
       [](tmodel &m) {
         m.gsm2geo_deg_ext = 2;
         m.control[CTRL_GSM] = m.control[CTRL_GSM_IND] = 2;
       }},
      {"everything at once",
       [](tmodel &m) {
         m.sm2geo_deg_ext = m.gsm2geo_deg_ext = 1000;
         m.sm2geo_deg_day = m.gsm2geo_deg_day = m.gsm2geo_deg_ann = 1000;
         for (int s = CTRL_SM; s <= CTRL_EST_FAC; ++s)
           m.control[s] = INT_MAX;
       },
       [](tmodel &m) {
         m.sm2geo_deg_ext = m.gsm2geo_deg_ext = 3;
         m.sm2geo_deg_day = m.gsm2geo_deg_day = m.gsm2geo_deg_ann = 6;
         set_slots(m, 3, 3, 1, 1, 3, 3, 1, 1, 1);
       }},
  };
  std::mt19937_64 rng(99);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Model edited = random_model(rng, 2, 3, 2);
    Model clamped = std::make_unique<tmodel>(*edited);
    c.edit(*edited);
    c.clamped(*clamped);
    for (int k = 0; k < 3; ++k) {
      const Point p = random_point(rng);
      const Xyz a = fast(*edited, p), b = literal(*edited, p), want = fast(*clamped, p);
      EXPECT_TRUE(same_bits(a, b)) << show(a) << " vs " << show(b);
      EXPECT_TRUE(same_bits(a, want)) << show(a) << " vs " << show(want);
      EXPECT_TRUE(same_bits(literal(*clamped, p), want));
    }
  }
}

// Pure rotation about the polar axis by the phase of harmonic m of one
// series: g' = g cos(m a) - h sin(m a), h' = g sin(m a) + h cos(m a), with
// harm(+m) = cos(m a), harm(-m) = -sin(m a).
double z_rotation(int msrc, int mgeo, int h) {
  const int m = msrc < 0 ? -msrc : msrc;
  if (msrc == 0 && mgeo == 0) return h == 0 ? 1.0 : 0.0;
  if (m == 0 || (mgeo != msrc && mgeo != -msrc)) return 0.0;
  if (msrc == mgeo) return h == m ? 1.0 : 0.0;
  if (msrc < 0) return h == -m ? 1.0 : 0.0; // h source -> g geographic
  return h == -m ? -1.0 : 0.0;              // g source -> h geographic
}

// Field of a coefficient set alone (literal synthesis).
Xyz synth(bool internal, const double *g, double rad, double theta, double phi) {
  double p[10], dp[10], dx[15], dy[15], dz[15], dpot[15], h, f, ainc, d, pot;
  const double z = std::cos(theta);
  const int lmax = 3, inorm = 1;
  plmbar(p, dp, &z, &lmax, &inorm);
  Xyz r;
  (internal ? magfdz : magfdz_ext)(p, dp, &theta, &phi, &rad, &lmax, g, dx, dy, dz, dpot, &r.x,
                                   &r.y, &r.z, &h, &f, &ainc, &d, &pot);
  return r;
}

// Rotated set and induced set (Q times the complex coefficient g + i h of
// each order m >= 1; order 0 induces nothing) for a rotation by angle a.
void rotated_and_induced(const double *src, double a, const double (*qr)[6], const double (*qi)[6],
                         double *geo, double *ind) {
  for (int i = 0; i < 15; ++i)
    geo[i] = ind[i] = 0.0;
  for (int n = 1; n <= 3; ++n) {
    geo[indx(n, 0)] = src[indx(n, 0)];
    for (int m = 1; m <= n; ++m) {
      const double g = src[indx(n, m)], h = src[indx(n, -m)];
      const double gg = g * std::cos(m * a) - h * std::sin(m * a);
      const double hh = g * std::sin(m * a) + h * std::cos(m * a);
      geo[indx(n, m)] = gg;
      geo[indx(n, -m)] = hh;
      ind[indx(n, m)] = qr[n - 1][m - 1] * gg - qi[n - 1][m - 1] * hh;
      ind[indx(n, -m)] = qr[n - 1][m - 1] * hh + qi[n - 1][m - 1] * gg;
    }
  }
}

void expect_near(const Xyz &a, const Xyz &b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(ExternalField, DailyRotationAboutTheAxisAndItsInducedField) {
  std::mt19937_64 rng(7);
  Model m = random_model(rng, 3, 3, 0);
  fill_sm(*m, 3, 3, [](int, int ms, int mg, int md, int) { return z_rotation(ms, mg, md); });
  fill_gsm(*m, 3, 3, 0, [](int, int ms, int mg, int md, int) { return z_rotation(ms, mg, md); });
  for (int k = 0; k < 10; ++k) {
    Point p = random_point(rng);
    p.theta = 0.2 + 2.7 * (k / 10.0);
    const double a = kOmega * p.fday;
    double geo[15], ind[15];
    for (int side = 0; side < 2; ++side) {
      const double *src = side == 0 ? m->sm : m->gsm;
      rotated_and_induced(src, a, orvik::detail::kQDayR, orvik::detail::kQDayI, geo, ind);
      const double tol = 1e-9 * (1.0 + std::pow(p.rad / kA, 2));
      if (side == 0)
        set_slots(*m, 3, 0, 0, 0, 0, 0, 0, 0, 0);
      else
        set_slots(*m, 0, 0, 0, 0, 3, 0, 0, 0, 0);
      expect_near(fast(*m, p), synth(false, geo, p.rad, p.theta, p.phi), tol);
      // The rotated field is the source field at the longitude turned back.
      expect_near(fast(*m, p), synth(false, src, p.rad, p.theta, p.phi - a), tol);
      if (side == 0)
        set_slots(*m, 0, 3, 0, 0, 0, 0, 0, 0, 0);
      else
        set_slots(*m, 0, 0, 0, 0, 0, 3, 0, 0, 0);
      expect_near(fast(*m, p), synth(true, ind, p.rad, p.theta, p.phi), 1e-9);
    }
  }
}

TEST(ExternalField, AnnualRotationInducesThroughTheAnnualResponseOnly) {
  std::mt19937_64 rng(8);
  Model m = random_model(rng, 2, 2, 3);
  fill_gsm(*m, 3, 2, 3, [](int, int ms, int mg, int md, int ma) {
    return md == 0 ? z_rotation(ms, mg, ma) : 0.0;
  });
  for (int k = 0; k < 10; ++k) {
    Point p = random_point(rng);
    p.theta = 0.3 + 0.25 * k;
    double geo[15], ind[15];
    rotated_and_induced(m->gsm, kOmegaA * p.fday, orvik::detail::kQAnnR, orvik::detail::kQAnnI, geo,
                        ind);
    set_slots(*m, 0, 0, 0, 0, 3, 0, 0, 0, 0);
    expect_near(fast(*m, p), synth(false, geo, p.rad, p.theta, p.phi),
                1e-9 * (1.0 + std::pow(p.rad / kA, 2)));
    set_slots(*m, 0, 0, 0, 0, 0, 3, 0, 0, 0);
    expect_near(fast(*m, p), synth(true, ind, p.rad, p.theta, p.phi), 1e-9);
    // The IMF-By induced field has no annual terms: with a purely annual
    // table it vanishes.
    set_slots(*m, 0, 0, 0, 0, 0, 0, 0, 1, 0);
    const Xyz z = fast(*m, p);
    EXPECT_EQ(z.x, 0.0);
    EXPECT_EQ(z.y, 0.0);
    EXPECT_EQ(z.z, 0.0);
  }
}

// Degree 1: (g10, g11, h11) is the Cartesian vector (z, x, y). A tilted
// frame turning with the day (SM) and also with the year (GSM) is an exact
// table: Q(t) = Rz(w t) M Ry(W t) with harmonics -1..1.
struct Mat {
  double a[3][3];
};
Mat mul(const Mat &p, const Mat &q) {
  Mat r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        r.a[i][j] += p.a[i][k] * q.a[k][j];
  return r;
}
constexpr int kCart[3] = {2, 0, 1};
int cart_of(int m) { return kCart[indx(1, m)]; }
Mat rz_part(int h) {
  if (h == 0) return Mat{{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}};
  if (h == 1) return Mat{{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}};
  return Mat{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 0}}};
}
Mat ry_part(int h) {
  if (h == 0) return Mat{{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}};
  if (h == 1) return Mat{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}};
  return Mat{{{0, 0, -1}, {0, 0, 0}, {1, 0, 0}}};
}

TEST(ExternalField, TiltedFramesAgainstRotatedFieldVectors) {
  // Tilt of the SM frame and of the GSM frame, fixed.
  const double b1 = 0.19, b2 = -0.37;
  const Mat M1{{{std::cos(b1), 0, std::sin(b1)}, {0, 1, 0}, {-std::sin(b1), 0, std::cos(b1)}}};
  const Mat M2{{{1, 0, 0}, {0, std::cos(b2), -std::sin(b2)}, {0, std::sin(b2), std::cos(b2)}}};
  Model m = zero_model();
  fill_sm(*m, 1, 1, [&](int, int ms, int mg, int md, int) {
    return mul(rz_part(md), M1).a[cart_of(mg)][cart_of(ms)];
  });
  fill_gsm(*m, 1, 1, 1, [&](int, int ms, int mg, int md, int ma) {
    return mul(mul(rz_part(md), M2), ry_part(ma)).a[cart_of(mg)][cart_of(ms)];
  });
  m->imfby[1] = 0.7;
  m->imfby[2] = -0.4;
  m->est_fac = 1.3;
  std::mt19937_64 rng(9);
  // Colatitudes across the sphere, then at and near both poles, where the
  // components are those of the meridian frame of phi (east: the limit
  // along that meridian).
  const double near_pole[] = {0.0,  1e-14, 1e-9,        1e-5,       2e-4,
                              1e-3, kPi,   kPi - 1e-12, kPi - 1e-7, kPi - 2e-4};
  for (int k = 0; k < 30; ++k) {
    Point p = random_point(rng);
    p.theta = k < 20 ? 0.1 + 0.15 * k : near_pole[k - 20];
    const double a = kOmega * p.fday, b = kOmegaA * p.fday;
    const Mat Rz{{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}};
    const Mat Ry{{{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}}};
    const Mat Qs = mul(Rz, M1), Qg = mul(mul(Rz, M2), Ry);
    const double st = std::sin(p.theta), ct = std::cos(p.theta);
    const double sp = std::sin(p.phi), cp = std::cos(p.phi);
    const double er[3] = {st * cp, st * sp, ct}, et[3] = {ct * cp, ct * sp, -st},
                 ef[3] = {-sp, cp, 0.0};
    auto dot = [](const double *u, const double *v) {
      return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    };
    // Uniform external field U, dipole induced field D: north, east, down.
    auto field = [&](const double *U, const double *D) {
      const double s = std::pow(kA / p.rad, 3);
      return Xyz{dot(U, et) + s * dot(D, et), -dot(U, ef) - s * dot(D, ef),
                 dot(U, er) - 2.0 * s * dot(D, er)};
    };
    const double zero[3] = {0, 0, 0};
    // Est (external) and Ist (induced), scaled by -est_fac.
    set_slots(*m, 0, 0, 1, 1, 0, 0, 0, 0, 1);
    if (p.est != 9999.0) {
      double ue[3], ui[3];
      for (int i = 0; i < 3; ++i) {
        ue[i] = Qs.a[i][2] * (-1.3 * p.est);
        ui[i] = Qs.a[i][2] * (-1.3 * p.ist);
      }
      expect_near(fast(*m, p), field(ue, ui), 1e-9 * (1 + std::fabs(p.est) + std::fabs(p.ist)));
    }
    // IMF-By part: GSM source vector (x, y, z) = imf_by (g11, h11, 0).
    set_slots(*m, 0, 0, 0, 0, 0, 0, 1, 0, 0);
    const double v[3] = {0.7 * p.imf_by, -0.4 * p.imf_by, 0.0};
    double ug[3];
    for (int i = 0; i < 3; ++i)
      ug[i] = Qg.a[i][0] * v[0] + Qg.a[i][1] * v[1];
    expect_near(fast(*m, p), field(ug, zero), 1e-10 * (1 + std::fabs(p.imf_by)));
  }
}

TEST(ExternalField, IdentityTableWithEstAndIstOnly) {
  Model m = zero_model();
  fill_sm(*m, 1, 0,
          [](int, int ms, int mg, int md, int) { return (ms == mg && md == 0) ? 1.0 : 0.0; });
  fill_gsm(*m, 3, 2, 1, [](int, int, int, int, int) { return 0.3; });
  for (double &c : m->sm)
    c = 5.0;
  for (double &c : m->gsm)
    c = 5.0;
  m->est_fac = 2.0;
  set_slots(*m, 0, 0, 1, 1, 0, 0, 0, 0, 0);
  for (double phi : {0.0, 1.0, -2.5, 4.0}) {
    const Point p{1234.56, kA, kPi / 2, phi, -37.5, 12.25, 3.0};
    const Xyz r = fast(*m, p);
    EXPECT_NEAR(r.x, p.est + p.ist, 1e-12);
    EXPECT_NEAR(r.y, 0.0, 1e-12);
    EXPECT_NEAR(r.z, 0.0, 1e-12);
  }
  // With the factor switched on, both parts scale by est_fac.
  m->control[CTRL_EST_FAC] = 1;
  const Xyz r = fast(*m, Point{10.0, kA, kPi / 2, 0.5, -37.5, 12.25, 0.0});
  EXPECT_NEAR(r.x, 2.0 * (-37.5 + 12.25), 1e-12);
}

TEST(ExternalField, EstSentinelRemovesBothEstAndIst) {
  std::mt19937_64 rng(10);
  Model m = random_model(rng, 4, 3, 2);
  Model off = std::make_unique<tmodel>(*m);
  off->control[CTRL_EST] = off->control[CTRL_IST] = 0;
  for (int k = 0; k < 5; ++k) {
    Point p = random_point(rng);
    p.est = 9999.0;
    EXPECT_TRUE(same_bits(fast(*m, p), fast(*off, p)));
    p.est = 12.0;
    EXPECT_FALSE(same_bits(fast(*m, p), fast(*off, p)));
  }
  // Ist alone still needs a valid est.
  m->control[CTRL_EST] = 0;
  Point p = random_point(rng);
  p.est = 9999.0;
  EXPECT_TRUE(same_bits(fast(*m, p), fast(*off, p)));
}

TEST(ExternalField, NoDailyHarmonicsNoSmInducedField) {
  std::mt19937_64 rng(11);
  Model m = random_model(rng, 0, 3, 2);
  set_slots(*m, 0, 3, 0, 0, 0, 0, 0, 0, 0);
  const Point p{77.7, 6800.0, 0.9, 1.1, -20.0, -5.0, 2.0};
  const Xyz r = fast(*m, p);
  EXPECT_EQ(r.x, 0.0);
  EXPECT_EQ(r.y, 0.0);
  EXPECT_EQ(r.z, 0.0);
  // With a daily series it is there.
  m->sm2geo_deg_day = 2;
  EXPECT_NE(fast(*m, p).x, 0.0);
}

TEST(ExternalField, ImfByInducedFieldIgnoresAnnualTermsGsmInducedFieldDoesNot) {
  std::mt19937_64 rng(12);
  const int dd = 3, da = 3;
  Model m = random_model(rng, 2, dd, da);
  Model changed = std::make_unique<tmodel>(*m);
  // Change only the values with md = 0, ma != 0 (the annual harmonics).
  int ic = 0;
  for (int n = 1; n <= 3; ++n)
    for (int k = 0; k < (2 * n + 1) * (2 * n + 1); ++k)
      for (int md = -dd; md <= dd; ++md)
        for (int ma = -da; ma <= da; ++ma, ++ic)
          if (md == 0 && ma != 0) changed->coeff_gsm2geo[ic] += 0.5;
  const Point p{4321.1, 6500.0, 1.2, -0.4, -10.0, -3.0, 5.0};
  set_slots(*m, 0, 0, 0, 0, 0, 0, 0, 1, 0);
  set_slots(*changed, 0, 0, 0, 0, 0, 0, 0, 1, 0);
  EXPECT_TRUE(same_bits(fast(*m, p), fast(*changed, p)));
  set_slots(*m, 0, 0, 0, 0, 0, 3, 0, 0, 0);
  set_slots(*changed, 0, 0, 0, 0, 0, 3, 0, 0, 0);
  EXPECT_GT(std::fabs(fast(*m, p).x - fast(*changed, p).x), 1e-3);
  // The induced IMF-By field is there without its external source.
  set_slots(*m, 0, 0, 0, 0, 0, 0, 0, 1, 0);
  EXPECT_NE(fast(*m, p).x, 0.0);
}

TEST(ExternalField, PointChangesOnlyTheSynthesisTimeOnlyTheRotations) {
  std::mt19937_64 rng(13);
  Model m = random_model(rng, 5, 4, 3);
  for (int k = 0; k < 5; ++k) {
    Point p = random_point(rng), q = random_point(rng);
    q.fday = p.fday;
    q.est = p.est;
    q.ist = p.ist;
    q.imf_by = p.imf_by;
    ExternalParts a, b;
    Xyz ra, rb;
    external_field_parts(*m, p.fday, p.rad, p.theta, p.phi, p.est, p.ist, p.imf_by, ra.x, ra.y,
                         ra.z, a);
    external_field_parts(*m, q.fday, q.rad, q.theta, q.phi, q.est, q.ist, q.imf_by, rb.x, rb.y,
                         rb.z, b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_TRUE(same_bits(ra, fast(*m, p)));
  }
  // Tables without harmonics: no time dependence at all.
  Model s = random_model(rng, 0, 0, 0);
  Point p = random_point(rng);
  const Xyz r0 = fast(*s, p);
  for (double fday : {-1000.3, 0.0, 0.5, 3652.25, 12345.678}) {
    p.fday = fday;
    EXPECT_TRUE(same_bits(r0, fast(*s, p)));
  }
}

// Batches: the per-time work once per distinct (time, drivers), in lanes of
// times, gives the bits of the point path for points that share times and
// drivers (in runs or scattered), points with a new time each, Est values
// switching between est_off and real values inside one group of lanes, more
// distinct times than the table of one thread holds, and every lane width.
TEST(ExternalField, PointsOfManyTimesEqualThePointPathToTheBit) {
  std::mt19937_64 rng(20261221);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> deg(0, 3), bit(0, 1), harm(0, 6), runlen(1, 30);
  std::vector<int> widths;
  for (int w : {2, 4, 8})
    if (orvik::detail::batch::resolve_width(w) == w) widths.push_back(w);
  int bad = 0;
  for (int trial = 0; trial < 16; ++trial) {
    // The first four: full tables (6 daily, 6 annual harmonics), as the model files have.
    Model m =
        trial < 4 ? random_model(rng, 6, 6, 6) : random_model(rng, harm(rng), harm(rng), harm(rng));
    if (trial % 4 != 0)
      set_slots(*m, deg(rng), deg(rng), bit(rng), bit(rng), deg(rng), deg(rng), bit(rng), bit(rng),
                bit(rng));
    // Mode 0: one time and drivers; 1: a new time at every point; 2: a pool of
    // 40 scattered; 3: runs of random lengths over 600 distinct.
    const int mode = trial % 4;
    const std::size_t n = mode == 3 ? 6000 : 1500;
    std::vector<Point> pool(mode == 2 ? 40 : 600);
    for (Point &q : pool) {
      q = random_point(rng);
      if (u(rng) < 0.3) q.est = 9999.0;
    }
    std::vector<double> col[7];
    std::size_t k = 0;
    int left = 0;
    for (std::size_t i = 0; i < n; ++i) {
      Point p = random_point(rng);
      if (mode == 0) k = 0;
      if (mode == 2) k = static_cast<std::size_t>(u(rng) * 40.0) % 40;
      if (mode == 3 && left-- <= 0) {
        k = (k + 1) % pool.size();
        left = runlen(rng);
      }
      if (mode != 1) {
        p.fday = pool[k].fday;
        p.est = pool[k].est;
        p.ist = pool[k].ist;
        p.imf_by = pool[k].imf_by;
      }
      const double v[7] = {p.fday, p.rad, p.theta, p.phi, p.est, p.ist, p.imf_by};
      for (int c = 0; c < 7; ++c)
        col[c].push_back(v[c]);
    }
    const double *in[7];
    for (int c = 0; c < 7; ++c)
      in[c] = col[c].data();
    for (int w : widths) {
      std::vector<double> x(n), y(n), z(n);
      orvik::detail::external_points(*m, n, in, x.data(), y.data(), z.data(), w);
      for (std::size_t i = 0; i < n; ++i) {
        const Point p{in[0][i], in[1][i], in[2][i], in[3][i], in[4][i], in[5][i], in[6][i]};
        const Xyz a{x[i], y[i], z[i]}, b = fast(*m, p);
        if (!same_bits(a, b) && ++bad < 5)
          ADD_FAILURE() << "trial " << trial << " lanes " << w << " point " << i << ": batch "
                        << show(a) << " point " << show(b);
      }
    }
  }
  EXPECT_EQ(bad, 0);
}

// The same through the batch API of a loaded model: the external and the
// total field of batches at one time (a span of one element), in runs of
// shared times, with a new time at every point, with threads and every lane
// width, against point evaluation; points in the pole caps and outside the
// ranges go through the point path.
TEST(ExternalField, BatchesOfAModelEqualPointEvaluationToTheBit) {
  const orvik::testing::TempDir dir;
  const auto files = orvik::testing::write_synthetic_model(dir, 8, 13);
  const orvik::Model model(files.main, files.sm, files.gsm);
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const std::size_t n = 1500;
  std::vector<double> col[7];
  for (std::size_t i = 0; i < n; ++i) {
    Point p = random_point(rng);
    if (i % 97 == 5) p.rad = -1.0;
    if (i % 89 == 7) p.theta = std::nan("");
    if (i % 13 < 6) p.fday = 0.25 * static_cast<double>(i / 13); // runs of six
    const double v[7] = {p.fday, p.rad, p.theta, p.phi, p.est, p.ist, p.imf_by};
    for (int c = 0; c < 7; ++c)
      col[c].push_back(v[c]);
  }
  const std::vector<double> one_time = {1234.5};
  for (bool at_one_time : {false, true})
    for (orvik::Source src : {orvik::Source::external, orvik::Source::total})
      for (unsigned lanes : {0u, 2u, 4u, 8u}) {
        orvik::PointSpans in{col[0], col[1], col[2], col[3], col[4], col[5], col[6]};
        if (at_one_time) in.fday = one_time;
        std::vector<double> x(n), y(n), z(n), f(n);
        orvik::BatchOptions opt;
        opt.threads = 3;
        opt.lanes = lanes;
        model.evaluate(src, in, {x, y, z, f}, opt);
        std::size_t bad = 0, nonzero = 0;
        for (std::size_t i = 0; i < n; ++i) {
          nonzero += std::fabs(x[i]) > 1.0;
          const orvik::Field r =
              model.evaluate(src, {at_one_time ? one_time[0] : col[0][i], col[1][i], col[2][i],
                                   col[3][i], col[4][i], col[5][i], col[6][i]});
          const double a[4] = {r.x, r.y, r.z, r.f}, b[4] = {x[i], y[i], z[i], f[i]};
          bad += std::memcmp(a, b, sizeof a) != 0;
        }
        EXPECT_GT(nonzero, n / 2);
        EXPECT_EQ(bad, 0u) << "one time " << at_one_time << " source " << static_cast<int>(src)
                           << " lanes " << lanes;
      }
}

struct Capture {
  std::string text;
  static void sink(const char *t, void *u) { static_cast<Capture *>(u)->text += t; }
};

TEST(ExternalField, VerbosePartLinesAddUpToTheResult) {
  std::mt19937_64 rng(14);
  Model m = random_model(rng, 4, 4, 3);
  m->verbose = 1;
  const char *labels[8] = {"SM extern:  ", "SM induced: ", "SM Est:     ", "SM Ist:     ",
                           "GSM extern: ", "GSM ind:    ", "GSM IMFBy:  ", "IMFBy ind:  "};
  for (int k = 0; k < 6; ++k) {
    Point p = random_point(rng);
    if (k == 0) p.est = 9999.0;
    if (k == 1) m->control[CTRL_SM] = 0;
    Capture cap;
    orvik_set_message_sink(&Capture::sink, &cap);
    const Xyz r = entry(*m, p);
    orvik_set_message_sink(nullptr, nullptr);
    EXPECT_TRUE(same_bits(r, fast(*m, p)));
    char line1[512];
    std::snprintf(line1, sizeof line1, "1: %f %f %f %f %f %f %f\n", p.fday, p.rad, p.theta, p.phi,
                  p.est, p.ist, p.imf_by);
    ASSERT_EQ(cap.text.compare(0, std::strlen(line1), line1), 0) << cap.text;
    std::size_t pos = std::strlen(line1);
    double sx = 0, sy = 0, sz = 0;
    for (int i = 0; i < 8; ++i) {
      const std::size_t end = cap.text.find('\n', pos);
      ASSERT_NE(end, std::string::npos);
      const std::string line = cap.text.substr(pos, end - pos);
      ASSERT_EQ(line.compare(0, 12, labels[i]), 0) << line;
      double a, b, c;
      ASSERT_EQ(std::sscanf(line.c_str() + 12, "%lf %lf %lf", &a, &b, &c), 3) << line;
      if ((k == 0 && (i == 2 || i == 3)) || (k == 1 && i == 0)) {
        EXPECT_EQ(line.substr(12), "    0.0000     0.0000     0.0000");
      }
      sx += a, sy += b, sz += c;
      pos = end + 1;
    }
    EXPECT_EQ(pos, cap.text.size());
    EXPECT_NEAR(sx, r.x, 5e-4);
    EXPECT_NEAR(sy, r.y, 5e-4);
    EXPECT_NEAR(sz, r.z, 5e-4);
  }
}

TEST(ExternalField, SilentWithoutVerbose) {
  std::mt19937_64 rng(15);
  Model m = random_model(rng, 2, 2, 2);
  Capture cap;
  orvik_set_message_sink(&Capture::sink, &cap);
  entry(*m, random_point(rng));
  orvik_set_message_sink(nullptr, nullptr);
  EXPECT_EQ(cap.text, "");
}

} // namespace
