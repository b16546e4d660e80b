// Tests of the model record: the index scheme, and check_record against every
// record the loader, the control commands and the evaluations can make and a
// table of tampered records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "modelgen/model_text.hpp"
#include "modelgen/synthetic_model.hpp"
#include "orvik3d1.h"
#include "store/check.hpp"
#include "store/loader.hpp"
#include "tmodel.h"

using orvik::detail::check_record;
using orvik::detail::load_model_from_text;
using namespace orvik::modelgen;
using ::testing::HasSubstr;

namespace {

// Each degree n owns a block that starts at n*n - 1 and is ordered m = 0, 1, -1, 2, -2 and so on.
// So (2, -2) is 3 + 4 = 7, and (120, -120) is 14399 + 240 = 14639. i2m turns the offset within a
// block back into m: odd offsets give positive orders, even ones zero or negative.
TEST(Record, IndexSchemeEdgeCases) {
  EXPECT_EQ(indx(1, 0), 0);
  EXPECT_EQ(indx(1, 1), 1);
  EXPECT_EQ(indx(1, -1), 2);
  EXPECT_EQ(indx(2, 0), 3);
  EXPECT_EQ(indx(2, -2), 7);
  EXPECT_EQ(indx(3, -3), 14);
  EXPECT_EQ(indx(20, -20), 439);
  EXPECT_EQ(indx(120, -120), 14639);
  EXPECT_EQ(i2m(0), 0);
  EXPECT_EQ(i2m(1), 1);
  EXPECT_EQ(i2m(2), -1);
  EXPECT_EQ(i2m(5), 3);
  EXPECT_EQ(i2m(6), -3);
  EXPECT_EQ(imax(4, 4), 4);
  EXPECT_EQ(imax(-1, 0), 0);
  EXPECT_EQ(imax(0, -1), 0);
  // Comparing by subtraction would overflow an int for this pair.
  EXPECT_EQ(imax(INT_MIN, INT_MAX), INT_MAX);
}

// Degree n has 2n + 1 entries, so its block ends just before (n + 1)^2 - 1, where the next one
// starts. Counting the hits shows that the blocks tile the array without gaps or overlaps.
TEST(Record, IndexSchemeIsABijectionOntoEachDegreeBlock) {
  std::vector<int> hits(ORVIK_NCOEFF_INT, 0);
  for (int n = 1; n <= MAX_0_DEG; ++n)
    for (int k = 0; k <= 2 * n; ++k) {
      const int m = i2m(k);
      ASSERT_LE(std::abs(m), n);
      // This must stay a fatal assertion ahead of the count below, because a wrong index could
      // otherwise write outside hits.
      ASSERT_EQ(indx(n, m), n * n - 1 + k) << n << " " << k;
      ++hits[indx(n, m)];
    }
  for (int i = 0; i < ORVIK_NCOEFF_INT; ++i)
    ASSERT_EQ(hits[i], 1) << i;
  // Closed form of the three cases, and the sizes of the arrays.
  for (int n = 1; n <= MAX_0_DEG; ++n)
    for (int m = 1; m <= n; ++m) {
      ASSERT_EQ(indx(n, m), n * n + 2 * m - 2);
      ASSERT_EQ(indx(n, -m), n * n + 2 * m - 1);
    }
  // The order -n comes last in a block, so its index plus one is the length of an array that holds
  // all degrees up to n, for example 14 + 1 = 15 for degree 3.
  EXPECT_EQ(indx(MAX_V_DEG, -MAX_V_DEG) + 1, ORVIK_NCOEFF_SV);
  EXPECT_EQ(indx(3, -3) + 1, ORVIK_NCOEFF_EXT);
  EXPECT_EQ(indx(1, -1) + 1, ORVIK_NCOEFF_IMFBY);
}

// ---- Records the system can make --------------------------------------------

struct ModelCase {
  const char *name;
  MainContent content;
  // Degrees handed to the writers of the two rotation files: external and daily for SM, then
  // external, daily and annual for GSM. They must cover the external degrees in content, since
  // check_record rejects a table whose external degree is below the model's.
  int sm_ext, sm_day, gsm_ext, gsm_day, gsm_ann;
};

// The cases sit at the edges of the accepted ranges: highest and lowest degrees, optional parts
// present or absent, and rotation tables just large enough for the model.
std::vector<ModelCase> model_cases() {
  std::vector<ModelCase> v;
  MainContent full;
  full.imfby = std::array<double, 2>{1.0, -2.0};
  full.sm_fac = 0.8;
  full.sm_deg = 3;
  full.gsm_deg = 3;
  // Degree 3 without a degree 0 term needs 3 + 5 + 7 = 15 coefficients.
  full.sm.assign(15, 1.0);
  full.gsm.assign(15, -1.0);
  full.deg_int = 13;
  full.deg_1st = 8;
  full.deg_2nd = 2;
  // Keep this entry first: the tests below take model_cases()[0] as their base, and the tamper
  // table depends on its degrees, such as deg_int = 13 and external degree 3.
  v.push_back({"full", full, 3, 6, 3, 6, 6});
  MainContent intern;
  intern.epoch.reset();
  intern.deg_int = 2;
  // The degrees of the time derivatives may exceed deg_int: here 20 against 2.
  intern.deg_1st = 20;
  intern.deg_3rd = 20;
  v.push_back({"intern_only", intern, 1, 0, 1, 0, 0});
  MainContent zero;
  zero.epoch = 2010.0;
  zero.deg_int = 0;
  zero.deg_1st = 0;
  v.push_back({"degree_zero", zero, 2, 1, 1, 3, 2});
  MainContent low = full;
  low.sm_deg = 1;
  low.gsm_deg = 2;
  low.sm_fac.reset();
  low.epoch = 2000.0;
  // External degree 1 for SM and 2 for GSM meet tables of exactly those degrees, the smallest that
  // still fit.
  v.push_back({"low_external", low, 1, 2, 2, 1, 0});
  SyntheticOptions big;
  big.seed = 9;
  v.push_back({"degree_120", synthetic_main_spec(big), 3, 6, 3, 6, 6});
  return v;
}

std::unique_ptr<tmodel> load(const ModelCase &c, int verbose = 0) {
  std::unique_ptr<tmodel> m(new tmodel);
  std::string msg;
  const int st = load_model_from_text(
      main_file_text(c.content), sm_file_text(c.sm_ext, c.sm_day, sm_identity),
      gsm_file_text(c.gsm_ext, c.gsm_day, c.gsm_ann, gsm_identity), m.get(), verbose, &msg);
  // A non-fatal check is needed here, as the ASSERT macros only work in functions that return
  // void.
  EXPECT_EQ(st, 0) << c.name << ": " << msg;
  return m;
}

// Message sink that drops its input, so that thousands of random commands and evaluations do not
// flood the test output.
void silent(const char *, void *) {}

// Valid commands mixed with reversed, negative, out-of-range and extreme integer limits, other
// separators, unknown names, a missing argument and an empty string. Refusing a command is fine;
// leaving behind a record that check_record rejects is not.
const char *kCommands[] = {"DEGREE 1 14",
                           "DEGREE 14,1",
                           "DEGREE 0 10",
                           "DEGREE 5 200",
                           "DEGREE 150 200",
                           "DEGREE -5 -3",
                           "DEGREE 2 2",
                           "DEGREE RESET",
                           "DEGREE_RESET",
                           "DEGREE -2147483648 -2147483647",
                           "DEGREE 2147483647 2147483646",
                           "DEGREE 0 0",
                           "DEGREE 3-1",
                           "NO SM",
                           "NO GSM_IND",
                           "NO GSM_IMFBY_IND",
                           "NO GSM",
                           "NO IMFBY",
                           "NO EST_FAC",
                           "NO EST",
                           "NO IST",
                           "RESET SM",
                           "RESET GSM_IND",
                           "RESET GSM",
                           "RESET IMFBY_IND",
                           "RESET IMFBY",
                           "RESET EST_FAC",
                           "RESET EST",
                           "RESET IST",
                           "VERBOSE ON",
                           "VERBOSE OFF",
                           "NO XYZ",
                           "DEGREE 5",
                           ""};

// Runs a random walk over the control state: commands pile up on one record without a reload, so
// combinations of settings are covered as well as single commands. The status of orvik_control is
// ignored on purpose, because bad commands are part of the mix.
TEST(CheckRecord, AcceptsEveryLoadedCommandedAndEvaluatedRecord) {
  orvik_set_message_sink(silent, nullptr);
  std::mt19937 rng(11);
  // Both bounds of this distribution are inclusive, hence the - 1 to stay inside the array.
  std::uniform_int_distribution<int> pick(0, sizeof kCommands / sizeof *kCommands - 1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (const ModelCase &c : model_cases()) {
    // A negative verbose level is included because check_record must not reject a record for its
    // verbosity.
    for (int verbose : {0, 1, -3}) {
      auto m = load(c, verbose);
      std::string why;
      ASSERT_TRUE(check_record(*m, &why)) << c.name << " loaded: " << why;
      // An accepted record must leave the message empty.
      EXPECT_EQ(why, "");
      // Evaluations at a high internal degree cost far more, so the large model gets fewer steps.
      const int steps = c.content.deg_int > 50 ? 40 : 300;
      for (int k = 0; k < steps; ++k) {
        const char *cmd = kCommands[pick(rng)];
        orvik_control(m.get(), cmd);
        ASSERT_TRUE(check_record(*m, &why)) << c.name << " after " << cmd << ": " << why;
        if (k % 5 == 0) {
          double x, y, z, f;
          // C++ does not fix the order in which these arguments are evaluated, so the same seed
          // can give different points with another compiler.
          orvik_field_mp(m.get(), 2000.0 + 3000.0 * u(rng), 6371.2 + 500.0 * u(rng), M_PI * u(rng),
                         2.0 * M_PI * u(rng), 30.0 * u(rng), -10.0 * u(rng), 3.0 * u(rng), &x, &y,
                         &z, &f);
          ASSERT_TRUE(check_record(*m, &why)) << c.name << " after an evaluation: " << why;
        }
      }
    }
  }
  orvik_set_message_sink(nullptr, nullptr);
}

// Coefficients and scale factors are only used in arithmetic, where a NaN or infinity spreads into
// the result but cannot spoil an index or a loop bound. check_record therefore lets them through,
// unlike a NaN in ref_day, which the tamper table expects to be refused.
TEST(CheckRecord, NonFiniteCoefficientsPass) {
  auto m = load(model_cases()[0]);
  m->g[0] = NAN;
  m->gs[3] = INFINITY;
  m->sm[2] = -INFINITY;
  m->coeff_gsm2geo[10] = NAN;
  m->est_fac = NAN;
  std::string why;
  EXPECT_TRUE(check_record(*m, &why)) << why;
}

// One change to a valid record, with the text that the message must contain. Matching the text
// shows that the intended rule fired and not some other one.
struct Tamper {
  const char *name;
  std::function<void(tmodel &)> change;
  const char *why;
};

// Control slots are bounded by the loaded model, not just by the global limits: a deg_1st slot of
// 20 is refused because this model has deg_1st = 8, and a maximum degree of 120 because deg_int is
// 13.
TEST(CheckRecord, RejectsTamperedRecords) {
  const Tamper table[] = {
      {"deg_int_121", [](tmodel &m) { m.deg_int = 121; }, "deg_int = 121 outside 0..120"},
      {"deg_int_negative", [](tmodel &m) { m.deg_int = -1; }, "deg_int = -1"},
      {"deg_1st_21", [](tmodel &m) { m.deg_1st = 21; }, "deg_1st = 21 outside 0..20"},
      {"deg_2nd_negative", [](tmodel &m) { m.deg_2nd = -1; }, "deg_2nd = -1"},
      {"deg_3rd_huge", [](tmodel &m) { m.deg_3rd = INT_MAX; }, "deg_3rd"},
      {"deg_sm_4", [](tmodel &m) { m.deg_sm = 4; }, "deg_sm = 4 outside 0..3"},
      {"deg_gsm_negative", [](tmodel &m) { m.deg_gsm = -1; }, "deg_gsm = -1"},
      {"deg_imfby_2", [](tmodel &m) { m.deg_imfby = 2; }, "deg_imfby = 2 outside 0..1"},
      {"ref_day_nan", [](tmodel &m) { m.ref_day = NAN; }, "ref_day"},
      {"ref_day_late", [](tmodel &m) { m.ref_day = 3653.0; }, "ref_day"},
      {"sm_deg_ext_0", [](tmodel &m) { m.sm2geo_deg_ext = 0; }, "sm2geo_deg_ext = 0 outside 1..3"},
      {"sm_deg_ext_4", [](tmodel &m) { m.sm2geo_deg_ext = 4; }, "sm2geo_deg_ext = 4"},
      {"sm_deg_day_7", [](tmodel &m) { m.sm2geo_deg_day = 7; }, "sm2geo_deg_day = 7 outside 0..6"},
      {"sm_deg_day_negative", [](tmodel &m) { m.sm2geo_deg_day = -1; }, "sm2geo_deg_day = -1"},
      {"gsm_deg_ext_4", [](tmodel &m) { m.gsm2geo_deg_ext = 4; }, "gsm2geo_deg_ext = 4"},
      {"gsm_deg_day_7", [](tmodel &m) { m.gsm2geo_deg_day = 7; }, "gsm2geo_deg_day = 7"},
      {"gsm_deg_ann_7", [](tmodel &m) { m.gsm2geo_deg_ann = 7; }, "gsm2geo_deg_ann = 7"},
      {"gsm_deg_ann_negative", [](tmodel &m) { m.gsm2geo_deg_ann = INT_MIN; }, "gsm2geo_deg_ann"},
      {"sm_ncoeff", [](tmodel &m) { m.sm2geo_ncoeff = 2924; }, "sm2geo_ncoeff = 2924"},
      {"gsm_ncoeff", [](tmodel &m) { m.gsm2geo_ncoeff = 0; }, "gsm2geo_ncoeff = 0"},
      {"sm_table_below_model",
       [](tmodel &m) {
         // The count is changed along with the degree so that the table stays consistent: degree 2
         // has 8 coefficients, giving 8 * 8 * (2 * 6 + 1). Otherwise the count check could fail
         // and hide the rule under test.
         m.sm2geo_deg_ext = 2;
         m.sm2geo_ncoeff = 64 * 13;
       },
       "deg_sm = 3 exceeds sm2geo_deg_ext = 2"},
      {"gsm_table_below_model",
       [](tmodel &m) {
         // Same approach for GSM: 3 * 3 pairs at degree 1, times 13 daily and 13 annual terms.
         m.gsm2geo_deg_ext = 1;
         m.gsm2geo_ncoeff = 9 * 13 * 13;
       },
       "deg_gsm = 3 exceeds gsm2geo_deg_ext = 1"},
      {"default_deg_int", [](tmodel &m) { m.default_control[CTRL_DEG_INT] = 14; },
       "default_control[0] = 14"},
      {"default_sm", [](tmodel &m) { m.default_control[CTRL_SM] = 4; }, "default_control[4] = 4"},
      {"default_est", [](tmodel &m) { m.default_control[CTRL_EST] = 1; }, "default_control[6] = 1"},
      {"default_est_fac", [](tmodel &m) { m.default_control[CTRL_EST_FAC] = 5; },
       "default_control[12] = 5 outside 0..1"},
      {"default_deg_max", [](tmodel &m) { m.default_control[CTRL_DEG_MAX] = 13; },
       "default_control[14] = 13"},
      {"control_deg_int_above", [](tmodel &m) { m.control[CTRL_DEG_INT] = 14; },
       "control[0] = 14 outside 0..deg_int = 13"},
      {"control_deg_int_negative", [](tmodel &m) { m.control[CTRL_DEG_INT] = -1; },
       "control[0] = -1"},
      {"control_deg_1st", [](tmodel &m) { m.control[CTRL_DEG_1ST] = 20; }, "control[1] = 20"},
      {"control_sm_4", [](tmodel &m) { m.control[CTRL_SM] = 4; }, "control[4] = 4 outside 0..3"},
      {"control_sm_negative", [](tmodel &m) { m.control[CTRL_SM] = -1; }, "control[4] = -1"},
      {"control_sm_ind", [](tmodel &m) { m.control[CTRL_SM_IND] = 0; }, "control[5] = 0"},
      {"control_gsm", [](tmodel &m) { m.control[CTRL_GSM] = 4; }, "control[8] = 4"},
      {"control_gsm_ind", [](tmodel &m) { m.control[CTRL_GSM_IND] = 7; }, "control[9] = 7"},
      {"control_imfby", [](tmodel &m) { m.control[CTRL_IMFBY] = 2; }, "control[10] = 2"},
      {"control_imfby_ind", [](tmodel &m) { m.control[CTRL_IMFBY_IND] = 3; }, "control[11] = 3"},
      {"control_est_fac", [](tmodel &m) { m.control[CTRL_EST_FAC] = 2; }, "control[12] = 2"},
      {"control_est", [](tmodel &m) { m.control[CTRL_EST] = 2; }, "control[6] = 2"},
      {"control_ist", [](tmodel &m) { m.control[CTRL_IST] = -1; }, "control[7] = -1"},
      {"control_deg_min_0", [](tmodel &m) { m.control[CTRL_DEG_MIN] = 0; }, "control[13] = 0"},
      {"control_deg_min_negative", [](tmodel &m) { m.control[CTRL_DEG_MIN] = INT_MIN; },
       "control[13]"},
      {"control_deg_max_above", [](tmodel &m) { m.control[CTRL_DEG_MAX] = 14; },
       "control[14] = 14 exceeds deg_int = 13"},
      {"control_deg_max_120", [](tmodel &m) { m.control[CTRL_DEG_MAX] = 120; }, "control[14]"},
  };
  const auto base = load(model_cases()[0]);
  std::string why;
  // Without a valid base, the rejections below would prove nothing about the single changes.
  ASSERT_TRUE(check_record(*base, &why)) << why;
  for (const Tamper &t : table) {
    tmodel m;
    // Every entry starts from a fresh copy, so changes do not add up.
    std::memcpy(static_cast<void *>(&m), base.get(), sizeof m);
    t.change(m);
    // Cleared so that the message of the previous entry cannot satisfy the match.
    why.clear();
    EXPECT_FALSE(check_record(m, &why)) << t.name;
    EXPECT_THAT(why, HasSubstr(t.why)) << t.name;
    // The message pointer is optional, and the verdict must not depend on it.
    EXPECT_FALSE(check_record(m, nullptr)) << t.name;
  }
  // Raw storage is no model.
  std::unique_ptr<tmodel> raw(new tmodel);
  std::memset(static_cast<void *>(raw.get()), 0, sizeof(tmodel));
  EXPECT_FALSE(check_record(*raw, &why));
  // All bits set makes each int -1 and each double a NaN.
  std::memset(static_cast<void *>(raw.get()), 0xFF, sizeof(tmodel));
  EXPECT_FALSE(check_record(*raw, &why));
}

// Random byte damage to the integer fields: every record that passes must be
// one the evaluations can run on (checked under the sanitizers).
TEST(CheckRecord, RandomDamageNeverPassesAnUnsafeRecord) {
  orvik_set_message_sink(silent, nullptr);
  const auto base = load(model_cases()[0]);
  std::mt19937 rng(5);
  // The slots cover both control arrays, then eight ints starting at verbose, then the six fields
  // listed in rot.
  std::uniform_int_distribution<int> slot(0, 2 * CTRL_NSLOTS + 8 + 6 - 1);
  std::uniform_int_distribution<int> value(-3, 25);
  int passed = 0;
  for (int k = 0; k < 3000; ++k) {
    tmodel m;
    std::memcpy(static_cast<void *>(&m), base.get(), sizeof m);
    for (int j = 0; j < 2; ++j) {
      int s = slot(rng);
      int *field;
      // The second condition also shifts s. A draw of 2 * CTRL_NSLOTS + 10 becomes 10, fails the
      // test against 8 and selects rot[2], gsm2geo_deg_ext.
      if (s < 2 * CTRL_NSLOTS)
        field = s < CTRL_NSLOTS ? &m.control[s] : &m.default_control[s - CTRL_NSLOTS];
      else if ((s -= 2 * CTRL_NSLOTS) < 8)
        field = (&m.verbose) + s;
      else {
        int *rot[] = {&m.sm2geo_deg_ext,  &m.sm2geo_deg_day,  &m.gsm2geo_deg_ext,
                      &m.gsm2geo_deg_day, &m.gsm2geo_deg_ann, &m.sm2geo_ncoeff};
        field = rot[s - 8];
      }
      *field = value(rng);
    }
    if (!check_record(m, nullptr)) continue;
    ++passed;
    double x, y, z, f;
    // The results are not compared with anything: the call itself is the test, since a bad index
    // or loop bound would trip the sanitizers.
    orvik_field_mp(&m, 3000.0, 6500.0, 1.0, 2.0, 20.0, -5.0, 2.0, &x, &y, &z, &f);
  }
  // Guards against an empty test in which every damaged record was rejected and no evaluation ran.
  EXPECT_GT(passed, 0);
  orvik_set_message_sink(nullptr, nullptr);
}

} // namespace
