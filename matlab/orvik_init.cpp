// orvik_init: loads a model into a new double array, the model array that
// orvik_control and orvik_calc take.
//
//   m = orvik_init(main_file, sm_file, gsm_file)
//   m = orvik_init(file_or_name [, fday [, max_degree]])
//
// The first form loads a three-file model into a 1 x 56969 array. The second
// imports an SHC or COF file (the format told by its content), or a bundled
// model by name ('igrf14', 'wmm2025') found through the data search path,
// with every time interval: a piecewise-linear model is one record per
// interval, and the array holds them all (56968 k + 1 elements for k
// intervals), so that orvik_calc evaluates each time on its interval's
// record. fday is accepted for existing calls and changes nothing.
// A load that fails raises an error with the identifier orvik:load:<status>
// and the loader's (importer's) message; the host process keeps running.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "mex_common.hpp"

using orvik::mex::fail;

namespace {

bool is_real_scalar(const mxArray *a) {
  return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a) && mxGetNumberOfElements(a) == 1;
}

// The forms orvik_init takes, named in the messages of a wrong call.
constexpr const char *kForms =
    "orvik_init(main_file, sm_file, gsm_file) loads a three-file model; "
    "orvik_init(file_or_name [, fday [, max_degree]]) imports an SHC or COF file or a bundled "
    "model ('igrf14', 'wmm2025')";

// A new model array of `records` records in the output slot (released by
// the host if the load fails), its first record.
tmodel *new_model_array(mxArray *plhs[], size_t records = 1) {
  mxArray *array = mxCreateDoubleMatrix(1, orvik::mex::numel_of_records(records), mxREAL);
  if (array == nullptr)
    fail("orvik:init:memory", "Not enough memory available for model structure");
  plhs[0] = array;
  return reinterpret_cast<tmodel *>(mxGetPr(array));
}

// Runs load(message, size), which gives a status (0 on success) and writes
// its message; an exception is a failure with its text (`unexpected` when it
// has none). A failure raises orvik:load:<status> (orvik:load:failed for a
// status below 1) with the message, or `fallback` when there is none.
template <class Load> void load_or_fail(Load load, const char *unexpected, const char *fallback) {
  char message[1024] = "";
  int status = -1;
  try {
    status = load(message, sizeof message);
  } catch (const orvik::Error &e) {
    status = e.status();
    orvik::mex::copy_text(message, e.what());
  } catch (const std::exception &e) {
    status = -1;
    orvik::mex::copy_text(message, e.what());
  } catch (...) {
    status = -1;
    orvik::mex::copy_text(message, unexpected);
  }
  if (status != 0) {
    char text[sizeof message];
    orvik::mex::copy_text(text, message);
    if (text[0] == '\0') std::snprintf(text, sizeof text, "%s", fallback);
    char id[32];
    if (status > 0)
      std::snprintf(id, sizeof id, "orvik:load:%d", status);
    else
      std::snprintf(id, sizeof id, "orvik:load:failed");
    fail(id, text);
  }
}

// The import form: orvik_init(file_or_name [, fday [, max_degree]]).
void import_model(mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (!mxIsChar(prhs[0])) fail("orvik:init:type", "First parameter must be of type string.");
  if (nrhs >= 2 && !is_real_scalar(prhs[1]) && !(mxIsDouble(prhs[1]) && mxIsEmpty(prhs[1])))
    fail("orvik:init:type", "Second parameter (fday) must be a real double scalar or [].");
  int max_degree = 0;
  if (nrhs == 3) {
    const double d = is_real_scalar(prhs[2]) ? mxGetScalar(prhs[2]) : -1.0;
    if (!(d >= 0.0 && d <= 120.0 && d == std::floor(d)))
      fail("orvik:init:type", "Third parameter (max_degree) must be an integer from 0 to 120.");
    max_degree = static_cast<int>(d);
  }
  const mwSize len = 4 * mxGetNumberOfElements(prhs[0]) + 1;
  char *name = static_cast<char *>(mxCalloc(len, 1));
  if (!name || mxGetString(prhs[0], name, len) != 0)
    fail("orvik:init:name", "Could not convert the model file name.");

  // The path and the number of intervals first, then the array that holds
  // them all. The path is kept in host memory (freed by the host).
  char *path = nullptr;
  int count = 0;
  load_or_fail(
      [&](char *message, std::size_t size) {
        const std::string p = orvik::resolve_model_path(name);
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
          std::snprintf(message, size,
                        "%s is a three-file model directory: load it with orvik_init(main_file, "
                        "sm_file, gsm_file)",
                        p.c_str());
          return 40;
        }
        path = static_cast<char *>(mxCalloc(p.size() + 1, 1));
        if (path == nullptr) {
          std::snprintf(message, size, "Not enough memory for the model file name.");
          return 31;
        }
        std::memcpy(path, p.c_str(), p.size() + 1);
        const int status = orvik_import_models(path, max_degree, nullptr, 0, &count, message, size);
        if (status == 0 || (status == 31 && count > 0)) return 0;
        if (status == 40 && std::strstr(message, "not an SHC or COF model file") != nullptr) {
          const std::size_t used = std::strlen(message);
          std::snprintf(message + used, size - used, " (the accepted forms: %s)", kForms);
        }
        return status;
      },
      "unexpected failure while importing the model", "model could not be imported");
  if (count < 1 || static_cast<size_t>(count) > orvik::mex::kMaxArrayRecords)
    fail("orvik:load:40", "the model has more time intervals than a model array holds");

  tmodel *model = new_model_array(plhs, static_cast<size_t>(count));
  load_or_fail(
      [&](char *message, std::size_t size) {
        return orvik_import_models(path, max_degree, model,
                                   static_cast<long>(count) * ORVIK_MODEL_NBYTES, nullptr, message,
                                   size);
      },
      "unexpected failure while importing the model", "model could not be imported");
}

} // namespace

void mexFunction(int /*nlhs*/, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  orvik::mex::route_messages();
  if (nrhs == 1 ||
      ((nrhs == 2 || nrhs == 3) && !mxIsChar(prhs[1]) && (nrhs == 2 || !mxIsChar(prhs[2])))) {
    import_model(plhs, nrhs, prhs);
    return;
  }
  if (nrhs != 3) {
    char msg[512];
    std::snprintf(msg, sizeof msg, "Three input parameters required. Accepted forms: %s.", kForms);
    fail("orvik:init:nargin", msg);
  }
  if (!mxIsChar(prhs[0])) fail("orvik:init:type", "First parameter must be of type string.");
  if (!mxIsChar(prhs[1])) fail("orvik:init:type", "Second parameter must be of type string.");
  if (!mxIsChar(prhs[2])) fail("orvik:init:type", "Third parameter must be of type string.");

  // Names of any length: each buffer is sized from its string (up to 4
  // bytes a character, for hosts that convert to UTF-8), cleared, and freed
  // by the host when the call ends, an error included.
  auto name_buffer = [](const mxArray *a) {
    const mwSize len = 4 * mxGetNumberOfElements(a) + 1;
    return std::pair<char *, mwSize>(static_cast<char *>(mxCalloc(len, 1)), len);
  };
  const auto [main_name, main_len] = name_buffer(prhs[0]);
  const auto [sm_name, sm_len] = name_buffer(prhs[1]);
  const auto [gsm_name, gsm_len] = name_buffer(prhs[2]);
  if (!main_name || mxGetString(prhs[0], main_name, main_len) != 0)
    fail("orvik:init:name", "Could not convert ORVIK coeff string data.");
  if (!sm_name || mxGetString(prhs[1], sm_name, sm_len) != 0)
    fail("orvik:init:name", "Could not convert SM->GEO parfile string data.");
  if (!gsm_name || mxGetString(prhs[2], gsm_name, gsm_len) != 0)
    fail("orvik:init:name", "Could not convert GSM->GEO parfiel string data.");

  tmodel *model = new_model_array(plhs);
  load_or_fail(
      // (structured bindings are captured by copy: clang 14 cannot capture them by reference)
      [&, main_name = main_name, sm_name = sm_name, gsm_name = gsm_name](char *message,
                                                                         std::size_t size) {
        return orvik_try_open_file_mp(main_name, sm_name, gsm_name, model, ORVIK_MODEL_NBYTES, 0,
                                      message, size);
      },
      "unexpected failure while loading the model", "model could not be loaded");
}
