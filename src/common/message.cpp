#include "common/message.hpp"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "orvik/orvik.hpp"
#include "orvik3d1.h"

namespace orvik::detail {
namespace {

// The current sink; null: standard output. Shared, so that a message being
// delivered keeps its sink alive while another thread replaces it.
using SinkPtr = std::shared_ptr<const MessageSink>;

std::mutex &sink_mutex() {
  static std::mutex m;
  return m;
}

SinkPtr &sink() {
  static SinkPtr s;
  return s;
}

void replace_sink(SinkPtr s) {
  std::lock_guard<std::mutex> lock(sink_mutex());
  sink().swap(s);
} // the old sink is released here, outside the lock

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
  SinkPtr s;
  {
    std::lock_guard<std::mutex> lock(sink_mutex());
    s = sink();
  }
  if (s)
    (*s)(std::string_view(text));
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

void orvik::set_message_sink(MessageSink fn) {
  detail::replace_sink(fn ? std::make_shared<const MessageSink>(std::move(fn)) : nullptr);
}

// The C sink receives the text as the library formed it: a string_view over a
// terminated string, so data() is that string.
extern "C" void orvik_set_message_sink(orvik_message_sink fn, void *user) {
  if (fn == nullptr) {
    orvik::set_message_sink(nullptr);
    return;
  }
  orvik::set_message_sink([fn, user](std::string_view text) { fn(text.data(), user); });
}
