// orvik-rotgen: writes the SM and GSM rotation coefficient files for the
// dipole of a main model.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "orvik/orvik.hpp"
#include "rotgen/rotgen.hpp"

namespace {

// Turns command-line options into a dipole and a set of fit options, runs the fit, then writes the
// requested files and prints the accuracy table. Control passes from main to run, which parses all
// arguments before it reads a model or starts any work. The dipole comes from a model file or from
// three numbers, and the fitted tables feed both the file writers and the check. Errors travel as
// exceptions to main, which turns them into exit codes.
const char *kUsage =
    "usage: orvik-rotgen (--model FILE | --g10 X --g11 X --h11 X) [options]\n"
    "\n"
    "Fits the SM and GSM rotation coefficient files of a fixed dipole axis.\n"
    "\n"
    "  --model FILE             main model file; its static g10, g11, h11 give the dipole\n"
    "  --g10 X --g11 X --h11 X  degree-1 internal coefficients (nT) at the model epoch\n"
    "  --sm FILE                write the SM rotation coefficient file\n"
    "  --gsm FILE               write the GSM rotation coefficient file\n"
    "  --span T0 T1             fit span in fday (default 0 3652.5, i.e. 2000.0 to 2010.0),\n"
    "                           within -18262 to 18263 (1950-01-01 to 2050-01-01)\n"
    "  --step DAYS              sampling step in days, a number or a fraction such as 1/48\n"
    "                           (default 1/48); the span must be a whole number of steps,\n"
    "                           at most 1000000000 of them\n"
    "  --threads N              worker threads (default: all); the output does not depend on it\n"
    "  --check N                print the accuracy of the tables at N random times\n"
    "  --quiet                  no progress line (progress updates are written only when\n"
    "                           standard error is a terminal)\n"
    "  --help                   this text\n"
    "  --version                print the version and exit\n"
    "\n"
    "fday counts days from 2000-01-01T00:00 UT.\n";

// Kept apart from other runtime errors so that main can answer with the usage text and exit code
// 2. It must be caught before std::exception, its base.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole text must be a number: strtod stops at the first character it can't use, and anything
// left there is refused, so "12x" fails.
double parse_number(const std::string &opt, const char *text) {
  std::string s = text;
  const auto slash = s.find('/');
  char *end = nullptr;
  // Fractions are read for --step alone, so that a step such as 1/48, which has no finite decimal
  // form, reaches the fit as the nearest double. "1/48" splits into 1 and 48 and gives 0.0208333.
  if (slash != std::string::npos && opt == "--step") {
    const std::string a = s.substr(0, slash), b = s.substr(slash + 1);
    const double num = std::strtod(a.c_str(), &end);
    if (a.empty() || *end) throw UsageError("bad number for " + opt + ": " + s);
    const double den = std::strtod(b.c_str(), &end);
    if (b.empty() || *end || den == 0.0) throw UsageError("bad number for " + opt + ": " + s);
    return num / den;
  }
  const double v = std::strtod(text, &end);
  // strtod also accepts "inf" and "nan" and returns infinity for 1e999, hence the test for a
  // finite value.
  if (s.empty() || *end || !std::isfinite(v)) throw UsageError("bad number for " + opt + ": " + s);
  return v;
}

void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a disk that fills up at the last write still shows in the
  // stream state tested next.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

int run(int argc, char **argv) {
  std::optional<double> g10, g11, h11;
  std::string sm_path, gsm_path, model_path;
  orvik::rotgen::FitOptions opt;
  int check = 0;
  bool quiet = false;

  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Looks ahead without moving i; the caller advances i after a successful read. The offset k
    // lets --span fetch two values.
    auto value = [&](int k = 1) -> const char * {
      if (i + k >= argc) throw UsageError("missing value for " + a);
      return argv[i + k];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("orvik-rotgen %s\n", orvik::version_string);
      return 0;
    } else if (a == "--g10") {
      g10 = parse_number(a, value()), ++i;
    } else if (a == "--g11") {
      g11 = parse_number(a, value()), ++i;
    } else if (a == "--h11") {
      h11 = parse_number(a, value()), ++i;
    } else if (a == "--model") {
      model_path = value(), ++i;
    } else if (a == "--sm") {
      sm_path = value(), ++i;
    } else if (a == "--gsm") {
      gsm_path = value(), ++i;
    } else if (a == "--span") {
      opt.t0 = parse_number(a, value(1));
      opt.t1 = parse_number(a, value(2));
      i += 2;
    } else if (a == "--step") {
      opt.step = parse_number(a, value()), ++i;
    } else if (a == "--threads") {
      const double n = parse_number(a, value());
      ++i;
      // The range and whole-number tests come before the cast, because converting an out-of-range
      // double to unsigned is undefined.
      if (n < 1 || n > 4096 || n != std::floor(n)) throw UsageError("bad thread count");
      opt.threads = static_cast<unsigned>(n);
    } else if (a == "--check") {
      const double n = parse_number(a, value());
      ++i;
      // The upper limit of 1e8 also keeps the count within a 32-bit int.
      if (n < 1 || n > 1e8 || n != std::floor(n)) throw UsageError("bad count for --check");
      check = static_cast<int>(n);
    } else if (a == "--quiet") {
      quiet = true;
    } else {
      throw UsageError("unknown option " + a);
    }
  }

  orvik::rotgen::Dipole dip;
  std::string source;
  if (!model_path.empty()) {
    if (g10 || g11 || h11) throw UsageError("give either --model or --g10, --g11, --h11");
    double epoch = 0.0;
    dip = orvik::rotgen::read_model_dipole(model_path, &epoch);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", epoch);
    source = "main model file " + model_path + " at epoch " + buf;
  } else {
    // The optionals record whether an option was given, so an explicit 0 for one coefficient
    // counts as given.
    if (!(g10 && g11 && h11))
      throw UsageError("give the dipole: --model FILE, or --g10, --g11 and --h11");
    dip = {*g10, *g11, *h11};
  }
  if (sm_path.empty() && gsm_path.empty() && check == 0)
    throw UsageError("nothing to do: give --sm FILE, --gsm FILE or --check N");

  // Called ahead of the fit to get the count for the messages; a bad span or step therefore throws
  // before a progress line is begun.
  const std::int64_t nsamples = orvik::rotgen::sample_count(opt.t0, opt.t1, opt.step);
  // Progress updates rewrite one line with \r: only on a terminal. Into a
  // file or pipe only the closing line is written.
  const bool live = !quiet && isatty(fileno(stderr)) == 1;
  if (live) {
    // Starting last at -1 lets 0% be printed. The percentage is truncated, so 0.999 shows as 99%,
    // and repeats of one value are dropped to limit terminal output. fit_tables makes the call
    // under its lock, so last needs none.
    opt.progress = [nsamples, last = -1](double frac) mutable {
      const int pct = static_cast<int>(100.0 * frac);
      if (pct == last) return;
      last = pct;
      std::fprintf(stderr, "\rorvik-rotgen: fitting %lld samples: %3d%%",
                   static_cast<long long>(nsamples), pct);
      std::fflush(stderr);
    };
  }
  const auto start = std::chrono::steady_clock::now();
  orvik::rotgen::Tables tables;
  try {
    tables = orvik::rotgen::fit_tables(dip, opt);
  } catch (...) {
    if (live) std::fputc('\n', stderr); // end the progress line
    throw;
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // On a terminal the leading \r puts this closing line over the progress line.
  if (!quiet)
    std::fprintf(stderr, "%sorvik-rotgen: fitted %lld samples in %.2f s on %u thread%s\n",
                 live ? "\r" : "", static_cast<long long>(nsamples), secs, tables.threads,
                 tables.threads == 1 ? "" : "s");

  // Output files are opened only after the fit has succeeded, so a failed fit leaves existing
  // files as they were.
  if (!sm_path.empty()) write_file(sm_path, orvik::rotgen::sm_file_text(tables, source));
  if (!gsm_path.empty()) write_file(gsm_path, orvik::rotgen::gsm_file_text(tables, source));
  if (check > 0) {
    // The fixed seed 1 makes repeated checks draw the same times and points, so figures from two
    // runs can be compared.
    const auto rows = orvik::rotgen::accuracy(tables, check, 1, opt.t0, opt.t1);
    std::printf("accuracy at %d random times in fday %g to %g (20 nT source, r = 6371.2 km):\n%s",
                check, opt.t0, opt.t1, orvik::rotgen::accuracy_text(rows).c_str());
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  int status = 0;
  try {
    status = run(argc, argv);
  } catch (const UsageError &e) {
    std::fprintf(stderr, "orvik-rotgen: %s\n\n%s", e.what(), kUsage);
    return 2;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "orvik-rotgen: %s\n", e.what());
    return 1;
  }
  // --help, --version and --check write to standard output: a text that
  // could not be written is an error.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "orvik-rotgen: cannot write to standard output: %s\n",
                 std::strerror(errno));
    return status == 0 ? 1 : status;
  }
  return status;
}
