// orvik_calc: internal and external field of a model array at n points.
//
//   [bint, bext] = orvik_calc(m, fday, rad, theta, phi, est, ist, imf_by)
//
// bint is 4 x n (x, y, z, f), bext 3 x n (x, y, z); for one point they are
// 1 x 4 and 1 x 3. The drivers est, ist and imf_by are scalars or have one
// value per point. The model array is only read.
#include <cstddef>
#include <exception>

#include "mex_common.hpp"

using orvik::mex::fail;

namespace {

const char *const kOrdinal[8] = {"First", "Second", "Third",   "Fourth",
                                 "Fifth", "Sixth",  "Seventh", "Eighth"};

// Value k of a driver that holds either one value or one per point.
inline double driver(const double *v, size_t count, size_t k) { return count == 1 ? v[0] : v[k]; }

} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  orvik::mex::route_messages();
  if (nrhs != 8) fail("orvik:calc:nargin", "Eight input parameters required.");
  if (!mxIsDouble(prhs[0])) fail("orvik:calc:type", "First parameter must be of type double.");
  if (!mxIsDouble(prhs[1])) fail("orvik:calc:type", "Second parameter must be of type double.");
  const size_t n = mxGetNumberOfElements(prhs[1]);
  const char *const count_msg = "Time and pos. var. must have same nr. of elements.";
  if (!mxIsDouble(prhs[2])) fail("orvik:calc:type", "Third parameter must be of type double.");
  if (mxGetNumberOfElements(prhs[2]) != n) fail("orvik:calc:count", count_msg);
  if (!mxIsDouble(prhs[3])) fail("orvik:calc:type", "Forth parameter must be of double type.");
  if (mxGetNumberOfElements(prhs[3]) != n) fail("orvik:calc:count", count_msg);
  if (!mxIsDouble(prhs[4])) fail("orvik:calc:type", "Fifth parameter must be of type double.");
  if (mxGetNumberOfElements(prhs[4]) != n) fail("orvik:calc:count", count_msg);
  if (!mxIsDouble(prhs[5])) fail("orvik:calc:type", "Sixth parameter must be of type double.");
  if (!mxIsDouble(prhs[6])) fail("orvik:calc:type", "Seventh parameter must be of type double.");
  if (!mxIsDouble(prhs[7])) fail("orvik:calc:type", "Eight parameter must be of type double.");
  const size_t n_est = mxGetNumberOfElements(prhs[5]);
  const size_t n_ist = mxGetNumberOfElements(prhs[6]);
  const size_t n_imf = mxGetNumberOfElements(prhs[7]);
  if (n_est != 1 && n_est != n)
    fail("orvik:calc:count", "Sixth par must be scalar or of same length then time par.");
  if (n_ist != 1 && n_ist != n)
    fail("orvik:calc:count", "Seventh par must be scalar or of same length then time par.");
  if (n_imf != 1 && n_imf != n)
    fail("orvik:calc:count", "Eighth par must be scalar or of same length then time par.");

  // A sparse array stores only its non-zero values, fewer than its element
  // count, so its data cannot be read point by point.
  for (int k = 1; k < 8; ++k) {
    if (mxIsSparse(prhs[k])) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "%s parameter must not be sparse.", kOrdinal[k]);
      fail("orvik:calc:sparse", msg);
    }
  }
  // The evaluations of a sound record write nothing into it.
  tmodel *model = orvik::mex::checked_model(prhs[0], "First");

  // Complex inputs: the data addresses give the real parts.
  const double *fday = mxGetPr(prhs[1]);
  const double *rad = mxGetPr(prhs[2]);
  const double *theta = mxGetPr(prhs[3]);
  const double *phi = mxGetPr(prhs[4]);
  const double *est = mxGetPr(prhs[5]);
  const double *ist = mxGetPr(prhs[6]);
  const double *imf_by = mxGetPr(prhs[7]);

  // Only the slots the host offers are filled: plhs has room for
  // max(nlhs, 1) outputs.
  const bool want_ext = nlhs >= 2;
  const size_t rows_int = n == 1 ? 1 : 4, cols_int = n == 1 ? 4 : n;
  const size_t rows_ext = n == 1 ? 1 : 3, cols_ext = n == 1 ? 3 : n;
  mxArray *out_int = mxCreateDoubleMatrix(rows_int, cols_int, mxREAL);
  if (out_int == nullptr) fail("orvik:calc:memory", "Not enough memory for the results.");
  plhs[0] = out_int;
  double *bint = mxGetPr(out_int);
  double *bext = nullptr;
  if (want_ext) {
    mxArray *out_ext = mxCreateDoubleMatrix(rows_ext, cols_ext, mxREAL);
    if (out_ext == nullptr) fail("orvik:calc:memory", "Not enough memory for the results.");
    plhs[1] = out_ext;
    bext = mxGetPr(out_ext);
  }

  bool failed = false;
  char what[256] = "";
  try {
    for (size_t k = 0; k < n; ++k) {
      double *i = bint + 4 * k;
      (void)orvik_internal_field_mp(model, fday[k], rad[k], theta[k], phi[k], &i[0], &i[1], &i[2],
                                    &i[3]);
      double scratch[3];
      double *e = want_ext ? bext + 3 * k : scratch;
      (void)orvik_external_field_mp(model, fday[k], rad[k], theta[k], phi[k], driver(est, n_est, k),
                                    driver(ist, n_ist, k), driver(imf_by, n_imf, k), &e[0], &e[1],
                                    &e[2]);
    }
  } catch (const std::exception &ex) {
    failed = true;
    orvik::mex::copy_text(what, ex.what());
  } catch (...) {
    failed = true;
    orvik::mex::copy_text(what, "unexpected failure in the field evaluation");
  }
  if (failed) fail("orvik:calc:failed", what);
}
