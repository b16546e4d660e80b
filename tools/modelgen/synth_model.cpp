// orvik-synth-model: writes a seeded synthetic model (main model file and SM
// and GSM rotation files) for benchmarks and tests. Its coefficients are
// random numbers of realistic size, never model data.
//
//   orvik-synth-model [--seed N] [--degree N] [--sv-degree N] [--epoch Y]
//                     [--no-external] [--out DIR]
//
// Writes DIR/orvik-3.1.cof, DIR/sm2geo_coeff and DIR/gsm2geo_coeff (DIR
// defaults to "D"), the names the example programs read.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "modelgen/synthetic_model.hpp"

namespace {

// The caller picks the stream: standard output for --help, standard error after a bad option.
void usage(std::ostream &os) {
  os << "usage: orvik-synth-model [--seed N] [--degree N] [--sv-degree N] [--epoch Y]\n"
        "                         [--no-external] [--out DIR]\n"
        "Writes DIR/orvik-3.1.cof, DIR/sm2geo_coeff, DIR/gsm2geo_coeff (DIR default: D).\n"
        "Defaults: seed 1, degree 120, sv-degree 20, epoch 2005.0, external sections on.\n";
}

// strtoll reports overflow only through errno, which is therefore cleared first. The whole text
// must be a number within lo..hi, so "", "12x" and out-of-range values fail; v is overwritten even
// then.
bool parse_long(const char *s, long long lo, long long hi, long long &v) {
  errno = 0;
  char *end = nullptr;
  v = std::strtoll(s, &end, 10);
  return errno == 0 && end != s && *end == '\0' && v >= lo && v <= hi;
}

bool write_file(const std::filesystem::path &p, const std::string &text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a write that fails only at the end still shows in the stream
  // state tested next.
  out.close();
  if (!out) std::cerr << "orvik-synth-model: cannot write " << p.string() << "\n";
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv) {
  orvik::modelgen::SyntheticOptions o;
  std::string dir = "D";
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    // An option that is last on the line has no value, so its branch is passed over and it ends in
    // the final else.
    const bool has_value = k + 1 < argc;
    long long v = 0;
    if (a == "--help" || a == "-h") {
      usage(std::cout);
      return 0;
    } else if (a == "--no-external") {
      o.external = false;
    } else if (a == "--seed" && has_value && parse_long(argv[k + 1], 0, INT64_MAX, v)) {
      o.seed = static_cast<std::uint64_t>(v), ++k;
    } else if (a == "--degree" && has_value && parse_long(argv[k + 1], 1, MAX_0_DEG, v)) {
      o.deg_int = static_cast<int>(v), ++k;
    } else if (a == "--sv-degree" && has_value && parse_long(argv[k + 1], 0, MAX_V_DEG, v)) {
      o.deg_sv = static_cast<int>(v), ++k;
    } else if (a == "--epoch" && has_value) {
      char *end = nullptr;
      const double e = std::strtod(argv[k + 1], &end);
      // The range test is negated so that "nan", which strtod accepts, fails as well.
      if (end == argv[k + 1] || *end != '\0' || !(e >= 2000.0 && e <= 2010.0)) {
        std::cerr << "orvik-synth-model: --epoch needs a year from 2000.0 to 2010.0\n";
        return 2;
      }
      o.epoch = e, ++k;
    } else if (a == "--out" && has_value) {
      dir = argv[++k];
    } else {
      // Values that parse_long refuses arrive here too, so --degree 0 is reported as a bad option.
      std::cerr << "orvik-synth-model: bad or incomplete option " << a << "\n";
      usage(std::cerr);
      return 2;
    }
  }
  std::error_code ec;
  // A directory that already exists is no error.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::cerr << "orvik-synth-model: cannot create " << dir << ": " << ec.message() << "\n";
    return 1;
  }
  const std::filesystem::path d(dir);
  using namespace orvik::modelgen;
  // The && stops at the first file that fails, leaving earlier ones in place. The rotation files
  // receive only the seed; the degrees, the epoch and the external switch go to the main file
  // alone.
  const bool ok = write_file(d / "orvik-3.1.cof", main_file_text(synthetic_main_spec(o))) &&
                  write_file(d / "sm2geo_coeff", synthetic_sm_text(o.seed)) &&
                  write_file(d / "gsm2geo_coeff", synthetic_gsm_text(o.seed));
  return ok ? 0 : 1;
}
