// The stages of the command-line evaluator orvik: CSV fields, the header,
// number text, checked writes and the split over threads.
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cli/columns.hpp"
#include "cli/csv.hpp"
#include "cli/output.hpp"
#include "cli/parallel.hpp"

namespace {

using namespace orvik::cli;

// Tests the command-line stages one by one, from input text to output text, without running the
// program. Table-driven cases pin the field splitter and the header reader down to the wording of
// their errors. The line reader is run over in-memory streams with very small blocks, because the
// lines it hands out are views with a limited life. The output tests read numbers back, check JSON
// strings as UTF-8 and write to a full device. The last test counts how often each index is
// visited when work is split over threads.
TEST(CliCsv, SplitFieldsTable) {
  const struct {
    const char *line;
    char delimiter;
    std::vector<std::string> fields; // empty: malformed
    const char *error = "";
  } cases[] = {
      {"a,b,c", ',', {"a", "b", "c"}},
      {" a , b ,c\r", ',', {"a", "b", "c"}},
      {"\"North pole, 400 km\",90", ',', {"North pole, 400 km", "90"}},
      {"\"say \"\"x\"\"\" ,1", ',', {"say \"\"x\"\"", "1"}},
      {"\"1\"  ,2\r", ',', {"1", "2"}},
      {",,", ',', {"", "", ""}},
      {"a;b;\"c;d\"", ';', {"a", "b", "c;d"}},
      {"  a  b\t\tc  ", ' ', {"a", "b", "c"}},
      {"a\tb \"c d\"", '\t', {"a", "b", "c d"}},
      {"\"1\"0,2", ',', {}, "text after the closing quote of field 1"},
      {"x,\"1\" 0", ',', {}, "text after the closing quote of field 2"},
      {"\"open,2", ',', {}, "unterminated quote"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    // The fields come back as views, so nothing is rewritten: a doubled quote inside a quoted
    // field is still doubled in the result, as the fourth row expects.
    std::vector<std::string_view> out;
    const auto err = split_fields(c.line, c.delimiter, out);
    if (c.fields.empty()) {
      ASSERT_TRUE(err.has_value());
      EXPECT_EQ(*err, c.error);
      continue;
    }
    ASSERT_FALSE(err.has_value()) << *err;
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.end()), c.fields);
  }
}

TEST(CliCsv, ByteOrderMarkBeforeACommentIsSkipped) {
  const std::string text = "\xEF\xBB\xBF# a comment\n\nlat,lon\n1,2\n";
  // The stream is opened for reading only, so the const text is not written through the cast
  // pointer.
  std::FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
  ASSERT_NE(f, nullptr);
  for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16}) {
    std::rewind(f);
    LineReader r(f, block);
    std::vector<Line> lines;
    std::vector<std::pair<std::string, long>> all; // the views last until the next block
    while (r.next(lines))
      for (const Line &l : lines)
        all.emplace_back(l.text, l.number);
    ASSERT_EQ(all.size(), 2u) << block;
    EXPECT_EQ(all[0], std::make_pair(std::string("lat,lon"), 3L));
    EXPECT_EQ(all[1], std::make_pair(std::string("1,2"), 4L));
  }
  std::fclose(f);
}

// The lines of a block stay valid through the next call (a block is read
// while the last one is processed), for blocks that end inside a line too.
TEST(CliCsv, LinesLastUntilTheCallAfterTheNext) {
  // The lengths vary with i, so block ends fall at different places within the lines. The text is
  // longer than 4096 bytes, so even the largest block size needs more than one read.
  std::string text;
  for (int i = 0; i < 300; ++i)
    text +=
        std::to_string(i * 7919) + ",x" + std::string(static_cast<std::size_t>(i % 13), 'y') + "\n";
  std::FILE *f = fmemopen(text.data(), text.size(), "rb");
  ASSERT_NE(f, nullptr);
  for (std::size_t block : {std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{4096}}) {
    std::rewind(f);
    LineReader r(f, block);
    std::vector<Line> a, b;
    std::vector<std::string> kept;
    std::string seen;
    bool more = r.next(a);
    while (more) {
      // Copies of the lines in a, taken while they are surely valid, to compare with the views
      // after the next call.
      kept.clear();
      for (const Line &l : a)
        kept.emplace_back(l.text);
      // Reads ahead into b while a is still in use; the loop below then checks that this call left
      // the text behind a's views unchanged.
      more = r.next(b);
      for (std::size_t k = 0; k < a.size(); ++k)
        ASSERT_EQ(a[k].text, kept[k]) << block << " line " << a[k].number;
      for (const Line &l : a)
        (seen += l.text) += '\n';
      // The block just read becomes the current one. The old vector is reused for the next call,
      // which its lines need not outlive.
      std::swap(a, b);
    }
    // Joining the lines gives back the whole input, so no line was lost, repeated or cut at a
    // block end.
    EXPECT_EQ(seen, text) << block;
  }
  std::fclose(f);
}

// Where a header has two faults, the row fixes which one is reported: lat with colat in geodetic
// input is called a double column, not a geocentric one. Names are matched in either case, and an
// unknown name such as station is accepted beside known ones.
TEST(CliColumns, HeaderTable) {
  const struct {
    const char *header;
    bool geocentric;
    char delimiter;
    const char *error; // nullptr: accepted
  } cases[] = {
      {"lat,lon,height,time", false, ',', nullptr},
      {"Time,LAT,Lon,Alt,station", false, ',', nullptr},
      {"colat,lon,r,fday", true, ',', nullptr},
      {"lat;lon;height;time", false, ';', nullptr},
      {"lat lon height time", false, ' ', nullptr},
      {"lat,colat,lon,height,time", false, ',', "both latitude and colatitude columns"},
      {"lat,theta,lon,r,time", true, ',', "both latitude and colatitude columns"},
      {"colat,lon,height,time", false, ',',
       "a colatitude column (colat or theta) is geocentric: give --geocentric, or a latitude "
       "column for geodetic input"},
      {"lat,lat,lon,height,time", false, ',', "two columns for the latitude"},
      {"lat;lon;height;time", false, ',',
       "the header \"lat;lon;height;time\" is one field: its names are separated by ';', not "
       "',' (give --delimiter ';')"},
      {"lat lon height time", false, ',',
       "the header \"lat lon height time\" is one field: its names are separated by a blank, "
       "not ',' (give --delimiter ' ')"},
      {"lat,lon,height,time", false, ';',
       "the header \"lat,lon,height,time\" is one field: its names are separated by ',', not "
       "';' (give --delimiter ',')"},
      {"10,20,0,2005-01-01", false, ',',
       "the first line \"10,20,0,2005-01-01\" holds data, not a header: the input needs a "
       "header line naming the columns, e.g. lat,lon,height,time"},
      {"2005-01-01,10,20,0", false, ',',
       "the first line \"2005-01-01,10,20,0\" holds data, not a header: the input needs a "
       "header line naming the columns, e.g. lat,lon,height,time"},
      {"a,b,c", false, ',',
       "no known column in the header \"a,b,c\" (names such as time, lat, lon, height; see "
       "--help)"},
      {"lat,lon,height", false, ',', "no time column (time, date, year or fday) and no --at TIME"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.header);
    // Fresh settings and layout for each row, so no column found in one header carries over to the
    // next. No time is set here, which the last row relies on.
    Settings s;
    s.geocentric = c.geocentric;
    s.delimiter = c.delimiter;
    Layout L;
    const auto err = read_header(c.header, s, L);
    if (!c.error) {
      EXPECT_FALSE(err.has_value()) << *err;
    } else {
      ASSERT_TRUE(err.has_value());
      EXPECT_EQ(*err, c.error);
    }
  }
}

TEST(CliOutput, NumbersOfAnySizeAreWrittenInFull) {
  std::mt19937_64 rng(5);
  std::vector<double> values = {0.0,
                                -0.0,
                                -1e-9,
                                1e59,
                                -1e100,
                                1e300,
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::denorm_min()};
  for (int k = 0; k < 200; ++k)
    values.push_back(std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng),
                                std::uniform_int_distribution<int>(-1074, 1023)(rng)));
  for (double v : values) {
    for (int precision : {0, 4, 17}) {
      for (bool exact : {false, true}) {
        std::string text;
        put_number(text, v, precision, exact);
        SCOPED_TRACE(text);
        double back = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(r.ec, std::errc());
        // The whole text must be used up; a number followed by stray characters would otherwise
        // pass.
        ASSERT_EQ(r.ptr, text.data() + text.size());
        // Exact text must read back as the same double whatever the precision. Fixed text may be
        // off by half a unit of its last decimal, 0.00005 at precision 4, plus a relative term for
        // rounding in large values.
        if (exact)
          EXPECT_EQ(back, v);
        else
          EXPECT_LE(std::abs(back - v),
                    0.5 * std::pow(10.0, -precision) * (1 + 1e-15) + std::abs(v) * 1e-16);
        // A minus is allowed only before a nonzero number. The inputs -0.0 and -1e-9 at precision
        // 4 test this, the first in exact mode too.
        if (text.front() == '-') {
          EXPECT_NE(back, 0.0); // no "-0.0000"
        }
      }
    }
  }
  std::string nan;
  put_number(nan, std::nan(""), 4, false);
  EXPECT_EQ(nan, "NaN");
}

// A JSON string is valid UTF-8 whatever the input bytes: well-formed
// sequences pass, each maximal ill-formed part is one U+FFFD.
TEST(CliOutput, JsonStringsAreAlwaysValidUtf8) {
  // Some literals are split after a hex escape because the next letter is also a hex digit: in
  // "\xB8" "be" the escape would otherwise swallow the b and the e. The number of replacements
  // follows the longest valid start: E2 82 could begin a character and gives one, while E0 cannot
  // be followed by 80, so E0 80 80 gives three.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\\t", "\"q\\\"b\\\\\\u0009\""},
      {"K\xC3\xB8"
       "benhavn \xE2\x82\xAC \xF0\x9F\x8C\x8D \x7F",
       "\"K\xC3\xB8"
       "benhavn \xE2\x82\xAC \xF0\x9F\x8C\x8D \x7F\""},
      {"a\xFF"
       "b",
       "\"a\\ufffdb\""},                             // never a UTF-8 byte
      {"\xC0\xAF", "\"\\ufffd\\ufffd\""},            // overlong lead, then a continuation
      {"\xE0\x80\x80", "\"\\ufffd\\ufffd\\ufffd\""}, // overlong three-byte form
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""}, // a surrogate
      {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""}, // above U+10FFFF
      {"\xE2\x82", "\"\\ufffd\""},                              // cut at the end
      {"\xE2\x82x", "\"\\ufffdx\""},                            // cut before an ASCII byte
      {"\xF0\x9F\x8C", "\"\\ufffd\""},                          // cut four-byte form
      {"\x80\xBF", "\"\\ufffd\\ufffd\""},                       // lone continuations
  };
  for (const auto &c : cases) {
    std::string out;
    put_json_string(out, c.in, false);
    EXPECT_EQ(out, c.out) << c.in;
  }
  // Every byte string of up to two bytes (and a sample of three) gives text
  // that is well-formed UTF-8.
  auto well_formed = [](const std::string &t) {
    for (std::size_t i = 0; i < t.size();) {
      const unsigned c = static_cast<unsigned char>(t[i]);
      if (c < 0x80) {
        ++i;
        continue;
      }
      // Length from the lead byte: C2 to DF start two bytes, E0 to EF three, F0 and up four. Lone
      // continuations and the leads C0 and C1 get 0 and are rejected.
      const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
      // This bound must be checked before the second byte is read below.
      if (n == 0 || i + n > t.size()) return false;
      const unsigned c1 = static_cast<unsigned char>(t[i + 1]);
      // The second byte has a narrower range after four leads, which rules out overlong forms,
      // surrogates and values above U+10FFFF. Leads from F5 up were given length 4 above and are
      // rejected here.
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
          (c == 0xF4 && c1 > 0x8F) || c > 0xF4)
        return false;
      for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return false;
      i += n;
    }
    return true;
  };
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned b = 0; b < 256; ++b) {
      const std::string in{static_cast<char>(a), static_cast<char>(b)};
      std::string out;
      put_json_string(out, in, false);
      ASSERT_TRUE(well_formed(out)) << a << " " << b;
      // The third bytes include both ends of the continuation range, 80 and BF, and the limits 9F
      // and A0, next to ASCII, a lead byte and FF.
      for (unsigned c : {0x00u, 0x41u, 0x80u, 0x9Fu, 0xA0u, 0xBFu, 0xC3u, 0xFFu}) {
        std::string out3;
        put_json_string(out3, in + static_cast<char>(c), false);
        ASSERT_TRUE(well_formed(out3)) << a << " " << b << " " << c;
      }
    }
}

TEST(CliOutput, EveryWriteIsChecked) {
  // Opening this device succeeds but writing to it fails with "no space left", which gives a real
  // write error without filling a disk.
  std::FILE *f = std::fopen("/dev/full", "wb");
  if (!f) GTEST_SKIP() << "no /dev/full";
  Writer w(f, "/dev/full");
  const std::string piece(100000, 'x'); // more than the stream's buffer
  EXPECT_FALSE(w.write(piece));
  EXPECT_TRUE(w.failed());
  // The failure sticks: later writes and the finish report it too, and the message still names the
  // first cause.
  EXPECT_FALSE(w.write("more"));
  EXPECT_FALSE(w.finish());
  EXPECT_EQ(w.message(), "cannot write to /dev/full: No space left on device");
  // A small write fails when it is flushed.
  Writer small(std::fopen("/dev/full", "wb"), "/dev/full");
  // Four bytes fit in the stream's buffer, so the write itself succeeds and the error shows only
  // in finish; a caller that skips that result would miss it.
  EXPECT_TRUE(small.write("a,b\n"));
  EXPECT_FALSE(small.finish());
}

TEST(CliParallel, EachPartRunsOnceInOrder) {
  // 512 * 8 + 3 = 4099 does not divide evenly among 2, 3 or 8 threads, so some parts must differ
  // in size.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{511}, std::size_t{1024},
                        std::size_t{512 * 8 + 3}, std::size_t{100000}}) {
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(std::to_string(n) + " lines, " + std::to_string(threads) + " threads");
      // The arrays below are sized from this count before the run, so split_run must not pass a
      // part number at or above it.
      const unsigned parts = part_count(n, threads);
      // The counters are atomic because parts may run at the same time, and an index visited twice
      // must be counted, not lost in a race. The ranges are plain pairs, as each part writes only
      // its own slot.
      std::vector<std::atomic<int>> seen(n);
      std::vector<std::pair<std::size_t, std::size_t>> range(parts, {0, 0});
      std::vector<std::atomic<int>> runs(parts);
      split_run(n, threads, [&](unsigned p, std::size_t lo, std::size_t hi) {
        ASSERT_LT(p, parts);
        ++runs[p];
        range[p] = {lo, hi};
        for (std::size_t k = lo; k < hi; ++k)
          ++seen[k];
      });
      for (std::size_t k = 0; k < n; ++k)
        ASSERT_EQ(seen[k].load(), 1) << k;
      std::size_t next = 0; // the parts that ran cover [0, n) in their order
      for (unsigned p = 0; p < parts; ++p) {
        EXPECT_LE(runs[p].load(), 1);
        // A part may be left out, as with n = 0, where nothing needs to run; the ranges on either
        // side of it must still meet.
        if (runs[p].load() == 0) continue;
        EXPECT_EQ(range[p].first, next);
        next = range[p].second;
      }
      EXPECT_EQ(next, n);
    }
  }
}

} // namespace
