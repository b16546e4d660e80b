// Tests of the rotation-file readers and of the text scanner they share with
// the loader: the scanner against the C library's own "%lg" and "%d"
// conversions, the table layouts, the header checks and the exiting entries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/text_file.hpp"
#include "modelgen/model_text.hpp"
#include "orvik3d1.h"
#include "rotation/readers.hpp"
#include "support/model_files.hpp"
#include "x2geo.h"

using namespace orvik::testing;
using orvik::detail::read_gsm2geo;
using orvik::detail::read_sm2geo;
using orvik::detail::TextScanner;
using ::testing::HasSubstr;

namespace {

// ---- Scanner against sscanf -----------------------------------------------

// End of the first word of a text (after leading white space).
std::size_t word_end(const std::string &text) {
  // Skips leading white space, then the word itself, so two blanks, a tab, a newline, a blank and
  // 42 give 7. A blank text gives its length. The casts are needed because isspace is undefined
  // for a negative char.
  std::size_t p = 0;
  while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])))
    ++p;
  while (p < text.size() && !std::isspace(static_cast<unsigned char>(text[p])))
    ++p;
  return p;
}

// The scanner reads a number as "%lg" does, but only when the number is the
// whole word: "%lg" and strtod must both stop where the word ends.
void expect_double_like_scanf(const std::string &text) {
  double want = 0.0;
  int used = 0;
  // %n stores how many characters were consumed, leading white space included. It is not reached
  // when the conversion fails, so used then stays 0.
  const int got = std::sscanf(text.c_str(), "%lg%n", &want, &used);
  // Second opinion on where the number ends: strtod takes 3 from "3e+" and stops at 1, while a
  // scan may consume the broken exponent as well. The text counts as one whole number if both ends
  // meet the end of the word.
  char *strtod_end = nullptr;
  (void)std::strtod(text.c_str(), &strtod_end);
  const std::size_t e = word_end(text);
  const bool whole = got == 1 && static_cast<std::size_t>(used) == e &&
                     static_cast<std::size_t>(strtod_end - text.c_str()) == e;
  TextScanner s(text);
  double v = 12345.0;
  const TextScanner::Result r = s.read_double(&v);
  if (whole) {
    ASSERT_EQ(r, TextScanner::Result::ok) << "\"" << text << "\"";
    // NaN compares unequal to itself, so class and sign are checked. Other values are compared by
    // their bytes, because == would let -0.0 pass for 0.0.
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(v)) << text;
      EXPECT_EQ(std::signbit(v), std::signbit(want)) << text;
    } else {
      EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0)
          << "\"" << text << "\" " << v << " vs " << want;
    }
    // The scanner stops right behind the word; white space after it is left for the next read.
    EXPECT_EQ(s.pos(), static_cast<std::size_t>(used)) << "\"" << text << "\"";
  } else {
    EXPECT_NE(r, TextScanner::Result::ok) << "\"" << text << "\"";
    EXPECT_EQ(v, 12345.0);
  }
}

TEST(TextScanner, DoublesParseAsPercentLg) {
  // Overflow and underflow count as accepted numbers here: 1e309 has to give the infinity that %lg
  // gives, in contrast to read_int, which refuses a number out of range.
  const char *table[] = {"0", "1", "-1", "+1", "  \t\n 42", "1.5", "-2.5e3", "+2.5E-3", ".5", "5.",
                         "-.5e+2", "1e308", "1e309", "-1e999", "1e-320", "4.9e-324", "1e-400",
                         "2.2250738585072011e-308", "inf", "-inf", "+INF", "Infinity", "-infinity",
                         "nan", "-nan", "NaN", "nan(123)", "0x1p3", "-0x1.8p1", "0X10",
                         "0x1.fffffffffffffp1023", "0x1p-1074", "12abc", "1.2.3", "3e", "3e+",
                         "3ex", "0x", "0xg", "abc", "", "   ", "-", "+", "+-1", "--1", ".", "-.",
                         "e5", "1,5", "7\n8", "0.1 0.2", "123456789012345678901234567890",
                         "0.000000000000000000000000000001234", "1e+0000000000000000000000000010",
                         // Malformed numbers: refused, not read as their prefix.
                         "2.5D-05", "8e-", "2e3x", "1.5.5", "1.5 x", "2.5\t", "7\r\n", "-3e2,",
                         "0x1p", "infx", "nanq"};
  for (const char *t : table)
    expect_double_like_scanf(t);

  // Random doubles in the notations a model file may use.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::uint64_t> bits;
  char buf[64];
  for (int k = 0; k < 3000; ++k) {
    // Random bit patterns spread over the whole exponent range, which a uniform distribution of
    // values would not; infinities and NaNs among them are skipped.
    std::uint64_t b = bits(rng);
    double d;
    std::memcpy(&d, &b, sizeof d);
    if (!std::isfinite(d)) continue;
    const char *fmts[] = {"%.17g", "%.6e", "%+.3f", "%a", "%g"};
    // %+.3f would write over 300 digits for a double near 1e308; fmod brings the value below 1e6
    // in size, so the text fits the 64 characters of buf.
    std::snprintf(buf, sizeof buf, fmts[k % 5], k % 5 == 2 ? std::fmod(d, 1e6) : d);
    expect_double_like_scanf(buf);
  }
}

TEST(TextScanner, IntegersParseAsPercentD) {
  // As "%d" reads them, but only when the integer is the whole word.
  const char *table[] = {"0",   "7",    "-7",  "+7",  "  \n 12 13", "2147483647", "-2147483648",
                         "007", "12.5", "-",   "+",   "x1",         "",           " ",
                         "3e2", "1.0",  "1.5", "12x", "7\t8",       "5\r\n",      "1,5"};
  for (const char *t : table) {
    int want = 0, used = 0;
    const int got = std::sscanf(t, "%d%n", &want, &used);
    // %d reads 12 from both "12.5" and "12x" but stops at 2, short of the word's end, so the
    // scanner has to refuse them. The 5 before a carriage return passes, since that character is
    // white space.
    const bool whole = got == 1 && static_cast<std::size_t>(used) == word_end(t);
    TextScanner s(t);
    int v = 999;
    const TextScanner::Result r = s.read_int(&v);
    if (whole) {
      EXPECT_EQ(r, TextScanner::Result::ok) << t;
      EXPECT_EQ(v, want) << t;
      EXPECT_EQ(s.pos(), static_cast<std::size_t>(used)) << t;
    } else {
      EXPECT_NE(r, TextScanner::Result::ok) << t;
      EXPECT_EQ(v, 999) << t;
    }
  }
  // Beyond the int range: refused, not wrapped.
  for (const char *t : {"2147483648", "-2147483649", "99999999999999999999999"}) {
    // These are not compared with sscanf, because %d is undefined for a number that does not fit
    // an int.
    TextScanner s(t);
    int v = 5;
    EXPECT_EQ(s.read_int(&v), TextScanner::Result::range) << t;
    EXPECT_EQ(v, 5);
  }
}

TEST(TextScanner, LinesAndLineNumbers) {
  const std::string long_line(10000, 'q');
  const std::string text = "a b\n\n" + long_line + "\nlast";
  TextScanner s(text);
  std::string_view l;
  ASSERT_TRUE(s.read_line(&l));
  EXPECT_EQ(l, "a b");
  ASSERT_TRUE(s.read_line(&l));
  EXPECT_EQ(l, "");
  ASSERT_TRUE(s.read_line(&l));
  EXPECT_EQ(l.size(), long_line.size());
  // line() is the number of the line about to be read: 4 after three lines.
  EXPECT_EQ(s.line(), 4);
  ASSERT_TRUE(s.read_line(&l));
  EXPECT_EQ(l, "last");
  EXPECT_FALSE(s.read_line(&l));
  EXPECT_EQ(s.last_line(), 4);
  TextScanner e("");
  EXPECT_FALSE(e.read_line(&l));
  EXPECT_EQ(e.last_line(), 0);
}

// ---- Readers ------------------------------------------------------------------

struct SmRead {
  // Starting values that a successful read has to replace. The table has 8 slots beyond the
  // capacity, filled with -7 like the rest, so that writes past the values are seen.
  int status = -1, deg_ext = -9, deg_day = -9, ncoeff = -9;
  std::vector<double> coeff = std::vector<double>(ORVIK_SM2GEO_NCOEFF + 8, -7.0);
  std::string message;
};
SmRead sm_read(const std::string &text, int maxcoeff = ORVIK_SM2GEO_NCOEFF) {
  SmRead r;
  // maxcoeff is the limit the reader is told, not the size of the buffer, so a test can pass 2924
  // and leave the buffer at full size. "F" is the file name that the expected messages quote.
  r.status = read_sm2geo(text, "F", &r.deg_ext, &r.deg_day, maxcoeff, r.coeff.data(), &r.ncoeff,
                         &r.message);
  return r;
}
struct GsmRead {
  int status = -1, deg_ext = -9, deg_day = -9, deg_ann = -9, ncoeff = -9;
  std::vector<double> coeff = std::vector<double>(ORVIK_GSM2GEO_NCOEFF + 8, -7.0);
  std::string message;
};
GsmRead gsm_read(const std::string &text, int maxcoeff = ORVIK_GSM2GEO_NCOEFF) {
  GsmRead r;
  r.status = read_gsm2geo(text, "F", &r.deg_ext, &r.deg_day, &r.deg_ann, maxcoeff, r.coeff.data(),
                          &r.ncoeff, &r.message);
  return r;
}

double code_value(int n, int a, int b, int md, int ma = 0) {
  // Gives each index its own decimal weight, so a step in b changes the value by 100 and one in md
  // by 10. (2, -1, 1, -3) becomes 20000 - 1000 + 100 - 30 + 0.25 = 19070.25.
  return n * 10000.0 + a * 1000.0 + b * 100.0 + md * 10.0 + ma + 0.25;
}

TEST(Readers, SmTableOrderAndCapacity) {
  for (int deg_ext = 1; deg_ext <= 3; ++deg_ext)
    for (int deg_day : {0, 1, 6}) {
      SmRead r = sm_read(sm_file_text(
          deg_ext, deg_day, [](int n, int a, int b, int md) { return code_value(n, a, b, md); }));
      ASSERT_EQ(r.status, 0) << r.message;
      EXPECT_EQ(r.message, "");
      EXPECT_EQ(r.deg_ext, deg_ext);
      EXPECT_EQ(r.deg_day, deg_day);
      const int ne = deg_ext * (deg_ext + 2);
      // ncoeff counts the square table of ne x ne pairs of terms, while the file lists pairs of
      // equal degree alone. For deg_ext 2 and deg_day 0, ne is 8 and ncoeff 64, but 9 + 25 = 34
      // values are read.
      EXPECT_EQ(r.ncoeff, ne * ne * (2 * deg_day + 1));
      // i runs through the storage in file order, md fastest and from -deg_day up; i1 and i2 are
      // positions that i2m turns into orders.
      int i = 0;
      for (int n = 1; n <= deg_ext; ++n)
        for (int i1 = 0; i1 <= 2 * n; ++i1)
          for (int i2 = 0; i2 <= 2 * n; ++i2)
            for (int md = -deg_day; md <= deg_day; ++md)
              ASSERT_EQ(r.coeff[i++], code_value(n, i2m(i1), i2m(i2), md));
      EXPECT_EQ(r.coeff[i], -7.0) << "written past the values read";
    }
  // deg_ext 3, deg_day 6 fills the capacity 2925 exactly.
  EXPECT_EQ(sm_read(sm_file_text(3, 6, sm_identity)).ncoeff, 2925);
}

TEST(Readers, GsmTableOrderAndCapacity) {
  // Unequal deg_day and deg_ann, as in {3, 2, 4}, show a swap of the two; {3, 6, 6} reaches the
  // capacity, 225 x 13 x 13 = 38025.
  for (auto [deg_ext, deg_day, deg_ann] : {std::tuple{1, 0, 0}, {2, 1, 0}, {3, 6, 6}, {3, 2, 4}}) {
    GsmRead r =
        gsm_read(gsm_file_text(deg_ext, deg_day, deg_ann, [](int n, int a, int b, int md, int ma) {
          return code_value(n, a, b, md, ma);
        }));
    ASSERT_EQ(r.status, 0) << r.message;
    const int ne = deg_ext * (deg_ext + 2);
    EXPECT_EQ(r.ncoeff, ne * ne * (2 * deg_day + 1) * (2 * deg_ann + 1));
    EXPECT_EQ(r.deg_ann, deg_ann);
    int i = 0;
    for (int n = 1; n <= deg_ext; ++n)
      for (int i1 = 0; i1 <= 2 * n; ++i1)
        for (int i2 = 0; i2 <= 2 * n; ++i2)
          for (int md = -deg_day; md <= deg_day; ++md)
            for (int ma = -deg_ann; ma <= deg_ann; ++ma)
              ASSERT_EQ(r.coeff[i++], code_value(n, i2m(i1), i2m(i2), md, ma));
    EXPECT_EQ(r.coeff[i], -7.0);
  }
  EXPECT_EQ(gsm_read(gsm_file_text(3, 6, 6, gsm_identity)).ncoeff, 38025);
}

TEST(Readers, RecordLayoutFreedoms) {
  // Extra text after the value, blank lines and wrapped values are accepted.
  std::string sm = sm_file_text(1, 0, sm_identity);
  sm += "trailing text is never read\n";
  std::string with_extra;
  std::istringstream in(sm);
  int k = 0;
  for (std::string l; std::getline(in, l); ++k) {
    if (k >= 4 && k < 13) l += "  extra words 1 2 3";
    if (k == 6) with_extra += "\n\n";
    with_extra += l + "\n";
  }
  SmRead r = sm_read(with_extra);
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_EQ(r.coeff[0], 1.0);
  EXPECT_EQ(r.coeff[1], 0.0);
  EXPECT_EQ(r.coeff[4], 1.0);
  // The degree of a record enters the sequence test only through the two
  // linear positions: (1, 2, 2) stands for (2, 0, 0).
  std::string sm2 = sm_file_text(2, 0, sm_identity);
  // The position is n^2 - 1 plus the place of the order in 0, 1, -1, 2, -2. (2, 0) gives 3 + 0 and
  // (1, 2) gives 0 + 3, so both are 3. The replacement has the same nine characters.
  const auto p = sm2.find("\n2 0 0 0 ");
  sm2.replace(p, 9, "\n1 2 2 0 ");
  EXPECT_EQ(sm_read(sm2).status, 0);
  // A GSM record may wrap its values over lines.
  std::string gsm = gsm_file_text(1, 0, 2, gsm_identity);
  const auto q = gsm.find("\n1 0 0 0 ");
  // Searches past the first value for a space, so the newline falls inside the five values for ma
  // = -2..2. The third, ma = 0, is the 1 of the identity.
  const auto e = gsm.find(' ', q + 11);
  gsm.insert(e, "\n");
  GsmRead g = gsm_read(gsm);
  ASSERT_EQ(g.status, 0) << g.message;
  EXPECT_EQ(g.coeff[2], 1.0);
}

struct HeaderCase {
  std::string header; // line 2
  // The tens digit names the reader, 2 for SM and 1 for GSM. The units digit is 2 for degrees or
  // sizes that do not fit and 3 for text that is malformed or out of sequence.
  int status;
  const char *message;
};

TEST(Readers, SmHeaderChecks) {
  const HeaderCase cases[] = {
      {"3 6", 0, ""},
      {"3 7", 22, "array size for coefficients is too small"},
      {"2 22", 22,
       "sm2geo: file F, line 2: deg_ext 2, deg_day 22: the evaluation holds deg_ext 1..3 and "
       "deg_day 0..6\n"},
      {"0 0", 22, "sm2geo: file F, line 2: deg_ext 0, deg_day 0"},
      {"-1 0", 22, "deg_ext -1, deg_day 0"},
      {"1 -1", 22, "deg_ext 1, deg_day -1"},
      {"4 0", 22, "deg_ext 4, deg_day 0: the evaluation holds"},
      {"7 0", 22, "array size for coefficients is too small"},
      {"2147483647 2147483647", 22, "array size for coefficients is too small"},
      {"-2147483648 5", 22, "array size for coefficients is too small"},
      {"three 6", 23, "sm2geo: file F, line 2: a header integer expected, found \"three\"\n"},
      {"3", 23, "a header integer expected, found \"line\""},
      {"99999999999 1", 23, "a header integer out of range"},
      // A GSM header given as the SM file; malformed or extra numbers.
      {"3 6 6", 23,
       "sm2geo: file F, line 2: the header holds more numbers than its layout \"deg_ext "
       "deg_day\": found \"6\"\n"},
      {"3 6 6x", 23, "more numbers than its layout \"deg_ext deg_day\": found \"6x\""},
      {"3 6 -.5", 23, "found \"-.5\""},
      {"3 6.0", 23, "sm2geo: file F, line 2: a header integer expected, found \"6.0\"\n"},
      {"3,6", 23, "a header integer expected, found \"3,6\""},
  };
  for (const HeaderCase &c : cases) {
    SmRead r = sm_read("title\n" + c.header + "\nline 3\nline 4\n" +
                       sm_file_text(3, 6, sm_identity)
                           .substr(sm_file_text(3, 6, sm_identity).find("\n   n ") + 1));
    if (c.status == 0) continue; // the records follow the 3 6 layout only
    EXPECT_EQ(r.status, c.status) << c.header;
    EXPECT_THAT(r.message, HasSubstr(c.message)) << c.header;
  }
  EXPECT_EQ(sm_read(sm_file_text(3, 6, sm_identity), 2924).status, 22);
  // The format's own text, then a line with the place and the sizes.
  EXPECT_EQ(sm_read(sm_file_text(3, 6, sm_identity), 2924).message,
            "array size for coefficients is too small\n"
            "sm2geo: file F, line 2: deg_ext 3, deg_day 6 ask for 2925 table values, the table "
            "holds 2924\n");
}

TEST(Readers, GsmHeaderChecks) {
  const HeaderCase cases[] = {
      {"3 6 7", 12, "array size for coefficients is too small!"},
      {"2 1 20", 12,
       "gsm2geo: file F, line 2: deg_ext 2, deg_day 1, deg_ann 20: the evaluation holds deg_ext "
       "1..3, deg_day and deg_ann 0..6\n"},
      {"1 7 0", 12, "deg_ext 1, deg_day 7, deg_ann 0"},
      {"0 1 1", 12, "deg_ext 0"},
      {"3 6", 13, "gsm2geo: file F, line 3: a header integer expected, found \"line\""},
      {"3 6 7", 12,
       "array size for coefficients is too small!\ngsm2geo: file F, line 2: deg_ext 3, deg_day 6, "
       "deg_ann 7 ask for 43875 table values, the table holds 38025\n"},
      {"1 0 0 1", 13,
       "gsm2geo: file F, line 2: the header holds more numbers than its layout \"deg_ext deg_day "
       "deg_ann\": found \"1\"\n"},
      {"1 0 0.0", 13, "a header integer expected, found \"0.0\""},
  };
  for (const HeaderCase &c : cases) {
    GsmRead r = gsm_read("title\n" + c.header + "\nline 3\nline 4\n1 0 0 0 1\n");
    EXPECT_EQ(r.status, c.status) << c.header;
    EXPECT_THAT(r.message, HasSubstr(c.message)) << c.header;
  }
}

TEST(Readers, SequenceFailures) {
  // Records from +deg_day down: the first record already fails.
  std::ostringstream rev;
  rev << "t\n3 6\n3\n4\n";
  for (int md = 6; md >= -6; --md)
    rev << "1 0 0 " << md << " 0.5\n";
  SmRead r = sm_read(rev.str());
  EXPECT_EQ(r.status, 23);
  EXPECT_EQ(r.message, "loop: n 1 m 0 m 0 iday 6\nread: n 1 m 0 m 0 iday 6\n"
                       "sm2geo: something is wrong with input file! 0 <> 0 or 0 <> 0 or 6 <> -6\n"
                       "sm2geo: file F, line 5: found the record n 1 m 0 m 0 iday 6 where n 1 m 0 "
                       "m 0 iday -6 is expected\n");
  // A huge degree in a record is compared without overflow.
  SmRead h = sm_read("t\n1 0\n3\n4\n99999 0 0 0 1\n");
  EXPECT_EQ(h.status, 23);
  EXPECT_THAT(h.message, HasSubstr("9999800000 <> 0 or 9999800000 <> 0 or 0 <> 0"));
  // A missing value takes the next record's degree; the rest of that line
  // is then more than the record's layout.
  std::string sm = sm_file_text(1, 0, sm_identity);
  const auto p = sm.find("\n1 0 1 0 ");
  const auto e = sm.find('\n', p + 1);
  sm.erase(sm.rfind(' ', e), e - sm.rfind(' ', e));
  SmRead m = sm_read(sm);
  EXPECT_EQ(m.status, 23);
  EXPECT_EQ(m.message, "sm2geo: file F, line 7: the record of line 6 holds more numbers than its "
                       "layout \"n msm mgeo md c\": found \"0\"\n");
  // GSM: the degree appears twice in the read line.
  std::string gsm = gsm_file_text(2, 0, 0, gsm_identity);
  const auto q = gsm.find("\n2 0 0 0 ");
  gsm.replace(q, 9, "\n3 0 0 0 ");
  GsmRead g = gsm_read(gsm);
  EXPECT_EQ(g.status, 13);
  EXPECT_EQ(g.message, "gsm2geo loop: n 2 m 0 n 2 m 0 iday 0\n"
                       "gsm2geo read: n 3 m 0 n 3 m 0 iday 0\n"
                       "gsm2geo: input file suspicious: 8 <> 3 or 8 <> 3 or 0 <> 0\n"
                       "gsm2geo: file F, line 14: found the record n 3 m 0 m 0 iday 0 where n 2 m "
                       "0 m 0 iday 0 is expected\n");
  // End of file inside the table.
  GsmRead t = gsm_read(gsm_file_text(3, 1, 1, gsm_identity).substr(0, 500));
  EXPECT_EQ(t.status, 13);
  EXPECT_THAT(t.message, HasSubstr("gsm2geo: file F ends after line"));
}

// Malformed numbers and records with more numbers than their layout.
TEST(Readers, MalformedNumbersAndLayouts) {
  struct Case {
    const char *name;
    bool gsm;
    std::string text;
    int status;
    std::string message; // exact
  };
  // If the text to replace is absent, the result is no rotation file at all, so the case fails
  // with a telling text instead of running on an unchanged fixture.
  auto sm_with = [](const std::string &from, const std::string &to) {
    std::string t = sm_file_text(1, 0, sm_identity);
    const auto p = t.find(from);
    return p == std::string::npos ? std::string("fixture lacks ") + from
                                  : t.replace(p, from.size(), to);
  };
  // Changes deg_ann in the header while the records keep their own count. Header 1 over records of
  // five values 0 0 1 0 0 leaves the fourth, 0, as surplus; header 0 over 0 1 0 leaves the 1.
  auto gsm_with_header = [](int deg_ann_header, int deg_ann_records) {
    std::string t = gsm_file_text(1, 0, deg_ann_records, gsm_identity);
    const std::string from = "\n1 0 " + std::to_string(deg_ann_records) + " ";
    return t.replace(t.find(from), from.size(), "\n1 0 " + std::to_string(deg_ann_header) + " ");
  };
  const Case cases[] = {
      {"fortran_exponent", false, sm_with("\n1 0 0 0 1\n", "\n1 0 0 0 2.5D-05\n"), 23,
       "sm2geo: file F, line 5: a table value expected, found \"2.5D-05\"\n"},
      {"comma", false, sm_with("\n1 0 0 0 1\n", "\n1 0 0 0 1,5\n"), 23,
       "sm2geo: file F, line 5: a table value expected, found \"1,5\"\n"},
      {"two_points", false, sm_with("\n1 0 0 0 1\n", "\n1 0 0 0 1.5.5  words\n"), 23,
       "sm2geo: file F, line 5: a table value expected, found \"1.5.5\"\n"},
      {"exponent_at_file_end", false, sm_with("\n1 -1 -1 0 1\n", "\n1 -1 -1 0 8e-"), 23,
       "sm2geo: file F, line 13: a table value expected, found \"8e-\"\n"},
      {"order_not_integer", false, sm_with("\n1 0 0 0 1\n", "\n1 0.0 0 0 1\n"), 23,
       "sm2geo: file F, line 5: an integer of a record expected, found \"0.0\"\n"},
      {"sm_record_extra_value", false, sm_with("\n1 0 0 0 1\n", "\n1 0 0 0 1 2\n"), 23,
       "sm2geo: file F, line 5: the record holds more numbers than its layout \"n msm mgeo md "
       "c\": found \"2\"\n"},
      {"gsm_as_sm", false, gsm_file_text(1, 0, 1, gsm_identity), 23,
       "sm2geo: file F, line 2: the header holds more numbers than its layout \"deg_ext "
       "deg_day\": found \"1\"\n"},
      {"gsm_header_below_records", true, gsm_with_header(1, 2), 13,
       "gsm2geo: file F, line 5: the record holds more numbers than its layout \"n mgsm mgeo md, "
       "then 3 values c for ma = -1..1\": found \"0\"\n"},
      {"gsm_deg_ann_0", true, gsm_with_header(0, 1), 13,
       "gsm2geo: file F, line 5: the record holds more numbers than its layout \"n mgsm mgeo md, "
       "then 1 value c for ma = 0..0\": found \"1\"\n"},
  };
  for (const Case &c : cases) {
    std::string message;
    int status;
    if (c.gsm) {
      GsmRead r = gsm_read(c.text);
      status = r.status;
      message = r.message;
    } else {
      SmRead r = sm_read(c.text);
      status = r.status;
      message = r.message;
    }
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
  }
  // Text after the values stays ignored, numbers after that text too.
  EXPECT_EQ(sm_read(sm_with("\n1 0 0 0 1\n", "\n1 0 0 0 1 # 2 3\n")).status, 0);
  // The check for surplus numbers ends at the first word that does not start like a number, here
  // c(1,0,0,0) after a tab; the carriage return is white space.
  EXPECT_EQ(sm_read(sm_with("\n1 0 0 0 1\n", "\n1 0 0 0 1\tc(1,0,0,0)\r\n")).status, 0);
}

// ---- Reading whole files with the size limit ---------------------------------

TEST(TextFile, SizeLimitForFilesPipesAndDevices) {
  using orvik::detail::max_model_file_bytes;
  using orvik::detail::read_text_file;
  using orvik::detail::ReadFile;
  // 256 x 1024 x 1024. The expected messages spell the number out, so a change of the limit has to
  // change them too.
  static_assert(max_model_file_bytes == 268435456u);
  TempDir dir;
  std::string text = "stale";
  // The limit is inclusive: 1000 bytes pass, 1001 do not, and a refusal empties text instead of
  // leaving earlier content in it.
  EXPECT_EQ(read_text_file(dir.write("exact", std::string(1000, 'a')).c_str(), &text, 1000),
            ReadFile::ok);
  EXPECT_EQ(text.size(), 1000u);
  EXPECT_EQ(read_text_file(dir.write("over", std::string(1001, 'a')).c_str(), &text, 1000),
            ReadFile::too_large);
  EXPECT_EQ(text, "");
  // A device or pipe reports no size: reading stops at the limit.
  EXPECT_EQ(read_text_file("/dev/zero", &text, 100000), ReadFile::too_large);
  EXPECT_EQ(text, "");
  FILE *pipe = popen("head -c 5000 /dev/zero", "r");
  ASSERT_NE(pipe, nullptr);
  // /dev/fd/N opens this process's own descriptor by name, which gives a path that leads to a
  // pipe.
  const std::string fd_path = "/dev/fd/" + std::to_string(fileno(pipe));
  EXPECT_EQ(read_text_file(fd_path.c_str(), &text, 4999), ReadFile::too_large);
  pclose(pipe);
  pipe = popen("head -c 5000 /dev/zero", "r");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(read_text_file(("/dev/fd/" + std::to_string(fileno(pipe))).c_str(), &text, 5000),
            ReadFile::ok);
  pclose(pipe);
  EXPECT_EQ(text.size(), 5000u);
  EXPECT_EQ(read_text_file("/dev/null", &text), ReadFile::ok);
  EXPECT_EQ(text, "");
  EXPECT_EQ(read_text_file(dir.path().c_str(), &text), ReadFile::cannot_open);
  EXPECT_EQ(read_text_file(nullptr, &text), ReadFile::cannot_open);
  EXPECT_EQ(orvik::detail::too_large_text("F"),
            "file F is larger than 268435456 bytes (256 MiB), far larger than any model file: "
            "not read\n");
}

// ---- The exiting entries ------------------------------------------------------

void to_stderr(const char *text, void *) { std::fputs(text, stderr); }

TEST(Readers, ExitingEntries) {
  TempDir dir;
  const std::string sm = dir.write("sm", sm_file_text(2, 3, sm_identity));
  const std::string gsm = dir.write("gsm", gsm_file_text(3, 1, 2, gsm_identity));
  std::vector<double> table(ORVIK_GSM2GEO_NCOEFF);
  int de = 0, dd = 0, da = 0;
  // The return value is the table size: 8 x 8 pairs times 2 x 3 + 1 values of md gives 448. Below,
  // 15 x 15 times 3 times 5 gives 3375.
  EXPECT_EQ(sm2geo_init(sm.c_str(), &de, &dd, ORVIK_SM2GEO_NCOEFF, table.data()), 64 * 7);
  EXPECT_EQ(de, 2);
  EXPECT_EQ(dd, 3);
  EXPECT_EQ(gsm2geo_init(gsm.c_str(), &de, &dd, &da, ORVIK_GSM2GEO_NCOEFF, table.data()),
            225 * 3 * 5);
  EXPECT_EQ(da, 2);

  // In fast style the forked child runs the statement at once, with the files and paths made
  // above. The threadsafe style would start the test over in a new process.
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string missing = dir.file("none");
  // Rows cover a file that is not opened, a table that is too small and bad content, for both
  // readers. /dev/zero runs into the built-in size limit and shares status 21 with the missing SM
  // file.
  struct {
    bool gsm;
    std::string path;
    int maxcoeff, status;
    std::string message;
  } cases[] = {
      {false, missing, 2925, 21, "file " + missing + " could not be opened\n"},
      {true, missing, 38025, 11, "file " + missing + " could not be opened\n"},
      {false, sm, 100, 22,
       "array size for coefficients is too small\nsm2geo: file " + sm +
           ", line 2: deg_ext 2, deg_day 3 ask for 448 table values, the table holds 100\n"},
      {true, gsm, 100, 12,
       "array size for coefficients is too small!\ngsm2geo: file " + gsm +
           ", line 2: deg_ext 3, deg_day 1, deg_ann 2 ask for 3375 table values, the table "
           "holds 100\n"},
      {false, dir.write("bad_sm", "t\n1 0\n3\n4\n1 1 0 0 1\n"), 2925, 23,
       "loop: n 1 m 0 m 0 iday 0\nread: n 1 m 1 m 0 iday 0\n"
       "sm2geo: something is wrong with input file! 1 <> 0 or 0 <> 0 or 0 <> 0\n"
       "sm2geo: file " +
           dir.file("bad_sm") +
           ", line 5: found the record n 1 m 1 m 0 iday 0 where n 1 m 0 m 0 iday 0 is expected\n"},
      {false, "/dev/zero", 2925, 21,
       "file /dev/zero is larger than 268435456 bytes (256 MiB), far larger than any model file: "
       "not read\n"},
      {true, dir.write("bad_gsm", "t\n1 0 0\n3\n4\n1 0 0 0 x\n"), 38025, 13,
       "gsm2geo: file " + dir.file("bad_gsm") + ", line 5: a table value expected, found \"x\"\n"},
  };
  for (const auto &c : cases) {
    // The child sends messages to stderr, the stream EXPECT_EXIT matches, and Eq demands the whole
    // text. If an entry returned, exit(0) would end the child with a code no row expects. The sink
    // set there does not reach the parent, which is another process.
    EXPECT_EXIT(
        {
          orvik_set_message_sink(to_stderr, nullptr);
          if (c.gsm)
            gsm2geo_init(c.path.c_str(), &de, &dd, &da, c.maxcoeff, table.data());
          else
            sm2geo_init(c.path.c_str(), &de, &dd, c.maxcoeff, table.data());
          std::exit(0);
        },
        ::testing::ExitedWithCode(c.status), ::testing::Eq(c.message));
  }
}

} // namespace
