#include "output.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "coords.hpp"
#include "navigation.hpp"
#include "parallel.hpp"

namespace orvik::cli {

std::string element_name(const OutputElement &e, bool units) {
  std::string n(e.name);
  if (units) (n += '_') += e.unit;
  return n;
}

namespace {

// Longest fixed text of a double: sign, 309 integer digits, point, 17 decimals.
constexpr std::size_t kMaxNumberText = 1 + std::numeric_limits<double>::max_exponent10 + 1 + 1 + 17;

// The fixed text of v with `precision` decimals (0..9), as
// std::to_chars(fixed, precision) gives it, when |v| 10^precision < 2^63:
// v = m 2^e exactly, round(m 10^p 2^e) in 128-bit integers with ties to
// even, then the digits. Returns false (nothing written) otherwise.
__extension__ typedef unsigned __int128 u128;

// The precision is a constant of each instance, so that the divisions by
// 10^precision are multiplications.
template <int precision> bool put_fixed_with(std::string &out, double v) {
  static constexpr unsigned long long pow10[10] = {
      1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  if (!std::isfinite(v)) return false;
  unsigned long long bits;
  // Copying the bytes reads the bit pattern without breaking the aliasing rules.
  std::memcpy(&bits, &v, sizeof bits);
  const bool negative = bits >> 63;
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  unsigned long long m = bits & ((1ULL << 52) - 1);
  // 1075 is the exponent bias 1023 plus the 52 fraction bits, so that m counts as an integer: 1.5
  // has biased 1023, hence e = -52 and m = 3 * 2^51.
  int e = biased - 1075;
  if (biased == 0)
    e = -1074; // subnormal
  else
    m |= 1ULL << 52;
  constexpr unsigned long long scale = pow10[precision];
  u128 q;
  if (e >= 0) {
    // m < 2^53, so a shift by up to 10 still fits in 64 bits; the product with scale is formed in
    // 128 bits and checked below.
    if (e > 10) return false; // m 2^e 10^p may exceed 2^63
    q = static_cast<u128>(m << e) * scale;
  } else {
    const u128 n = static_cast<u128>(m) * scale; // < 2^83
    const int sh = -e;
    // sh can reach 1074, and shifting a 128-bit integer by 128 or more is undefined, so large
    // shifts must not get to the branch below.
    if (sh >= 100) {
      q = 0; // n < 2^83 is below half of 2^sh
    } else {
      q = n >> sh;
      const u128 rem = n - (q << sh), half = static_cast<u128>(1) << (sh - 1);
      // Ties go to the even neighbour: with two decimals 0.125 gives 12.5, which stays 12 (0.12),
      // and 0.375 gives 37.5, which becomes 38 (0.38).
      if (rem > half || (rem == half && (q & 1))) ++q;
    }
  }
  // Must come before the narrowing to 64 bits, which would silently drop the high bits.
  if (q >> 63) return false;
  unsigned long long iq = static_cast<unsigned long long>(q);
  // The integer part and the decimals, each from the right, two digits a
  // step where they can.
  static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                  "25262728293031323334353637383940414243444546474849"
                                  "50515253545556575859606162636465666768697071727374"
                                  "75767778798081828384858687888990919293949596979899";
  // With two decimals, iq = 12345 splits into ip = 123 and fp = 45.
  unsigned long long ip = iq / scale, fp = iq - ip * scale;
  // Filled from the end backwards. iq has at most 19 digits, so with the point and the sign 21
  // characters are the longest text.
  char buf[40];
  char *end = buf + sizeof buf, *p = end;
  int k = precision;
  // Runs on the count of decimals, not on fp reaching zero, so leading zeros are kept: fp = 5 with
  // three decimals gives "05", then "0" in front of it.
  for (; k >= 2; k -= 2) {
    const unsigned long long d = fp % 100;
    fp /= 100;
    p -= 2;
    std::memcpy(p, pairs + 2 * d, 2);
  }
  if (k == 1) *--p = static_cast<char>('0' + fp);
  if (precision > 0) *--p = '.';
  while (ip >= 100) {
    const unsigned long long d = ip % 100;
    ip /= 100;
    p -= 2;
    std::memcpy(p, pairs + 2 * d, 2);
  }
  // One or two digits are left. ip = 0 takes the single-digit branch, which gives 0.05 its leading
  // zero.
  if (ip >= 10) {
    p -= 2;
    std::memcpy(p, pairs + 2 * ip, 2);
  } else {
    *--p = static_cast<char>('0' + ip);
  }
  if (negative && q != 0) *--p = '-'; // no "-0.0000"
  out.append(p, static_cast<std::size_t>(end - p));
  return true;
}

// Maps the run-time precision to a template instance. Any precision outside 0..9 returns false
// with nothing appended, and put_number then falls back to std::to_chars.
bool put_fixed_fast(std::string &out, double v, int precision) {
  switch (precision) {
  case 0:
    return put_fixed_with<0>(out, v);
  case 1:
    return put_fixed_with<1>(out, v);
  case 2:
    return put_fixed_with<2>(out, v);
  case 3:
    return put_fixed_with<3>(out, v);
  case 4:
    return put_fixed_with<4>(out, v);
  case 5:
    return put_fixed_with<5>(out, v);
  case 6:
    return put_fixed_with<6>(out, v);
  case 7:
    return put_fixed_with<7>(out, v);
  case 8:
    return put_fixed_with<8>(out, v);
  case 9:
    return put_fixed_with<9>(out, v);
  default:
    return false;
  }
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view s) {
  std::size_t i = 0;
  // Skips a run of digits and returns its length, so that the callers can refuse an empty run, as
  // in "1." or "1e".
  auto digits = [&]() {
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
      ++i;
    return i - start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  // A leading zero ends the integer part: "007" stops after the first 0 and fails the length test
  // at the end.
  if (i < s.size() && s[i] == '0')
    ++i;
  else if (digits() == 0)
    return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// JSON has no token for NaN or infinity, so both become null.
void put_json_number(std::string &out, double v, int precision, bool exact) {
  if (!std::isfinite(v))
    out += "null";
  else
    put_number(out, v, precision, exact);
}

// Length of the well-formed UTF-8 sequence at s[i] (1 to 4), or minus the
// length of its longest valid start (the bytes one U+FFFD replaces).
int utf8_sequence(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c = b(i);
  if (c < 0x80) return 1;
  int n;
  // The second byte has a narrower range after four lead bytes: E0 and F0 would otherwise admit
  // overlong forms, ED surrogates, and F4 code points above U+10FFFF.
  unsigned lo = 0x80, hi = 0xBF; // range of the second byte
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else
    return -1;
  for (int k = 1; k < n; ++k) {
    // A sequence cut off by the end of the text counts as one bad unit: E2 82 at the end returns
    // -2, so both bytes share one replacement character.
    if (i + static_cast<std::size_t>(k) >= s.size()) return -k;
    const unsigned t = b(i + static_cast<std::size_t>(k));
    if (k == 1 ? (t < lo || t > hi) : (t < 0x80 || t > 0xBF)) return -k;
  }
  return n;
}

} // namespace

// With quoted_field, s is the inside of a quoted CSV field, where two quotes stand for one.
void put_json_string(std::string &out, std::string_view s, bool quoted_field) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    // Steps over the first quote of a pair; the branch below then escapes one quote and passes the
    // second, so a""b becomes a\"b.
    if (quoted_field && c == '"' && i + 1 < s.size() && s[i + 1] == '"') ++i; // "" in CSV
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
      ++i;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      // The cast is harmless for these values (0 to 31), and the six characters with their
      // terminator fit in buf.
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
      ++i;
    } else if (const int n = utf8_sequence(s, i); n > 0) {
      out.append(s.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      // The length is never zero, so the loop moves on even through bytes that are not UTF-8.
      out += "\\ufffd"; // not UTF-8: the replacement character
      i += static_cast<std::size_t>(-n);
    }
  }
  out += '"';
}

void put_number(std::string &out, double v, int precision, bool exact) {
  // Handled first because std::to_chars would write NaN in lower case.
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  // The fast path refuses large values and more than nine decimals; it appends nothing then, so
  // the general path can start afresh.
  if (!exact && put_fixed_fast(out, v, precision)) return;
  char buf[kMaxNumberText + 16];
  auto r = exact ? std::to_chars(buf, buf + sizeof buf, v)
                 : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, v); // cannot happen
  // No "-0.0000": a value that rounds to zero prints without a sign.
  const char *start = buf;
  // Also turns the "-0" of exact mode into "0". Text with any other character, such as "-1e-05",
  // keeps its sign.
  if (buf[0] == '-' && std::all_of(buf + 1, r.ptr, [](char c) { return c == '0' || c == '.'; }))
    start = buf + 1;
  out.append(start, static_cast<std::size_t>(r.ptr - start));
}

std::string Formatter::header(std::string_view line) const {
  // JSON records carry their names themselves.
  if (s_.format == OutputFormat::jsonl) return {};
  std::string head(line);
  // A carriage return left from a CRLF line end would otherwise stand between the input columns
  // and the added ones.
  while (!head.empty() && head.back() == '\r')
    head.pop_back();
  for (const OutputElement &e : output_elements)
    (head += s_.delimiter) += element_name(e, s_.units);
  if (s_.rates)
    for (const OutputElement &e : rate_elements)
      (head += s_.delimiter) += element_name(e, s_.units);
  if (s_.grid_variation)
    for (const OutputElement &e : grid_variation_elements)
      (head += s_.delimiter) += element_name(e, s_.units);
  if (s_.uncertainty)
    for (const OutputElement &e : uncertainty_elements)
      (head += s_.delimiter) += element_name(e, s_.units);
  if (nav_ && nav_->zone_column()) (head += s_.delimiter) += "zone";
  if (coords_)
    for (const std::string &n : coords_->names(s_.units))
      (head += s_.delimiter) += n;
  head += '\n';
  return head;
}

// Copies the input line unchanged and appends the computed columns in the order of header(). All
// of `extra` is written, so its length has to match the names that header() took from coords_.
void Formatter::csv_record(std::string &out, std::string_view line, const Result &r,
                           const std::vector<double> &extra) const {
  while (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  out.append(line);
  for (const OutputElement &e : output_elements) {
    out += s_.delimiter;
    put_number(out, e.value(r), s_.precision, s_.exact);
  }
  if (s_.rates)
    for (const OutputElement &e : rate_elements) {
      out += s_.delimiter;
      put_number(out, e.value(r), s_.precision, s_.exact);
    }
  if (s_.grid_variation)
    for (const OutputElement &e : grid_variation_elements) {
      out += s_.delimiter;
      put_number(out, e.value(r), s_.precision, s_.exact);
    }
  if (s_.uncertainty)
    for (const OutputElement &e : uncertainty_elements) {
      out += s_.delimiter;
      put_number(out, e.value(r), s_.precision, s_.exact);
    }
  if (nav_ && nav_->zone_column()) (out += s_.delimiter) += orvik::zone_name(r.zone);
  for (double v : extra) {
    out += s_.delimiter;
    put_number(out, v, s_.precision, s_.exact);
  }
  out += '\n';
}

// Writes one object: the input fields under their header names, then the computed values. `f` is
// scratch space that the caller passes again for the next record to reuse its memory.
void Formatter::json_record(std::string &out, std::string_view line, const Result &r,
                            std::vector<std::string_view> &f,
                            const std::vector<double> &extra) const {
  split_fields(line, s_.delimiter, f); // parsed before, so well formed
  out += '{';
  bool first = true;
  auto key = [&](std::string_view name) {
    if (!first) out += ',';
    first = false;
    put_json_string(out, name, false);
    out += ':';
  };
  // Fields beyond the last header name are left out.
  for (std::size_t k = 0; k < f.size() && k < L_.names.size(); ++k) {
    key(L_.names[k]);
    const ColumnName *c = find_column(L_.names[k]);
    // A field counts as a number only if the layout reads its slot from this very column; a second
    // column with a known name stays a string, as do ISO times.
    const bool numeric = c && static_cast<int>(k) == L_[c->slot] &&
                         (c->slot != Slot::time || L_.time_format != TimeFormat::iso);
    const std::string_view text = trim(f[k]);
    double v;
    // A quote just before the field marks it as quoted. The first comparison keeps the look-back
    // inside the line.
    const bool quoted = f[k].data() > line.data() && f[k].data()[-1] == '"';
    if (!numeric)
      put_json_string(out, f[k], quoted);
    else if (is_json_number(text))
      out.append(text);
    else if (parse_number(text, v))
      put_json_number(out, v, s_.precision, true);
    else
      put_json_string(out, f[k], quoted);
  }
  for (const OutputElement &e : output_elements) {
    key(element_name(e, s_.units));
    put_json_number(out, e.value(r), s_.precision, s_.exact);
  }
  if (s_.rates)
    for (const OutputElement &e : rate_elements) {
      key(element_name(e, s_.units));
      put_json_number(out, e.value(r), s_.precision, s_.exact);
    }
  if (s_.grid_variation)
    for (const OutputElement &e : grid_variation_elements) {
      key(element_name(e, s_.units));
      put_json_number(out, e.value(r), s_.precision, s_.exact);
    }
  if (s_.uncertainty)
    for (const OutputElement &e : uncertainty_elements) {
      key(element_name(e, s_.units));
      put_json_number(out, e.value(r), s_.precision, s_.exact);
    }
  if (nav_ && nav_->zone_column()) {
    key("zone");
    // An undefined zone is null here, while the CSV record writes whatever zone_name returns for
    // it.
    if (r.zone == orvik::Zone::undefined)
      out += "null";
    else
      put_json_string(out, orvik::zone_name(r.zone), false);
  }
  if (coords_) {
    const std::vector<std::string> names = coords_->names(s_.units);
    for (std::size_t k = 0; k < names.size() && k < extra.size(); ++k) {
      key(names[k]);
      put_json_number(out, extra[k], s_.precision, s_.exact);
    }
  }
  out += "}\n";
}

void Formatter::format(Block &b, std::size_t n, unsigned threads) const {
  // Has to use the same n and threads as split_run below, whose part number indexes b.text.
  b.text.resize(part_count(n, threads));
  for (auto &t : b.text)
    t.clear(); // keeps the buffers of the last block
  split_run(n, threads, [&](unsigned p, std::size_t lo, std::size_t hi) {
    std::string &out = b.text[p];
    // A size guess to save reallocations, taken from the first line of the part; longer records
    // still fit, as the string grows.
    out.reserve((hi - lo) * (b.lines.empty() ? 64 : b.lines[lo].text.size() + 90));
    // Local to the part, so threads share no scratch space, and reused from point to point.
    std::vector<std::string_view> fields;
    std::vector<double> extra;
    for (std::size_t k = lo; k < hi; ++k) {
      // An invalid line leaves no record, so the output can hold fewer than n of them.
      if (!b.ok[k]) continue;
      Result r;
      // The elements are computed from the turned vector, so they belong to the same frame as X, Y
      // and Z; coords_ below gets the components as they were before the turn.
      r.v = orvik::to_geodetic_frame(orvik::Vector{b.x[k], b.y[k], b.z[k]},
                                     orvik::Geocentric{0, 0, 0, b.cpsi[k], b.spsi[k]});
      r.e = orvik::elements(r.v);
      if (s_.rates) r.r = b.rates[k];
      if (nav_) nav_->complete(r, b, k);
      if (coords_)
        coords_->values(b.fday[k], b.rad[k], b.theta[k], b.phi[k], {b.x[k], b.y[k], b.z[k]}, extra);
      if (s_.format == OutputFormat::jsonl)
        json_record(out, b.lines[k].text, r, fields, extra);
      else
        csv_record(out, b.lines[k].text, r, extra);
    }
  });
}

bool Writer::write(std::string_view text) {
  if (failed_) return false;
  if (text.empty()) return true;
  // A short count is a failure; errno is saved at once, before another call can change it.
  if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) {
    failed_ = true;
    errno_ = errno;
  }
  return !failed_;
}

bool Writer::finish() {
  // A second call finds no stream and just repeats the verdict.
  if (f_ == nullptr) return !failed_;
  // Text still in the stdio buffer may reach the disk only now, so a full disk can show up here
  // first.
  if (std::fflush(f_) != 0 && !failed_) {
    failed_ = true;
    errno_ = errno;
  }
  // fclose stands before the test of failed_, so the file is closed even after an earlier failure,
  // whose errno is then kept.
  if (f_ != stdout && std::fclose(f_) != 0 && !failed_) {
    failed_ = true;
    errno_ = errno;
  }
  f_ = nullptr;
  return !failed_;
}

std::string Writer::message() const {
  return "cannot write to " + name_ + ": " + (errno_ ? std::strerror(errno_) : "write error");
}

} // namespace orvik::cli
