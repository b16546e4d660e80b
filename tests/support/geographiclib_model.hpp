// GeographicLib's SphericalHarmonic on the static Schmidt coefficients of
// degrees 1..N of a model record: the independent synthesis the tests and
// benchmarks compare with. SphericalHarmonic keeps pointers to its
// coefficient vectors, so they live in the same object (neither copied nor
// moved).
#pragma once

#include <algorithm>
#include <vector>

#include <GeographicLib/SphericalHarmonic.hpp>

#include "tmodel.h"

namespace orvik::testing {

struct GeographicLibModel {
  std::vector<double> C, S;
  GeographicLib::SphericalHarmonic sh;

  GeographicLibModel(const tmodel &m, int N, double a = 6371.2)
      : C((N + 1) * (N + 2) / 2, 0.0), S(N * (N + 1) / 2, 0.0),
        sh(fill(m, N, C, S), S, N, a, GeographicLib::SphericalHarmonic::SCHMIDT) {}
  GeographicLibModel(const GeographicLibModel &) = delete;
  GeographicLibModel &operator=(const GeographicLibModel &) = delete;

private:
  static const std::vector<double> &fill(const tmodel &m, int N, std::vector<double> &C,
                                         std::vector<double> &S) {
    for (int mm = 0; mm <= N; ++mm)
      for (int n = std::max(mm, 1); n <= N; ++n) {
        const int k = mm * N - mm * (mm - 1) / 2 + n;
        C[k] = m.g[indx(n, mm)];
        if (mm > 0) S[k - (N + 1)] = m.g[indx(n, -mm)];
      }
    return C;
  }
};

} // namespace orvik::testing
