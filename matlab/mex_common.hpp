// Helpers shared by the three plug-ins: raising errors, routing library
// messages to the host console, and checking a model array before use. The
// plug-ins reach the core through the C++ API (orvik/orvik.hpp) and, where
// the format's own behaviour is wanted (loading into the array, the control
// commands' prefix rules, the verbose echo), through the C entries.
//
// Error raising unwinds through the host (in Octave as a C++ exception; a
// host may also jump past destructors), so no helper here calls it inside a
// try block or while a C++ object that owns memory is alive; library calls
// that might throw are wrapped in try blocks that only record the failure.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "mex.h"
#include "orvik/orvik.hpp"
#include "orvik/orvik3d1.h"
#include "orvik/tmodel.h"

namespace orvik::mex {

// Elements of a model array: the record and one spare element.
inline constexpr size_t kArrayNumel = ORVIK_MODEL_ARRAY_NUMEL;
static_assert(kArrayNumel * sizeof(double) >= orvik::record_size,
              "the model array must hold a record");

// A model array of an imported model of k time intervals holds the k
// records one after the other (a C array of tmodel, each record 56968
// doubles) and then the spare element: 56968 k + 1 elements. k = 1 is the
// array of a three-file model or of a model of one interval, 56969 elements.
inline constexpr size_t kRecordNumel = orvik::record_size / sizeof(double);
static_assert(kRecordNumel * sizeof(double) == orvik::record_size &&
                  kRecordNumel + 1 == kArrayNumel,
              "a record is a whole number of doubles, one fewer than the model array");
// Most records a model array holds (the most intervals an import gives).
inline constexpr size_t kMaxArrayRecords = 256;

// The records an array of `numel` elements holds: k for 56968 k + 1 elements
// with k in 1..kMaxArrayRecords, 0 otherwise.
inline size_t records_of_numel(size_t numel) {
  if (numel < kArrayNumel || (numel - 1) % kRecordNumel != 0) return 0;
  const size_t k = (numel - 1) / kRecordNumel;
  return k <= kMaxArrayRecords ? k : 0;
}

// The elements of a model array of k records.
inline size_t numel_of_records(size_t k) { return k * kRecordNumel + 1; }

// Ends the call with a host error carrying `msg` (never returns).
[[noreturn]] inline void fail(const char *id, const char *msg) {
  mexErrMsgIdAndTxt(id, "%s", msg);
  std::abort(); // not reached: the host does not return from an error
}

// Library messages (verbose echoes, command diagnostics) go to the host's
// console, so they appear in order with the host's own output, in a
// MATLAB desktop as well, and can be captured with evalc. The library sends
// them only from the calling thread (the threaded batch path reports
// nothing).
inline void route_messages() {
  orvik::set_message_sink(
      [](std::string_view text) { mexPrintf("%.*s", static_cast<int>(text.size()), text.data()); });
}

// Copies s into a fixed buffer, dropping trailing line breaks and blanks.
template <size_t N> inline void copy_text(char (&buf)[N], const char *s) {
  std::strncpy(buf, s, N - 1);
  buf[N - 1] = '\0';
  size_t len = std::strlen(buf);
  while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r' || buf[len - 1] == ' '))
    buf[--len] = '\0';
}

// The data of a model array after checking its shape: a real, non-sparse
// double array of kArrayNumel elements, or of 56968 k + 1 for an imported
// model of k intervals (records_of_numel), whose records' epochs increase.
// Raises orvik:model:shape, or orvik:model:invalid for epochs out of order.
// `param` names the argument in messages ("First"); `records` receives k.
inline double *model_array_data(const mxArray *a, const char *param, size_t *records = nullptr) {
  const size_t k = mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a)
                       ? records_of_numel(mxGetNumberOfElements(a))
                       : 0;
  if (k == 0) {
    char msg[320];
    std::snprintf(msg, sizeof msg,
                  "%s parameter is not a model array: expected a real, non-sparse double array "
                  "of %zu elements (%zu k + 1 for an imported model of k time intervals) as "
                  "returned by orvik_init.",
                  param, kArrayNumel, kRecordNumel);
    fail("orvik:model:shape", msg);
  }
  double *data = mxGetPr(a);
  if (data == nullptr) fail("orvik:model:shape", "Model array has no data.");
  const tmodel *recs = reinterpret_cast<const tmodel *>(data);
  for (size_t i = 1; i < k; ++i) {
    if (!(recs[i - 1].ref_day < recs[i].ref_day)) {
      char msg[256];
      std::snprintf(msg, sizeof msg,
                    "%s parameter is not a valid model array (the epochs of records %zu and %zu "
                    "do not increase); create it with orvik_init.",
                    param, i, i + 1);
      fail("orvik:model:invalid", msg);
    }
  }
  if (records) *records = k;
  return data;
}

// Runs fn(model) on a Model holding a copy of the record inside the model
// array `a` (orvik::Model::from_record: checked, so that no evaluation reads
// or writes outside an array). Raises orvik:model:invalid when the record is
// not one the loader and the control commands can produce, and `failure_id`
// with the exception's text when fn throws; the Model is gone by then.
// `record` picks the record of an array of several (0: the first).
template <class F>
void with_model(const mxArray *a, const char *param, const char *failure_id, F fn,
                size_t record = 0) {
  size_t records = 0;
  const double *data = model_array_data(a, param, &records);
  if (record >= records) fail("orvik:model:shape", "Model array has no such record.");
  data += record * kRecordNumel;
  char why[256] = "";
  const char *id = nullptr;
  {
    std::optional<orvik::Model> model;
    try {
      model.emplace(orvik::Model::from_record(data, orvik::record_size));
    } catch (const std::exception &e) {
      id = "orvik:model:invalid";
      copy_text(why, e.what());
    } catch (...) {
      id = "orvik:model:invalid";
      copy_text(why, "record check failed");
    }
    if (model) {
      try {
        fn(static_cast<const orvik::Model &>(*model));
      } catch (const std::exception &e) {
        id = failure_id;
        copy_text(why, e.what());
      } catch (...) {
        id = failure_id;
        copy_text(why, "unexpected failure");
      }
    }
  }
  if (id == nullptr) return;
  if (std::strcmp(id, "orvik:model:invalid") != 0) fail(id, why);
  char msg[512];
  if (records > 1)
    std::snprintf(msg, sizeof msg,
                  "%s parameter is not a valid model array (record %zu of %zu: %s); create it "
                  "with orvik_init.",
                  param, record + 1, records, why);
  else
    std::snprintf(msg, sizeof msg,
                  "%s parameter is not a valid model array (%s); create it with orvik_init.", param,
                  why);
  fail(id, msg);
}

} // namespace orvik::mex
