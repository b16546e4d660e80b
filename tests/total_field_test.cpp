// Total field: the internal plus the external field, f recomputed from the
// summed components; and an end-to-end check through model files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "field/external.hpp"
#include "orvik3d1.h"
#include "reference/literal.hpp"
#include "support/model_files.hpp"
#include "tmodel.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A record with a small internal field and every external part on, rotation
// tables random over their whole size.
std::unique_ptr<tmodel> record(std::uint64_t seed) {
  // make_unique value-initialises the plain struct, so fields not set here, such as verbose, start
  // at zero.
  auto m = std::make_unique<tmodel>();
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  m->deg_int = 10;
  m->deg_1st = 8;
  m->deg_2nd = 4;
  m->deg_3rd = 2;
  m->ref_day = 1826.25;
  // A field of degree N has N * (N + 2) coefficients, here 10 * 12 = 120.
  for (int k = 0; k < 10 * 12; ++k)
    m->g[k] = 3000.0 * u(rng);
  // One random value is shared by the three derivative arrays, all filled to degree 8 (80 values)
  // although the second and third derivatives are set to degrees 4 and 2.
  for (int k = 0; k < 8 * 10; ++k)
    m->gs[k] = m->gss[k] = m->gsss[k] = 10.0 * u(rng);
  for (double &c : m->sm)
    c = 20.0 * u(rng);
  for (double &c : m->gsm)
    c = 15.0 * u(rng);
  m->imfby[1] = u(rng);
  m->imfby[2] = u(rng);
  m->est_fac = 1.2;
  for (double &c : m->coeff_sm2geo)
    c = u(rng);
  for (double &c : m->coeff_gsm2geo)
    c = u(rng);
  m->sm2geo_deg_ext = m->gsm2geo_deg_ext = 3;
  m->sm2geo_deg_day = 4;
  m->gsm2geo_deg_day = 3;
  m->gsm2geo_deg_ann = 2;
  // The values go in by slot position, so they depend on the order of the CTRL_ constants; the
  // first four repeat the degrees set above.
  const int slots[CTRL_NSLOTS] = {10, 8, 4, 2, 3, 3, 1, 1, 3, 3, 1, 1, 1, 1, 10};
  std::memcpy(m->control, slots, sizeof slots);
  return m;
}

// Collects messages for one test; the object must outlive its registration as the sink.
struct Capture {
  std::string text;
  // A static member has no hidden object argument, so it fits the plain callback type; u brings
  // back the Capture given at registration.
  static void sink(const char *t, void *u) { static_cast<Capture *>(u)->text += t; }
};

TEST(TotalField, SumOfInternalAndExternalWithFRecomputed) {
  auto m = record(1);
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int k = 0; k < 50; ++k) {
    // Est is drawn from -50 to 0 except where k is a multiple of 7 (k = 0, 7, ..., 49, eight of
    // the 50 points), which pass 9999.0 instead. The fixed seeds repeat the same points on each
    // run with the same library.
    const double fday = 7000.0 * u(rng), rad = 6371.2 + 500.0 * u(rng), theta = kPi * u(rng),
                 phi = 6.0 * u(rng), est = k % 7 ? -50.0 * u(rng) : 9999.0, ist = -10.0 * u(rng),
                 imf = 8.0 * u(rng) - 4.0;
    double xi, yi, zi, fi, xe, ye, ze, x, y, z, f;
    // The two parts are computed through their own entry points with the same arguments as the
    // total, and the comparisons are exact: the total has to add the very same doubles.
    orvik_internal_field_mp(m.get(), fday, rad, theta, phi, &xi, &yi, &zi, &fi);
    orvik_external_field_mp(m.get(), fday, rad, theta, phi, est, ist, imf, &xe, &ye, &ze);
    orvik_field_mp(m.get(), fday, rad, theta, phi, est, ist, imf, &x, &y, &z, &f);
    EXPECT_EQ(x, xi + xe);
    EXPECT_EQ(y, yi + ye);
    EXPECT_EQ(z, zi + ze);
    // f comes from the summed components; adding the external part to fi would be wrong because
    // strengths of vectors do not add.
    EXPECT_EQ(f, std::sqrt(x * x + y * y + z * z));
  }
}

TEST(TotalField, WithoutExternalPartsItIsTheInternalField) {
  auto m = record(3);
  // Relies on the slots from CTRL_SM to CTRL_IMFBY_IND being numbered consecutively. The indices
  // passed to the total field below stay nonzero, so the test also shows that they have no effect
  // once these slots are off.
  for (int s = CTRL_SM; s <= CTRL_IMFBY_IND; ++s)
    m->control[s] = 0;
  const double fday = 3000.5, rad = 6500.0, theta = 1.1, phi = -0.7;
  double xi, yi, zi, fi, x, y, z, f;
  orvik_internal_field_mp(m.get(), fday, rad, theta, phi, &xi, &yi, &zi, &fi);
  orvik_field_mp(m.get(), fday, rad, theta, phi, -30.0, -8.0, 2.0, &x, &y, &z, &f);
  EXPECT_EQ(x, xi);
  EXPECT_EQ(y, yi);
  EXPECT_EQ(z, zi);
  // The components must agree exactly, but f gets a relative tolerance because the internal field
  // may round its own strength differently.
  EXPECT_NEAR(f, fi, 1e-12 * fi);
  EXPECT_EQ(f, std::sqrt(x * x + y * y + z * z));
}

TEST(TotalField, InternalEchoComesBeforeExternalEcho) {
  auto m = record(4);
  m->verbose = 1;
  Capture cap;
  orvik_set_message_sink(&Capture::sink, &cap);
  double x, y, z, f;
  orvik_field_mp(m.get(), 100.0, 6371.2, 1.0, 2.0, -5.0, -1.0, 1.0, &x, &y, &z, &f);
  // The sink is reset before the assertions: a failing ASSERT leaves the test at once, and the
  // process-wide sink would then point to a destroyed Capture.
  orvik_set_message_sink(nullptr, nullptr);
  const auto internal = cap.text.find("fday:");
  const auto external = cap.text.find("1: ");
  ASSERT_NE(internal, std::string::npos) << cap.text;
  ASSERT_NE(external, std::string::npos) << cap.text;
  EXPECT_LT(internal, external);
  // A second search from just behind the first hit must fail, so the internal echo is printed
  // once.
  EXPECT_EQ(cap.text.find("fday:", internal + 1), std::string::npos);
  // The first and the last occurrence coincide when the text appears at most once; both are npos
  // when it is absent.
  EXPECT_EQ(cap.text.find("IMFBy ind:  "), cap.text.rfind("IMFBy ind:  "));
}

// Through files: identity rotation tables (harmonics present but zero) make
// every geographic set equal to its source set and induce nothing but Ist.
TEST(TotalField, EndToEndThroughModelFilesWithIdentityRotations) {
  using namespace orvik::testing;
  TempDir dir;
  MainContent content;
  content.deg_int = 4;
  content.imfby = std::array<double, 2>{0.3, -0.2};
  content.sm_fac = 1.5;
  content.sm_deg = 3;
  content.gsm_deg = 3;
  // Degree 3 has 3 * 5 = 15 coefficients: the SM values run from 10 down to -4, the GSM values
  // from -3 up to 4.
  for (int k = 0; k < 15; ++k) {
    content.sm.push_back(10.0 - k);
    content.gsm.push_back(0.5 * k - 3.0);
  }
  const ModelFiles files = write_model(dir, content, 3, 2, 3, 2, 1);
  auto m = std::make_unique<tmodel>();
  char msg[512] = "";
  // ASSERT rather than EXPECT, since the rest of the test reads the loaded record.
  ASSERT_EQ(orvik_try_open_file_mp(files.main.c_str(), files.sm.c_str(), files.gsm.c_str(), m.get(),
                                   ORVIK_MODEL_NBYTES, 0, msg, sizeof msg),
            0)
      << msg;
  const double fday = 2500.3, rad = 6800.0, theta = 0.8, phi = 2.2, est = -40.0, ist = -12.0,
               imf = 3.0;
  double x, y, z;
  orvik_external_field_mp(m.get(), fday, rad, theta, phi, est, ist, imf, &x, &y, &z);
  double lx, ly, lz;
  // The literal reference must give identical doubles, not just close ones.
  orvik::detail::external_field_literal(*m, fday, rad, theta, phi, est, ist, imf, lx, ly, lz);
  EXPECT_EQ(x, lx);
  EXPECT_EQ(y, ly);
  EXPECT_EQ(z, lz);

  // With identity rotations the SM and GSM sets lie in the same frame and can simply be added.
  double ext[15], ind[15] = {};
  for (int k = 0; k < 15; ++k)
    ext[k] = content.sm[k] + content.gsm[k];
  // Worked through: ext[0] = 10 - 3 + 60 = 67, since -1.5 * -40 = 60; ext[1] = 9 - 2.5 + 0.9 =
  // 7.4; ext[2] = 8 - 2 - 0.6 = 5.4; and ind[0] = -1.5 * -12 = 18.
  ext[0] += -1.5 * est;
  ext[1] += imf * 0.3;
  ext[2] += imf * -0.2;
  ind[0] = -1.5 * ist;
  double p[10], dp[10], dx[15], dy[15], dz[15], dpot[15], h, f, ainc, d, pot, xe, ye, ze, xi, yi,
      zi;
  const double c = std::cos(theta);
  const int lmax = 3, inorm = 1;
  // Fills p and dp, which both syntheses below read, so it has to run first. For lmax = 3 they
  // need (3 + 1) * (3 + 2) / 2 = 10 entries.
  plmbar(p, dp, &c, &lmax, &inorm);
  magfdz_ext(p, dp, &theta, &phi, &rad, &lmax, ext, dx, dy, dz, dpot, &xe, &ye, &ze, &h, &f, &ainc,
             &d, &pot);
  magfdz(p, dp, &theta, &phi, &rad, &lmax, ind, dx, dy, dz, dpot, &xi, &yi, &zi, &h, &f, &ainc, &d,
         &pot);
  // This sum takes another path through the arithmetic, hence a tolerance instead of equality.
  EXPECT_NEAR(x, xe + xi, 1e-9);
  EXPECT_NEAR(y, ye + yi, 1e-9);
  EXPECT_NEAR(z, ze + zi, 1e-9);

  double tx, ty, tz, tf, ix, iy, iz, iff;
  orvik_field_mp(m.get(), fday, rad, theta, phi, est, ist, imf, &tx, &ty, &tz, &tf);
  orvik_internal_field_mp(m.get(), fday, rad, theta, phi, &ix, &iy, &iz, &iff);
  EXPECT_EQ(tx, ix + x);
  EXPECT_EQ(ty, iy + y);
  EXPECT_EQ(tz, iz + z);
}

} // namespace
