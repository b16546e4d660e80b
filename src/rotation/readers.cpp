/*
 * Turns the text of an SM or GSM rotation table into a flat coefficient array, stopping at the
 * first departure from the expected layout. The header has to pass before a record is read,
 * because its degrees bound the later writes to the array. Position and line number of the scanner
 * are the state shared along the way; a failed number read leaves them at the offending word, so
 * that messages can quote it. Failures travel up as a nonzero status with an optional message, and
 * the exiting C entries turn that status into the end of the process.
 */
#include "rotation/readers.hpp"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "common/message.hpp"
#include "common/text_file.hpp"
#include "tmodel.h"
#include "x2geo.h"

namespace orvik::detail {
namespace {

// A fixed set, independent of the locale and defined for negative char values, which std::isspace
// is not. It includes '\r', so files with CRLF line ends parse like the others.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Coefficient position of (n, m) for any ints, without overflow; equal to
// indx(n, m) wherever that is defined.
long long wide_indx(int n, int m) {
  // n is widened before the squaring, which would overflow a 32-bit int from n = 46341 on. The
  // orders follow as 0, 1, -1, 2, -2: for n = 2 they get the positions 3, 4, 5, 6, 7.
  const long long nn = static_cast<long long>(n) * n;
  if (m == 0) return nn - 1;
  if (m > 0) return nn + 2LL * m - 2;
  return nn - 2LL * m - 1;
}

// Table capacity a header asks for, as a double so that absurd header values
// cannot overflow (exact for every value that passes the size check).
double capacity(int deg_ext, int deg_day, int deg_ann) {
  // ne is the number of coefficients of degrees 1..deg_ext, and the table has room for a full
  // series for every pair of them. With deg_ext 2, deg_day 6 and deg_ann 0, ne is 8 and the result
  // 64 * 13 * 1 = 832.
  const double ne = static_cast<double>(deg_ext) * (static_cast<double>(deg_ext) + 2.0);
  return ne * ne * (2.0 * deg_day + 1.0) * (2.0 * deg_ann + 1.0);
}

// The names are printed with "%s", for which a null pointer is undefined.
const char *safe_name(const char *name) { return name ? name : "(null)"; }

// What the messages and statuses of one read have in common. The helpers return the status they
// report, so a caller can fail in a single return statement. message may be null; then the status
// alone tells of the failure.
struct Reader {
  const char *tag; // "sm2geo" or "gsm2geo"
  const char *name;
  int bad_status; // 23 or 13
  std::string *message;

  int fail(int status, std::string text) {
    if (message) *message = std::move(text);
    return status;
  }
  // A number that is missing or does not parse.
  int bad_number(TextScanner &s, TextScanner::Result r, const char *what) {
    if (r == TextScanner::Result::eof)
      return fail(bad_status, format("%s: file %s ends after line %d where %s is expected\n", tag,
                                     name, s.last_line(), what));
    if (r == TextScanner::Result::range)
      return fail(bad_status, format("%s: file %s, line %d: %s out of range: %s\n", tag, name,
                                     s.line(), what, s.next_word_for_message().c_str()));
    return fail(bad_status, format("%s: file %s, line %d: %s expected, found %s\n", tag, name,
                                   s.line(), what, s.next_word_for_message().c_str()));
  }
  // A header or record with more numbers than its layout (a GSM file given
  // as the SM file, a GSM header whose deg_ann is below its records').
  // `first_line` is the line the header or record starts on.
  int extra_number(TextScanner &s, const char *what, int first_line, const std::string &layout) {
    // Numbers are read across line ends, so the extra one can stand on a later line than the start
    // of its header or record. The message then names both lines.
    const std::string of =
        first_line == s.line() ? std::string(what) : format("%s of line %d", what, first_line);
    return fail(bad_status, format("%s: file %s, line %d: the %s holds more numbers than its "
                                   "layout \"%s\": found %s\n",
                                   tag, name, s.line(), of.c_str(), layout.c_str(),
                                   s.next_word_for_message().c_str()));
  }
};

// Reads the header: line 1 skipped, the header integers, rest of line 2,
// lines 3 and 4 skipped. Checks the layout, the capacity and the ranges.
int read_header(TextScanner &s, Reader &rd, int nvalues, int *values, int maxcoeff,
                const char *small_msg, int small_status) {
  s.skip_line();
  int header_line = 0, first_line = 0;
  // read_int crosses line ends, so the integers may be spread over several lines. first_line and
  // header_line keep the lines of the first and the last of them for the messages.
  for (int k = 0; k < nvalues; ++k) {
    TextScanner::Result r = s.read_int(&values[k]);
    if (r != TextScanner::Result::ok) return rd.bad_number(s, r, "a header integer");
    header_line = s.line();
    if (k == 0) first_line = header_line;
  }
  // Has to come before skip_line, which would drop an extra number unseen. A header "3 6 6" read
  // as SM leaves its third number here and is refused, while trailing words, as in "3 6 degrees",
  // are skipped.
  if (s.number_on_this_line())
    return rd.extra_number(s, "header", first_line,
                           nvalues > 2 ? "deg_ext deg_day deg_ann" : "deg_ext deg_day");
  s.skip_line();
  const int deg_ext = values[0], deg_day = values[1], deg_ann = nvalues > 2 ? values[2] : 0;
  const double need = capacity(deg_ext, deg_day, deg_ann);
  // A table that exactly fills the array passes. read_records stores at most this many values and
  // does no bounds check of its own, so it relies on this test and the range test below.
  if (need > static_cast<double>(maxcoeff)) {
    // The format's own text (no line end), then where and what.
    std::string text = small_msg;
    text += "\n";
    if (nvalues > 2)
      text += format("%s: file %s, line %d: deg_ext %d, deg_day %d, deg_ann %d ask for %.0f table "
                     "values, the table holds %d\n",
                     rd.tag, rd.name, header_line, deg_ext, deg_day, deg_ann, need, maxcoeff);
    else
      text += format("%s: file %s, line %d: deg_ext %d, deg_day %d ask for %.0f table values, the "
                     "table holds %d\n",
                     rd.tag, rd.name, header_line, deg_ext, deg_day, need, maxcoeff);
    return rd.fail(small_status, std::move(text));
  }
  // Some senseless headers get past the capacity test: deg_ext 0 needs 0 values, and deg_day -1
  // gives a negative need. They stop here, as do degrees beyond the evaluation's limits, however
  // large the caller's array is.
  if (deg_ext < 1 || deg_ext > kMaxRotDegExt || deg_day < 0 || deg_day > kMaxRotHarm ||
      deg_ann < 0 || deg_ann > kMaxRotHarm) {
    if (nvalues > 2)
      return rd.fail(small_status,
                     format("%s: file %s, line %d: deg_ext %d, deg_day %d, deg_ann %d: the "
                            "evaluation holds deg_ext 1..%d, deg_day and deg_ann 0..%d\n",
                            rd.tag, rd.name, header_line, deg_ext, deg_day, deg_ann, kMaxRotDegExt,
                            kMaxRotHarm));
    return rd.fail(small_status, format("%s: file %s, line %d: deg_ext %d, deg_day %d: the "
                                        "evaluation holds deg_ext 1..%d and deg_day 0..%d\n",
                                        rd.tag, rd.name, header_line, deg_ext, deg_day,
                                        kMaxRotDegExt, kMaxRotHarm));
  }
  // At the end of the text skip_line does nothing, so a file that stops here is reported by
  // read_records at its first record.
  s.skip_line();
  s.skip_line();
  return 0;
}

// The record loop shared by both files: nann values per record (1 for SM).
int read_records(TextScanner &s, Reader &rd, bool gsm, int deg_ext, int deg_day, int nann,
                 double *coeff) {
  const int nday = 2 * deg_day + 1;
  // The inverse of nann = 2 * deg_ann + 1: 13 values per record give deg_ann 6, the single value
  // of an SM record gives 0.
  const int deg_ann = (nann - 1) / 2;
  const std::string layout = !gsm ? std::string("n msm mgeo md c")
                                  : format("n mgsm mgeo md, then %d value%s c for ma = %d..%d",
                                           nann, nann == 1 ? "" : "s", -deg_ann, deg_ann);
  // Runs through coeff without gaps, the degree slowest, then source order, geographic order,
  // daily harmonic and, fastest, annual harmonic. gsm2geo steps through the daily and annual
  // harmonics in the same order, so the two have to change together.
  int i = 0;
  for (int n = 1; n <= deg_ext; ++n)
    for (int i1 = 0; i1 <= 2 * n; ++i1) {
      const int msrc = i2m(i1);
      const int isrc = indx(n, msrc);
      for (int i2 = 0; i2 <= 2 * n; ++i2) {
        const int mgeo = i2m(i2);
        const int igeo = indx(n, mgeo);
        for (int iday = 0; iday < nday; ++iday) {
          int v[4];
          int record_line = 0;
          for (int k = 0; k < 4; ++k) {
            TextScanner::Result r = s.read_int(&v[k]);
            if (r == TextScanner::Result::eof)
              return rd.fail(rd.bad_status,
                             format("%s: file %s ends after line %d before the record n %d m %d m "
                                    "%d iday %d\n",
                                    rd.tag, rd.name, s.last_line(), n, msrc, mgeo, iday - deg_day));
            if (r != TextScanner::Result::ok) return rd.bad_number(s, r, "an integer of a record");
            // Taken after the first integer, since read_int may have skipped blank lines to reach
            // it.
            if (k == 0) record_line = s.line();
          }
          const int in0 = v[0], im0 = v[1], im1 = v[2], id = v[3];
          // The file's integers can be any int, hence wide_indx instead of indx. Records must come
          // in loop order with none missing or repeated: with deg_day 6 the first record of a pair
          // carries -6, the next -5.
          const long long ie0 = wide_indx(in0, im0), ie1 = wide_indx(in0, im1);
          if (ie0 != isrc || ie1 != igeo || id != iday - deg_day) {
            std::string text;
            if (!gsm) {
              text = format("loop: n %d m %d m %d iday %d\n", n, msrc, mgeo, id);
              text += format("read: n %d m %d m %d iday %d\n", in0, im0, im1, id);
              std::string cmp = format("%lld <> %d or %lld <> %d or %d <> %d", ie0, isrc, ie1, igeo,
                                       id, iday - deg_day);
              text += format("sm2geo: something is wrong with input file! %s\n", cmp.c_str());
            } else {
              text = format("gsm2geo loop: n %d m %d n %d m %d iday %d\n", n, msrc, n, mgeo, id);
              text += format("gsm2geo read: n %d m %d n %d m %d iday %d\n", in0, im0, in0, im1, id);
              text += format("gsm2geo: input file suspicious: %lld <> %d or %lld <> %d or %d <> "
                             "%d\n",
                             ie0, isrc, ie1, igeo, id, iday - deg_day);
            }
            // The format's own lines, then where and what.
            text += format("%s: file %s, line %d: found the record n %d m %d m %d iday %d where "
                           "n %d m %d m %d iday %d is expected\n",
                           rd.tag, rd.name, record_line, in0, im0, im1, id, n, msrc, mgeo,
                           iday - deg_day);
            return rd.fail(rd.bad_status, std::move(text));
          }
          // Values go straight into the caller's array, so after a failure it holds those read up
          // to that point.
          for (int a = 0; a < nann; ++a) {
            TextScanner::Result r = s.read_double(&coeff[i]);
            if (r != TextScanner::Result::ok) return rd.bad_number(s, r, "a table value");
            ++i;
          }
          // Catches a GSM record read as SM: its first annual value is taken as c and the second
          // is found here.
          if (s.number_on_this_line()) return rd.extra_number(s, "record", record_line, layout);
          s.skip_line();
        }
      }
    }
  return 0;
}

// Reads a rotation file; an unopenable or unreadable file gives `status`.
int read_rotation_file(const char *fname, std::string *text, int status, std::string *message) {
  // A file that is too large and one that cannot be opened share the status; the message tells
  // them apart.
  switch (read_text_file(fname, text)) {
  case ReadFile::ok:
    return 0;
  case ReadFile::too_large:
    if (message) *message = too_large_text(fname);
    return status;
  case ReadFile::cannot_open:
    break;
  }
  if (message) *message = format("file %s could not be opened\n", safe_name(fname));
  return status;
}

} // namespace

// ---- TextScanner ----------------------------------------------------------

void TextScanner::advance(std::size_t n) {
  for (std::size_t k = 0; k < n && pos_ < text_.size(); ++k, ++pos_)
    if (text_[pos_] == '\n') ++line_;
}

// Gives the line without its '\n', though a '\r' before it stays. A last line without a line end
// is still returned but does not raise line_. The result is false only at the end of the text.
bool TextScanner::read_line(std::string_view *out) {
  if (at_end()) return false;
  std::size_t nl = text_.find('\n', pos_);
  if (nl == std::string_view::npos) {
    *out = text_.substr(pos_);
    pos_ = text_.size();
  } else {
    *out = text_.substr(pos_, nl - pos_);
    pos_ = nl + 1;
    ++line_;
  }
  return true;
}

void TextScanner::skip_line() {
  std::string_view ignored;
  read_line(&ignored);
}

void TextScanner::skip_space() {
  while (pos_ < text_.size() && is_space(text_[pos_])) {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }
}

// Looks ahead without moving. '\n' is itself a space character, so it needs its own test, or the
// search would run on into the next line.
bool TextScanner::word_on_this_line() {
  std::size_t p = pos_;
  while (p < text_.size() && text_[p] != '\n' && is_space(text_[p]))
    ++p;
  return p < text_.size() && text_[p] != '\n';
}

bool TextScanner::number_on_this_line() {
  if (!word_on_this_line()) return false;
  // Reading from a copy leaves this scanner where it is. Through read_double, "inf" and "nan"
  // count as numbers too.
  TextScanner probe = *this;
  double v = 0.0;
  if (probe.read_double(&v) == Result::ok) return true;
  // A malformed number ("6x", "-1.5.5") counts as one too.
  std::size_t p = pos_;
  // Needs no bound, because word_on_this_line has just found a non-space character ahead.
  while (is_space(text_[p]))
    ++p;
  auto digit = [&](std::size_t k) {
    return k < text_.size() && text_[k] >= '0' && text_[k] <= '9';
  };
  if (text_[p] == '+' || text_[p] == '-') ++p;
  if (p < text_.size() && text_[p] == '.') ++p;
  return digit(p);
}

// Moves nothing, looks across line ends and cuts the word at 24 characters to keep the message
// short.
std::string TextScanner::next_word_for_message() {
  std::size_t p = pos_;
  while (p < text_.size() && is_space(text_[p]))
    ++p;
  if (p >= text_.size()) return "end of file";
  std::size_t e = p;
  while (e < text_.size() && !is_space(text_[e]) && e - p < 24)
    ++e;
  std::string word(1, '"');
  word.append(text_.data() + p, e - p);
  word.push_back('"');
  return word;
}

TextScanner::Result TextScanner::read_double(double *value) {
  skip_space();
  if (at_end()) return Result::eof;
  const char *begin = text_.data() + pos_;
  const char *end = text_.data() + text_.size();
  const char *p = begin;
  bool neg = false;
  // The sign is taken by hand because std::from_chars accepts no leading '+'.
  if (*p == '+' || *p == '-') {
    neg = *p == '-';
    ++p;
  }
  // from_chars does accept a '-', so without this test "--5" would be read as 5.
  if (p == end || *p == '+' || *p == '-') return Result::bad;
  double v = 0.0;
  const char *stop = nullptr;
  std::errc ec{};
  // from_chars expects hexadecimal digits without their "0x", so the prefix is stepped over. A
  // sign after it is refused, or "0x-1" would pass as a number.
  const bool hex = end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (hex && end - p > 2 && (p[2] == '+' || p[2] == '-')) return Result::bad;
  auto r = hex ? std::from_chars(p + 2, end, v, std::chars_format::hex)
               : std::from_chars(p, end, v, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return Result::bad; // "0x" alone is no number
  stop = r.ptr;
  ec = r.ec;
  // from_chars leaves v unset here but still finds the end of the number. The copy gives strtod
  // the terminator that a string_view lacks, and keeps the "0x" prefix. "1e400" becomes inf and
  // "1e-400" becomes 0.
  if (ec == std::errc::result_out_of_range) {
    // Overflow and underflow give what the C conversion gives (inf, 0 or a
    // subnormal), as "%lg" stores them.
    const std::string copy(p, stop);
    v = std::strtod(copy.c_str(), nullptr);
  }
  // from_chars takes "nan(1)" whole; with stop set back to the parenthesis, the test below refuses
  // it.
  if (*p == 'n' || *p == 'N') stop = p + 3; // "%lg" takes "nan" without a parenthesised tail
  // The number must be the whole word: "2.5D-05", "8e-", "1,5", "1.5.5" are
  // malformed numbers, not a number followed by text.
  if (stop < end && !is_space(*stop)) return Result::bad;
  *value = neg ? -v : v;
  advance(static_cast<std::size_t>(stop - begin));
  return Result::ok;
}

TextScanner::Result TextScanner::read_int(int *value) {
  skip_space();
  if (at_end()) return Result::eof;
  std::size_t p = pos_;
  bool neg = false;
  if (text_[p] == '+' || text_[p] == '-') {
    neg = text_[p] == '-';
    ++p;
  }
  long long acc = 0;
  bool overflow = false;
  std::size_t digits_start = p;
  while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9') {
    // Accumulation ends once acc passes 2147483648, so acc itself cannot overflow, while the
    // digits are still consumed: "99999999999x" is malformed, not out of range. The extra 1 admits
    // "-2147483648"; the same digits without the sign fail the INT_MAX test below.
    if (!overflow) {
      acc = acc * 10 + (text_[p] - '0');
      if (acc > static_cast<long long>(INT_MAX) + 1) overflow = true;
    }
    ++p;
  }
  if (p == digits_start) return Result::bad;
  // The integer must be the whole word: "1.0", "1.5", "3e2" are refused.
  if (p < text_.size() && !is_space(text_[p])) return Result::bad;
  if (neg) acc = -acc;
  if (overflow || acc > INT_MAX || acc < INT_MIN) return Result::range;
  *value = static_cast<int>(acc);
  advance(p - pos_);
  return Result::ok;
}

// ---- Readers --------------------------------------------------------------

int read_sm2geo(std::string_view text, const char *name, int *deg_ext, int *deg_day, int maxcoeff,
                double *coeff, int *ncoeff, std::string *message) {
  TextScanner s(text);
  Reader rd{"sm2geo", safe_name(name), 23, message};
  int h[2] = {0, 0};
  int status = read_header(s, rd, 2, h, maxcoeff, "array size for coefficients is too small", 22);
  // Status 22 hands out the degrees as well, so the caller can see what the file asked for. After
  // a malformed header they stay untouched.
  if (status == 0 || status == 22) {
    *deg_ext = h[0];
    *deg_day = h[1];
  }
  if (status) return status;
  status = read_records(s, rd, false, h[0], h[1], 1, coeff);
  if (status) return status;
  // The extent by the capacity formula, not a count of the values read: for deg_ext 2 it covers 64
  // pairs, while the records, which pair equal degrees, hold 9 + 25 = 34. The product fits an int
  // because read_header has held it to maxcoeff.
  const int ne = h[0] * (h[0] + 2);
  *ncoeff = ne * ne * (2 * h[1] + 1);
  if (message) message->clear();
  return 0;
}

int read_gsm2geo(std::string_view text, const char *name, int *deg_ext, int *deg_day, int *deg_ann,
                 int maxcoeff, double *coeff, int *ncoeff, std::string *message) {
  TextScanner s(text);
  Reader rd{"gsm2geo", safe_name(name), 13, message};
  int h[3] = {0, 0, 0};
  int status = read_header(s, rd, 3, h, maxcoeff, "array size for coefficients is too small!", 12);
  if (status == 0 || status == 12) {
    *deg_ext = h[0];
    *deg_day = h[1];
    *deg_ann = h[2];
  }
  if (status) return status;
  status = read_records(s, rd, true, h[0], h[1], 2 * h[2] + 1, coeff);
  if (status) return status;
  const int ne = h[0] * (h[0] + 2);
  *ncoeff = ne * ne * (2 * h[1] + 1) * (2 * h[2] + 1);
  if (message) message->clear();
  return 0;
}

int read_sm2geo_file(const char *fname, int *deg_ext, int *deg_day, int maxcoeff, double *coeff,
                     int *ncoeff, std::string *message) {
  // The scanner keeps a view into this string, so it has to live until the parse returns.
  std::string text;
  if (int st = read_rotation_file(fname, &text, 21, message)) return st;
  return read_sm2geo(text, fname, deg_ext, deg_day, maxcoeff, coeff, ncoeff, message);
}

int read_gsm2geo_file(const char *fname, int *deg_ext, int *deg_day, int *deg_ann, int maxcoeff,
                      double *coeff, int *ncoeff, std::string *message) {
  std::string text;
  if (int st = read_rotation_file(fname, &text, 11, message)) return st;
  return read_gsm2geo(text, fname, deg_ext, deg_day, deg_ann, maxcoeff, coeff, ncoeff, message);
}

} // namespace orvik::detail

// The exiting entries: print the message and end the process with the status.
extern "C" int sm2geo_init(const char *fname, int *deg_ext, int *deg_day, int maxcoeff,
                           double *coeff) {
  std::string message;
  int ncoeff = 0;
  int status =
      orvik::detail::read_sm2geo_file(fname, deg_ext, deg_day, maxcoeff, coeff, &ncoeff, &message);
  // The exit code tells the cause: 21 for an unreadable file, 22 for a table beyond the array or
  // the limits, 23 for malformed content.
  if (status) {
    orvik::detail::emit(message.c_str());
    std::exit(status);
  }
  return ncoeff;
}

extern "C" int gsm2geo_init(const char *fname, int *deg_ext, int *deg_day, int *deg_ann,
                            int maxcoeff, double *coeff) {
  std::string message;
  int ncoeff = 0;
  int status = orvik::detail::read_gsm2geo_file(fname, deg_ext, deg_day, deg_ann, maxcoeff, coeff,
                                                &ncoeff, &message);
  // As for SM, with the exit codes 11, 12 and 13.
  if (status) {
    orvik::detail::emit(message.c_str());
    std::exit(status);
  }
  return ncoeff;
}
