// The CLI's fixed-point number text against std::to_chars(fixed, precision),
// the strong oracle: random values of every magnitude the fast path takes
// and beyond, exact decimal ties (dyadic values), zeros, subnormals and the
// limits of the fast path, for precisions 0..17.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cli/output.hpp"

namespace {

// Compares the text put_number appends with the text std::to_chars gives, character for character.
// The test first gathers one list of hand-picked limits, random values of widely spread magnitude,
// exact ties and tiny values, then sends the whole list through both at each precision. The
// generator has a fixed seed, and the first mismatch ends the test with its value and precision.
std::string oracle(double v, int precision) {
  // Room for the longest case: sign, 309 integer digits, point and 17 decimals make 328
  // characters.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  const char *start = buf;
  // to_chars keeps the minus of a value that rounds to zero: -1e-9 at precision 4 gives -0.0000.
  // The expected text has no such minus, so it is skipped when only zeros and the point follow.
  if (buf[0] == '-' && std::all_of(buf + 1, r.ptr, [](char c) { return c == '0' || c == '.'; }))
    start = buf + 1;
  return std::string(start, static_cast<std::size_t>(r.ptr - start));
}

TEST(CliNumbers, FixedTextEqualsToChars) {
  std::mt19937_64 rng(11);
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                1.5,
                                2.5,
                                -2.5,
                                0.125,
                                0.375,
                                1e-9,
                                5e-10,
                                4.9999e-5,
                                5e-5,
                                1.03125,
                                -1.03125,
                                std::numeric_limits<double>::denorm_min(),
                                9.2e18,
                                9.3e18,
                                std::ldexp(1.0, 63),
                                std::ldexp(1.0, 62),
                                1e15,
                                123456789.123456789};
  for (int k = 0; k < 200000; ++k) {
    const double mant = std::uniform_real_distribution<double>(-1, 1)(rng);
    values.push_back(std::ldexp(mant, std::uniform_int_distribution<int>(-60, 64)(rng)));
  }
  for (int k = 0; k < 20000; ++k) { // exact ties: an odd multiple of 2^-j
    // With a = 1 and j = 3 the value is 3/8 = 0.375, a tie at precision 2.
    const long long a = std::uniform_int_distribution<long long>(-1000000, 1000000)(rng);
    values.push_back(std::ldexp(static_cast<double>(2 * a + 1),
                                -std::uniform_int_distribution<int>(1, 12)(rng)));
  }
  for (int k = 0; k < 2000; ++k) // subnormal and tiny
    values.push_back(std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng),
                                std::uniform_int_distribution<int>(-1074, -900)(rng)));
  for (int p = 0; p <= 17; ++p)
    for (double v : values) {
      std::string text;
      orvik::cli::put_number(text, v, p, false);
      ASSERT_EQ(text, oracle(v, p)) << "value " << v << " precision " << p;
    }
}

} // namespace
