// Control commands: every family, return value, message and the slots after
// the command, on a record filled by hand as the loader fills it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "orvik3d1.h"
#include "store/control.hpp"
#include "support/capture.hpp"

namespace {

using Capture = orvik::testing::MessageCapture;

// A loaded record of internal degree 120 with SM degree 3, GSM degree 2,
// IMF-By and SM factor sections: control slots as the loader sets them, and
// the default_control snapshot with slots 6, 7, 13 and 14 at 0.
std::unique_ptr<tmodel> loaded_record() {
  // Each call builds a new record, so a test can change one and hold it against another that is
  // still as loaded.
  auto m = std::make_unique<tmodel>();
  // Clears the padding along with the members. CommandTable compares the rest of the record with
  // memcmp, and stray bytes between members would make equal records look different.
  std::memset(m.get(), 0, sizeof(tmodel));
  m->deg_int = 120;
  m->deg_1st = m->deg_2nd = m->deg_3rd = 20;
  m->deg_sm = 3;
  m->deg_gsm = 2;
  m->deg_imfby = 1;
  int *c = m->control;
  c[CTRL_DEG_INT] = 120;
  c[CTRL_DEG_1ST] = c[CTRL_DEG_2ND] = c[CTRL_DEG_3RD] = 20;
  c[CTRL_SM] = c[CTRL_SM_IND] = 3;
  c[CTRL_GSM] = c[CTRL_GSM_IND] = 2;
  c[CTRL_IMFBY] = c[CTRL_IMFBY_IND] = 1;
  c[CTRL_EST_FAC] = 1;
  // The snapshot has to be taken at this point: the four slots set afterwards stay 0 in it. That
  // is why RESET EST returns 0 and switches slot 6 off instead of restoring the 1 set below.
  std::memcpy(m->default_control, m->control, sizeof(tcontrol));
  c[CTRL_EST] = c[CTRL_IST] = 1;
  c[CTRL_DEG_MIN] = 1;
  c[CTRL_DEG_MAX] = 120;
  return m;
}

// A control slot by its number and the value it must hold after the command.
struct Slot {
  int index, value;
};

// One command with everything it may do. An empty list of slots means that the control array has
// to stay as loaded.
struct Case {
  const char *command;
  int result;
  std::string message;     // exact text printed
  std::vector<Slot> after; // slots that differ from the loaded state
  // Defaults to 0, the loaded value, so only the commands that switch messages on need to name it.
  int verbose_after = 0;
};

const std::string kIllegal1 = "Illegal command string ";
// The command is echoed unchanged, trailing blanks included: "DEGREE 5 " must come back with its
// blank.
std::string illegal(const std::string &cmd) { return kIllegal1 + cmd + " in orvik_control!\n"; }

// The DEGREE cases show that the two numbers are sorted before the limits apply: in "DEGREE
// 99999999999 7" the 7 becomes the minimum and the huge number is cut to 120. Minimum and maximum
// are limited separately, so "DEGREE 150 200" leaves 150 above 120. A limited value still returns
// 0; -1 is kept for commands that cannot be read.
TEST(Control, CommandTable) {
  // Names match by their beginning, so NO_SMOOTH acts as NO SM. EST_FAC is the exception: with a
  // letter added, EST_FACX falls through to EST and clears slot 6, not 12. A successful RESET
  // returns the value it restored, for instance 3 for SM.
  const std::vector<Case> cases = {
      // DEGREE ranges.
      {"DEGREE 1 14", 0, "", {{13, 1}, {14, 14}}},
      {"DEGREE 14,1", 0, "", {{13, 1}, {14, 14}}},
      {"DEGREE=1/14", 0, "", {{13, 1}, {14, 14}}},
      {"DEGREE_1-14", 0, "", {{13, 1}, {14, 14}}},
      {"DEGREE-3 5", 0, "", {{13, 3}, {14, 5}}},
      {"DEGREE3 5", 0, "", {{13, 3}, {14, 5}}},
      {"DEGREE 3 5 and more", 0, "", {{13, 3}, {14, 5}}},
      {"DEGREE 0 10",
       0,
       "Min value in DEGREE 0 10 must be greater or equal one! Reset to 1\n",
       {{13, 1}, {14, 10}}},
      {"DEGREE 5 200",
       0,
       "Max value in DEGREE 5 200 exeeds current limit of 120! Reset to default.\n",
       {{13, 5}, {14, 120}}},
      {"DEGREE 150 200",
       0,
       "Max value in DEGREE 150 200 exeeds current limit of 120! Reset to default.\n",
       {{13, 150}, {14, 120}}},
      {"DEGREE 0 +500",
       0,
       "Min value in DEGREE 0 +500 must be greater or equal one! Reset to 1\n"
       "Max value in DEGREE 0 +500 exeeds current limit of 120! Reset to default.\n",
       {{13, 1}, {14, 120}}},
      // The minus is a separator, so "-5" reads as 5.
      {"DEGREE -5 -3", 0, "", {{13, 3}, {14, 5}}},
      {"DEGREE 99999999999 7",
       0,
       "Max value in DEGREE 99999999999 7 exeeds current limit of 120! Reset to default.\n",
       {{13, 7}, {14, 120}}},
      {"DEGREE 5", -1, illegal("DEGREE 5"), {}},
      {"DEGREE 5 ", -1, illegal("DEGREE 5 "), {}},
      {"DEGREE", -1, illegal("DEGREE"), {}},
      {"DEGREE 5 x", -1, illegal("DEGREE 5 x"), {}},
      {"DEGREE0 5", -1, illegal("DEGREE0 5"), {}},
      {"DEGREX 1 5", -1, illegal("DEGREX 1 5"), {}},
      {"DEGREE RESET", 0, "", {}},
      {"DEGREE_RESET", 0, "", {}},
      {"DEGREERESET", 0, "", {}},
      // NO family.
      {"NO SM", 0, "", {{4, 0}}},
      {"NO_SMOOTH", 0, "", {{4, 0}}},
      {"NO GSM_IND", 0, "", {{9, 0}}},
      {"NO GSM", 0, "", {{8, 0}}},
      {"NO GSM_IMFBY_IND", 0, "", {{11, 0}}},
      {"NO IMFBY_IND", 0, "", {{10, 0}}},
      {"NO IMFBY", 0, "", {{10, 0}}},
      {"NO EST_FAC", 0, "", {{12, 0}}},
      {"NO EST_FACX", 0, "", {{6, 0}}},
      {"NO_EST", 0, "", {{6, 0}}},
      {"NO IST", 0, "", {{7, 0}}},
      {"NOSM", -1, illegal("NOSM"), {}},
      {"no sm", -1, illegal("no sm"), {}},
      {"NO XYZ", -1, illegal("NO XYZ"), {}},
      {"NO ", -1, illegal("NO "), {}},
      // RESET family on the loaded record.
      {"RESET SM", 3, "", {}},
      {"RESET_GSM_IND", 2, "", {}},
      {"RESET GSM", 2, "", {}},
      {"RESET GSM_IMFBY_IND", 2, "", {}},
      {"RESET IMFBY_IND", 1, "", {}},
      {"RESET IMFBY", 1, "", {}},
      {"RESET EST_FAC", 1, "", {}},
      {"RESET EST", 0, "", {{6, 0}}},
      {"RESET IST", 0, "", {{7, 0}}},
      {"RESET XYZ", -1, illegal("RESET XYZ"), {}},
      {"RESETSM", -1, illegal("RESETSM"), {}},
      // VERBOSE family.
      {"VERBOSE ON", 1, "", {}, 1},
      {"VERBOSE_ONWARDS", 1, "", {}, 1},
      {"VERBOSE_OFF", 0, "", {}, 0},
      {"VERBOSE YES", -1, illegal("VERBOSE YES"), {}},
      {"VERBOSEON", -1, illegal("VERBOSEON"), {}},
      // Anything else.
      {"", -1, illegal(""), {}},
      {"X", -1, illegal("X"), {}},
      {"degree 1 5", -1, illegal("degree 1 5"), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("command \"") + c.command + "\"");
    // Two new records for each command, so that no case depends on the ones before it; the
    // expected one is then patched with the listed slots.
    auto m = loaded_record();
    auto expected = loaded_record();
    for (const Slot &s : c.after)
      expected->control[s.index] = s.value;
    expected->verbose = c.verbose_after;
    // Has to exist before the call in order to collect the messages the command prints.
    Capture cap;
    EXPECT_EQ(orvik_control(m.get(), c.command), c.result);
    EXPECT_EQ(cap.text, c.message);
    // Slot by slot, so that a failure names the slot. The default_control half proves that a
    // command leaves the snapshot alone, which later resets depend on.
    for (int k = 0; k < CTRL_NSLOTS; ++k) {
      EXPECT_EQ(m->control[k], expected->control[k]) << "slot " << k;
      EXPECT_EQ(m->default_control[k], expected->default_control[k]) << "default slot " << k;
    }
    // The byte comparison that follows skips two tcontrol blocks and one int. It relies on
    // control, default_control and verbose being the first members of tmodel; a member put before
    // or between them would shift the range.
    EXPECT_EQ(m->verbose, expected->verbose);
    // Nothing else of the record is touched.
    EXPECT_EQ(
        std::memcmp(reinterpret_cast<const char *>(m.get()) + 2 * sizeof(tcontrol) + sizeof(int),
                    reinterpret_cast<const char *>(expected.get()) + 2 * sizeof(tcontrol) +
                        sizeof(int),
                    sizeof(tmodel) - 2 * sizeof(tcontrol) - sizeof(int)),
        0);
  }
}

// Switches several parts off and restores each by its own command. DEGREE RESET has to give 1 and
// 120 although the snapshot holds 0 in both slots.
TEST(Control, SequencesReachTheLoadedStateAgain) {
  auto m = loaded_record();
  auto loaded = loaded_record();
  Capture cap;
  EXPECT_EQ(orvik_control(m.get(), "DEGREE 3 5"), 0);
  EXPECT_EQ(orvik_control(m.get(), "NO SM"), 0);
  EXPECT_EQ(orvik_control(m.get(), "NO GSM_IMFBY_IND"), 0);
  EXPECT_EQ(orvik_control(m.get(), "NO EST_FAC"), 0);
  EXPECT_EQ(orvik_control(m.get(), "DEGREE RESET"), 0);
  EXPECT_EQ(orvik_control(m.get(), "RESET SM"), 3);
  // Undoes the NO GSM_IMFBY_IND above: the two families use different names for this slot, and the
  // memcmp below would show it if it stayed at 0.
  EXPECT_EQ(orvik_control(m.get(), "RESET IMFBY_IND"), 1);
  EXPECT_EQ(orvik_control(m.get(), "RESET EST_FAC"), 1);
  EXPECT_EQ(std::memcmp(m->control, loaded->control, sizeof(tcontrol)), 0);
  EXPECT_EQ(cap.text, "");
  // The upper limit follows slot 0 as it stands, not deg_int.
  m->control[CTRL_DEG_INT] = 60;
  // 90 is below the loaded degree of 120 but above the 60 just set, so the maximum becomes 60.
  EXPECT_EQ(orvik_control(m.get(), "DEGREE 1 90"), 0);
  EXPECT_EQ(m->control[CTRL_DEG_MAX], 60);
  EXPECT_EQ(orvik_control(m.get(), "DEGREE RESET"), 0);
  // The reset goes back to the loaded degree 120, not to the 60 now in slot 0.
  EXPECT_EQ(m->control[CTRL_DEG_MAX], 120);
}

// A null command is reported as the text (null). For a null record only the return value is
// checked, with a command that would otherwise be valid.
TEST(Control, NullArgumentsAreIllegal) {
  auto m = loaded_record();
  Capture cap;
  EXPECT_EQ(orvik_control(m.get(), nullptr), -1);
  EXPECT_EQ(cap.text, illegal("(null)"));
  EXPECT_EQ(orvik_control(nullptr, "DEGREE 1 5"), -1);
}

// The helper returns 1 only if it finds two numbers, and keeps their order: "14,1" gives 14 and 1,
// so sorting is left to the command. Leading separators and text after a number are skipped, while
// a lone sign as in "+ 5" is no number.
TEST(Control, ExtractDegree) {
  struct E {
    const char *text;
    int result, g1, g2;
  };
  const E cases[] = {
      {"1 14", 1, 1, 14}, {"14,1", 1, 14, 1}, {" ,/-7//9", 1, 7, 9}, {"1-14", 1, 1, 14},
      {"+3 +4", 1, 3, 4}, {"3 4 5", 1, 3, 4}, {"3x 4y", 1, 3, 4},    {"5", 0, 0, 0},
      {"5 ", 0, 0, 0},    {"", 0, 0, 0},      {"  ", 0, 0, 0},       {"x 5", 0, 0, 0},
      {"5 x", 0, 0, 0},   {"+ 5", 0, 0, 0},
  };
  for (const E &e : cases) {
    int g1 = 0, g2 = 0;
    EXPECT_EQ(orvik::detail::orvik_extract_deg(e.text, &g1, &g2), e.result) << e.text;
    // The outputs are compared only on success; what they hold after a failure is left open.
    if (e.result) {
      EXPECT_EQ(g1, e.g1) << e.text;
      EXPECT_EQ(g2, e.g2) << e.text;
    }
  }
}

} // namespace
