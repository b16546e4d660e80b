/*
 * Splits delimited text into lines, fields and numbers without copying each piece. Trimmed text,
 * fields and lines are views, so the text behind them must outlive their use. LineReader
 * alternates between two buffers and carries an unfinished last line from one to the other. Its
 * lines keep a trailing '\r', which the field splitting removes.
 */
#include "csv.hpp"

#include <cctype>
#include <charconv>

namespace orvik::cli {

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF, which bytes above 127 can be.
  for (char &c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t'; }
} // namespace

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// An empty field still counts: "a,b," gives three fields and an empty line gives one. On an error,
// out keeps the fields read so far.
std::optional<std::string> split_fields(std::string_view line, char delimiter,
                                        std::vector<std::string_view> &out) {
  out.clear();
  const bool blanks = is_blank(delimiter);
  auto is_delimiter = [&](char c) { return blanks ? is_blank(c) : c == delimiter; };
  // Without this, blanks at either end of the line would act as delimiters and create empty
  // fields.
  if (blanks) line = trim(line);
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && is_blank(line[i]) && !is_delimiter(line[i]))
      ++i;
    if (i < line.size() && line[i] == '"') {
      const std::size_t start = ++i;
      for (;;) {
        if (i >= line.size()) return "unterminated quote";
        if (line[i] == '"') {
          // A doubled quote is stepped over as content. Both characters stay in the field, since a
          // view cannot leave one out.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      out.push_back(line.substr(start, i - start));
      ++i;
      // Only blanks may stand between the closing quote and the delimiter.
      while (i < line.size() && !is_delimiter(line[i]) && (is_blank(line[i]) || line[i] == '\r'))
        ++i;
      if (i < line.size() && !is_delimiter(line[i]))
        return "text after the closing quote of field " + std::to_string(out.size());
    } else {
      const std::size_t start = i;
      while (i < line.size() && !is_delimiter(line[i]))
        ++i;
      out.push_back(trim(line.substr(start, i - start)));
    }
    if (i >= line.size()) return std::nullopt;
    ++i; // the delimiter
    if (blanks)
      while (i < line.size() && is_blank(line[i]))
        ++i;
  }
}

// from_chars takes no leading '+', so it is removed first; a second sign is refused, or "+-5"
// would read as -5. "nan" and "inf" are accepted, "1e999" fails as out of range, and "12km" fails
// because text is left over. v may have been written even when the result is false.
bool parse_number(std::string_view s, double &v) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return false;
  }
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A block holding only comments or blank lines returns true with no lines, so callers must go on
// until false.
bool LineReader::next(std::vector<Line> &lines) {
  lines.clear();
  // The rest of the last block starts the other buffer: the lines handed out
  // last time stay where they are until the call after this one.
  std::string &last = bufs_[cur_];
  cur_ ^= 1;
  std::string &buf = bufs_[cur_];
  buf.assign(last, begin_, std::string::npos);
  begin_ = 0;
  while (!eof_) {
    // Each pass adds one block, so a line longer than block_ grows here until its newline arrives.
    // With 4-byte blocks, "ab\ncdef\n" first yields "ab" and carries "c" over; the next call
    // completes "cdef".
    const std::size_t old = buf.size();
    buf.resize(old + block_);
    const std::size_t got = std::fread(buf.data() + old, 1, block_, in_);
    buf.resize(old + got);
    if (got == 0) {
      if (std::ferror(in_)) {
        error_ = true;
        return false;
      }
      eof_ = true;
    }
    // Whole lines only, except at the end of the input.
    std::size_t end = buf.size();
    if (!eof_) {
      const std::size_t nl = buf.rfind('\n');
      if (nl == std::string::npos) continue;
      end = nl + 1;
    }
    std::size_t pos = 0;
    while (pos < end) {
      std::size_t nl = buf.find('\n', pos);
      if (nl == std::string::npos || nl >= end) nl = end;
      std::string_view line(buf.data() + pos, nl - pos);
      pos = nl + 1;
      // Skipped lines are counted as well, so the numbers match the input file.
      ++lineno_;
      if (!started_) {
        started_ = true;
        if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3); // byte order mark
      }
      const std::string_view t = trim(line);
      if (t.empty() || t.front() == '#') continue;
      lines.push_back({line, lineno_});
    }
    // The tail after end is carried into the next call and counted in consumed_ only then.
    begin_ = end;
    consumed_ += static_cast<long long>(end);
    return true;
  }
  return false;
}

} // namespace orvik::cli
