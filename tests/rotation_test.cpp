// SM and GSM rotations and their transfer arrays: closed cases, the relation
// between the transfer arrays and the rotation factors, and exact rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "tmodel.h"
#include "x2geo.h"

namespace {

constexpr double kOmega = 6.283185307179586;
constexpr double kOmegaA = 0.017202423838958484;

// Table positions of a rotation table with the layout of the rotation files.
struct Layout {
  int deg_day, deg_ann;
  int per_pair() const { return (2 * deg_day + 1) * (2 * deg_ann + 1); }
  int pos(int n, int msm, int mgeo, int md, int ma = 0) const {
    int off = 0;
    for (int d = 1; d < n; ++d)
      off += (2 * d + 1) * (2 * d + 1) * per_pair();
    const int i1 = indx(n, msm) - (n * n - 1), i2 = indx(n, mgeo) - (n * n - 1);
    return off + (i1 * (2 * n + 1) + i2) * per_pair() + (md + deg_day) * (2 * deg_ann + 1) +
           (ma + deg_ann);
  }
};

std::vector<double> random_table(std::size_t size, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> t(size);
  for (double &v : t)
    v = u(rng);
  return t;
}

// Rotation factor R(msm -> mgeo) at fday from sm2geo with a unit source.
double sm_factor(double fday, int n, int deg_ext, int deg_day, const double *coeff, int ism,
                 int igeo) {
  double src[15] = {}, geo[15] = {};
  src[ism] = 1.0;
  sm2geo(fday, n, deg_ext, deg_day, coeff, src, geo);
  return geo[igeo];
}

double gsm_factor(double fday, int n, int deg_ext, int deg_day, int deg_ann, const double *coeff,
                  int igsm, int igeo) {
  double src[15] = {}, geo[15] = {};
  src[igsm] = 1.0;
  gsm2geo(fday, n, deg_ext, deg_day, deg_ann, coeff, src, geo);
  return geo[igeo];
}

TEST(SmRotation, SingleNegativeHarmonicIsMinusSine) {
  // Only c(1; 0, 0; -1) = 1, deg_day 1: R = -sin(omega*fday).
  Layout L{1, 0};
  std::vector<double> t(ORVIK_SM2GEO_NCOEFF, 0.0);
  t[L.pos(1, 0, 0, -1)] = 1.0;
  EXPECT_EQ(sm_factor(0.0, 1, 1, 1, t.data(), 0, 0), 0.0);
  EXPECT_NEAR(sm_factor(0.25, 1, 1, 1, t.data(), 0, 0), -1.0, 1e-15);
  EXPECT_NEAR(sm_factor(0.1, 1, 1, 1, t.data(), 0, 0), -std::sin(kOmega * 0.1), 1e-15);
  // The transfer pair at k = 1 is (sin(-w t), cos(-w t)).
  tsm2geo_green gr, gi;
  sm2geo_green(0.25, 1, 1, 1, t.data(), gr, gi);
  EXPECT_NEAR(gr[0][0][1], -1.0, 1e-15);
  EXPECT_NEAR(gi[0][0][1], 0.0, 1e-15);
}

TEST(SmRotation, AtDayZeroFactorIsStaticPlusCosineTerms) {
  const int deg_ext = 3, deg_day = 6;
  Layout L{deg_day, 0};
  const auto t = random_table(ORVIK_SM2GEO_NCOEFF, 11);
  for (int n = 1; n <= deg_ext; ++n)
    for (int msm = -n; msm <= n; ++msm)
      for (int mgeo = -n; mgeo <= n; ++mgeo) {
        double want = t[L.pos(n, msm, mgeo, 0)];
        for (int k = 1; k <= deg_day; ++k)
          want += t[L.pos(n, msm, mgeo, k)];
        EXPECT_NEAR(
            sm_factor(0.0, deg_ext, deg_ext, deg_day, t.data(), indx(n, msm), indx(n, mgeo)), want,
            1e-14);
      }
}

TEST(SmRotation, RotatesAsTheFourierSeries) {
  // Full rotation of a random set equals the sum of source * factor, each
  // factor taken from the series written out with cos/sin of k*omega*t.
  const int deg_ext = 3, deg_day = 4;
  Layout L{deg_day, 0};
  const auto t = random_table(ORVIK_SM2GEO_NCOEFF, 12);
  const auto src = random_table(15, 13);
  const double fday = 1234.5678;
  double geo[15];
  sm2geo(fday, 3, deg_ext, deg_day, t.data(), src.data(), geo);
  for (int n = 1; n <= 3; ++n)
    for (int mgeo = -n; mgeo <= n; ++mgeo) {
      double want = 0.0;
      for (int msm = -n; msm <= n; ++msm) {
        double r = t[L.pos(n, msm, mgeo, 0)];
        for (int k = 1; k <= deg_day; ++k)
          r += t[L.pos(n, msm, mgeo, k)] * std::cos(k * kOmega * fday) -
               t[L.pos(n, msm, mgeo, -k)] * std::sin(k * kOmega * fday);
        want += src[indx(n, msm)] * r;
      }
      EXPECT_NEAR(geo[indx(n, mgeo)], want, 1e-9);
    }
}

TEST(SmRotation, ClearingAndPrefixRules) {
  const auto t = random_table(ORVIK_SM2GEO_NCOEFF, 14);
  const auto src = random_table(15, 15);
  double geo[20];
  for (double &g : geo)
    g = 77.0;
  // deg_want 0 only zeroes the deg_ext entries.
  sm2geo(3.3, 0, 3, 2, t.data(), src.data(), geo);
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(geo[i], 0.0);
  for (int i = 15; i < 20; ++i)
    EXPECT_EQ(geo[i], 77.0);
  // deg_want 1 with deg_ext 3: entries 3..14 stay 0, beyond keep the caller's.
  for (double &g : geo)
    g = 77.0;
  sm2geo(3.3, 1, 3, 2, t.data(), src.data(), geo);
  for (int i = 3; i < 15; ++i)
    EXPECT_EQ(geo[i], 0.0);
  for (int i = 15; i < 20; ++i)
    EXPECT_EQ(geo[i], 77.0);
  // The degree-1 part uses the first 9*(2*deg_day+1) values: a table that
  // differs only after them gives the same bits.
  double geo2[20];
  auto t2 = t;
  for (std::size_t i = 9 * 5; i < t2.size(); ++i)
    t2[i] = -5.0;
  sm2geo(3.3, 1, 3, 2, t2.data(), src.data(), geo2);
  EXPECT_EQ(std::memcmp(geo, geo2, 3 * sizeof(double)), 0);
  // gsm2geo clears only the wanted degrees.
  for (double &g : geo)
    g = 77.0;
  gsm2geo(3.3, 1, 3, 2, 1, t.data(), src.data(), geo);
  for (int i = 3; i < 20; ++i)
    EXPECT_EQ(geo[i], 77.0);
  for (double &g : geo)
    g = 77.0;
  gsm2geo(3.3, 0, 3, 2, 1, t.data(), src.data(), geo);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(geo[i], 77.0);
}

TEST(SmRotation, TransferArraysWithoutHarmonicsHoldTheStaticFactor) {
  const auto t = random_table(ORVIK_SM2GEO_NCOEFF, 16);
  tsm2geo_green gr, gi;
  for (auto *a : {&gr, &gi})
    for (auto &row : *a)
      for (auto &col : row)
        for (double &v : col)
          v = 55.0;
  sm2geo_green(9.9, 3, 3, 0, t.data(), gr, gi);
  Layout L{0, 0};
  for (int n = 1; n <= 3; ++n)
    for (int msm = -n; msm <= n; ++msm)
      for (int mgeo = -n; mgeo <= n; ++mgeo) {
        EXPECT_EQ(gr[indx(n, msm)][indx(n, mgeo)][0], t[L.pos(n, msm, mgeo, 0)]);
        EXPECT_EQ(gi[indx(n, msm)][indx(n, mgeo)][0], 0.0);
      }
  // Pairs of different degrees are cleared to 0; harmonics above deg_day are
  // not touched.
  EXPECT_EQ(gr[0][5][0], 0.0);
  EXPECT_EQ(gr[0][0][1], 55.0);
  EXPECT_EQ(gi[14][14][6], 55.0);
}

TEST(Rotation, RealPartsOfTransferArraysSumToTheFactor) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> day(-4000.0, 9000.0);
  for (int deg_day = 0; deg_day <= 6; ++deg_day) {
    const int deg_ann = (deg_day * 5) % 7;
    const auto ts = random_table(ORVIK_SM2GEO_NCOEFF, 100 + deg_day);
    const auto tg = random_table(ORVIK_GSM2GEO_NCOEFF, 200 + deg_day);
    const double fday = day(rng);
    tsm2geo_green sr, si;
    tgsm2geo_green dr, di;
    tgsm2geo_green ar, ai;
    sm2geo_green(fday, 3, 3, deg_day, ts.data(), sr, si);
    gsm2geo_green(fday, 3, 3, deg_day, deg_ann, tg.data(), dr, di, ar, ai);
    Layout L{deg_day, deg_ann};
    for (int n = 1; n <= 3; ++n)
      for (int ms = -n; ms <= n; ++ms)
        for (int mg = -n; mg <= n; ++mg) {
          const int is = indx(n, ms), ig = indx(n, mg);
          double s_sum = 0.0, g_sum = 0.0;
          for (int k = 0; k <= deg_day; ++k) {
            s_sum += sr[is][ig][k];
            g_sum += dr[is][ig][k];
          }
          EXPECT_NEAR(s_sum, sm_factor(fday, 3, 3, deg_day, ts.data(), is, ig), 1e-12);
          EXPECT_NEAR(g_sum, gsm_factor(fday, 3, 3, deg_day, deg_ann, tg.data(), is, ig), 1e-11);
          // The annual pair of the md = 0 part: (c(+j) + i c(-j)) exp(i j W t).
          for (int j = 1; j <= deg_ann; ++j) {
            const double cp = tg[L.pos(n, ms, mg, 0, j)], cm = tg[L.pos(n, ms, mg, 0, -j)];
            const double a = j * kOmegaA * fday;
            EXPECT_NEAR(ar[is][ig][j], cp * std::cos(a) - cm * std::sin(a), 1e-12);
            EXPECT_NEAR(ai[is][ig][j], cp * std::sin(a) + cm * std::cos(a), 1e-12);
          }
          // The SM daily pair: (c(+k) + i c(-k)) exp(i k w t).
          Layout S{deg_day, 0};
          for (int k = 1; k <= deg_day; ++k) {
            const double cp = ts[S.pos(n, ms, mg, k)], cm = ts[S.pos(n, ms, mg, -k)];
            const double a = k * kOmega * fday;
            EXPECT_NEAR(sr[is][ig][k], cp * std::cos(a) - cm * std::sin(a), 1e-9);
            EXPECT_NEAR(si[is][ig][k], cp * std::sin(a) + cm * std::cos(a), 1e-9);
          }
        }
  }
}

TEST(GsmRotation, SingleValueCases) {
  Layout L{2, 2};
  const double c = 0.75, fday = 0.37;
  tgsm2geo_green dr, di;
  tgsm2geo_green ar, ai;
  {
    // md = 1, ma = 0: daily pair at k = 1 is c (cos wt, sin wt); annual zero.
    std::vector<double> t(ORVIK_GSM2GEO_NCOEFF, 0.0);
    t[L.pos(1, 1, -1, 1, 0)] = c;
    gsm2geo_green(fday, 1, 1, 2, 2, t.data(), dr, di, ar, ai);
    EXPECT_DOUBLE_EQ(dr[1][2][1], std::cos(kOmega * fday) * c);
    EXPECT_DOUBLE_EQ(di[1][2][1], std::sin(kOmega * fday) * c);
    for (int j = 0; j <= 2; ++j) {
      EXPECT_EQ(ar[1][2][j], 0.0);
      EXPECT_EQ(ai[1][2][j], 0.0);
    }
  }
  {
    // md = 0, ma = -1: daily k = 0 is (sin(-Wt) c, 0); annual j = 1 is
    // (sin(-Wt) c, cos(Wt) c).
    std::vector<double> t(ORVIK_GSM2GEO_NCOEFF, 0.0);
    t[L.pos(1, 0, 0, 0, -1)] = c;
    gsm2geo_green(fday, 1, 1, 2, 2, t.data(), dr, di, ar, ai);
    EXPECT_DOUBLE_EQ(dr[0][0][0], std::sin(-kOmegaA * fday) * c);
    EXPECT_EQ(di[0][0][0], 0.0);
    EXPECT_DOUBLE_EQ(ar[0][0][1], std::sin(-kOmegaA * fday) * c);
    EXPECT_DOUBLE_EQ(ai[0][0][1], std::cos(kOmegaA * fday) * c);
    EXPECT_EQ(dr[0][0][1], 0.0);
  }
  {
    // At fday = 0: R = sum over md >= 0 and ma >= 0.
    const auto t = random_table(ORVIK_GSM2GEO_NCOEFF, 21);
    double want = 0.0;
    for (int md = 0; md <= 2; ++md)
      for (int ma = 0; ma <= 2; ++ma)
        want += t[L.pos(2, -1, 2, md, ma)];
    EXPECT_NEAR(gsm_factor(0.0, 2, 3, 2, 2, t.data(), indx(2, -1), indx(2, 2)), want, 1e-14);
  }
}

TEST(GsmRotation, WithoutAnnualHarmonicsEqualsTheSmScheme) {
  // deg_ann = 0: every annual factor is 1.0, so gsm2geo gives the bits of
  // sm2geo and gsm2geo_green the bits of sm2geo_green.
  const auto t = random_table(ORVIK_SM2GEO_NCOEFF, 31);
  const auto src = random_table(15, 32);
  std::mt19937 rng(33);
  std::uniform_real_distribution<double> day(-5000.0, 9000.0);
  for (int trial = 0; trial < 20; ++trial) {
    const double fday = day(rng);
    const int deg_day = trial % 7;
    double a[15], b[15];
    sm2geo(fday, 3, 3, deg_day, t.data(), src.data(), a);
    gsm2geo(fday, 3, 3, deg_day, 0, t.data(), src.data(), b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    tsm2geo_green sr, si;
    tgsm2geo_green dr, di;
    tgsm2geo_green ar, ai;
    sm2geo_green(fday, 3, 3, deg_day, t.data(), sr, si);
    gsm2geo_green(fday, 3, 3, deg_day, 0, t.data(), dr, di, ar, ai);
    for (int i = 0; i < 15; ++i)
      for (int g = 0; g < 15; ++g)
        for (int k = 0; k <= deg_day; ++k) {
          ASSERT_EQ(sr[i][g][k], dr[i][g][k]);
          ASSERT_EQ(si[i][g][k], di[i][g][k]);
        }
  }
}

// Degree-1 coefficients (g10, g11, h11) are a Cartesian vector (z, x, y), so
// a rotation matrix Q(t) = Rz(w t) M Ry(W t) is an exact rotation table with
// harmonics -1..1: Rz(a) = Cz + cos a Az + sin a Bz, and harm(-1) = -sin.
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
// Cartesian component of coefficient position 0 (g10), 1 (g11), 2 (h11).
constexpr int kCart[3] = {2, 0, 1};
int mcoef(int pos) { return i2m(pos); }

Mat random_rotation(std::mt19937 &rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  double q[4], s = 0;
  for (double &v : q) {
    v = u(rng);
    s += v * v;
  }
  for (double &v : q)
    v /= std::sqrt(s);
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  return Mat{{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
              {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
              {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

// Parts of Rz: harmonic 0, +1 (cos), -1 (multiplies -sin).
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

TEST(Rotation, ExactDegreeOneRotationAgainstRotatedVector) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> day(-3000.0, 8000.0), u(-10.0, 10.0);
  for (int trial = 0; trial < 20; ++trial) {
    const Mat M = random_rotation(rng);
    Layout S{1, 0}, G{1, 1};
    std::vector<double> ts(ORVIK_SM2GEO_NCOEFF, 0.0), tg(ORVIK_GSM2GEO_NCOEFF, 0.0);
    for (int is = 0; is < 3; ++is)
      for (int ig = 0; ig < 3; ++ig) {
        for (int md = -1; md <= 1; ++md) {
          const Mat A = mul(rz_part(md), M);
          ts[S.pos(1, mcoef(is), mcoef(ig), md)] = A.a[kCart[ig]][kCart[is]];
          for (int ma = -1; ma <= 1; ++ma) {
            const Mat B = mul(A, ry_part(ma));
            tg[G.pos(1, mcoef(is), mcoef(ig), md, ma)] = B.a[kCart[ig]][kCart[is]];
          }
        }
      }
    const double fday = day(rng);
    const double src[3] = {u(rng), u(rng), u(rng)};
    const double v[3] = {src[1], src[2], src[0]};
    const double a = kOmega * fday, b = kOmegaA * fday;
    const Mat Rz{{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}};
    const Mat Ry{{{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}}};
    const Mat Qs = mul(Rz, M), Qg = mul(Qs, Ry);
    double geo_s[3], geo_g[3];
    sm2geo(fday, 1, 1, 1, ts.data(), src, geo_s);
    gsm2geo(fday, 1, 1, 1, 1, tg.data(), src, geo_g);
    for (int ig = 0; ig < 3; ++ig) {
      double ws = 0.0, wg = 0.0;
      for (int c = 0; c < 3; ++c) {
        ws += Qs.a[kCart[ig]][c] * v[c];
        wg += Qg.a[kCart[ig]][c] * v[c];
      }
      EXPECT_NEAR(geo_s[ig], ws, 1e-9);
      EXPECT_NEAR(geo_g[ig], wg, 1e-9);
    }
  }
}

TEST(Rotation, OutsizedHeadersStayWithinTheTransferArrays) {
  // Harmonics above 6 and degrees above 3 have no element; the rest are
  // still formed (checked under the sanitizers for any stray write).
  const auto t = random_table(ORVIK_GSM2GEO_NCOEFF, 51);
  tsm2geo_green gr, gi;
  tsm2geo_green ar, ai;
  sm2geo_green(2.5, 1, 1, 9, t.data(), gr, gi);
  // Degree 1 only, harmonics 0..6 of a deg_day 9 table.
  Layout L{9, 0};
  for (int k = 1; k <= 6; ++k) {
    const double cp = t[L.pos(1, 1, 0, k)], cm = t[L.pos(1, 1, 0, -k)];
    EXPECT_NEAR(gr[1][0][k], cp * std::cos(k * kOmega * 2.5) - cm * std::sin(k * kOmega * 2.5),
                1e-12);
  }
  sm2geo_green(2.5, 5, 5, 7, t.data(), gr, gi);
  gsm2geo_green(2.5, 4, 4, 8, 7, t.data(), gr, gi, ar, ai);
  SUCCEED();
}

} // namespace
