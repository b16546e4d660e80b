// The seams of the C++ interface that every front end uses: the shared
// constants, the table of external parts (against the control commands), the
// message sink setter, Model::from_record, the "scalar or one per point" rule
// and the core thread pool.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "orvik/orvik.hpp"
#include "orvik3d1.h"
#include "support/capture.hpp"
#include "tmodel.h"

namespace {

// Exercises the public C++ interface against the C headers, the raw record and the C loader entry,
// so that the two sides cannot drift apart. Most model tests start from one shared, read-only
// example model and change only copies of it. Floating-point results that must be identical are
// compared as bytes, which also tells 0.0 from -0.0. The thread pool tests need no model: they
// count how often each index is visited.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Loads the model once, on first use, and hands out a const reference. A test that switches parts
// or degrees must copy it first, or later tests would see the change.
const orvik::Model &example_model() {
  static const orvik::Model m = orvik::Model::from_directory(ORVIK_SOURCE_DIR "/tests/cli/model");
  return m;
}

// ---- Constants -----------------------------------------------------------------

TEST(ApiConstants, AgreeWithTheCHeadersAndTheirDefinitions) {
  // The C++ constants are separate definitions, so a change to a macro in the C headers has to be
  // matched by hand; these lines catch a mismatch.
  EXPECT_EQ(orvik::record_size, static_cast<std::size_t>(ORVIK_MODEL_NBYTES));
  EXPECT_EQ(orvik::max_internal_degree, MAX_0_DEG);
  EXPECT_EQ(orvik::max_external_degree, ORVIK_MAX_EXT_DEG);
  EXPECT_EQ(orvik::external_coefficients, ORVIK_NCOEFF_EXT);
  EXPECT_EQ(orvik::max_harmonics, ORVIK_MAX_HARM);
  EXPECT_EQ(orvik::omega_day, 2.0 * std::numbers::pi);
  EXPECT_EQ(orvik::omega_year, 2.0 * std::numbers::pi / 365.25);
}

// For h > 0 the pair is (cos a, sin a), for h < 0 it is (sin a, cos a) with a keeping its negative
// sign. With h = -1, the daily rate and fday = 0.25, a is -pi/2 and the first value is -1.
TEST(ApiConstants, HarmonicFactorIsTheRealPartOfThePair) {
  for (double fday : {0.0, 0.25, 123.456, -7000.5})
    for (int h = -orvik::max_harmonics; h <= orvik::max_harmonics; ++h)
      for (double rate : {orvik::omega_day, orvik::omega_year}) {
        double re, im;
        orvik::harmonic_pair(h, rate, fday, re, im);
        EXPECT_TRUE(same_bits(re, orvik::harmonic_factor(h, rate, fday)));
        // The grouping matters: floating-point products are not associative, and h * (rate * fday)
        // could differ in the last bit and fail the byte comparison.
        const double a = (h * rate) * fday;
        if (h == 0) {
          EXPECT_EQ(re, 1.0);
          EXPECT_EQ(im, 0.0);
        } else {
          EXPECT_TRUE(same_bits(re, h > 0 ? std::cos(a) : std::sin(a)));
          EXPECT_TRUE(same_bits(im, h > 0 ? std::sin(a) : std::cos(a)));
        }
      }
}

// ---- Parts of the external field ---------------------------------------------------

TEST(ApiParts, TableCoversTheControlSlotsInOrder) {
  std::set<std::string_view> names, flags;
  // Counts up by one for each row, so a gap, a duplicate or a swapped row in the table fails at
  // the first wrong slot.
  int slot = CTRL_SM;
  for (const orvik::PartInfo &p : orvik::external_parts) {
    EXPECT_EQ(p.slot, slot++);
    EXPECT_EQ(static_cast<int>(p.part), p.slot);
    // Compares addresses: part_info must return the table's own row, not a copy.
    EXPECT_EQ(&orvik::part_info(p.part), &p);
    EXPECT_EQ(orvik::part_from_name(p.name), p.part);
    EXPECT_EQ(p.flag.substr(0, 5), "--no-");
    EXPECT_FALSE(p.description.empty());
    names.insert(p.name);
    flags.insert(p.flag);
  }
  // The last row must be the CTRL_EST_FAC one. With the sets below holding nine distinct names and
  // flags, a repeated name would show up as a smaller set.
  EXPECT_EQ(slot, CTRL_EST_FAC + 1);
  EXPECT_EQ(names.size(), 9u);
  EXPECT_EQ(flags.size(), 9u);
  // Lookup is exact: other case, a trailing space or an underscore spelling finds nothing.
  for (const char *bad : {"", "SM", "Sm", "sm ", "gsm_ind", "imfby"})
    EXPECT_FALSE(orvik::part_from_name(bad).has_value()) << bad;
}

// Every command word of the table switches its own slot off (NO) and back to
// the loaded default (RESET), and nothing else.
TEST(ApiParts, CommandWordsReachTheirSlots) {
  for (const orvik::PartInfo &p : orvik::external_parts) {
    // A fresh copy for each row keeps a part switched off in one round from affecting the next.
    orvik::Model m = example_model();
    const auto before = m.controls();
    if (!p.no_word.empty()) {
      EXPECT_EQ(m.command("NO " + std::string(p.no_word)), 0);
      // The whole array is compared, with only this slot set to 0, so a command that touches a
      // neighbouring slot fails too.
      auto want = before;
      want[static_cast<std::size_t>(p.slot)] = 0;
      EXPECT_EQ(m.controls(), want) << p.no_word;
    }
    if (!p.reset_word.empty()) {
      m.command("RESET " + std::string(p.reset_word));
      // The defaults are read from the raw record, because RESET must bring back the value held in
      // default_control, which need not be 1.
      tmodel rec;
      std::memcpy(&rec, m.record_data(), sizeof rec);
      EXPECT_EQ(rec.control[p.slot], rec.default_control[p.slot]) << p.reset_word;
    }
    // The typed setter reaches the same slot.
    m.set_part(p.part, false);
    EXPECT_FALSE(m.part_enabled(p.part));
    EXPECT_EQ(m.controls()[static_cast<std::size_t>(p.slot)], 0);
  }
}

// ---- Message sink ------------------------------------------------------------------

TEST(ApiMessages, SinkReceivesLibraryTextAndEmptyRestoresDefault) {
  std::string got;
  // The sink holds a reference to the local string, so it has to be removed before this test
  // returns.
  orvik::set_message_sink([&](std::string_view t) { got += t; });
  orvik::Model m = example_model();
  m.set_degree_range(0, 5);
  EXPECT_EQ(got, "Min value in DEGREE 0 5 must be greater or equal one! Reset to 1\n");
  EXPECT_THROW(m.command("NO XYZ"), orvik::Error);
  // Searches instead of comparing, since the text of the degree message is already in the string.
  EXPECT_NE(got.find("Illegal command string NO XYZ in orvik_control!\n"), std::string::npos);
  orvik::set_message_sink(nullptr);
  const std::size_t len = got.size();
  {
    orvik::testing::MessageCapture cap; // the C setter and the C++ one share the sink
    m.set_degree_range(0, 5);
    EXPECT_EQ(cap.text, "Min value in DEGREE 0 5 must be greater or equal one! Reset to 1\n");
  }
  // An unchanged length shows that the second message went to the capture alone and the earlier
  // sink is really detached.
  EXPECT_EQ(got.size(), len);
}

// ---- The dipole of a main model file ----------------------------------------------------

TEST(ApiMainDipole, IsTheLoadedRecordsDipoleAndEpoch) {
  const orvik::MainDipole d =
      orvik::read_main_dipole(ORVIK_SOURCE_DIR "/tests/cli/model/orvik-3.1.cof");
  // Reads the record in place, without a copy; the reference is good for as long as the shared
  // model lives, which is until the program ends.
  const auto &r = *static_cast<const tmodel *>(example_model().record_data());
  EXPECT_TRUE(same_bits(d.g10, r.g[indx(1, 0)]));
  EXPECT_TRUE(same_bits(d.g11, r.g[indx(1, 1)]));
  EXPECT_TRUE(same_bits(d.h11, r.g[indx(1, -1)]));
  EXPECT_TRUE(same_bits(d.epoch, orvik::decimal_year_from_day(r.ref_day)));
  // Guards against a false pass in which both sides hold zeros.
  EXPECT_NE(d.g10, 0.0);
}

TEST(ApiMainDipole, ThrowsTheLoadersStatusAndMessage) {
  // Each file: the status and message of the loader's non-exiting entry,
  // without the closing line break.
  const std::string missing = ORVIK_BINARY_DIR "/no-such-main-model-file";
  // A rotation file given as the main file: here the failure comes from the contents, whereas the
  // missing path fails on opening.
  const std::string rotation = ORVIK_SOURCE_DIR "/tests/cli/model/sm2geo_coeff";
  for (const std::string &path : {missing, rotation}) {
    // The record takes 455744 bytes, so it is kept on the heap rather than on the stack.
    auto rec = std::make_unique<tmodel>();
    char msg[1024];
    const int status = orvik_try_open_file_mp(path.c_str(), "", "", rec.get(), ORVIK_MODEL_NBYTES,
                                              0, msg, sizeof msg);
    ASSERT_NE(status, 0) << path;
    std::string expected(msg);
    while (!expected.empty() && expected.back() == '\n')
      expected.pop_back();
    try {
      (void)orvik::read_main_dipole(path);
      ADD_FAILURE() << path << ": no exception";
    } catch (const orvik::Error &e) {
      EXPECT_EQ(e.status(), status) << path;
      EXPECT_EQ(std::string(e.what()), expected) << path;
    }
  }
}

// ---- Model::from_record ---------------------------------------------------------------

TEST(ApiFromRecord, CopyEvaluatesAsTheOriginal) {
  const orvik::Model &a = example_model();
  // An unaligned copy of the record.
  std::vector<unsigned char> buf(orvik::record_size + 1);
  // Starting one byte into the buffer gives an address unfit for a double, so from_record has to
  // take the bytes by copying and may not read them through a tmodel pointer.
  std::memcpy(buf.data() + 1, a.record_data(), orvik::record_size);
  const orvik::Model b = orvik::Model::from_record(buf.data() + 1, orvik::record_size);
  EXPECT_EQ(std::memcmp(a.record_data(), b.record_data(), orvik::record_size), 0);
  const orvik::Point p{1234.5, 6871.2, 1.1, -2.0, -20.0, 5.0, 3.0};
  for (auto s : {orvik::Source::internal, orvik::Source::external, orvik::Source::total}) {
    const orvik::Field fa = a.evaluate(s, p), fb = b.evaluate(s, p);
    EXPECT_TRUE(same_bits(fa.x, fb.x) && same_bits(fa.y, fb.y) && same_bits(fa.z, fb.z) &&
                same_bits(fa.f, fb.f));
  }
}

TEST(ApiFromRecord, PartsSwitchBackToTheLoadedValues) {
  // Every part the commands can switch off (slot 5 has no command, so a
  // record with it off is not one the commands produce).
  orvik::Model a = example_model();
  for (const orvik::PartInfo &p : orvik::external_parts)
    if (!p.no_word.empty()) a.set_part(p.part, false);
  // The record is taken with the parts off, so the values restored below can come only from the
  // defaults it carries along, not from its current control slots.
  orvik::Model b = orvik::Model::from_record(a.record_data(), orvik::record_size);
  for (const orvik::PartInfo &p : orvik::external_parts) {
    b.set_part(p.part, true);
    EXPECT_EQ(b.controls()[static_cast<std::size_t>(p.slot)],
              example_model().controls()[static_cast<std::size_t>(p.slot)])
        << p.name;
  }
}

TEST(ApiFromRecord, RejectsWrongSizesAndUnsoundRecords) {
  const orvik::Model &a = example_model();
  try {
    orvik::Model::from_record(a.record_data(), orvik::record_size - 8);
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument &e) {
    // 455744 - 8 = 455736; the size is reported before any field is looked at.
    EXPECT_STREQ(e.what(), "model record of 455736 bytes, expected 455744");
  }
  EXPECT_THROW(orvik::Model::from_record(nullptr, orvik::record_size), std::invalid_argument);
  tmodel rec;
  std::memcpy(&rec, a.record_data(), sizeof rec);
  rec.deg_int = 130;
  try {
    orvik::Model::from_record(&rec, sizeof rec);
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument &e) {
    EXPECT_STREQ(e.what(), "deg_int = 130 outside 0..120");
  }
  // Copies the sound record again to undo deg_int = 130; otherwise that field alone would cause
  // the exception and the next check would prove nothing.
  std::memcpy(&rec, a.record_data(), sizeof rec);
  rec.sm2geo_deg_day = 7;
  EXPECT_THROW(orvik::Model::from_record(&rec, sizeof rec), std::invalid_argument);
}

// ---- Scalar or one per point --------------------------------------------------------------

TEST(ApiPointSpans, ScalarOrPerPointRule) {
  EXPECT_TRUE(orvik::scalar_or_per_point(1, 7));
  EXPECT_TRUE(orvik::scalar_or_per_point(7, 7));
  EXPECT_FALSE(orvik::scalar_or_per_point(0, 7));
  EXPECT_FALSE(orvik::scalar_or_per_point(3, 7));
  const double one[] = {5.0}, three[] = {1.0, 2.0, 3.0};
  // A span of one element serves every index, a longer one is indexed directly, and an empty one
  // yields the fallback, here -1.0.
  EXPECT_EQ(orvik::per_point<double>(one, 2), 5.0);
  EXPECT_EQ(orvik::per_point<double>(three, 2), 3.0);
  EXPECT_EQ(orvik::per_point<double>({}, 2, -1.0), -1.0);

  orvik::PointSpans in{three, one, one, three};
  EXPECT_EQ(in.size(), 3u);
  EXPECT_NO_THROW(in.check());
  // Point 1 takes the second element of the long spans (2.0) and the single element of the others
  // (5.0); est was not given and becomes 0.0.
  const orvik::Point p = in.at(1);
  EXPECT_EQ(p.fday, 2.0);
  EXPECT_EQ(p.rad, 5.0);
  EXPECT_EQ(p.phi, 2.0);
  EXPECT_EQ(p.est, 0.0);
  // Two values are neither one nor one for each of the three points.
  in.est = std::span<const double>(three, 2);
  EXPECT_THROW(in.check("who"), std::invalid_argument);
  // Clearing est makes it valid again, which leaves the empty rad as the sole reason for the next
  // exception.
  in.est = {};
  in.rad = {};
  EXPECT_THROW(in.check(), std::invalid_argument); // a required span may not be empty
}

// ---- Thread pool ------------------------------------------------------------------------

TEST(ApiThreads, EveryIndexOnceForAnyThreadsAndGrain) {
  EXPECT_GE(orvik::thread_count(0), 1u);
  EXPECT_EQ(orvik::thread_count(5), 5u);
  // The sizes include no work at all, counts around 16, and totals smaller than the grain or the
  // number of threads.
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 1000u, 100000u})
    for (unsigned threads : {0u, 1u, 3u, 8u})
      for (std::size_t grain : {0u, 1u, 7u, 4096u}) {
        // The counters are atomic because chunks run on several threads; a repeated index shows as
        // 2 and a skipped one as 0.
        std::vector<std::atomic<int>> seen(n);
        std::atomic<int> calls{0};
        const unsigned used = orvik::parallel_for(
            n, threads,
            [&](std::size_t b, std::size_t e) {
              ++calls;
              // Empty chunks are not allowed, so with n = 0 the function must not be called.
              ASSERT_LT(b, e);
              ASSERT_LE(e, n);
              for (std::size_t i = b; i < e; ++i)
                ++seen[i];
            },
            grain);
        for (std::size_t i = 0; i < n; ++i)
          ASSERT_EQ(seen[i].load(), 1) << n << " " << threads << " " << grain << " " << i;
        EXPECT_EQ(used == 0, n == 0);
        EXPECT_LE(used, orvik::thread_count(threads));
        // The chunk count is n / grain rounded up: n = 17 and grain 7 give 23 / 7 = 3 chunks, of
        // 7, 7 and 3. Grain 0 leaves the size to the pool, so no count is checked.
        if (grain != 0 && n != 0) {
          EXPECT_EQ(static_cast<std::size_t>(calls.load()), (n + grain - 1) / grain);
        }
      }
}

TEST(ApiThreads, FirstExceptionIsRethrownAndStopsNewChunks) {
  // Every chunk throws: each thread runs one chunk and then stops.
  std::atomic<unsigned> calls{0};
  EXPECT_THROW(orvik::parallel_for(
                   10000, 4,
                   [&](std::size_t, std::size_t) {
                     ++calls;
                     throw std::runtime_error("chunk");
                   },
                   1),
               std::runtime_error);
  // With 10000 chunks of one index and four threads, more than four calls would mean that a thread
  // went on after an exception.
  EXPECT_GE(calls.load(), 1u);
  EXPECT_LE(calls.load(), 4u);
}

// The threads kept between calls: a call from inside fn and calls from
// several threads at once (which start their own threads) and a child made
// by fork() (which has none of its parent's threads) each cover every index
// once, and none waits forever.
TEST(ApiThreads, NestedConcurrentAndForkedCallsCoverEveryIndex) {
  // Returns a result instead of asserting, because it also runs on other threads and in the forked
  // child, where the exit code has to carry the answer.
  auto covers = [](std::size_t n, unsigned threads, bool nested) {
    std::vector<std::atomic<int>> seen(n);
    orvik::parallel_for(
        n, threads,
        [&](std::size_t b, std::size_t e) {
          if (nested) {
            // The inner call counts from 0 within its chunk, so b is added back: in the chunk
            // starting at 14, inner index 3 marks element 17.
            orvik::parallel_for(e - b, 3, [&](std::size_t i0, std::size_t i1) {
              for (std::size_t i = i0; i < i1; ++i)
                ++seen[b + i];
            });
          } else {
            for (std::size_t i = b; i < e; ++i)
              ++seen[i];
          }
        },
        7);
    for (auto &v : seen)
      if (v.load() != 1) return false;
    return true;
  };
  // Odd rounds nest and even rounds do not, so both kinds of call follow each other on the same
  // kept threads.
  for (int round = 0; round < 50; ++round)
    ASSERT_TRUE(covers(1000, 8, round % 2 == 1)) << round;
  std::vector<std::thread> callers;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&] {
      for (int round = 0; round < 50; ++round)
        good += covers(500, 4, false);
    });
  for (auto &c : callers)
    c.join();
  // Four callers with 50 rounds each; every successful round adds 1.
  EXPECT_EQ(good.load(), 200);
  // Forks only after the callers have been joined and the pool has been used, so the child
  // inherits the pool's state without its threads.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // Uses _exit so that the child skips the exit handlers and the rest of the test run it inherited
  // from the parent.
  if (child == 0) _exit(covers(1000, 8, false) && covers(1000, 8, true) ? 0 : 1);
  int status = 0;
  // A child that hangs would block here; one killed by a signal fails the WIFEXITED check below.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
