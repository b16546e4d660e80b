// The version: one place (project(VERSION) in CMakeLists.txt) for the
// generated C header, the C++ constants and the pkg-config file.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "orvik/orvik.hpp"
#include "orvik/version.h"

namespace {

// A file that cannot be opened gives an empty string, so it shows up as a failed match in the
// tests.
std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Version, ConstantsFollowTheProjectVersion) {
  const std::string lists = slurp(ORVIK_SOURCE_DIR "/CMakeLists.txt");
  std::smatch m;
  // m refers into lists, which must therefore stay alive and unchanged while the groups are read.
  // Without a match there are no groups to convert, so the test stops here.
  ASSERT_TRUE(std::regex_search(
      lists, m, std::regex(R"(project\(orvik VERSION ([0-9]+)\.([0-9]+)\.([0-9]+))")));
  EXPECT_EQ(orvik::version_major, std::stoi(m[1]));
  EXPECT_EQ(orvik::version_minor, std::stoi(m[2]));
  EXPECT_EQ(orvik::version_patch, std::stoi(m[3]));
  EXPECT_EQ(std::string(orvik::version_string), m[1].str() + "." + m[2].str() + "." + m[3].str());
  EXPECT_STREQ(ORVIK_VERSION_STRING, orvik::version_string);
}

TEST(Version, PkgConfigFileCarriesIt) {
  const std::string pc = slurp(ORVIK_BINARY_DIR "/orvik.pc");
  // The line breaks on both sides pin the whole line: 1.2.3 would otherwise also be found in
  // 1.2.30.
  EXPECT_NE(pc.find(std::string("\nVersion: ") + orvik::version_string + "\n"), std::string::npos)
      << pc;
  EXPECT_NE(pc.find("\nLibs.private: -lstdc++ -lm -pthread"), std::string::npos) << pc;
}

} // namespace
