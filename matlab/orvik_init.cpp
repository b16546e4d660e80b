// orvik_init: loads a model from its three files into a new 1 x 56969 double
// array, the model array that orvik_control and orvik_calc take.
//
//   m = orvik_init(main_file, sm_file, gsm_file)
//
// A load that fails raises an error with the identifier orvik:load:<status>
// and the loader's message; the host process keeps running.
#include <cstdio>
#include <exception>
#include <utility>

#include "mex_common.hpp"

using orvik::mex::fail;

void mexFunction(int /*nlhs*/, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  orvik::mex::route_messages();
  if (nrhs != 3) fail("orvik:init:nargin", "Three input parameters required.");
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

  mxArray *array = mxCreateDoubleMatrix(1, ORVIK_MODEL_ARRAY_NUMEL, mxREAL);
  if (array == nullptr)
    fail("orvik:init:memory", "Not enough memory available for model structure");
  plhs[0] = array;
  tmodel *model = reinterpret_cast<tmodel *>(mxGetPr(array));

  char message[1024] = "";
  int status = -1;
  try {
    status = orvik_try_open_file_mp(main_name, sm_name, gsm_name, model, ORVIK_MODEL_NBYTES, 0,
                                    message, sizeof message);
  } catch (const std::exception &e) {
    status = -1;
    orvik::mex::copy_text(message, e.what());
  } catch (...) {
    status = -1;
    orvik::mex::copy_text(message, "unexpected failure while loading the model");
  }
  if (status != 0) {
    char text[sizeof message];
    orvik::mex::copy_text(text, message);
    if (text[0] == '\0') std::snprintf(text, sizeof text, "model could not be loaded");
    char id[32];
    if (status > 0)
      std::snprintf(id, sizeof id, "orvik:load:%d", status);
    else
      std::snprintf(id, sizeof id, "orvik:load:failed");
    // The array already in the output slot is released by the host.
    fail(id, text);
  }
}
