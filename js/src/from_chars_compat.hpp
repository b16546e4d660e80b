// std::from_chars and the shortest std::to_chars for double, for the C++
// library of Emscripten 3.1.6 (its libc++ has the integer forms only). The WebAssembly build
// includes this header ahead of every source file (-include); native builds never see it.
//
// It gives what the standard's from_chars gives, over the C library's strtod
// (correctly rounded; the locale of Emscripten is always "C"):
//  - no leading blanks and no '+' (invalid_argument);
//  - chars_format::general reads no hexadecimal form: "0x1p3" is the number 0
//    followed by "x1p3";
//  - chars_format::hex reads the digits without the "0x" prefix;
//  - result_out_of_range, the value untouched, when the number overflows or
//    underflows to 0 (a subnormal result is a result).
// to_chars(first, last, value) writes the "%.Ng" text of the fewest digits N
// that reads back to the same double (the native form may choose fixed
// rather than exponent notation differently; it serves messages only).
#pragma once

#if defined(__EMSCRIPTEN__) && defined(__cplusplus)

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {

inline from_chars_result from_chars(const char *first, const char *last, double &value,
                                    chars_format fmt = chars_format::general) {
  const char *p = first;
  if (p != last && *p == '-') ++p;
  if (p == last || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' ||
      *p == '\v' || *p == '+')
    return {first, errc::invalid_argument};
  const bool neg = p != first;
  std::string text;
  if (fmt == chars_format::hex) {
    text = neg ? "-0x" : "0x";
    text.append(p, last);
  } else {
    // A hexadecimal prefix ends the number after its 0.
    const bool hex = last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    text.assign(first, hex ? p + 1 : last);
  }
  const std::size_t prefix = fmt == chars_format::hex ? 2 : 0;
  errno = 0;
  char *end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  const std::size_t used = static_cast<std::size_t>(end - text.c_str());
  if (used <= prefix + (neg ? 1 : 0)) return {first, errc::invalid_argument};
  const char *stop = first + (used - prefix);
  if (errno == ERANGE && (std::isinf(v) || v == 0.0)) return {stop, errc::result_out_of_range};
  value = v;
  return {stop, errc{}};
}

inline to_chars_result to_chars(char *first, char *last, double value) {
  char buf[40];
  int len = 0;
  for (int digits = 1; digits <= 17; ++digits) {
    len = std::snprintf(buf, sizeof buf, "%.*g", digits, value);
    if (!std::isfinite(value) || std::strtod(buf, nullptr) == value) break;
  }
  if (len < 0 || last - first < len) return {last, errc::value_too_large};
  for (int k = 0; k < len; ++k)
    first[k] = buf[k];
  return {first + len, errc{}};
}

} // namespace std

#endif
