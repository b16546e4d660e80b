// Collects the library's messages while alive (the message sink is
// process-wide; the default sink, standard output, is restored at the end).
#pragma once

#include <string>

#include "orvik3d1.h"

namespace orvik::testing {

struct MessageCapture {
  std::string text;
  MessageCapture() {
    orvik_set_message_sink(
        [](const char *t, void *u) { static_cast<MessageCapture *>(u)->text += t; }, this);
  }
  ~MessageCapture() { orvik_set_message_sink(nullptr, nullptr); }
  MessageCapture(const MessageCapture &) = delete;
  MessageCapture &operator=(const MessageCapture &) = delete;
};

} // namespace orvik::testing
