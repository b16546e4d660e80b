// orvik_control: applies one control command to a model array.
//
//   orvik_control(m, cmd)       changes m in place (and every copy sharing
//                               its data), returns nothing
//   m2 = orvik_control(m, cmd)  returns a changed copy; m stays untouched
//
// Whether the command is understood is reported on the console by the
// library; its status does not reach the caller.
#include <cstring>
#include <exception>

#include "mex_common.hpp"

using orvik::mex::fail;

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  orvik::mex::route_messages();
  if (nrhs != 2) fail("orvik:control:nargin", "Two input parameters required.");
  if (!mxIsDouble(prhs[0])) fail("orvik:control:type", "First parameter must be of type double.");
  if (!mxIsChar(prhs[1])) fail("orvik:control:type", "Second parameter must be of type string.");

  const size_t n = mxGetM(prhs[1]) * mxGetN(prhs[1]);
  char *command = static_cast<char *>(mxCalloc(n + 1, 1));
  if (command == nullptr) fail("orvik:control:memory", "Not enough memory for the command.");
  if (mxGetString(prhs[1], command, n + 1) != 0)
    fail("orvik:control:command", "Could not convert command string data.");

  // The record is checked on a copy (every record of an imported model of
  // several intervals); the command then acts on the array's own storage
  // through the C entry, with the command language's own rules.
  size_t records = 0;
  (void)orvik::mex::model_array_data(prhs[0], "First", &records);
  for (size_t r = 0; r < records; ++r)
    orvik::mex::with_model(
        prhs[0], "First", "orvik:control:failed", [](const orvik::Model &) {}, r);
  tmodel *model = reinterpret_cast<tmodel *>(mxGetPr(prhs[0]));
  if (nlhs > 1) fail("orvik:control:nargout", "orvik_control returns at most one output.");

  if (nlhs == 1) {
    // Safe form: work on a copy and hand it back.
    const size_t numel = orvik::mex::numel_of_records(records);
    mxArray *copy = mxCreateDoubleMatrix(1, numel, mxREAL);
    if (copy == nullptr) fail("orvik:control:memory", "Not enough memory for the model copy.");
    std::memcpy(mxGetPr(copy), mxGetPr(prhs[0]), numel * sizeof(double));
    plhs[0] = copy;
    model = reinterpret_cast<tmodel *>(mxGetPr(copy));
  }

  bool failed = false;
  char what[256] = "";
  try {
    (void)orvik_control(model, command);
  } catch (const std::exception &e) {
    failed = true;
    orvik::mex::copy_text(what, e.what());
  } catch (...) {
    failed = true;
    orvik::mex::copy_text(what, "unexpected failure in the control command");
  }
  if (failed) fail("orvik:control:failed", what);
  // The command acted on the first record; the others of an imported model
  // take its control slots (as the C++ API applies a command to every
  // interval).
  for (size_t r = 1; r < records; ++r) {
    std::memcpy(model[r].control, model[0].control, sizeof model[0].control);
    std::memcpy(model[r].default_control, model[0].default_control,
                sizeof model[0].default_control);
    model[r].verbose = model[0].verbose;
  }
}
