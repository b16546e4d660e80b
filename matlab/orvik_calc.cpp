// orvik_calc: internal and external field of a model array at n points.
//
//   [bint, bext] = orvik_calc(m, fday, rad, theta, phi, est, ist, imf_by)
//
// bint is 4 x n (x, y, z, f), bext 3 x n (x, y, z); for one point they are
// 1 x 4 and 1 x 3. The drivers est, ist and imf_by are scalars or have one
// value per point. The model array is only read.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "mex_common.hpp"

using orvik::mex::fail;

namespace {

const char *const kOrdinal[8] = {"First", "Second", "Third",   "Fourth",
                                 "Fifth", "Sixth",  "Seventh", "Eighth"};

// The verbose echo (VERBOSE ON): the C entries, one point after the other on
// a scratch copy of the record, print what they evaluate; their values are
// the batch path's and are not used.
void echo(const orvik::Model &model, const orvik::PointSpans &ps, size_t n) {
  auto scratch = std::make_unique<tmodel>();
  std::memcpy(scratch.get(), model.record_data(), sizeof(tmodel));
  for (size_t k = 0; k < n; ++k) {
    const orvik::Point p = ps.at(k);
    if (!(std::isfinite(p.fday) && std::isfinite(p.rad) && std::isfinite(p.theta) &&
          std::isfinite(p.phi)))
      continue;
    double x, y, z, f;
    (void)orvik_internal_field_mp(scratch.get(), p.fday, p.rad, p.theta, p.phi, &x, &y, &z, &f);
    (void)orvik_external_field_mp(scratch.get(), p.fday, p.rad, p.theta, p.phi, p.est, p.ist,
                                  p.imf_by, &x, &y, &z);
  }
}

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
  if (!orvik::scalar_or_per_point(n_est, n))
    fail("orvik:calc:count", "Sixth par must be scalar or of same length then time par.");
  if (!orvik::scalar_or_per_point(n_ist, n))
    fail("orvik:calc:count", "Seventh par must be scalar or of same length then time par.");
  if (!orvik::scalar_or_per_point(n_imf, n))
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
  // Complex inputs: the data addresses give the real parts.
  const size_t n_in[8] = {0, n, n, n, n, n_est, n_ist, n_imf};
  const double *data[8] = {};
  for (int k = 1; k < 8; ++k)
    data[k] = mxGetPr(prhs[k]);
  auto input = [&](int k) { return std::span<const double>(data[k], n == 0 ? 0 : n_in[k]); };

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

  // The threaded batch path of the C++ API on a checked copy of the record
  // (the caller's array is only read). Its results equal those of the C
  // entries orvik_internal_field_mp and orvik_external_field_mp to the bit;
  // a position outside the domain (not finite, r <= 0, colatitude outside
  // 0..pi) gives NaN. An imported model of several intervals: each point on
  // the record of its time's interval (orvik_model_at, the rule of the C++
  // API), the points of one interval in one batch.
  size_t records = 0;
  double *array = orvik::mex::model_array_data(prhs[0], "First", &records);
  if (n == 0) {
    orvik::mex::with_model(prhs[0], "First", "orvik:calc:failed", [](const orvik::Model &) {});
    return; // two empty matrices, no evaluation
  }
  tmodel *recs = reinterpret_cast<tmodel *>(array);
  const int nrec = static_cast<int>(records);
  // The record of each point (host memory: freed by the host on an error),
  // a time equal to the one before taking its record again; how many
  // points each record has.
  size_t *record_of = nullptr;
  size_t *count = static_cast<size_t *>(mxCalloc(records, sizeof(size_t)));
  if (count == nullptr) fail("orvik:calc:memory", "Not enough memory for the results.");
  if (records == 1) {
    count[0] = n;
  } else {
    record_of = static_cast<size_t *>(mxCalloc(n, sizeof(size_t)));
    if (record_of == nullptr) fail("orvik:calc:memory", "Not enough memory for the results.");
    for (size_t k = 0; k < n; ++k) {
      record_of[k] = k > 0 && data[1][k] == data[1][k - 1]
                         ? record_of[k - 1]
                         : static_cast<size_t>(orvik_model_at(recs, nrec, data[1][k]) - recs);
      ++count[record_of[k]];
    }
  }

  for (size_t r = 0; r < records; ++r) {
    if (count[r] == 0) continue;
    orvik::mex::with_model(
        prhs[0], "First", "orvik:calc:failed",
        [&](const orvik::Model &model) {
          // The points of record r: all of them, or gathered.
          const size_t m = count[r];
          const bool all = m == n;
          std::vector<size_t> pick;
          if (!all)
            for (size_t k = 0; k < n; ++k)
              if (record_of[k] == r) pick.push_back(k);
          std::vector<double> in[8];
          auto gathered = [&](int i) {
            if (all) return input(i);
            if (n_in[i] == 1) return std::span<const double>(data[i], 1);
            in[i].resize(m);
            for (size_t j = 0; j < m; ++j)
              in[i][j] = data[i][pick[j]];
            return std::span<const double>(in[i]);
          };
          const orvik::PointSpans ps{gathered(1), gathered(2), gathered(3), gathered(4),
                                     gathered(5), gathered(6), gathered(7)};
          std::vector<double> rows(4 * m);
          auto row = [&](size_t c) { return std::span<double>(rows.data() + c * m, m); };
          // Component rows into columns of ncomp values (the output layout).
          auto scatter = [&](size_t ncomp, double *out) {
            for (size_t j = 0; j < m; ++j)
              for (size_t c = 0; c < ncomp; ++c)
                out[ncomp * (all ? j : pick[j]) + c] = rows[c * m + j];
          };
          model.evaluate(orvik::Source::internal, ps, {row(0), row(1), row(2), row(3)});
          scatter(4, bint);
          if (want_ext) {
            model.evaluate(orvik::Source::external, ps, {row(0), row(1), row(2)});
            scatter(3, bext);
          }
          if (model.verbose()) echo(model, ps, m);
        },
        r);
  }
}
