// Tests of the model loader: every failure through both entries, a degree-120
// model checked field by field, section order and repetition, the snapshot of
// the control slots, reloading, long lines, echoes and concurrent loads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/text_file.hpp"
#include "modelgen/model_text.hpp"
#include "modelgen/synthetic_model.hpp"
#include "orvik3d1.h"
#include "store/loader.hpp"
#include "support/model_files.hpp"

using namespace orvik::testing;
using orvik::detail::load_main_from_text;
using orvik::detail::load_model;
using orvik::detail::load_model_from_text;
using ::testing::HasSubstr;

namespace {

// Returns a record whose bytes, padding included, all hold the fill value. The default 0xA5 stands
// for whatever was in the storage before, so a field that the loader neither clears nor sets shows
// up as garbage instead of passing as zero. Filling two records with the same or with different
// bytes also makes a memcmp over sizeof(tmodel) meaningful.
std::unique_ptr<tmodel> new_record(unsigned char fill = 0xA5) {
  std::unique_ptr<tmodel> m(new tmodel);
  std::memset(static_cast<void *>(m.get()), fill, sizeof(tmodel));
  return m;
}

// The three texts of a small model with every section.
struct Texts {
  // Either the content of a file or one of the marks "<missing>", "<huge>" and "<zero>", which
  // write_case turns into a path of that kind.
  std::string main, sm, gsm;
};

// The 15 external values are the groups of degree 1, 2 and 3, with 3 + 5 + 7 numbers. Each value
// encodes its index (sm[k] is 10 + k, gsm[k] is -20 - k), so a misplaced value can be told from
// its number. Several tests search for the printed forms of these numbers, such as "10 11 12 " or
// "0.25 -0.125", so a change here must be carried over to their search strings and line numbers.
MainContent small_spec() {
  MainContent s;
  s.epoch = 2005.0;
  s.imfby = std::array<double, 2>{0.25, -0.125};
  s.sm_fac = 1.5;
  s.sm_deg = 3;
  s.gsm_deg = 3;
  for (int k = 0; k < 15; ++k)
    s.sm.push_back(10.0 + k);
  for (int k = 0; k < 15; ++k)
    s.gsm.push_back(-20.0 - k);
  s.deg_int = 3;
  s.deg_1st = 3;
  s.deg_2nd = 2;
  s.deg_3rd = 1;
  return s;
}

// The rotation files reach deg_ext 3, which is the least that fits the SM and GSM degree 3 of
// small_spec; a lower deg_ext is refused, as the cases sm_below_model_degree and
// gsm_below_model_degree show.
Texts small_texts() {
  return {main_file_text(small_spec()), sm_file_text(3, 2, sm_identity),
          gsm_file_text(3, 2, 1, gsm_identity)};
}

// Changes the first match only. The assertion guards against a search string that no longer fits
// the fixture, which would leave the text unchanged and the case testing nothing. It needs a
// function returning void, and on failure it leaves only this function: the test is marked as
// failed, but the caller goes on with the text as it was.
void replace_once(std::string &text, const std::string &from, const std::string &to) {
  const auto p = text.find(from);
  ASSERT_NE(p, std::string::npos) << "fixture text lacks: " << from;
  text.replace(p, from.size(), to);
}

// Needed where the first match is the wrong one. "\n3 3 " first occurs in the degree line "3 3 2
// 1" and only later in the coefficient line for n 3, m 3.
void replace_last(std::string &text, const std::string &from, const std::string &to) {
  const auto p = text.rfind(from);
  ASSERT_NE(p, std::string::npos) << "fixture text lacks: " << from;
  text.replace(p, from.size(), to);
}

// An SM file whose records run md from +deg_day down to -deg_day.
std::string sm_reversed_md(int deg_ext, int deg_day) {
  std::ostringstream out;
  out << "SM reversed\n" << deg_ext << ' ' << deg_day << "\nline 3\nline 4\n";
  for (int n = 1; n <= deg_ext; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1)
      for (int i2 = 0; i2 <= 2 * n; ++i2)
        for (int md = deg_day; md >= -deg_day; --md)
          out << n << ' ' << i2m(i1) << ' ' << i2m(i2) << ' ' << md << " 0.5\n";
  return out.str();
}

// Compares bytes, not fields, so that a field added to tmodel is covered without a change here.
// That makes it strict: padding counts, and a double holding -0.0 would not pass as zero.
bool all_zero_but_verbose(const tmodel &m, int verbose) {
  tmodel z;
  // Clearing with memset also zeroes the padding bytes, which memcmp looks at.
  std::memset(static_cast<void *>(&z), 0, sizeof z);
  z.verbose = verbose;
  return std::memcmp(&z, &m, sizeof z) == 0;
}

// For use in the child process of a death test, where EXPECT_EXIT matches what the child wrote to
// stderr.
void to_stderr(const char *text, void *) { std::fputs(text, stderr); }

// One string for the whole program: the sink ignores its user pointer, so two SinkCapture objects
// alive at once would share this text, and the later one would wipe what the earlier one had
// gathered.
std::string capture_sink_text;
void capture_sink(const char *text, void *) { capture_sink_text += text; }

// Redirects the library's messages for the length of a scope. Construction empties the shared text
// before it installs the sink, so messages of an earlier test don't leak in; destruction hands a
// null sink back, which also happens when an ASSERT leaves the test early.
struct SinkCapture {
  SinkCapture() {
    capture_sink_text.clear();
    orvik_set_message_sink(capture_sink, nullptr);
  }
  ~SinkCapture() { orvik_set_message_sink(nullptr, nullptr); }
  const std::string &text() const { return capture_sink_text; }
};

// ---- The table of failures ----------------------------------------------

struct FailCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores.
  const char *name;
  // Applied to a fresh copy of small_texts() before the files are written. The cases for the
  // storage size leave the texts as they are and differ in nbytes.
  std::function<void(Texts &)> mutate;
  // The codes fall into groups. 11, 12 and 13 concern the GSM file: it can't be read, its degrees
  // don't fit, its content is malformed. 21, 22 and 23 say the same of the SM file. 31 is the
  // storage size, 32 the epoch, 33 to 36 the four internal degrees in the order of their line, 38
  // a main file that can't be read and 39 one whose text is malformed.
  int status;
  // The words MAIN, SM and GSM directly after "file " are placeholders for the paths, which are
  // known only once the files are written.
  const char *message; // expected text (exact) or a substring
  bool exact;
  // The size told to the loader, not the size allocated: the tests allocate a full tmodel whatever
  // stands here.
  long nbytes = ORVIK_MODEL_NBYTES;
};

// Cases sit close to the limit they probe. The SM table needs (deg_ext * (deg_ext + 2))^2 * (2 *
// deg_day + 1) values: deg_ext 3 and deg_day 7 give 15 * 15 * 15 = 3375, more than 2925. With
// deg_ext 2 and deg_day 22 it is 64 * 45 = 2880, which fits, so that case reaches the separate
// limit on deg_day. The GSM table has a further factor 2 * deg_ann + 1: 225 * 13 * 15 = 43875
// against 38025.
std::vector<FailCase> failure_cases() {
  // Builds a mutation that swaps the four internal degrees and leaves the coefficient lines of
  // degree 3 alone. The cases made with it thus expect the degrees to be refused before the number
  // of coefficient lines matters.
  auto main_deg = [](int d0, int d1, int d2, int d3) {
    // Captures the degrees by value, because the returned lambda runs long after this call's
    // parameters are gone.
    return [=](Texts &t) {
      replace_once(t.main, "\n3 3 2 1\n",
                   "\n" + std::to_string(d0) + " " + std::to_string(d1) + " " + std::to_string(d2) +
                       " " + std::to_string(d3) + "\n");
    };
  };
  return {
      {"storage_too_small", [](Texts &) {}, 31, "Model array needs at least 455744 bytes\n", true,
       ORVIK_MODEL_NBYTES - 1},
      {"storage_negative", [](Texts &) {}, 31, "Model array needs at least 455744 bytes\n", true,
       -5},
      {"epoch_above", [](Texts &t) { replace_once(t.main, "Epoch:\n2005", "Epoch:\n2010.5"); }, 32,
       "unknown epoch 2010.5\n", true},
      {"epoch_below", [](Texts &t) { replace_once(t.main, "Epoch:\n2005", "Epoch:\n1999.9"); }, 32,
       "unknown epoch 1999.9\n", true},
      {"epoch_nan", [](Texts &t) { replace_once(t.main, "Epoch:\n2005", "Epoch:\nnan"); }, 32,
       "unknown epoch nan\n", true},
      {"deg_int_121", main_deg(121, 3, 2, 1), 33,
       "To use this model increase the parameter MAX_0_DEG from 120 to 121 \n", true},
      {"deg_1st_21", main_deg(3, 21, 2, 1), 34,
       "To use this model increase the parameter MAX_V_DEG from  20 to  21 \n", true},
      {"deg_2nd_21", main_deg(3, 3, 21, 1), 35,
       "To use this model increase the parameter MAX_V_DEG from  20 to  21 \n", true},
      {"deg_3rd_25", main_deg(3, 3, 2, 25), 36,
       "To use this model increase the parameter MAX_V_DEG from  20 to  25 \n", true},
      // A code that names no section: the format's own text, then the place.
      {"unknown_code", [](Texts &t) { replace_once(t.main, "SM-Fac\n", "SM-Fa\n"); }, 39,
       " Orvik model read error!!!\norvik model file MAIN, line 6: unknown section code "
       "\"SM-Fa\"; the codes are Epoch:, IMF-By, SM-Fac, SM-Ext, GSM-Ex, Intern\n",
       true},
      {"unknown_long_code", [](Texts &t) { replace_once(t.main, "Epoch:\n", "Epochs:\n"); }, 39,
       " Orvik model read error!!!\norvik model file MAIN, line 2: unknown section code "
       "\"Epochs\" (the first 6 characters of \"Epochs:\"); the codes are Epoch:, IMF-By, "
       "SM-Fac, SM-Ext, GSM-Ex, Intern\n",
       true},
      {"blank_before_hash",
       [](Texts &t) { replace_once(t.main, "# orvik test model", " # orvik test model"); }, 39,
       " Orvik model read error!!!\norvik model file MAIN, line 1: \"#\" after 1 blank: a comment "
       "line starts with # in its first column\n",
       true},
      {"bom_before_comment", [](Texts &t) { t.main = "\xEF\xBB\xBF" + t.main; }, 39,
       " Orvik model read error!!!\norvik model file MAIN, line 1: a UTF-8 byte-order mark (bytes "
       "EF BB BF) stands before \"#\"; save the file without it\n",
       true},
      {"bom_before_code",
       [](Texts &t) {
         replace_once(t.main, "# orvik test model\nEpoch:",
                      "\xEF\xBB\xBF"
                      "Epoch:");
       },
       39,
       " Orvik model read error!!!\norvik model file MAIN, line 1: a UTF-8 byte-order mark (bytes "
       "EF BB BF) stands before \"Epoch:\"; save the file without it\n",
       true},
      {"control_bytes_in_code", [](Texts &t) { replace_once(t.main, "SM-Fac\n", "SM\x01\xFF\n"); },
       39, "unknown section code \"SM\\x01\\xFF\"", false},
      {"no_intern_section", [](Texts &t) { t.main = t.main.substr(0, t.main.find("Intern")); }, 39,
       "orvik model file MAIN: end of file after line 17 where a section code is expected", false},
      {"empty_file", [](Texts &t) { t.main.clear(); }, 39, "end of file after line 0", false},
      {"blank_code_line", [](Texts &t) { replace_once(t.main, "SM-Fac\n", "   \t\nSM-Fac\n"); }, 39,
       "orvik model file MAIN, line 6: no section code on this line\n", true},
      {"epoch_text", [](Texts &t) { replace_once(t.main, "Epoch:\n2005", "Epoch:\nabc"); }, 39,
       "line 3: Epoch: section: a number expected, found \"abc\"", false},
      {"imfby_one_number", [](Texts &t) { replace_once(t.main, "0.25 -0.125\n", "0.25\n"); }, 39,
       "line 6: IMF-By section: a number expected, found \"SM-Fac\"", false},
      {"sm_ext_degree_4", [](Texts &t) { replace_once(t.main, "SM-Ext\n3\n", "SM-Ext\n4\n"); }, 39,
       "orvik model file MAIN, line 9: SM-Ext degree 4 outside 0..3\n", true},
      {"gsm_ext_degree_negative",
       [](Texts &t) { replace_once(t.main, "GSM-Ex\n3\n", "GSM-Ex\n-1\n"); }, 39,
       "GSM-Ex degree -1 outside 0..3", false},
      {"sm_ext_group_short", [](Texts &t) { replace_once(t.main, "10 11 12 \n", "10 11 \n"); }, 39,
       "SM-Ext section: a number expected, found", false},
      {"ext_degree_overflow",
       [](Texts &t) { replace_once(t.main, "SM-Ext\n3\n", "SM-Ext\n99999999999\n"); }, 39,
       "SM-Ext section: an integer out of range", false},
      {"negative_deg_int", main_deg(-1, 3, 2, 1), 39, "negative internal degree in -1 3 2 1",
       false},
      {"negative_deg_3rd", main_deg(3, 3, 2, -2), 39, "negative internal degree", false},
      {"intern_degrees_text",
       [](Texts &t) { replace_once(t.main, "\n3 3 2 1\n", "\n3 three 2 1\n"); }, 39,
       "Intern section: an integer expected, found \"three\"", false},
      {"coeff_line_short",
       [](Texts &t) {
         // Cuts the line for n 2, m 1 at its last blank, which drops the tenth number and keeps
         // the line break. The nine numbers left must not be completed from the line below.
         const auto p = t.main.find("\n2 1 ");
         const auto e = t.main.find('\n', p + 1);
         const auto last = t.main.rfind(' ', e);
         t.main.erase(last, e - last);
       },
       39, "coefficient line holds fewer than ten numbers", false},
      {"coeff_n_out_of_range", [](Texts &t) { replace_last(t.main, "\n3 3 ", "\n4 3 "); }, 39,
       "coefficient n 4 m 3 outside 1 <= n <= 3, 0 <= m <= n", false},
      {"coeff_m_above_n", [](Texts &t) { replace_once(t.main, "\n2 2 ", "\n2 3 "); }, 39,
       "coefficient n 2 m 3 outside", false},
      {"coeff_m_negative", [](Texts &t) { replace_once(t.main, "\n2 2 ", "\n2 -2 "); }, 39,
       "coefficient n 2 m -2 outside", false},
      {"coeff_n_zero", [](Texts &t) { replace_once(t.main, "\n1 0 ", "\n0 0 "); }, 39,
       "coefficient n 0 m 0 outside", false},
      {"coeff_lines_missing",
       [](Texts &t) { t.main = t.main.substr(0, t.main.rfind("\n3 3 ") + 1); }, 39,
       "end of file after line 30: 8 of 9 coefficient lines read", false},
      {"coeff_value_text", [](Texts &t) { replace_once(t.main, "\n2 2 ", "\n2 2 x"); }, 39,
       "Intern section: a number expected, found \"x", false},
      {"sm_missing", [](Texts &t) { t.sm = "<missing>"; }, 21, "file SM could not be opened\n",
       true},
      {"sm_size", [](Texts &t) { t.sm = sm_file_text(3, 7, sm_identity); }, 22,
       "array size for coefficients is too small\nsm2geo: file SM, line 2: deg_ext 3, deg_day 7 "
       "ask for 3375 table values, the table holds 2925\n",
       true},
      {"sm_deg_day_22", [](Texts &t) { t.sm = sm_file_text(2, 22, sm_identity); }, 22,
       "sm2geo: file SM, line 2: deg_ext 2, deg_day 22: the evaluation holds deg_ext 1..3 and "
       "deg_day 0..6\n",
       true},
      {"sm_deg_ext_0", [](Texts &t) { t.sm = sm_file_text(0, 2, sm_identity); }, 22,
       "deg_ext 0, deg_day 2", false},
      {"sm_below_model_degree", [](Texts &t) { t.sm = sm_file_text(2, 2, sm_identity); }, 22,
       "sm2geo: the model's SM degree 3 exceeds deg_ext 2 of file SM\n", true},
      {"sm_reversed_md", [](Texts &t) { t.sm = sm_reversed_md(3, 6); }, 23,
       "loop: n 1 m 0 m 0 iday 6\nread: n 1 m 0 m 0 iday 6\n"
       "sm2geo: something is wrong with input file! 0 <> 0 or 0 <> 0 or 6 <> -6\n"
       "sm2geo: file SM, line 5: found the record n 1 m 0 m 0 iday 6 where n 1 m 0 m 0 iday -6 "
       "is expected\n",
       true},
      {"sm_truncated", [](Texts &t) { t.sm = t.sm.substr(0, t.sm.size() / 2); }, 23,
       "sm2geo: file SM ends after line", false},
      {"sm_value_text", [](Texts &t) { replace_once(t.sm, "\n1 0 0 0 1\n", "\n1 0 0 0 one\n"); },
       23, "sm2geo: file SM, line 7: a table value expected, found \"one\"", false},
      {"sm_header_text", [](Texts &t) { replace_once(t.sm, "\n3 2 ", "\nthree 2 "); }, 23,
       "sm2geo: file SM, line 2: a header integer expected, found \"three\"", false},
      {"gsm_missing", [](Texts &t) { t.gsm = "<missing>"; }, 11, "file GSM could not be opened\n",
       true},
      {"gsm_size", [](Texts &t) { t.gsm = gsm_file_text(3, 6, 7, gsm_identity); }, 12,
       "array size for coefficients is too small!\ngsm2geo: file GSM, line 2: deg_ext 3, deg_day "
       "6, deg_ann 7 ask for 43875 table values, the table holds 38025\n",
       true},
      {"gsm_deg_ann_negative", [](Texts &t) { t.gsm = gsm_file_text(3, 2, -1, gsm_identity); }, 12,
       "deg_ext 3, deg_day 2, deg_ann -1", false},
      {"gsm_below_model_degree", [](Texts &t) { t.gsm = gsm_file_text(1, 2, 1, gsm_identity); }, 12,
       "gsm2geo: the model's GSM degree 3 exceeds deg_ext 1 of file GSM\n", true},
      {"gsm_out_of_sequence", [](Texts &t) { replace_once(t.gsm, "\n1 0 0 0 ", "\n1 1 0 0 "); }, 13,
       "gsm2geo loop: n 1 m 0 n 1 m 0 iday 0\ngsm2geo read: n 1 m 1 n 1 m 0 iday 0\n"
       "gsm2geo: input file suspicious: 1 <> 0 or 0 <> 0 or 0 <> 0\n"
       "gsm2geo: file GSM, line 7: found the record n 1 m 1 m 0 iday 0 where n 1 m 0 m 0 iday 0 "
       "is expected\n",
       true},
      // Malformed numbers are refused, not read as their numeric prefix.
      {"sm_ext_fortran_exponent",
       [](Texts &t) { replace_once(t.main, "10 11 12 \n", "10 11 2.5D-05 \n"); }, 39,
       "orvik model file MAIN, line 10: SM-Ext section: a number expected, found \"2.5D-05\"\n",
       true},
      {"epoch_trailing_letter",
       [](Texts &t) { replace_once(t.main, "Epoch:\n2005", "Epoch:\n2e3x"); }, 39,
       "orvik model file MAIN, line 3: Epoch: section: a number expected, found \"2e3x\"\n", true},
      {"imfby_decimal_comma",
       [](Texts &t) { replace_once(t.main, "0.25 -0.125\n", "0.25 -0,125\n"); }, 39,
       "line 5: IMF-By section: a number expected, found \"-0,125\"", false},
      {"sm_fac_two_points",
       [](Texts &t) { replace_once(t.main, "SM-Fac\n1.5\n", "SM-Fac\n1.5.5\n"); }, 39,
       "line 7: SM-Fac section: a number expected, found \"1.5.5\"", false},
      {"sm_ext_degree_not_integer",
       [](Texts &t) { replace_once(t.main, "SM-Ext\n3\n", "SM-Ext\n1.5\n"); }, 39,
       "orvik model file MAIN, line 9: SM-Ext section: an integer expected, found \"1.5\"\n", true},
      {"coeff_order_not_integer", [](Texts &t) { replace_once(t.main, "\n2 1 ", "\n2 1.0 "); }, 39,
       "Intern section: the order m of a coefficient line expected, found \"1.0\"", false},
      {"coeff_exponent_at_file_end",
       [](Texts &t) {
         // Without the final line break the broken number is the very last thing in the file, so
         // its end is the end of the text and not a blank. "8e-" has an exponent sign but no
         // digits, and must not be read as 8.
         t.main.pop_back();
         t.main.replace(t.main.rfind(' ') + 1, std::string::npos, "8e-");
       },
       39, "Intern section: a number expected, found \"8e-\"", false},
      // A line given twice leaves another one out.
      {"coeff_line_duplicated",
       [](Texts &t) {
         // Overwrites the line for n 1, m 1 with a copy of the one for n 1, m 0. There are still
         // nine well-formed lines, so counting them would not reveal that one pair is absent. The
         // + 1 steps over the line break that the search string starts with.
         const auto p = t.main.find("\n1 0 ") + 1;
         const std::string line10 = t.main.substr(p, t.main.find('\n', p) - p);
         const auto q = t.main.find("\n1 1 ") + 1;
         t.main.replace(q, t.main.find('\n', q) - q, line10);
       },
       39,
       "orvik model file MAIN, line 24: coefficient n 1 m 0 given again (first on line 23): each "
       "(n, m) must have exactly one line\n",
       true},
      {"coeff_line_duplicated_later",
       [](Texts &t) {
         const auto p = t.main.find("\n2 1 ") + 1;
         const std::string line = t.main.substr(p, t.main.find('\n', p) - p);
         const auto q = t.main.rfind("\n3 3 ") + 1;
         t.main.replace(q, t.main.find('\n', q) - q, line);
       },
       39, "line 31: coefficient n 2 m 1 given again (first on line 26)", false},
      // The GSM file given as the SM file; a GSM header below its records.
      {"sm_is_a_gsm_file", [](Texts &t) { t.sm = t.gsm; }, 23,
       "sm2geo: file SM, line 2: the header holds more numbers than its layout \"deg_ext "
       "deg_day\": found \"1\"\n",
       true},
      {"gsm_header_below_records", [](Texts &t) { replace_once(t.gsm, "\n3 2 1 ", "\n3 2 0 "); },
       13,
       "gsm2geo: file GSM, line 5: the record holds more numbers than its layout \"n mgsm mgeo md, "
       "then 1 value c for ma = 0..0\": found",
       false},
      // Files far larger than any model: refused, from a device too.
      {"main_huge", [](Texts &t) { t.main = "<huge>"; }, 38,
       "file MAIN is larger than 268435456 bytes (256 MiB), far larger than any model file: not "
       "read\n",
       true},
      {"main_dev_zero", [](Texts &t) { t.main = "<zero>"; }, 38,
       "file /dev/zero is larger than 268435456 bytes (256 MiB), far larger than any model file: "
       "not read\n",
       true},
      {"sm_huge", [](Texts &t) { t.sm = "<huge>"; }, 21,
       "file SM is larger than 268435456 bytes (256 MiB)", false},
      {"gsm_huge", [](Texts &t) { t.gsm = "<huge>"; }, 11,
       "file GSM is larger than 268435456 bytes (256 MiB)", false},
      {"gsm_value_text",
       [](Texts &t) { replace_once(t.gsm, "\n1 0 0 0 0 1 0\n", "\n1 0 0 0 0 - 0\n"); }, 13,
       "gsm2geo: file GSM, line 7: a table value expected", false},
  };
}

// Files of a case, with the names MAIN, SM, GSM replaced by their paths in
// the expected message.
struct CaseFiles {
  std::string main, sm, gsm;
  // The case's message with its placeholders replaced by the three paths above.
  std::string expected;
};

// The directory must outlive the returned paths, so the caller owns it and passes it in.
CaseFiles write_case(const TempDir &dir, const FailCase &c) {
  Texts t = small_texts();
  c.mutate(t);
  // "<missing>": no such file; "<zero>": /dev/zero; "<huge>": a (sparse)
  // file one byte longer than the size limit.
  auto place = [&](const char *name, const std::string &text) {
    // The path is made up but nothing is written to it; the prefix keeps it apart from the names
    // the other branches use.
    if (text == "<missing>") return dir.file(std::string("missing_") + name);
    if (text == "<zero>") return std::string("/dev/zero");
    // Growing an empty file by resize_file gives it the wanted length without writing 256 MiB of
    // data. One byte over max_model_file_bytes is the smallest size that must be refused.
    if (text == "<huge>") {
      const std::string path = dir.write(name, "");
      std::filesystem::resize_file(path, orvik::detail::max_model_file_bytes + 1);
      return path;
    }
    return dir.write(name, text);
  };
  CaseFiles f;
  f.main = place("main.cof", t.main);
  f.sm = place("sm2geo_coeff", t.sm);
  f.gsm = place("gsm2geo_coeff", t.gsm);
  f.expected = c.message;
  // Looks for "file " and the key together, so that other uses of the letters stay: in "the
  // model's SM degree 3 exceeds deg_ext 2 of file SM" only the last SM is replaced. For the same
  // reason the key SM does not match inside "file GSM".
  for (auto [key, path] :
       {std::pair<std::string, std::string>{"MAIN", f.main}, {"GSM", f.gsm}, {"SM", f.sm}}) {
    // The offset 5 is the length of "file ", which stays in place. The search resumes one
    // character after the match, so a message that names a file twice is handled as well.
    for (auto p = f.expected.find("file " + key); p != std::string::npos;
         p = f.expected.find("file " + key, p + 1))
      f.expected.replace(p + 5, key.size(), path);
  }
  return f;
}

// Adds nothing to the base class; it only ties the two parameterised tests below to the one table,
// so a new row is run by both.
class LoaderFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(LoaderFailure, NonExitingCoreAndCEntry) {
  const FailCase &c = GetParam();
  TempDir dir;
  CaseFiles f = write_case(dir, c);

  // Run with both values because verbose is the one field that keeps its value when a load fails,
  // and all_zero_but_verbose has to be told which value to expect.
  for (int verbose : {0, 1}) {
    auto m = new_record();
    // A second record with the same fill, as the picture of storage that was not written to.
    auto before = new_record();
    std::string message;
    int status;
    {
      // Its scope ends right after the call, so the default sink is back before the results are
      // compared.
      SinkCapture quiet; // verbose echoes are not part of the message
      status = load_model(f.main.c_str(), f.sm.c_str(), f.gsm.c_str(), m.get(), c.nbytes, verbose,
                          &message);
    }
    EXPECT_EQ(status, c.status);
    if (c.exact)
      EXPECT_EQ(message, f.expected);
    else
      EXPECT_THAT(message, HasSubstr(f.expected));
    // Storage reported as too small must not be written at all, not even to clear it. The record
    // really has its full size here, so a stray write shows up as a difference instead of running
    // past the allocation. After any other failure in the table the record is zeroed, so neither
    // half a model nor the old content can be mistaken for a loaded one.
    if (c.status == 31)
      EXPECT_EQ(std::memcmp(m.get(), before.get(), sizeof(tmodel)), 0) << "storage touched";
    else
      EXPECT_TRUE(all_zero_but_verbose(*m, verbose)) << "record not cleared";
  }

  // The C entry: same status and text, truncated into a small buffer.
  auto m = new_record();
  // Must hold the longest exact message, paths included, plus its terminator; a longer one would
  // be cut and the comparison with f.expected would fail.
  char buf[512];
  int status = orvik_try_open_file_mp(f.main.c_str(), f.sm.c_str(), f.gsm.c_str(), m.get(),
                                      c.nbytes, 0, buf, sizeof buf);
  EXPECT_EQ(status, c.status);
  if (c.exact)
    EXPECT_EQ(std::string(buf), f.expected);
  else
    EXPECT_THAT(std::string(buf), HasSubstr(f.expected));
  char tiny[8];
  // The x bytes make sure that a terminator found in the buffer was put there by the call.
  std::memset(tiny, 'x', sizeof tiny);
  EXPECT_EQ(orvik_try_open_file_mp(f.main.c_str(), f.sm.c_str(), f.gsm.c_str(), m.get(), c.nbytes,
                                   0, tiny, sizeof tiny),
            c.status);
  // Eight bytes take seven characters and the terminator: "Model array needs ..." arrives as
  // "Model a". The status must not depend on whether the text fitted.
  EXPECT_EQ(std::string(tiny), std::string(buf).substr(0, 7));
}

TEST_P(LoaderFailure, ExitingEntryPrintsAndExits) {
  const FailCase &c = GetParam();
  TempDir dir;
  CaseFiles f = write_case(dir, c);
  // In the fast style the child is forked and runs the statement straight away, so it opens the
  // same paths that f.expected was built from.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The sink is installed inside the child and leaves this process alone. If the entry returns
  // with a status other than 38, the child exits with 0, which no row of the table expects, so the
  // test fails. std::exit does not destroy the locals of the test body, so the child does not
  // remove the directory its parent still uses.
  EXPECT_EXIT(
      {
        orvik_set_message_sink(to_stderr, nullptr);
        auto m = new_record();
        // Status 38 is returned (after the message), every other one ends the process.
        const int st =
            orvik_open_file_mp(f.main.c_str(), f.sm.c_str(), f.gsm.c_str(), m.get(), c.nbytes, 0);
        std::exit(st == 38 ? 38 : 0);
      },
      ::testing::ExitedWithCode(c.status),
      c.exact ? ::testing::Matcher<const std::string &>(::testing::Eq(f.expected))
              : ::testing::Matcher<const std::string &>(HasSubstr(f.expected)));
}

// The name generator replaces the default running numbers, so a failing row can be found and
// filtered by its name.
INSTANTIATE_TEST_SUITE_P(Table, LoaderFailure, ::testing::ValuesIn(failure_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Loader, UnopenableMainFileReturns38ThroughBothEntries) {
  TempDir dir;
  ModelFiles f = write_model(dir, small_spec());
  const std::string missing = dir.file("nope.cof");
  const std::string expected = "file " + missing + " could not be opened\n";
  auto m = new_record();
  {
    // With verbose on, the echo of the path comes first and the error second, both through the
    // same sink.
    SinkCapture out;
    EXPECT_EQ(orvik_open_file_mp(missing.c_str(), f.sm.c_str(), f.gsm.c_str(), m.get(),
                                 ORVIK_MODEL_NBYTES, 1),
              38);
    EXPECT_EQ(out.text(), "reading " + missing + "\n" + expected);
  }
  EXPECT_TRUE(all_zero_but_verbose(*m, 1));
  char buf[256];
  EXPECT_EQ(orvik_try_open_file_mp(missing.c_str(), f.sm.c_str(), f.gsm.c_str(), m.get(),
                                   ORVIK_MODEL_NBYTES, 0, buf, sizeof buf),
            38);
  EXPECT_EQ(std::string(buf), expected);
  // A null buffer of size 0 is allowed for callers who want only the status.
  EXPECT_EQ(orvik_try_open_file_mp(missing.c_str(), f.sm.c_str(), f.gsm.c_str(), m.get(),
                                   ORVIK_MODEL_NBYTES, 0, nullptr, 0),
            38);
  // A directory opens but does not read: also 38.
  EXPECT_EQ(orvik_try_open_file_mp(dir.path().c_str(), f.sm.c_str(), f.gsm.c_str(), m.get(),
                                   ORVIK_MODEL_NBYTES, 0, nullptr, 0),
            38);
}

// The size passed is sufficient, so it is the null pointer alone that gives 31. The names need not
// exist: 31 instead of 38 shows that the storage is checked before the main file is opened.
TEST(Loader, NullStorageIsRefusedAsTooSmall) {
  char buf[128];
  EXPECT_EQ(orvik_try_open_file_mp("a", "b", "c", nullptr, ORVIK_MODEL_NBYTES, 0, buf, sizeof buf),
            31);
  EXPECT_STREQ(buf, "Model array needs at least 455744 bytes\n");
}

// ---- Successful loads -------------------------------------------------------

TEST(Loader, ExactStorageSizeSucceedsAndMessageIsEmpty) {
  TempDir dir;
  ModelFiles f = write_model(dir, small_spec());
  auto m = new_record();
  // Starts with other text so that the empty string seen afterwards must have been written by the
  // successful call.
  char buf[64] = "junk";
  EXPECT_EQ(orvik_try_open_file_mp(f.main.c_str(), f.sm.c_str(), f.gsm.c_str(), m.get(),
                                   ORVIK_MODEL_NBYTES, 0, buf, sizeof buf),
            0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(orvik_open_file_mp(f.main.c_str(), f.sm.c_str(), f.gsm.c_str(), m.get(),
                               ORVIK_MODEL_NBYTES, 0),
            0);
}

// A degree-120 model with full rotation tables, every field compared with the
// values written.
TEST(Loader, Degree120ModelFieldByField) {
  orvik::modelgen::SyntheticOptions opt;
  opt.seed = 42;
  MainContent content = orvik::modelgen::synthetic_main_spec(opt);
  // Three different limits, all of them below deg_int, so that a derivative cut off at the wrong
  // degree gives a value where 0 is expected or the reverse.
  content.deg_1st = 20;
  content.deg_2nd = 13;
  content.deg_3rd = 8;
  // Filled as a side effect of main_file_text, which calls content.coeff for the coefficient
  // lines; it is empty until then.
  std::map<std::pair<int, int>, CoeffLine> written;
  // The generator has to be copied out first. Were the wrapper to call content.coeff, it would
  // call itself.
  auto inner = content.coeff;
  content.coeff = [&written, inner](int n, int m) {
    CoeffLine c = inner(n, m);
    written[{n, m}] = c;
    return c;
  };
  TempDir dir;
  const std::string main = dir.write("m.cof", main_file_text(content));
  const std::string sm = dir.write("sm", orvik::modelgen::synthetic_sm_text(5));
  const std::string gsm = dir.write("gsm", orvik::modelgen::synthetic_gsm_text(5));
  auto m = new_record();
  std::string message;
  ASSERT_EQ(
      load_model(main.c_str(), sm.c_str(), gsm.c_str(), m.get(), ORVIK_MODEL_NBYTES, 0, &message),
      0)
      << message;
  EXPECT_EQ(message, "");
  // Degree n has n + 1 lines, m from 0 to n, so degree 120 gives 120 * 123 / 2 = 7380. This also
  // proves that the recording wrapper was really used.
  ASSERT_EQ(written.size(), 7380u);

  EXPECT_EQ(m->verbose, 0);
  EXPECT_EQ(m->deg_int, 120);
  EXPECT_EQ(m->deg_1st, 20);
  EXPECT_EQ(m->deg_2nd, 13);
  EXPECT_EQ(m->deg_3rd, 8);
  EXPECT_EQ(m->deg_sm, 3);
  EXPECT_EQ(m->deg_gsm, 3);
  EXPECT_EQ(m->deg_imfby, 1);
  // Days since the start of 2000 in years of 365.25 days: 5 * 365.25 = 1826.25.
  EXPECT_EQ(m->ref_day, (2005.0 - 2000.0) * 365.25);
  // The two numbers of the IMF-By section go to slots 1 and 2; slot 0 stays cleared.
  EXPECT_EQ(m->imfby[0], 0.0);
  EXPECT_EQ(m->imfby[1], (*content.imfby)[0]);
  EXPECT_EQ(m->imfby[2], (*content.imfby)[1]);
  EXPECT_EQ(m->est_fac, *content.sm_fac);
  for (int k = 0; k < 15; ++k) {
    EXPECT_EQ(m->sm[k], content.sm[k]) << k;
    EXPECT_EQ(m->gsm[k], content.gsm[k]) << k;
  }
  // Marks the slots that some (n, m) maps to, to prove at the end that indx leaves no gap in
  // either array and that no slot went unchecked.
  std::vector<bool> seen_g(ORVIK_NCOEFF_INT), seen_sv(ORVIK_NCOEFF_SV);
  for (const auto &[nm, c] : written) {
    // The order is called mm here because m is the record.
    const auto [n, mm] = nm;
    const int p = indx(n, mm), q = indx(n, -mm);
    seen_g[p] = seen_g[q] = true;
    ASSERT_EQ(m->g[p], c[0]) << n << " " << mm;
    // For order 0 both indices are the same slot. It must hold c[0], so the second number of such
    // a line is not compared. The eight numbers come in pairs for m and -m: c[0] and c[1] go to g,
    // the next pairs to gs, gss and gsss.
    if (mm > 0) {
      ASSERT_EQ(m->g[q], c[1]) << n << " " << mm;
    }
    if (n <= 20) {
      seen_sv[p] = seen_sv[q] = true;
      EXPECT_EQ(m->gs[p], c[2]);
      // The file still carries a number above the derivative's own degree; the loader has to leave
      // 0 there instead of storing it. For n 14, c[4] is ignored although gs takes c[2].
      EXPECT_EQ(m->gss[p], n <= 13 ? c[4] : 0.0);
      EXPECT_EQ(m->gsss[p], n <= 8 ? c[6] : 0.0);
      if (mm > 0) {
        EXPECT_EQ(m->gs[q], c[3]);
        EXPECT_EQ(m->gss[q], n <= 13 ? c[5] : 0.0);
        EXPECT_EQ(m->gsss[q], n <= 8 ? c[7] : 0.0);
      }
    }
  }
  for (int i = 0; i < ORVIK_NCOEFF_INT; ++i)
    EXPECT_TRUE(seen_g[i]) << i;
  for (int i = 0; i < ORVIK_NCOEFF_SV; ++i)
    EXPECT_TRUE(seen_sv[i]) << i;

  // Rotation tables in file order.
  EXPECT_EQ(m->sm2geo_deg_ext, 3);
  EXPECT_EQ(m->sm2geo_deg_day, 6);
  // The count is the room by the size formula, 15 * 15 * 13 = 2925, and not the number of records
  // in the file, which is checked below. For GSM a further factor 13 for the annual index gives
  // 38025.
  EXPECT_EQ(m->sm2geo_ncoeff, 2925);
  EXPECT_EQ(m->gsm2geo_deg_ext, 3);
  EXPECT_EQ(m->gsm2geo_deg_day, 6);
  EXPECT_EQ(m->gsm2geo_deg_ann, 6);
  EXPECT_EQ(m->gsm2geo_ncoeff, 38025);
  // The running positions i and j show that the values are stored without gaps in the order of the
  // records: n outermost, then the two orders, then md, and for GSM the 13 values of ma within one
  // record.
  int i = 0, j = 0;
  for (int n = 1; n <= 3; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1)
      for (int i2 = 0; i2 <= 2 * n; ++i2)
        for (int md = -6; md <= 6; ++md) {
          // The SM values are regenerated with first argument 5 and the GSM values with 6,
          // although both texts were made with 5. Keep these in step with the generator.
          ASSERT_EQ(m->coeff_sm2geo[i++],
                    orvik::modelgen::synthetic_rotation(5, n, i2m(i1), i2m(i2), md, 0));
          for (int ma = -6; ma <= 6; ++ma)
            ASSERT_EQ(m->coeff_gsm2geo[j++],
                      orvik::modelgen::synthetic_rotation(6, n, i2m(i1), i2m(i2), md, ma));
        }
  // A degree n has (2n + 1)^2 pairs of orders, so degrees 1 to 3 have 9 + 25 + 49 = 83, and 83 *
  // 13 = 1079.
  EXPECT_EQ(i, 1079);
  EXPECT_EQ(j, 1079 * 13);
  // Carries on from where the file's values ended, so the unused rest of each table is checked as
  // zero.
  for (; i < ORVIK_SM2GEO_NCOEFF; ++i)
    ASSERT_EQ(m->coeff_sm2geo[i], 0.0);
  for (; j < ORVIK_GSM2GEO_NCOEFF; ++j)
    ASSERT_EQ(m->coeff_gsm2geo[j], 0.0);

  // The two arrays differ only in slots 6, 7, 13 and 14, where control holds 1, 1, 1 and the
  // internal degree while default_control holds 0. The other slots are the same in both.
  const int want_control[15] = {120, 20, 13, 8, 3, 3, 1, 1, 3, 3, 1, 1, 1, 1, 120};
  const int want_default[15] = {120, 20, 13, 8, 3, 3, 0, 0, 3, 3, 1, 1, 1, 0, 0};
  for (int k = 0; k < 15; ++k) {
    EXPECT_EQ(m->control[k], want_control[k]) << "slot " << k;
    EXPECT_EQ(m->default_control[k], want_default[k]) << "slot " << k;
  }
}

TEST(Loader, OnlyInternSectionLeavesTheRestCleared) {
  MainContent s;
  // Unlike the other optional sections, the epoch is set by default in MainContent, so it has to
  // be taken out here.
  s.epoch.reset();
  s.deg_int = 4;
  s.deg_1st = 2;
  s.deg_2nd = 1;
  s.deg_3rd = 0;
  auto m = new_record();
  std::string msg;
  // Rotation files of deg_ext 1 are enough because a model without external sections has SM and
  // GSM degree 0.
  ASSERT_EQ(load_model_from_text(main_file_text(s), sm_file_text(1, 0, sm_identity),
                                 gsm_file_text(1, 0, 0, gsm_identity), m.get(), 0, &msg),
            0)
      << msg;
  EXPECT_EQ(m->ref_day, 0.0);
  EXPECT_EQ(m->est_fac, 0.0);
  for (double v : m->imfby)
    EXPECT_EQ(v, 0.0);
  for (double v : m->sm)
    EXPECT_EQ(v, 0.0);
  for (double v : m->gsm)
    EXPECT_EQ(v, 0.0);
  // Against the full model above, the slots for the external parts drop to 0, while 6, 7 and 13
  // are still 1 and slot 14 follows the internal degree, here 4.
  const int want[15] = {4, 2, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 4};
  for (int k = 0; k < 15; ++k)
    EXPECT_EQ(m->control[k], want[k]) << k;
  for (int k : {6, 7, 13, 14})
    EXPECT_EQ(m->default_control[k], 0) << k;
  // The smallest table: (1 * 3)^2 * 1 = 9 values.
  EXPECT_EQ(m->sm2geo_ncoeff, 9);
  EXPECT_EQ(m->gsm2geo_ncoeff, 9);
  // With deg_1st 2 only degrees 1 and 2 carry first derivatives.
  EXPECT_NE(m->gs[indx(2, 1)], 0.0);
  // Starts at the first slot of degree 3. The text may hold numbers there, but deg_1st 2 keeps
  // them out.
  for (int i = indx(3, 0); i < ORVIK_NCOEFF_SV; ++i)
    EXPECT_EQ(m->gs[i], 0.0) << i;
}

TEST(Loader, EpochBoundsAndRefDay) {
  // Both ends of the range are accepted: 2010.0 gives 10 * 365.25 = 3652.5. The hexadecimal form
  // 0x1.f54p+10 is exactly 2005. "-inf" is a valid number outside the range, so it gives 32 and
  // not the 39 of malformed text. A refused epoch leaves ref_day at 0.
  struct {
    const char *epoch;
    int status;
    double ref_day;
  } cases[] = {{"2000.0", 0, 0.0},       {"2010.0", 0, 3652.5},  {"2005.0", 0, 1826.25},
               {"+2.005e3", 0, 1826.25}, {"  2005", 0, 1826.25}, {"0x1.f54p+10", 0, 1826.25},
               {"2010.5", 32, 0.0},      {"1999.9", 32, 0.0},    {"-inf", 32, 0.0}};
  for (const auto &c : cases) {
    MainContent s = small_spec();
    std::string text = main_file_text(s);
    replace_once(text, "Epoch:\n2005\n", std::string("Epoch:\n") + c.epoch + "\n");
    auto m = new_record();
    std::string msg;
    EXPECT_EQ(load_main_from_text(text, "t", m.get(), 0, &msg), c.status) << c.epoch << msg;
    EXPECT_EQ(m->ref_day, c.ref_day) << c.epoch;
  }
}

TEST(Loader, CodeLineRulesAndComments) {
  // A number on the code line is ignored, the next line holds the epoch;
  // "Internal" starts the internal block; comments may stand before any code.
  std::string text = "# c1\n#c2\nEpoch: 2003.0\n2007.0 trailing words\n"
                     "#\n"
                     "# " +
                     std::string(1000, 'x') +
                     "\n"
                     "IMF-By   with a title\n 1.5\n\n  -2.5 rest\n"
                     "Internal field of the model\nlabel\n1 1 1 1 extra\nskip\nskip\n"
                     "1 1 3 4 5 6 7 8 9 10 tail\n1 0 1 0 2 0 3 0 4 0\n";
  // The two IMF-By numbers stand on separate lines with a blank line between them, and words after
  // the last wanted number of a line are skipped. The coefficient line for m 1 comes before the
  // one for m 0 on purpose.
  auto m = new_record();
  std::string msg;
  ASSERT_EQ(load_main_from_text(text, "t", m.get(), 0, &msg), 0) << msg;
  // 2007.0 from the line below the code counts; taking 2003.0 from the code line would give 3 *
  // 365.25.
  EXPECT_EQ(m->ref_day, 7.0 * 365.25);
  EXPECT_EQ(m->imfby[1], 1.5);
  EXPECT_EQ(m->imfby[2], -2.5);
  // The line "1 0 1 0 2 0 ..." puts 1 into g[0] and 2 into gs[0]. The line "1 1 3 4 5 6 ..." puts
  // 3 and 4 into g[1] and g[2], that is m and then -m, 5 and 6 into gs, and its last number 10
  // into gsss[2].
  EXPECT_EQ(m->g[0], 1.0);
  EXPECT_EQ(m->g[1], 3.0);
  EXPECT_EQ(m->g[2], 4.0);
  EXPECT_EQ(m->gs[0], 2.0);
  EXPECT_EQ(m->gs[1], 5.0);
  EXPECT_EQ(m->gs[2], 6.0);
  EXPECT_EQ(m->gsss[2], 10.0);
}

TEST(Loader, LongLinesAreReadWhole) {
  MainContent s = small_spec();
  std::string text = main_file_text(s);
  // A long comment, a long code line and a long label line of the block.
  replace_once(text, "# orvik test model\n", "# " + std::string(5000, 'c') + "\n");
  // The 99 at the far end is bait: a reader that took the line in pieces would find it at the
  // start of a later piece and use it as the factor instead of 1.5.
  replace_once(text, "SM-Fac\n", "SM-Fac " + std::string(600, 'f') + " 99\n");
  replace_once(text, "   deg_int deg_1st", std::string(400, ' ') + "deg_int deg_1st");
  auto a = new_record(), b = new_record();
  std::string msg;
  ASSERT_EQ(load_main_from_text(text, "t", a.get(), 0, &msg), 0) << msg;
  ASSERT_EQ(load_main_from_text(main_file_text(s), "t", b.get(), 0, &msg), 0) << msg;
  // Both records started with the same fill, so the whole of the two can be compared. The length
  // of a line must leave no trace in the result.
  EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(tmodel)), 0);
}

TEST(Loader, RepeatedSectionsOverwriteWhatTheyCover) {
  MainContent s = small_spec();
  std::string text = main_file_text(s);
  // A second SM-Ext of degree 1 and a second Epoch after the first ones.
  replace_once(text, "Intern ", "SM-Ext\n1\n-1 -2 -3\nEpoch:\n2001\nIntern ");
  auto m = new_record();
  std::string msg;
  ASSERT_EQ(load_model_from_text(text, sm_file_text(3, 2, sm_identity),
                                 gsm_file_text(3, 2, 1, gsm_identity), m.get(), 0, &msg),
            0)
      << msg;
  // The degree comes from the last SM-Ext, and the control slots follow it. Its three numbers
  // replace sm[0] to sm[2] only: the groups of degree 2 and 3 keep the values of the first section
  // although deg_sm is now 1.
  EXPECT_EQ(m->deg_sm, 1);
  EXPECT_EQ(m->control[CTRL_SM], 1);
  EXPECT_EQ(m->control[CTRL_SM_IND], 1);
  EXPECT_EQ(m->default_control[CTRL_SM], 1);
  EXPECT_EQ(m->sm[0], -1.0);
  EXPECT_EQ(m->sm[2], -3.0);
  for (int k = 3; k < 15; ++k)
    EXPECT_EQ(m->sm[k], 10.0 + k) << k; // untouched groups
  EXPECT_EQ(m->ref_day, 365.25);
  EXPECT_EQ(m->control[CTRL_GSM], 3);
}

TEST(Loader, ShuffledCoefficientLinesGiveTheSameRecord) {
  orvik::modelgen::SyntheticOptions opt;
  opt.deg_int = 40;
  opt.deg_sv = 12;
  const std::string text = main_file_text(orvik::modelgen::synthetic_main_spec(opt));
  const auto sep = text.find("-----");
  // The coefficient lines start after the line with the dashes; what comes before has a fixed
  // order and must not be shuffled.
  const auto body = text.find('\n', sep) + 1;
  std::vector<std::string> lines;
  std::istringstream in(text.substr(body));
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  // 40 * 43 / 2 = 860 lines. This guards the split: a header line caught among the coefficients
  // would change the count.
  ASSERT_EQ(lines.size(), 40u * 43u / 2u);
  std::mt19937 rng(3);
  std::shuffle(lines.begin(), lines.end(), rng);
  std::string shuffled = text.substr(0, body);
  for (const auto &l : lines)
    shuffled += l + "\n";
  // Opposite fills, 0x00 and 0xFF, so that a byte which the loader leaves unwritten differs
  // between the two records and fails the memcmp.
  auto a = new_record(0), b = new_record(0xFF);
  std::string msg;
  ASSERT_EQ(load_main_from_text(text, "t", a.get(), 0, &msg), 0) << msg;
  ASSERT_EQ(load_main_from_text(shuffled, "t", b.get(), 0, &msg), 0) << msg;
  EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(tmodel)), 0);
}

TEST(Loader, SecondLoadIntoTheSameStorageHoldsOnlyTheSecondModel) {
  TempDir dir;
  // The first model has the larger tables, degrees and sections, so whatever the second load
  // failed to clear would stand out beyond the part it fills.
  ModelFiles first = write_model(dir, small_spec(), 3, 6, 3, 6, 6);
  MainContent s2;
  s2.epoch = 2001.0;
  s2.deg_int = 2;
  s2.deg_1st = 1;
  TempDir dir2;
  ModelFiles second = write_model(dir2, s2, 1, 0, 1, 1, 0);

  auto m = new_record();
  ASSERT_EQ(orvik_open_file_mp(first.main.c_str(), first.sm.c_str(), first.gsm.c_str(), m.get(),
                               ORVIK_MODEL_NBYTES, 0),
            0);
  ASSERT_EQ(orvik_open_file_mp(second.main.c_str(), second.sm.c_str(), second.gsm.c_str(), m.get(),
                               ORVIK_MODEL_NBYTES, 0),
            0);
  // The reference is the second model loaded into storage that never held the first, with yet
  // another fill.
  auto fresh = new_record(0x11);
  ASSERT_EQ(orvik_open_file_mp(second.main.c_str(), second.sm.c_str(), second.gsm.c_str(),
                               fresh.get(), ORVIK_MODEL_NBYTES, 0),
            0);
  EXPECT_EQ(std::memcmp(m.get(), fresh.get(), sizeof(tmodel)), 0);
  EXPECT_EQ(m->deg_sm, 0);
  EXPECT_EQ(m->sm[0], 0.0);

  // A failed second load leaves the storage cleared, not the first model.
  ASSERT_EQ(orvik_open_file_mp(first.main.c_str(), first.sm.c_str(), first.gsm.c_str(), m.get(),
                               ORVIK_MODEL_NBYTES, 0),
            0);
  std::string msg;
  // The main file has SM degree 3, but the second model's SM file reaches only deg_ext 1. The
  // failure thus comes after the main file has been read, when the record already holds values
  // that have to be cleared again.
  EXPECT_EQ(load_model(first.main.c_str(), second.sm.c_str(), first.gsm.c_str(), m.get(),
                       ORVIK_MODEL_NBYTES, 0, &msg),
            22);
  EXPECT_TRUE(all_zero_but_verbose(*m, 0));
}

TEST(Loader, VerboseEchoesInOrder) {
  MainContent s = small_spec();
  s.deg_int = 2;
  s.deg_1st = 2;
  s.deg_2nd = 1;
  s.deg_3rd = 0;
  // Gives numbers that tell n and m: the last line, n 2 and m 2, yields 202 and -202, as the final
  // echo shows.
  s.coeff = [](int n, int m) {
    return CoeffLine{100.0 * n + m, m ? -(100.0 * n + m) : 0.0, 1, 1, 1, 1, 1, 1};
  };
  TempDir dir;
  ModelFiles f = write_model(dir, s);
  auto m = new_record();
  SinkCapture out;
  ASSERT_EQ(orvik_open_file_mp(f.main.c_str(), f.sm.c_str(), f.gsm.c_str(), m.get(),
                               ORVIK_MODEL_NBYTES, 1),
            0);
  // Compared as one string, so the order of the echoes, the column widths and the blank before
  // each line break of the value groups are all fixed. The values of an external section are
  // echoed one degree to a line, with 3, 5 and 7 numbers.
  const std::string want =
      "reading " + f.main + "\n" +
      "next code: Epoch:\n"
      "Epoch: 2005.00\n"
      "next code: IMF-By\n"
      "IMF-By    0.250   -0.125\n"
      "next code: SM-Fac\n"
      "SM-Fac   1.5000\n"
      "next code: SM-Ext\n"
      "SM-Ext degree 3\n"
      "    10.000     11.000     12.000 \n"
      "    13.000     14.000     15.000     16.000     17.000 \n"
      "    18.000     19.000     20.000     21.000     22.000     23.000     24.000 \n"
      "next code: GSM-Ex\n"
      "GSM-Ex degree 3\n"
      "   -20.000    -21.000    -22.000 \n"
      "   -23.000    -24.000    -25.000    -26.000    -27.000 \n"
      "   -28.000    -29.000    -30.000    -31.000    -32.000    -33.000    -34.000 \n"
      "next code: Intern\n"
      "   deg_int deg_1st deg_2nd deg_3rd     2     2     1\n"
      "last index n, m:      2,      2;  g(n,m) =     202.0000 g(n,-m) =    -202.0000\n";
  EXPECT_EQ(out.text(), want);
  EXPECT_EQ(m->verbose, 1);
}

TEST(Loader, VerboseEchoComesBeforeTheCheck) {
  // Each tail joins the echo of the offending value to what follows it. As a reader of the output
  // sees it, the value comes first and then the refusal.
  struct {
    std::string from, to, echo_tail;
    int status;
  } cases[] = {
      {"SM-Fac\n", "Bogus\n", "next code: Bogus\n Orvik model read error!!!\n", 39},
      {"\n3 3 2 1\n", "\n3 21 2 1\n",
       "   deg_int deg_1st deg_2nd deg_3rd     3    21     2\n"
       "To use this model increase the parameter MAX_V_DEG from  20 to  21 \n",
       34},
      {"Epoch:\n2005", "Epoch:\n2011", "Epoch: 2011.00\nunknown epoch 2011\n", 32},
      {"SM-Ext\n3\n", "SM-Ext\n7\n", "SM-Ext degree 7\n", 39},
  };
  for (const auto &c : cases) {
    std::string text = main_file_text(small_spec());
    replace_once(text, c.from, c.to);
    TempDir dir;
    const std::string main = dir.write("m", text);
    GTEST_FLAG_SET(death_test_style, "fast");
    // The SM and GSM names need not exist, since the load ends while the main file is read. Should
    // the entry return after all, the exit code 0 matches none of the cases.
    EXPECT_EXIT(
        {
          orvik_set_message_sink(to_stderr, nullptr);
          auto m = new_record();
          orvik_open_file_mp(main.c_str(), "sm", "gsm", m.get(), ORVIK_MODEL_NBYTES, 1);
          std::exit(0);
        },
        ::testing::ExitedWithCode(c.status), HasSubstr(c.echo_tail));
  }
}

TEST(Loader, VerboseLastLineWithoutCoefficients) {
  MainContent s;
  // Degree 0 means that no coefficient line follows, so there is no last line whose n, m and
  // values could be echoed.
  s.deg_int = 0;
  s.deg_1st = 0;
  auto m = new_record();
  SinkCapture out;
  std::string msg;
  ASSERT_EQ(load_main_from_text(main_file_text(s), "t", m.get(), 1, &msg), 0) << msg;
  EXPECT_THAT(out.text(), HasSubstr("last index n, m: none"));
  EXPECT_EQ(m->control[CTRL_DEG_INT], 0);
}

TEST(Loader, NonFiniteCoefficientsPassThrough) {
  MainContent s = small_spec();
  std::string text = main_file_text(s);
  const auto p = text.find("\n2 1 ");
  // Inserts two words behind "2 1" instead of replacing two, so the line has 12 words for now. The
  // length 5 is that of "\n2 1 ".
  text.replace(p, 5, "\n2 1 nan -INF ");
  // Looked up after the replacement, because the insertion moved the end of the line.
  const auto e = text.find('\n', p + 1);
  // keep ten numbers: drop the two original values after "2 1"
  std::istringstream words(text.substr(p + 1, e - p - 1));
  std::vector<std::string> w;
  for (std::string x; words >> x;)
    w.push_back(x);
  std::string line = w[0] + " " + w[1] + " " + w[2] + " " + w[3];
  // w[4] and w[5] are the old values for m and -m. Skipping them leaves 4 + 6 = 10 words, the
  // number a coefficient line must have.
  for (int k = 6; k < static_cast<int>(w.size()); ++k)
    line += " " + w[k];
  text.replace(p + 1, e - p - 1, line);
  auto m = new_record();
  std::string msg;
  ASSERT_EQ(load_model_from_text(text, sm_file_text(3, 2, sm_identity),
                                 gsm_file_text(3, 2, 1, gsm_identity), m.get(), 0, &msg),
            0)
      << msg;
  // Tested with isnan because a NaN is not equal to itself, so EXPECT_EQ could not succeed.
  EXPECT_TRUE(std::isnan(m->g[indx(2, 1)]));
  EXPECT_EQ(m->g[indx(2, -1)], -INFINITY);
}

TEST(Loader, ConcurrentLoadsIntoDifferentRecords) {
  std::vector<std::string> texts;
  for (int k = 0; k < 4; ++k) {
    orvik::modelgen::SyntheticOptions opt;
    // A different seed and degree for each record, so that values crossing over from one load to
    // another would change the bytes.
    opt.seed = 100 + k;
    opt.deg_int = 30 + k;
    texts.push_back(main_file_text(orvik::modelgen::synthetic_main_spec(opt)));
  }
  const std::string sm = orvik::modelgen::synthetic_sm_text(),
                    gsm = orvik::modelgen::synthetic_gsm_text();
  // The serial results serve as reference. Both sets start from the same zero fill, which allows
  // the comparison of whole records.
  std::vector<std::unique_ptr<tmodel>> serial, parallel;
  for (int k = 0; k < 4; ++k) {
    serial.push_back(new_record(0));
    parallel.push_back(new_record(0));
    std::string msg;
    ASSERT_EQ(load_model_from_text(texts[k], sm, gsm, serial[k].get(), 0, &msg), 0) << msg;
  }
  std::vector<std::thread> threads;
  // Each thread writes its own element, which is free of data races for a vector of int; a vector
  // of bool packs its elements and would not allow it. The start value -1 shows a thread that
  // never stored a status.
  std::vector<int> status(4, -1);
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      // Repeating the load makes it likelier that the threads really overlap, and loads over a
      // record that is already filled. The texts are shared but only read.
      for (int rep = 0; rep < 3; ++rep)
        status[k] = load_model_from_text(texts[k], sm, gsm, parallel[k].get(), 0, nullptr);
    });
  // The status values and records may be read only after the joins. Joining also has to happen
  // before the threads are destroyed, since a thread still joinable at that point ends the
  // program.
  for (auto &t : threads)
    t.join();
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(status[k], 0);
    EXPECT_EQ(std::memcmp(serial[k].get(), parallel[k].get(), sizeof(tmodel)), 0) << k;
  }
}

} // namespace
