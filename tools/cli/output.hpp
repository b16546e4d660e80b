// Output: the table of output elements, number formatting, CSV and JSON-lines
// records, and a writer that checks every write.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "columns.hpp"
#include "evaluate.hpp"
#include "settings.hpp"

namespace orvik::cli {

/// The result at one point: the field in the output frame and its elements,
/// with --rates the secular variation of the internal field and of its
/// elements in the output frame (the external part has no rates).
struct Result {
  orvik::Vector v;
  orvik::Elements e;
  orvik::SecularVariation r;
};

/// One output column: its name, its unit and its value.
struct OutputElement {
  std::string_view name, unit;
  double (*value)(const Result &);
};

inline constexpr OutputElement output_elements[] = {
    {"X", "nT", [](const Result &r) { return r.v.x; }},
    {"Y", "nT", [](const Result &r) { return r.v.y; }},
    {"Z", "nT", [](const Result &r) { return r.v.z; }},
    {"F", "nT", [](const Result &r) { return r.e.f; }},
    {"H", "nT", [](const Result &r) { return r.e.h; }},
    {"D", "deg", [](const Result &r) { return r.e.d; }},
    {"I", "deg", [](const Result &r) { return r.e.i; }},
};

/// The columns --rates adds: the secular variation of the output elements.
inline constexpr OutputElement rate_elements[] = {
    {"dX", "nT_yr", [](const Result &r) { return r.r.dx; }},
    {"dY", "nT_yr", [](const Result &r) { return r.r.dy; }},
    {"dZ", "nT_yr", [](const Result &r) { return r.r.dz; }},
    {"dF", "nT_yr", [](const Result &r) { return r.r.df; }},
    {"dH", "nT_yr", [](const Result &r) { return r.r.dh; }},
    {"dD", "deg_yr", [](const Result &r) { return r.r.dd; }},
    {"dI", "deg_yr", [](const Result &r) { return r.r.di; }},
};

/// Column name of an element: "X", or with units "X_nT".
std::string element_name(const OutputElement &e, bool units);

/// Text of a number: fixed with `precision` decimals, or with `exact` the
/// shortest text that reads back to the same double. NaN is "NaN"; a value
/// that rounds to zero has no sign. Any finite double fits.
void put_number(std::string &out, double v, int precision, bool exact);

/// Formats the output of a run.
class Formatter {
public:
  Formatter(const Settings &s, const Layout &L) : s_(s), L_(L) {}
  /// The first output line(s) for the header line of the input (empty for
  /// JSON lines).
  std::string header(std::string_view line) const;
  /// Formats the first n points of the block into b.text (one piece per
  /// thread part, in order).
  void format(Block &b, std::size_t n, unsigned threads) const;

private:
  void csv_record(std::string &out, std::string_view line, const Result &r) const;
  void json_record(std::string &out, std::string_view line, const Result &r,
                   std::vector<std::string_view> &fields) const;
  const Settings &s_;
  const Layout &L_;
};

/// Writes to a file and checks every write; after the first failure it
/// writes nothing more.
class Writer {
public:
  Writer(std::FILE *f, std::string name) : f_(f), name_(std::move(name)) {}
  bool write(std::string_view text);
  /// Flushes (and closes a file other than standard output).
  bool finish();
  bool failed() const { return failed_; }
  /// "cannot write to NAME: REASON" after a failure.
  std::string message() const;

private:
  std::FILE *f_;
  std::string name_;
  bool failed_ = false;
  int errno_ = 0;
};

} // namespace orvik::cli
