// Library messages: every diagnostic and error text of the library goes
// through here, to the process-wide sink (standard output by default).
#pragma once

#include <string>

namespace orvik::detail {

// Sends one piece of text to the sink.
void emit(const char *text);

// printf-style formatting into the sink.
void emitf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// printf-style formatting into a std::string (no output).
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace orvik::detail
