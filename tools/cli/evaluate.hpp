// Evaluation of a block of input lines: each line is parsed into a point,
// checked against the documented ranges and evaluated.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "columns.hpp"
#include "csv.hpp"
#include "settings.hpp"

namespace orvik::cli {

/// One block of input lines and everything computed for it.
struct Block {
  std::vector<Line> lines;
  std::vector<double> fday, rad, theta, phi, est, ist, imfby, cpsi, spsi;
  std::vector<double> x, y, z;
  /// --rates: the secular variation of the internal field and of its
  /// elements, in the output frame.
  std::vector<orvik::SecularVariation> rates;
  std::vector<char> ok;
  std::vector<unsigned> validity; ///< orvik::Validity bits per point
  std::vector<std::string> error;
  std::vector<std::string> text; ///< formatted output per thread part

  void resize(std::size_t n);
};

/// Counts of the points outside the documented ranges, per Validity bit.
struct RangeCounts {
  static constexpr unsigned kinds = 3;
  long long count[kinds] = {};
  long first_line[kinds] = {};
  void add(unsigned bits, long line);
  /// Warnings for standard error, one line per kind (empty when none).
  std::string warnings(const orvik::Model &m) const;
};

/// Message for a point outside the documented ranges (the --strict error).
std::string range_message(unsigned bits, double fday, double rad, const orvik::Model &m);

class Evaluator {
public:
  /// @throws std::runtime_error when --at is not a time in the chosen format.
  Evaluator(const Settings &s, const orvik::Model &m, const Layout &L, unsigned threads);

  /// Parses every line of the block into its arrays, with a message for each
  /// malformed line (and, with --strict, each point outside the ranges).
  void parse(Block &b) const;
  /// Evaluates the first n points of the block (with --rates also the
  /// secular variation of the internal field).
  void evaluate(Block &b, std::size_t n) const;

private:
  bool parse_line(Block &b, std::size_t k, std::vector<std::string_view> &f) const;

  const Settings &s_;
  const orvik::Model &model_;
  const Layout &L_;
  unsigned threads_;
  double at_day_;
};

} // namespace orvik::cli
