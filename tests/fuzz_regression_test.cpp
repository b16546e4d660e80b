// Replays every input the fuzzers ever found (tests/regression/<target>/) and
// the committed seed corpus (fuzz/corpus/<target>/) through the same target
// bodies the fuzzers run, in the normal build: each must keep every property
// and, in the sanitizer build, stay within its arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "../fuzz/harness.hpp"

namespace {

namespace fs = std::filesystem;
using Body = std::string (*)(const uint8_t *, size_t);

struct Target {
  const char *name;
  Body body;
};
void PrintTo(const Target &t, std::ostream *os) { *os << t.name; }

const Target kTargets[] = {
    {"main_reader", orvik::fuzz::main_reader},   {"sm_reader", orvik::fuzz::sm_reader},
    {"gsm_reader", orvik::fuzz::gsm_reader},     {"commands", orvik::fuzz::commands},
    {"record_bytes", orvik::fuzz::record_bytes}, {"model_import", orvik::fuzz::model_import}};

std::vector<fs::path> inputs(const fs::path &dir) {
  std::vector<fs::path> files;
  if (fs::is_directory(dir))
    for (const auto &e : fs::directory_iterator(dir))
      if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string read_bytes(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzReplay : public ::testing::TestWithParam<Target> {
protected:
  void SetUp() override { orvik::fuzz::silence_library(); }
  void TearDown() override { orvik_set_message_sink(nullptr, nullptr); }

  // Replays every file of one folder; returns how many there were.
  size_t replay(const fs::path &dir) {
    size_t n = 0;
    for (const fs::path &p : inputs(dir)) {
      const std::string data = read_bytes(p);
      const std::string failure =
          GetParam().body(reinterpret_cast<const uint8_t *>(data.data()), data.size());
      EXPECT_EQ(failure, "") << "input " << p;
      ++n;
    }
    return n;
  }
};

TEST_P(FuzzReplay, FoundInputsKeepEveryProperty) {
  replay(fs::path(ORVIK_SOURCE_DIR) / "tests" / "regression" / GetParam().name);
}

TEST_P(FuzzReplay, SeedCorpusKeepsEveryProperty) {
  EXPECT_GT(replay(fs::path(ORVIK_SOURCE_DIR) / "fuzz" / "corpus" / GetParam().name), 0u)
      << "the committed seed corpus of " << GetParam().name << " is missing";
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target> &i) {
                           return std::string(i.param.name);
                         });

} // namespace
