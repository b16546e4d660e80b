// CSV reading: lines in blocks from a file, fields of a line, numbers.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::cli {

std::string lower(std::string_view s);
/// Without leading blanks and tabs and trailing blanks, tabs and '\r'.
std::string_view trim(std::string_view s);

/// Splits a line into fields at `delimiter`; a field in double quotes may
/// hold the delimiter ("" stands for one quote and is left as it is). With a
/// blank or a tab as the delimiter, any run of blanks and tabs separates
/// fields. Returns a message for a malformed line (an unterminated quote, text
/// after a closing quote), else no value.
std::optional<std::string> split_fields(std::string_view line, char delimiter,
                                        std::vector<std::string_view> &out);

/// Reads a decimal number (from_chars syntax, a leading '+' allowed, blanks
/// around it ignored); false when the whole text is not one number.
bool parse_number(std::string_view s, double &v);

/// A line of the input and its number (from 1).
struct Line {
  std::string_view text;
  long number;
};

/// Reads the input in blocks of whole lines, leaving out blank lines and
/// comment lines (first character '#' after blanks). A UTF-8 byte order mark
/// at the start of the input is skipped.
class LineReader {
public:
  LineReader(std::FILE *in, std::size_t block_bytes) : in_(in), block_(block_bytes) {}
  /// Reads the next block into `lines` (views into the reader's buffers,
  /// valid until the call after the next one, so that a block can be read
  /// while the last one is used). Returns false at the end of the input or on
  /// a read error (then error() is true).
  bool next(std::vector<Line> &lines);
  bool error() const { return error_; }
  /// Bytes of the input handed out so far.
  long long consumed() const { return consumed_; }

private:
  std::FILE *in_;
  std::size_t block_;
  std::string bufs_[2];
  int cur_ = 0;
  std::size_t begin_ = 0;
  long lineno_ = 0;
  long long consumed_ = 0;
  bool eof_ = false, error_ = false, started_ = false;
};

} // namespace orvik::cli
