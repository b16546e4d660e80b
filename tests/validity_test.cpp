// The documented ranges (Model::valid_time_range, Model::check_point) and the
// exact documented control commands (is_documented_command, Model::command).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "orvik/orvik.hpp"
#include "orvik3d1.h"
#include "support/capture.hpp"
#include "tmodel.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Loads the model files kept in the source tree, so the tests depend on that model's epoch and
// controls.
orvik::Model test_model() {
  return orvik::Model::from_directory(ORVIK_SOURCE_DIR "/tests/cli/model");
}

TEST(Validity, TimeRangeIsACenturyAroundTheEpoch) {
  const orvik::Model m = test_model();
  // The two bounds below are this epoch minus and plus 100 years; with another epoch they would
  // mean nothing, so the test stops here.
  ASSERT_EQ(m.epoch(), 2005.0);
  const auto [first, last] = m.valid_time_range();
  EXPECT_EQ(first, orvik::day_from_decimal_year(1905.0));
  EXPECT_EQ(last, orvik::day_from_decimal_year(2105.0));
}

TEST(Validity, CheckPointTable) {
  const orvik::Model m = test_model();
  const auto [first, last] = m.valid_time_range();
  using enum orvik::Validity;
  // Bits combine when both time and radius are out of range. The nextafter rows take the closest
  // double beyond a bound, so a comparison that is strict on the wrong side, or has any slack,
  // shows up.
  const struct {
    double fday, rad;
    unsigned bits;
  } cases[] = {
      {0.0, 6371.2, valid},
      {first, orvik::min_valid_radius, valid}, // the bounds are inside
      {last, orvik::max_valid_radius, valid},
      {std::nextafter(first, -kInf), 6371.2, time_outside},
      {std::nextafter(last, kInf), 6371.2, time_outside},
      {orvik::day_from_decimal_year(2400.0), 6371.2, time_outside},
      {0.0, std::nextafter(orvik::min_valid_radius, 0.0), radius_inside_core},
      {0.0, 0.0, radius_inside_core},
      {0.0, -6371.2, radius_inside_core},
      {0.0, 6371.2 + 400000.0, radius_beyond}, // a height of 400 km given in metres
      {0.0, kInf, radius_beyond},
      {-kInf, 1000.0, time_outside | radius_inside_core},
      {1e9, 1e9, time_outside | radius_beyond},
      {kNaN, 6371.2, valid}, // NaN gives NaN, nothing to warn about
      {0.0, kNaN, valid},
  };
  for (const auto &c : cases) {
    // Names the failing row. to_string prints six decimals, so a nextafter row can look the same
    // as its bound.
    SCOPED_TRACE(std::to_string(c.fday) + " " + std::to_string(c.rad));
    // Compares the whole mask, so a superfluous bit fails as well as a missing one.
    EXPECT_EQ(m.check_point(c.fday, c.rad), c.bits);
  }
}

TEST(DocumentedCommands, Table) {
  // The rows differ in small details that matter: two blanks between the degrees are accepted, two
  // blanks before the first are not, and a trailing blank turns a documented command into an
  // undocumented one.
  const struct {
    const char *action;
    bool documented;
  } cases[] = {
      {"DEGREE 1 14", true},
      {"DEGREE 14,1", true},
      {"DEGREE=1/14", true},
      {"DEGREE_1-14", true},
      {"DEGREE 1  14", true},
      {"DEGREE1 14", false},
      {"DEGREE 0 200", true},
      {"DEGREE RESET", true},
      {"DEGREE_RESET", true},
      {"DEGREERESET", true},
      {"NO SM", true},
      {"NO_SM", true},
      {"NO GSM_IND", true},
      {"NO GSM_IMFBY_IND", true},
      {"NO GSM", true},
      {"NO IMFBY", true},
      {"NO EST_FAC", true},
      {"NO EST", true},
      {"NO IST", true},
      {"RESET SM", true},
      {"RESET_GSM_IND", true},
      {"RESET GSM", true},
      {"RESET IMFBY_IND", true},
      {"RESET IMFBY", true},
      {"RESET EST_FAC", true},
      {"RESET EST", true},
      {"RESET IST", true},
      {"VERBOSE ON", true},
      {"VERBOSE_OFF", true},
      // Read by the prefix rules as something else, or with text after them.
      {"NO EST_FAC ", false},
      {"NO SM_IND", false},
      {"NO IMFBY_IND", false},
      {"NO SMOOTH", false},
      {"RESET GSM_IMFBY_IND", false},
      {"NO GSM ", false},
      {"VERBOSE ONE", false},
      {"DEGREE 1 14 x", false},
      {"DEGREE 1 14 ", false},
      {"DEGREE -3 10", false},
      {"DEGREE +1 14", false},
      {"DEGREE RESETX", false},
      {"DEGREE  1 14", false},
      {"DEGREE 1.5 14", false},
      // Illegal in the command language too.
      {"DEGREE 5", false},
      {"DEGREE0 5", false},
      {"DEGREE", false},
      {"NOSM", false},
      {"no sm", false},
      {"NO XYZ", false},
      {"VERBOSE YES", false},
      {"", false},
      {"XYZ", false},
  };
  // Each row starts from a newly loaded model, so no command sees the effect of an earlier one.
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.action + "\"");
    EXPECT_EQ(orvik::is_documented_command(c.action), c.documented);
    // Model::command accepts exactly these, with the C entry's result.
    orvik::Model m = test_model();
    // A byte copy of the model's record lets the C entry run the same command from the same state
    // without touching m.
    auto rec = std::make_unique<tmodel>();
    std::memcpy(rec.get(), m.record_data(), sizeof(tmodel));
    // Kept to show that a rejected command changes no control.
    const auto before = m.controls();
    // Lives for one row: its text starts empty, and the default sink returns when the row ends.
    orvik::testing::MessageCapture cap;
    if (c.documented) {
      const int expected = orvik_control(rec.get(), c.action);
      EXPECT_EQ(m.command(c.action), expected);
      // Two equal results of -1 would satisfy the comparison above, so failure is ruled out
      // separately.
      EXPECT_NE(expected, -1);
    } else {
      try {
        m.command(c.action);
        // Reached only when command() did not throw; the failure is recorded and the table goes
        // on.
        ADD_FAILURE() << "accepted";
      } catch (const orvik::Error &e) {
        EXPECT_EQ(e.status(), -1);
        const std::string what = e.what();
        // For "NO XYZ" the text starts "Illegal command string NO XYZ in orvik_control! (" and
        // goes on with the list of documented commands and a closing parenthesis.
        EXPECT_EQ(what, std::string("Illegal command string ") + c.action + " in orvik_control! (" +
                            orvik::documented_commands() + ")");
        EXPECT_NE(what.find("NO GSM_IMFBY_IND"), std::string::npos);
      }
      EXPECT_EQ(m.controls(), before);
      // The sink gets the sentence without the list but with a line break. Equality also means
      // that nothing else was printed.
      EXPECT_EQ(cap.text,
                std::string("Illegal command string ") + c.action + " in orvik_control!\n");
    }
  }
}

} // namespace
