// Models by name: an unknown name is answered with the names there are and
// the nearest of them, whatever the front end (they all resolve names
// through find_model_file).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "models/data_path.hpp"
#include "orvik/orvik.hpp"
#include "support/model_files.hpp"

namespace {

// The message of an unknown name (status 38).
std::string refusal(const std::string &name) {
  try {
    (void)orvik::find_model_file(name);
  } catch (const orvik::Error &e) {
    EXPECT_EQ(e.status(), 38);
    return e.what();
  }
  ADD_FAILURE() << name << " was found";
  return std::string();
}

TEST(ModelNames, UnknownNameListsTheNamesAndTheNearest) {
  struct Case {
    const char *name;
    const char *nearest; // "" for none
  };
  const Case cases[] = {
      {"wmm2052", "wmm2025"}, // two digits swapped
      {"IGRF-14", "igrf14"},  // case and punctuation
      {"igrf", "igrf14"},     // the start of a name
      {"igrf13", "igrf14"},   // one edit
      {"WMM_2025x", "wmm2025"},
      {"exampel", "example"},
      {"mars1999", ""}, // nothing near
      {"q", ""},
  };
  for (const Case &c : cases) {
    const std::string msg = refusal(c.name);
    EXPECT_NE(msg.find("no model named '" + std::string(c.name) + "'"), std::string::npos) << msg;
    EXPECT_NE(msg.find("the models available by name: example, igrf14, wmm2025"), std::string::npos)
        << msg;
    if (*c.nearest)
      EXPECT_NE(msg.find("(did you mean '" + std::string(c.nearest) + "'?)"), std::string::npos)
          << msg;
    else
      EXPECT_EQ(msg.find("did you mean"), std::string::npos) << msg;
    EXPECT_NE(msg.find("Searched: the data search path"), std::string::npos) << msg;
  }
}

// The names of every directory of the search path, in its order, each once:
// files by their name without the extension, model directories by theirs.
TEST(ModelNames, NamesOfEveryDirectoryInSearchOrder) {
  orvik::testing::TempDir dir;
  dir.write("Mine.COF", "2025.0 TEST 01/01/2025\n");
  dir.write("igrf14.shc", ""); // the same name as the bundled one: listed once
  dir.write("notes.txt", "");  // not a model
  std::filesystem::create_directory(dir.path() / "three");
  dir.write("three/orvik-3.1.cof", "");
  std::filesystem::create_directory(dir.path() / "empty"); // not a model directory
  const char *old = std::getenv("ORVIK_DATA_PATH");
  const std::string saved = old ? old : "";
  setenv("ORVIK_DATA_PATH", dir.path().c_str(), 1);
  const std::vector<std::string> names = orvik::detail::model_names();
  if (old)
    setenv("ORVIK_DATA_PATH", saved.c_str(), 1);
  else
    unsetenv("ORVIK_DATA_PATH");
  const std::vector<std::string> want = {"igrf14", "mine", "three", "example", "wmm2025"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(orvik::detail::closest_model_name("THREE", names), "three");
  EXPECT_EQ(orvik::detail::closest_model_name("", names), "");
  EXPECT_EQ(orvik::detail::closest_model_name(std::string(10000, 'a'), names), "");
}

} // namespace
