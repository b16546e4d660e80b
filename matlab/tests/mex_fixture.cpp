// Writes the model files the Octave tests load, and what the C entries give
// for them, into one folder:
//
//   model.cof, sm2geo_coeff, gsm2geo_coeff   a synthetic model (degree 40,
//                                            secular variation to degree 20,
//                                            all external sections, full-size
//                                            rotation tables)
//   bad_degree.cof, bad_epoch.cof,           main files the loader refuses
//   bad_code.cof                             (statuses 33, 32, 39)
//   record.bin                               the loaded record, 56968 doubles
//   golden.bin                               points and field values (doubles):
//     n, fday(n), rad(n), theta(n), phi(n), est(n), ist(n), imf_by(n),
//     internal 4 x n, external 3 x n   (as loaded)
//     internal 4 x n, external 3 x n   (after "DEGREE 1 14")
//   golden_many.bin                          the same layout (as loaded only)
//                                            for 20000 random points
//   golden_igrf14.bin                        the bundled IGRF-14 (every
//                                            interval) through the C++ API:
//     n, fday(n), rad(n), theta(n), phi(n), internal 4 x n (all degrees),
//     internal 4 x n (degrees 1..5)
//
// usage: orvik_mex_fixture <folder>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "modelgen/synthetic_model.hpp"
#include "orvik/orvik.hpp"
#include "orvik3d1.h"

namespace {

bool write_text(const std::filesystem::path &p, const std::string &text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

bool write_doubles(const std::filesystem::path &p, const std::vector<double> &v) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char *>(v.data()),
            static_cast<std::streamsize>(v.size() * sizeof(double)));
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv) {
  using namespace orvik::modelgen;
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvik_mex_fixture <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);

  SyntheticOptions opt;
  opt.seed = 7;
  opt.deg_int = 40;
  MainContent content = synthetic_main_spec(opt);
  bool ok = write_text(dir / "model.cof", main_file_text(content)) &&
            write_text(dir / "sm2geo_coeff", synthetic_sm_text(7)) &&
            write_text(dir / "gsm2geo_coeff", synthetic_gsm_text(7));

  MainContent bad_degree;
  bad_degree.deg_int = 121;
  bad_degree.deg_1st = 0;
  MainContent bad_epoch;
  bad_epoch.epoch = 2011.0;
  ok = ok && write_text(dir / "bad_degree.cof", main_file_text(bad_degree)) &&
       write_text(dir / "bad_epoch.cof", main_file_text(bad_epoch)) &&
       write_text(dir / "bad_code.cof", "Bogus section\n1 2 3\n");
  if (!ok) {
    std::fprintf(stderr, "cannot write into %s\n", dir.string().c_str());
    return 1;
  }

  static tmodel model;
  char msg[512] = "";
  const std::string main = (dir / "model.cof").string(), sm = (dir / "sm2geo_coeff").string(),
                    gsm = (dir / "gsm2geo_coeff").string();
  int status = orvik_try_open_file_mp(main.c_str(), sm.c_str(), gsm.c_str(), &model,
                                      ORVIK_MODEL_NBYTES, 0, msg, sizeof msg);
  if (status != 0) {
    std::fprintf(stderr, "load failed with status %d: %s\n", status, msg);
    return 1;
  }
  std::vector<double> record(ORVIK_MODEL_NBYTES / sizeof(double));
  std::memcpy(record.data(), &model, ORVIK_MODEL_NBYTES);

  // Points spread over the epoch range, heights, latitudes and longitudes.
  const std::vector<double> fday = {0.0, 1826.25, 2400.5, 3652.5, 1000.125, 3000.0, 1.75};
  const std::vector<double> rad = {6371.2, 6500.0, 6871.2, 7371.2, 6400.0, 12000.0, 6371.2};
  const std::vector<double> theta = {0.3, 1.2, 1.5707963267948966, 2.9, 0.01, 2.0, 3.1};
  const std::vector<double> phi = {0.0, -1.0, 2.5, 6.0, 4.0, -3.0, 1.0};
  const std::vector<double> est = {-20.0, 0.0, 5.5, -100.0, 12.0, 9999.0, -3.0};
  const std::vector<double> ist = {-10.0, 0.0, 2.0, -30.0, 4.0, 1.0, -1.5};
  const std::vector<double> imf = {3.0, 0.0, -4.5, 10.0, 1.0, -2.0, 0.25};
  const size_t n = fday.size();

  std::vector<double> out = {static_cast<double>(n)};
  for (const auto *v : {&fday, &rad, &theta, &phi, &est, &ist, &imf})
    out.insert(out.end(), v->begin(), v->end());
  auto evaluate = [&] {
    std::vector<double> bint(4 * n), bext(3 * n);
    for (size_t k = 0; k < n; ++k) {
      orvik_internal_field_mp(&model, fday[k], rad[k], theta[k], phi[k], &bint[4 * k],
                              &bint[4 * k + 1], &bint[4 * k + 2], &bint[4 * k + 3]);
      orvik_external_field_mp(&model, fday[k], rad[k], theta[k], phi[k], est[k], ist[k], imf[k],
                              &bext[3 * k], &bext[3 * k + 1], &bext[3 * k + 2]);
    }
    out.insert(out.end(), bint.begin(), bint.end());
    out.insert(out.end(), bext.begin(), bext.end());
  };
  evaluate();

  // Many random points (enough for every thread and lane of the batch path):
  // times 2000..2010, radii from the surface to 5 Earth radii, colatitudes
  // 0..pi, longitudes -2pi..2pi, drivers with Est switched off at some.
  std::vector<double> many = {20000.0};
  {
    const size_t m = 20000;
    std::mt19937_64 gen(20261221);
    auto uniform = [&](double lo, double hi) {
      return std::uniform_real_distribution<double>(lo, hi)(gen);
    };
    std::vector<double> in[7];
    for (auto &v : in)
      v.resize(m);
    for (size_t k = 0; k < m; ++k) {
      in[0][k] = uniform(0.0, 3652.5);
      in[1][k] = uniform(6371.2, 5 * 6371.2);
      in[2][k] = uniform(0.0, 3.141592653589793);
      in[3][k] = uniform(-6.283185307179586, 6.283185307179586);
      in[4][k] = k % 17 == 0 ? 9999.0 : uniform(-150.0, 50.0);
      in[5][k] = uniform(-30.0, 30.0);
      in[6][k] = uniform(-10.0, 10.0);
    }
    std::vector<double> bint(4 * m), bext(3 * m);
    for (size_t k = 0; k < m; ++k) {
      orvik_internal_field_mp(&model, in[0][k], in[1][k], in[2][k], in[3][k], &bint[4 * k],
                              &bint[4 * k + 1], &bint[4 * k + 2], &bint[4 * k + 3]);
      orvik_external_field_mp(&model, in[0][k], in[1][k], in[2][k], in[3][k], in[4][k], in[5][k],
                              in[6][k], &bext[3 * k], &bext[3 * k + 1], &bext[3 * k + 2]);
    }
    for (const auto &v : in)
      many.insert(many.end(), v.begin(), v.end());
    many.insert(many.end(), bint.begin(), bint.end());
    many.insert(many.end(), bext.begin(), bext.end());
  }

  orvik_control(&model, "DEGREE 1 14");
  evaluate();

  // IGRF-14 at times in every interval, at the epochs, before the first and
  // after the last, evaluated by the C++ API (which picks each time's
  // interval).
  std::vector<double> igrf;
  try {
    orvik::Model m = orvik::Model::named("igrf14");
    std::vector<double> t = {orvik::day_from_decimal_year(1890.0),
                             orvik::day_from_decimal_year(2035.0)};
    for (double start : m.interval_epochs())
      for (double dt : {0.0, -0.5, 700.25})
        t.push_back(start + dt);
    const size_t ni = t.size();
    std::vector<double> r(ni), th(ni), ph(ni);
    for (size_t k = 0; k < ni; ++k) {
      r[k] = 6371.2 + 37.0 * static_cast<double>(k % 5);
      th[k] = 0.05 + 3.0 * static_cast<double>(k) / static_cast<double>(ni);
      ph[k] = -3.0 + 0.7 * static_cast<double>(k);
    }
    igrf = {static_cast<double>(ni)};
    for (const auto *v : {&t, &r, &th, &ph})
      igrf.insert(igrf.end(), v->begin(), v->end());
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) m.set_degree_range(1, 5);
      for (size_t k = 0; k < ni; ++k) {
        const orvik::Field f = m.internal(t[k], r[k], th[k], ph[k]);
        igrf.insert(igrf.end(), {f.x, f.y, f.z, f.f});
      }
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "igrf14: %s\n", e.what());
    return 1;
  }

  if (!write_doubles(dir / "record.bin", record) || !write_doubles(dir / "golden.bin", out) ||
      !write_doubles(dir / "golden_many.bin", many) ||
      !write_doubles(dir / "golden_igrf14.bin", igrf)) {
    std::fprintf(stderr, "cannot write into %s\n", dir.string().c_str());
    return 1;
  }
  return 0;
}
