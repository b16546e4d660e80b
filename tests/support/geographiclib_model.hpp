// GeographicLib's SphericalHarmonic on the static Schmidt coefficients of
// degrees 1..N of a model record: the independent synthesis the tests and
// benchmarks compare with. SphericalHarmonic keeps pointers to its
// coefficient vectors, so they live in the same object (neither copied nor
// moved).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <GeographicLib/SphericalHarmonic.hpp>

#include "tmodel.h"

namespace orvik::testing {

struct GeographicLibModel {
  std::vector<double> C, S;
  GeographicLib::SphericalHarmonic sh;

  GeographicLibModel(const tmodel &m, int N, double a = 6371.2)
      : C((N + 1) * (N + 2) / 2, 0.0), S(N * (N + 1) / 2, 0.0),
        sh(fill(m, N, C, S), S, N, a, GeographicLib::SphericalHarmonic::SCHMIDT), a_(a) {}
  GeographicLibModel(const GeographicLibModel &) = delete;
  GeographicLibModel &operator=(const GeographicLibModel &) = delete;

  // North, east, down field (nT) at radius r (km), colatitude theta and
  // longitude phi (radians): B = -a grad V.
  std::array<double, 3> field(double r, double theta, double phi) const {
    const double st = std::sin(theta), ct = std::cos(theta), sp = std::sin(phi), cp = std::cos(phi);
    double gx, gy, gz;
    sh(r * st * cp, r * st * sp, r * ct, gx, gy, gz);
    return {a_ * (gx * ct * cp + gy * ct * sp - gz * st), -a_ * (-gx * sp + gy * cp),
            a_ * (gx * st * cp + gy * st * sp + gz * ct)};
  }

private:
  double a_;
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
