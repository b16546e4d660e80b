#include "common/message.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "orvik3d1.h"

namespace orvik::detail {
namespace {

struct Sink {
  orvik_message_sink fn = nullptr;
  void *user = nullptr;
};

std::mutex &sink_mutex() {
  static std::mutex m;
  return m;
}

Sink &sink() {
  static Sink s;
  return s;
}

std::string vformat(const char *fmt, va_list ap) {
  char buf[512];
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  if (n < 0) {
    va_end(ap2);
    return std::string();
  }
  if (static_cast<size_t>(n) < sizeof buf) {
    va_end(ap2);
    return std::string(buf, static_cast<size_t>(n));
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, ap2);
  va_end(ap2);
  return std::string(big.data(), static_cast<size_t>(n));
}

} // namespace

void emit(const char *text) {
  Sink s;
  {
    std::lock_guard<std::mutex> lock(sink_mutex());
    s = sink();
  }
  if (s.fn)
    s.fn(text, s.user);
  else
    std::fputs(text, stdout);
}

void emitf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  emit(text.c_str());
}

std::string format(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  return text;
}

} // namespace orvik::detail

extern "C" void orvik_set_message_sink(orvik_message_sink fn, void *user) {
  std::lock_guard<std::mutex> lock(orvik::detail::sink_mutex());
  orvik::detail::sink().fn = fn;
  orvik::detail::sink().user = user;
}
