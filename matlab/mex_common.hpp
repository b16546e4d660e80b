// Helpers shared by the three plug-ins: raising errors, routing library
// messages to the host console, and checking a model array before use.
//
// Error raising unwinds through the host (in Octave as a C++ exception), so
// no helper here calls it inside a try block; library calls that might throw
// are wrapped by the callers in try blocks that only record the failure.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "mex.h"
#include "orvik3d1.h"
#include "store/check.hpp"

namespace orvik::mex {

static_assert(sizeof(tmodel) == ORVIK_MODEL_NBYTES, "record size");
static_assert(alignof(tmodel) <= alignof(double), "a double array must be able to carry a record");
static_assert(static_cast<size_t>(ORVIK_MODEL_ARRAY_NUMEL) * sizeof(double) >= sizeof(tmodel),
              "the model array must hold a record");

// Ends the call with a host error carrying `msg` (never returns).
[[noreturn]] inline void fail(const char *id, const char *msg) {
  mexErrMsgIdAndTxt(id, "%s", msg);
  std::abort(); // not reached: the host does not return from an error
}

// Library messages (verbose echoes, command diagnostics) go to the host's
// console, so they appear in order with the host's own output, in a
// MATLAB desktop as well, and can be captured with evalc.
inline void host_sink(const char *text, void *) { mexPrintf("%s", text); }
inline void route_messages() { orvik_set_message_sink(host_sink, nullptr); }

// Copies s into a fixed buffer, dropping trailing line breaks and blanks.
template <size_t N> inline void copy_text(char (&buf)[N], const char *s) {
  std::strncpy(buf, s, N - 1);
  buf[N - 1] = '\0';
  size_t len = std::strlen(buf);
  while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r' || buf[len - 1] == ' '))
    buf[--len] = '\0';
}

// The record inside a model array, after checking that the array is a real,
// non-sparse double array of ORVIK_MODEL_ARRAY_NUMEL elements and that its
// record is one the loader and the control commands can produce. Raises an
// error otherwise. `param` names the argument in messages ("First").
inline tmodel *checked_model(const mxArray *a, const char *param) {
  char msg[512];
  if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a) ||
      mxGetNumberOfElements(a) != static_cast<size_t>(ORVIK_MODEL_ARRAY_NUMEL)) {
    std::snprintf(msg, sizeof msg,
                  "%s parameter is not a model array: expected a real, non-sparse double array "
                  "of %d elements as returned by orvik_init.",
                  param, ORVIK_MODEL_ARRAY_NUMEL);
    fail("orvik:model:shape", msg);
  }
  tmodel *model = reinterpret_cast<tmodel *>(mxGetPr(a));
  if (model == nullptr) fail("orvik:model:shape", "Model array has no data.");
  bool ok = false;
  char why[256] = "";
  try {
    std::string reason;
    ok = orvik::detail::check_record(*model, &reason);
    if (!ok) copy_text(why, reason.c_str());
  } catch (const std::exception &e) {
    ok = false;
    copy_text(why, e.what());
  } catch (...) {
    ok = false;
    copy_text(why, "record check failed");
  }
  if (!ok) {
    std::snprintf(msg, sizeof msg,
                  "%s parameter is not a valid model array (%s); create it with orvik_init.", param,
                  why);
    fail("orvik:model:invalid", msg);
  }
  return model;
}

} // namespace orvik::mex
