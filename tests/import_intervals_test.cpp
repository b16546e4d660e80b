// The C entries that carry every interval of an imported model
// (orvik_import_models, orvik_model_at): the records are those the C++ API
// holds, the record picked for a time is the one orvik_import_model gives
// for it, and the C evaluation on it equals the C++ API to the bit at every
// time, including before the first epoch, after the last and at the epochs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "orvik/orvik.hpp"
#include "orvik3d1.h"
#include "support/model_files.hpp"
#include "tmodel.h"

namespace {

std::string data_file(const std::string &name) {
  return std::string(ORVIK_SOURCE_DIR) + "/data/" + name;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<tmodel> import_all(const std::string &path, int max_degree = 0) {
  int count = -1;
  char msg[256];
  EXPECT_EQ(orvik_import_models(path.c_str(), max_degree, nullptr, 0, &count, msg, sizeof msg), 31);
  EXPECT_GT(count, 0) << msg;
  std::vector<tmodel> records(static_cast<std::size_t>(count));
  int again = -1;
  EXPECT_EQ(orvik_import_models(path.c_str(), max_degree, records.data(),
                                static_cast<long>(records.size() * sizeof(tmodel)), &again, msg,
                                sizeof msg),
            0)
      << msg;
  EXPECT_EQ(again, count);
  return records;
}

TEST(ImportIntervals, EveryIntervalEvaluatesAsTheCppApi) {
  std::vector<tmodel> records = import_all(data_file("IGRF14.shc"));
  const orvik::Model model = orvik::Model::named("igrf14");
  ASSERT_EQ(records.size(), model.intervals());
  const int count = static_cast<int>(records.size());
  std::vector<double> times = {orvik::day_from_decimal_year(1850.0),
                               orvik::day_from_decimal_year(2040.0),
                               std::numeric_limits<double>::quiet_NaN()};
  for (double start : model.interval_epochs())
    for (double dt : {-1.0, 0.0, 0.5, 900.0})
      times.push_back(start + dt);
  auto single = std::make_unique<tmodel>();
  char msg[256];
  for (double fday : times) {
    tmodel *rec = orvik_model_at(records.data(), count, fday);
    ASSERT_NE(rec, nullptr);
    // The record orvik_import_model gives for that time.
    ASSERT_EQ(orvik_import_model(data_file("IGRF14.shc").c_str(), fday, 0, single.get(),
                                 ORVIK_MODEL_NBYTES, msg, sizeof msg),
              0);
    EXPECT_EQ(std::memcmp(rec, single.get(), sizeof(tmodel)), 0) << fday;
    if (std::isnan(fday)) continue;
    for (double theta : {0.0, 0.8, 2.0, 3.141592653589793}) {
      double x, y, z, f;
      orvik_internal_field_mp(rec, fday, 6400.0, theta, 0.3, &x, &y, &z, &f);
      const orvik::Field g = model.internal(fday, 6400.0, theta, 0.3);
      EXPECT_TRUE(same_bits(x, g.x) && same_bits(y, g.y) && same_bits(z, g.z)) << fday;
    }
  }
}

// At 1950 a record of 2025 gives a field tens of thousands of nT off, which is
// why one record alone answers for its interval only.
TEST(ImportIntervals, AnotherIntervalsRecordIsWrong) {
  std::vector<tmodel> records = import_all(data_file("IGRF14.shc"));
  const double t1950 = orvik::day_from_decimal_year(1950.0);
  const double t2026 = orvik::day_from_decimal_year(2026.97);
  tmodel *r1950 = orvik_model_at(records.data(), static_cast<int>(records.size()), t1950);
  tmodel *r2026 = orvik_model_at(records.data(), static_cast<int>(records.size()), t2026);
  EXPECT_EQ(r1950->ref_day, t1950);
  EXPECT_EQ(r2026->ref_day, orvik::day_from_decimal_year(2025.0));
  double x, y, z1, z2, f;
  orvik_internal_field_mp(r1950, t1950, 6371.2, 0.8, 0.3, &x, &y, &z1, &f);
  orvik_internal_field_mp(r2026, t1950, 6371.2, 0.8, 0.3, &x, &y, &z2, &f);
  EXPECT_GT(std::fabs(z1 - z2), 500.0);
}

TEST(ImportIntervals, OneRecordModelsAndFailures) {
  EXPECT_EQ(import_all(data_file("WMM2025.COF")).size(), 1u);
  EXPECT_EQ(import_all(data_file("IGRF14.shc"), 6).front().control[CTRL_DEG_MAX], 6);
  EXPECT_EQ(orvik_model_at(nullptr, 3, 0.0), nullptr);
  tmodel one{};
  EXPECT_EQ(orvik_model_at(&one, 0, 0.0), nullptr);
  EXPECT_EQ(orvik_model_at(&one, 1, 1e300), &one);

  char msg[256];
  int count = -1;
  // Too small storage: the count, status 31, nothing written.
  auto rec = std::make_unique<tmodel>();
  std::memset(static_cast<void *>(rec.get()), 0x5a, sizeof(tmodel));
  EXPECT_EQ(orvik_import_models(data_file("IGRF14.shc").c_str(), 0, rec.get(), ORVIK_MODEL_NBYTES,
                                &count, msg, sizeof msg),
            31);
  EXPECT_EQ(count, 26);
  EXPECT_NE(std::string(msg).find("26 records"), std::string::npos) << msg;
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(rec.get());
  EXPECT_EQ(bytes[0], 0x5a);
  EXPECT_EQ(bytes[sizeof(tmodel) - 1], 0x5a);
  EXPECT_EQ(
      orvik_import_models(data_file("README.md").c_str(), 0, nullptr, 0, &count, msg, sizeof msg),
      40);
  EXPECT_EQ(count, 0);
  EXPECT_NE(std::string(msg).find("not an SHC or COF model file"), std::string::npos) << msg;
  EXPECT_EQ(orvik_import_models("/nonexistent/x.shc", 0, nullptr, 0, nullptr, msg, sizeof msg), 38);
  EXPECT_EQ(
      orvik_import_models(data_file("IGRF14.shc").c_str(), 0, nullptr, 0, nullptr, nullptr, 0), 31);
}

// A model whose time dependence records cannot hold (a quadratic B-spline
// with breaks every second epoch) is refused, never given as records that
// would hold one time's field at every time.
TEST(ImportIntervals, ModelBeyondRecordsIsRefused) {
  orvik::testing::TempDir dir;
  const std::string path =
      dir.write("quadratic.shc", "1 1 5 3 2 2000.0 2020.0\n2000.0 2005.0 2010.0 2015.0 2020.0\n"
                                 "1 0 -29000 -29010 -29030 -29060 -29100\n"
                                 "1 1 -1500 -1510 -1515 -1530 -1550\n"
                                 "1 -1 4800 4790 4770 4740 4700\n");
  int count = -1;
  char msg[512];
  auto rec = std::make_unique<tmodel>();
  EXPECT_EQ(
      orvik_import_models(path.c_str(), 0, rec.get(), ORVIK_MODEL_NBYTES, &count, msg, sizeof msg),
      40);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(std::string(msg).rfind(path, 0), 0u) << msg;
}

} // namespace
