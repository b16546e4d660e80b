// The C entries that carry every time interval of an imported model:
// orvik_import_models fills an array of records (one per interval, in time
// order) and orvik_model_at picks the record of a time among them, with the
// rule of the C++ API (interval_of).
#include <algorithm>
#include <cstring>
#include <string>

#include "common/message.hpp"
#include "models/import.hpp"
#include "orvik3d1.h"

namespace {

// Whether an import keeps the model's time dependence outside its records
// (a layer the records cannot hold, such as B-splines of a higher order),
// for an importer that has such models; records alone would then give the
// field of one time at every time.
template <class Imported> bool time_outside_records(const Imported &im) {
  if constexpr (requires { im.layer; })
    return static_cast<bool>(im.layer);
  else
    return false;
}

} // namespace

extern "C" int orvik_import_models(const char *path, int max_degree, tmodel *models,
                                   long models_nbytes, int *count, char *msg, size_t msg_len) {
  using namespace orvik::detail;
  std::string message;
  if (count) *count = 0;
  ImportedModel im;
  int status = import_file(path, max_degree, &im, &message);
  if (status == 0 && time_outside_records(im)) {
    status = kImportFormatStatus;
    message = format("%s: the time dependence of this model (splines beyond piecewise-linear "
                     "ones, several blocks) is not held by model records: evaluate it with the "
                     "C++ API (orvik::Model::load), the command line or Python",
                     path);
  } else if (status == 0) {
    const std::size_t n = im.records.size();
    if (count) *count = static_cast<int>(n);
    const long need = static_cast<long>(n * sizeof(tmodel));
    if (models == nullptr || models_nbytes < need) {
      status = 31;
      message = format("Model array needs %ld bytes (%zu records of %d bytes, one per time "
                       "interval)",
                       need, n, static_cast<int>(sizeof(tmodel)));
    } else {
      std::memcpy(static_cast<void *>(models), im.records.data(), n * sizeof(tmodel));
    }
  }
  if (msg && msg_len > 0) {
    const std::size_t n = status == 0 ? 0 : std::min(message.size(), msg_len - 1);
    std::memcpy(msg, message.data(), n);
    msg[n] = '\0';
  }
  return status;
}

extern "C" tmodel *orvik_model_at(tmodel *models, int count, double fday) {
  if (models == nullptr || count < 1) return nullptr;
  // The rule of interval_of, on the records' epochs in place: the last
  // record whose epoch is at or before fday, the first before the first
  // epoch and for NaN.
  int lo = 0, hi = count;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (models[mid].ref_day <= fday)
      lo = mid + 1;
    else
      hi = mid;
  }
  return models + (lo == 0 ? 0 : lo - 1);
}
