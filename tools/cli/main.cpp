// orvik: evaluates the field model at the points of a CSV file (or standard
// input) and writes CSV with the field components and elements.
//
// The input is read in blocks; each block is parsed, evaluated and printed
// with all threads (parsing and printing are split over threads as well), so
// that the evaluation dominates the run time.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "orvik/orvik.hpp"
#include "orvik3d1.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class TimeFormat { automatic, iso, year, day };

struct Settings {
  std::string input = "-", output = "-";
  std::string model_dir, main_file, sm_file, gsm_file;
  bool geocentric = false, radians = false, skip_invalid = false;
  TimeFormat time_format = TimeFormat::automatic;
  std::string at;
  orvik::Source source = orvik::Source::total;
  std::pair<int, int> degree{1, 0};
  bool has_degree = false;
  double est = 0, ist = 0, imf_by = 0;
  std::vector<std::string> commands;
  bool no_sm = false, no_sm_ind = false, no_est = false, no_ist = false, no_gsm = false,
       no_gsm_ind = false, no_imfby = false, no_imfby_ind = false, no_est_fac = false;
  bool verbose = false;
  int precision = 4;
  bool exact = false;
  unsigned threads = 0;
  bool timing = false, no_progress = false;
  std::size_t block_bytes = 1 << 22;
};

// Positions of the recognised columns in the header (-1: absent).
struct Layout {
  std::size_t nfields = 0;
  int time = -1, lat = -1, colat = -1, lon = -1, height = -1, radius = -1;
  int est = -1, ist = -1, imfby = -1;
  TimeFormat time_format = TimeFormat::iso;
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Splits a CSV line into fields; a field in double quotes may hold commas.
// Returns false for an unterminated quote.
bool split_fields(std::string_view line, std::vector<std::string_view> &out) {
  out.clear();
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
      ++i;
    if (i < line.size() && line[i] == '"') {
      const std::size_t start = ++i;
      for (;;) {
        if (i >= line.size()) return false;
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      out.push_back(line.substr(start, i - start));
      ++i;
      while (i < line.size() && line[i] != ',')
        ++i;
    } else {
      const std::size_t start = i;
      while (i < line.size() && line[i] != ',')
        ++i;
      out.push_back(trim(line.substr(start, i - start)));
    }
    if (i >= line.size()) return true;
    ++i; // the comma
  }
}

bool parse_number(std::string_view s, double &v) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return false;
  }
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Reads the header line and finds the columns.
std::optional<std::string> read_header(std::string_view line, const Settings &opt, Layout &L) {
  std::vector<std::string_view> f;
  if (!split_fields(line, f)) return "unterminated quote in the header";
  L = Layout{};
  L.nfields = f.size();
  TimeFormat from_name = TimeFormat::iso;
  auto set = [&](int &slot, std::size_t k, const char *what) -> std::optional<std::string> {
    if (slot >= 0) return std::string("two columns for the ") + what;
    slot = static_cast<int>(k);
    return std::nullopt;
  };
  static const std::map<std::string, int> names = {
      {"time", 0},         {"date", 0},      {"datetime", 0},   {"t", 0},      {"year", 1},
      {"decimal_year", 1}, {"fday", 2},      {"day", 2},        {"days", 2},   {"lat", 3},
      {"latitude", 3},     {"colat", 4},     {"colatitude", 4}, {"theta", 4},  {"lon", 5},
      {"long", 5},         {"longitude", 5}, {"phi", 5},        {"height", 6}, {"h", 6},
      {"alt", 6},          {"altitude", 6},  {"r", 7},          {"rad", 7},    {"radius", 7},
      {"est", 8},          {"ist", 9},       {"imf_by", 10},    {"imfby", 10}, {"imf-by", 10}};
  for (std::size_t k = 0; k < f.size(); ++k) {
    const auto it = names.find(lower(trim(f[k])));
    if (it == names.end()) continue; // passed through
    std::optional<std::string> err;
    switch (it->second) {
    case 0:
      err = set(L.time, k, "time"), from_name = TimeFormat::iso;
      break;
    case 1:
      err = set(L.time, k, "time"), from_name = TimeFormat::year;
      break;
    case 2:
      err = set(L.time, k, "time"), from_name = TimeFormat::day;
      break;
    case 3:
      err = set(L.lat, k, "latitude");
      break;
    case 4:
      err = set(L.colat, k, "colatitude");
      break;
    case 5:
      err = set(L.lon, k, "longitude");
      break;
    case 6:
      err = set(L.height, k, "height");
      break;
    case 7:
      err = set(L.radius, k, "radius");
      break;
    case 8:
      err = set(L.est, k, "Est");
      break;
    case 9:
      err = set(L.ist, k, "Ist");
      break;
    default:
      err = set(L.imfby, k, "IMF-By");
      break;
    }
    if (err) return err;
  }
  L.time_format = opt.time_format == TimeFormat::automatic ? from_name : opt.time_format;
  if (L.time < 0 && opt.at.empty())
    return "no time column (time, date, year or fday) and no --at TIME";
  if (L.lon < 0) return "no longitude column (lon or longitude)";
  if (!opt.geocentric) {
    if (L.lat < 0) return "no latitude column (lat or latitude) for geodetic input";
    if (L.height < 0)
      return "no height column (height or alt, km) for geodetic input; for a radius use "
             "--geocentric";
  } else {
    if (L.lat < 0 && L.colat < 0) return "no latitude or colatitude column for geocentric input";
    if (L.lat >= 0 && L.colat >= 0) return "both latitude and colatitude columns";
    if (L.radius < 0) return "no radius column (r or radius, km) for geocentric input";
  }
  return std::nullopt;
}

bool parse_time(std::string_view s, TimeFormat fmt, double &day) {
  s = trim(s);
  if (fmt == TimeFormat::iso) {
    if (auto d = orvik::try_day_from_iso(s)) {
      day = *d;
      return true;
    }
    // NaN passes through.
    double v;
    if (parse_number(s, v) && std::isnan(v)) {
      day = v;
      return true;
    }
    return false;
  }
  double v;
  if (!parse_number(s, v)) return false;
  day = fmt == TimeFormat::year ? orvik::day_from_decimal_year(v) : v;
  return true;
}

// One block of input lines and everything computed for it.
struct Block {
  std::vector<std::string_view> lines;
  std::vector<long> lineno;
  std::vector<double> fday, rad, theta, phi, est, ist, imfby, cpsi, spsi;
  std::vector<double> x, y, z;
  std::vector<char> ok;
  std::vector<std::string> error;
  std::vector<std::string> text; // formatted output per thread chunk

  void resize(std::size_t n) {
    for (auto *v : {&fday, &rad, &theta, &phi, &est, &ist, &imfby, &cpsi, &spsi, &x, &y, &z})
      v->resize(n);
    ok.assign(n, 1);
    error.assign(n, std::string());
  }
};

// Splits [0, n) into `parts` contiguous ranges and runs fn(part, begin, end)
// on one thread each.
template <class Fn> void split_run(std::size_t n, unsigned parts, Fn fn) {
  parts = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(parts, n / 512)));
  if (parts <= 1) {
    fn(0u, std::size_t{0}, n);
    return;
  }
  std::vector<std::thread> pool;
  for (unsigned p = 1; p < parts; ++p) {
    try {
      pool.emplace_back(fn, p, n * p / parts, n * (p + 1) / parts);
    } catch (const std::system_error &) {
      for (auto &t : pool)
        t.join();
      pool.clear();
      fn(0u, std::size_t{0}, n); // run everything here instead
      return;
    }
  }
  fn(0u, std::size_t{0}, n / parts);
  for (auto &t : pool)
    t.join();
}

class Evaluator {
public:
  Evaluator(const Settings &s, const orvik::Model &m, const Layout &L, unsigned threads)
      : s_(s), model_(m), L_(L), threads_(threads) {
    if (L_.time < 0) {
      if (!parse_time(s_.at, L_.time_format, at_day_))
        throw std::runtime_error("--at " + s_.at + ": not a time in the chosen format");
    }
  }

  // Parses line k of the block into its arrays; false with a message on a
  // malformed line.
  bool parse_line(Block &b, std::size_t k, std::vector<std::string_view> &f) const {
    auto fail = [&](std::string msg) {
      b.ok[k] = 0;
      b.error[k] = std::move(msg);
      b.fday[k] = b.rad[k] = b.theta[k] = b.phi[k] = kNaN;
      b.est[k] = b.ist[k] = b.imfby[k] = 0.0;
      b.cpsi[k] = 1.0, b.spsi[k] = 0.0;
      return false;
    };
    if (!split_fields(b.lines[k], f)) return fail("unterminated quote");
    if (f.size() != L_.nfields)
      return fail("expected " + std::to_string(L_.nfields) + " fields, found " +
                  std::to_string(f.size()));
    auto num = [&](int col, const char *what, double &v) -> std::optional<std::string> {
      if (parse_number(f[static_cast<std::size_t>(col)], v)) return std::nullopt;
      return std::string("cannot read the ") + what + " \"" +
             std::string(f[static_cast<std::size_t>(col)]) + "\"";
    };
    double day = at_day_;
    if (L_.time >= 0 && !parse_time(f[static_cast<std::size_t>(L_.time)], L_.time_format, day))
      return fail(std::string("cannot read the time \"") +
                  std::string(f[static_cast<std::size_t>(L_.time)]) + "\" (expected " +
                  (L_.time_format == TimeFormat::iso ? "an ISO-8601 date such as 2005-06-30T12:00"
                   : L_.time_format == TimeFormat::year ? "a decimal year"
                                                        : "a day count") +
                  ")");
    const double ang = s_.radians ? 1.0 / kDeg : 1.0; // factor to degrees
    double lon, a, hr;
    if (auto e = num(L_.lon, "longitude", lon)) return fail(*e);
    const bool colat = L_.colat >= 0;
    if (auto e = num(colat ? L_.colat : L_.lat, colat ? "colatitude" : "latitude", a))
      return fail(*e);
    if (auto e =
            num(s_.geocentric ? L_.radius : L_.height, s_.geocentric ? "radius" : "height", hr))
      return fail(*e);
    const double a_in = a, lon_in = lon; // as given, for radians in geocentric input
    a *= ang;
    lon *= ang;
    if (colat ? (a < 0.0 || a > 180.0) : (a < -90.0 || a > 90.0))
      return fail(std::string(colat ? "colatitude" : "latitude") + " out of range");
    if (s_.geocentric && hr <= 0.0) return fail("radius not positive");
    double est = s_.est, ist = s_.ist, by = s_.imf_by;
    if (L_.est >= 0)
      if (auto e = num(L_.est, "Est", est)) return fail(*e);
    if (L_.ist >= 0)
      if (auto e = num(L_.ist, "Ist", ist)) return fail(*e);
    if (L_.imfby >= 0)
      if (auto e = num(L_.imfby, "IMF-By", by)) return fail(*e);
    b.fday[k] = day;
    b.est[k] = est, b.ist[k] = ist, b.imfby[k] = by;
    if (s_.geocentric) {
      b.rad[k] = hr;
      if (s_.radians) {
        b.theta[k] = colat ? a_in : std::numbers::pi / 2 - a_in;
        b.phi[k] = lon_in;
      } else {
        b.theta[k] = (colat ? a : 90.0 - a) * kDeg;
        b.phi[k] = std::isnan(lon) ? lon : std::remainder(lon, 360.0) * kDeg;
      }
      b.cpsi[k] = 1.0, b.spsi[k] = 0.0;
    } else {
      const orvik::Geocentric g = orvik::geocentric_from_geodetic(a, lon, hr);
      b.rad[k] = g.rad, b.theta[k] = g.theta, b.phi[k] = g.phi;
      b.cpsi[k] = g.cos_psi, b.spsi[k] = g.sin_psi;
    }
    return true;
  }

  void parse(Block &b) const {
    b.resize(b.lines.size());
    split_run(b.lines.size(), threads_, [&](unsigned, std::size_t lo, std::size_t hi) {
      std::vector<std::string_view> f;
      for (std::size_t k = lo; k < hi; ++k)
        parse_line(b, k, f);
    });
  }

  void evaluate(Block &b, std::size_t n) const {
    orvik::PointSpans in{{b.fday.data(), n}, {b.rad.data(), n}, {b.theta.data(), n},
                         {b.phi.data(), n},  {b.est.data(), n}, {b.ist.data(), n},
                         {b.imfby.data(), n}};
    orvik::FieldSpans out{{b.x.data(), n}, {b.y.data(), n}, {b.z.data(), n}, {}};
    model_.evaluate(s_.source, in, out, orvik::BatchOptions{threads_});
  }

  void format(Block &b, std::size_t n) const {
    const unsigned parts =
        static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads_, n / 512)));
    b.text.resize(parts);
    for (auto &t : b.text)
      t.clear(); // keeps the buffers of the last block
    split_run(n, parts, [&](unsigned p, std::size_t lo, std::size_t hi) {
      std::string &out = b.text[p];
      out.reserve((hi - lo) * (b.lines.empty() ? 64 : b.lines[lo].size() + 90));
      for (std::size_t k = lo; k < hi; ++k) {
        if (!b.ok[k]) continue;
        std::string_view line = b.lines[k];
        while (!line.empty() && line.back() == '\r')
          line.remove_suffix(1);
        out.append(line);
        const orvik::Vector v =
            orvik::to_geodetic_frame(orvik::Vector{b.x[k], b.y[k], b.z[k]},
                                     orvik::Geocentric{0, 0, 0, b.cpsi[k], b.spsi[k]});
        const orvik::Elements e = orvik::elements(v);
        for (double value : {v.x, v.y, v.z, e.f, e.h, e.d, e.i}) {
          out += ',';
          put(out, value);
        }
        out += '\n';
      }
    });
  }

private:
  void put(std::string &out, double v) const {
    if (std::isnan(v)) {
      out += "NaN";
      return;
    }
    char buf[64];
    const auto r =
        s_.exact ? std::to_chars(buf, buf + sizeof buf, v)
                 : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, s_.precision);
    // No "-0.0000": a value that rounds to zero prints without a sign.
    const char *start = buf;
    if (buf[0] == '-' && std::all_of(buf + 1, r.ptr, [](char c) { return c == '0' || c == '.'; }))
      start = buf + 1;
    out.append(start, static_cast<std::size_t>(r.ptr - start));
  }

  const Settings &s_;
  const orvik::Model &model_;
  const Layout &L_;
  unsigned threads_;
  double at_day_ = kNaN;
};

using Clock = std::chrono::steady_clock;
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void stderr_sink(const char *text, void *) { std::fputs(text, stderr); }

int run(const Settings &s) {
  orvik_set_message_sink(stderr_sink, nullptr);
  const unsigned threads =
      s.threads ? s.threads : std::max(1u, std::thread::hardware_concurrency());

  // The model.
  if (s.model_dir.empty() && (s.main_file.empty() || s.sm_file.empty() || s.gsm_file.empty())) {
    std::fprintf(stderr, "orvik: give the model as --model-dir DIR or as --main FILE --sm FILE "
                         "--gsm FILE (see --help)\n");
    return 2;
  }
  std::optional<orvik::Model> model;
  try {
    const orvik::ModelPaths paths = s.model_dir.empty()
                                        ? orvik::ModelPaths{s.main_file, s.sm_file, s.gsm_file}
                                        : orvik::ModelPaths::in_directory(s.model_dir);
    model.emplace(paths, s.verbose);
  } catch (const orvik::Error &e) {
    std::fprintf(stderr, "orvik: cannot load the model: %s (status %d)\n", e.what(), e.status());
    return 3;
  }
  try {
    using P = orvik::ExternalPart;
    const std::pair<bool, P> parts[] = {{s.no_sm, P::sm},
                                        {s.no_sm_ind, P::sm_induced},
                                        {s.no_est, P::est},
                                        {s.no_ist, P::ist},
                                        {s.no_gsm, P::gsm},
                                        {s.no_gsm_ind, P::gsm_induced},
                                        {s.no_imfby, P::imf_by},
                                        {s.no_imfby_ind, P::imf_by_induced},
                                        {s.no_est_fac, P::est_factor}};
    for (const auto &[off, part] : parts)
      if (off) model->set_part(part, false);
    if (s.has_degree) model->set_degree_range(s.degree.first, s.degree.second);
    for (const auto &c : s.commands)
      model->command(c);
  } catch (const orvik::Error &e) {
    std::fprintf(stderr, "orvik: %s\n", e.what());
    return 2;
  }

  // Input and output.
  FILE *in = stdin;
  if (s.input != "-") {
    in = std::fopen(s.input.c_str(), "rb");
    if (!in) {
      std::fprintf(stderr, "orvik: cannot open %s: %s\n", s.input.c_str(), std::strerror(errno));
      return 1;
    }
  }
  FILE *out = stdout;
  if (s.output != "-") {
    out = std::fopen(s.output.c_str(), "wb");
    if (!out) {
      std::fprintf(stderr, "orvik: cannot create %s: %s\n", s.output.c_str(), std::strerror(errno));
      if (in != stdin) std::fclose(in);
      return 1;
    }
  }
  long long total_bytes = -1;
  {
    struct stat st;
    if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode)) total_bytes = st.st_size;
  }
  const bool tty = !s.no_progress && isatty(STDERR_FILENO);
  bool progress = tty && total_bytes >= (8 << 20);

  Clock::duration t_read{}, t_parse{}, t_eval{}, t_print{};
  std::string buf;
  std::size_t begin = 0; // start of the unprocessed text in buf
  long lineno = 0;
  long long consumed = 0, points = 0, skipped = 0;
  bool header_done = false, eof = false;
  Layout L;
  std::optional<Evaluator> ev;
  Block b;
  int status = 0;
  const auto t_start = Clock::now();
  auto last_progress = t_start;

  auto show_progress = [&]() {
    if (total_bytes > 0) {
      const int pct = static_cast<int>(100.0 * static_cast<double>(consumed) /
                                       static_cast<double>(std::max(1LL, total_bytes)));
      const int bar = std::clamp(pct, 0, 100) * 30 / 100;
      std::fprintf(stderr, "\rorvik: [%.*s%*s] %3d%%  %lld points", bar,
                   "==============================", 30 - bar, "", pct, points);
    } else {
      std::fprintf(stderr, "\rorvik: %lld points", points);
    }
    std::fflush(stderr);
  };

  while (!eof && status == 0) {
    auto t0 = Clock::now();
    buf.erase(0, begin);
    begin = 0;
    const std::size_t old = buf.size();
    buf.resize(old + s.block_bytes);
    const std::size_t got = std::fread(buf.data() + old, 1, s.block_bytes, in);
    buf.resize(old + got);
    if (got == 0) {
      if (std::ferror(in)) {
        std::fprintf(stderr, "orvik: read error on %s\n", s.input.c_str());
        status = 1;
        break;
      }
      eof = true;
    }
    // Whole lines only, except at the end of the input.
    std::size_t end = buf.size();
    if (!eof) {
      const std::size_t nl = buf.rfind('\n');
      if (nl == std::string::npos) continue;
      end = nl + 1;
    }
    b.lines.clear();
    b.lineno.clear();
    std::size_t pos = 0;
    while (pos < end) {
      std::size_t nl = buf.find('\n', pos);
      if (nl == std::string::npos || nl >= end) nl = end;
      std::string_view line(buf.data() + pos, nl - pos);
      pos = nl + 1;
      ++lineno;
      const std::string_view t = trim(line);
      if (t.empty() || t.front() == '#') continue;
      if (!header_done) {
        if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3); // byte order mark
        if (auto err = read_header(line, s, L)) {
          std::fprintf(stderr, "orvik: line %ld: %s\n", lineno, err->c_str());
          status = 1;
          break;
        }
        try {
          ev.emplace(s, *model, L, threads);
        } catch (const std::exception &e) {
          std::fprintf(stderr, "orvik: %s\n", e.what());
          status = 2;
          break;
        }
        std::string head(line);
        while (!head.empty() && head.back() == '\r')
          head.pop_back();
        head += ",X,Y,Z,F,H,D,I\n";
        std::fwrite(head.data(), 1, head.size(), out);
        header_done = true;
        continue;
      }
      b.lines.push_back(line);
      b.lineno.push_back(lineno);
    }
    begin = std::min(end, buf.size());
    consumed += static_cast<long long>(end);
    auto t1 = Clock::now();
    t_read += t1 - t0;
    if (status != 0 || b.lines.empty()) continue;

    ev->parse(b);
    std::size_t n = b.lines.size();
    for (std::size_t k = 0; k < b.lines.size(); ++k) {
      if (b.ok[k]) continue;
      if (s.skip_invalid) {
        std::fprintf(stderr, "orvik: line %ld: %s (skipped)\n", b.lineno[k], b.error[k].c_str());
        ++skipped;
      } else {
        std::fprintf(stderr, "orvik: line %ld: %s\n", b.lineno[k], b.error[k].c_str());
        n = k; // the lines before it are still written
        status = 1;
        break;
      }
    }
    auto t2 = Clock::now();
    t_parse += t2 - t1;
    ev->evaluate(b, n);
    auto t3 = Clock::now();
    t_eval += t3 - t2;
    ev->format(b, n);
    for (const auto &piece : b.text)
      std::fwrite(piece.data(), 1, piece.size(), out);
    auto t4 = Clock::now();
    t_print += t4 - t3;
    for (std::size_t k = 0; k < n; ++k)
      points += b.ok[k];

    if (tty && !progress && points >= 200000) progress = true; // a long pipe
    if (progress && t4 - last_progress > std::chrono::milliseconds(200)) {
      last_progress = t4;
      show_progress();
    }
  }
  if (progress) {
    show_progress();
    std::fputc('\n', stderr);
  }
  if (status == 0 && !header_done) {
    std::fprintf(stderr, "orvik: the input has no header line\n");
    status = 1;
  }
  if (skipped) std::fprintf(stderr, "orvik: skipped %lld invalid lines\n", skipped);
  if (std::fflush(out) != 0) {
    std::fprintf(stderr, "orvik: write error\n");
    status = status ? status : 1;
  }
  if (s.timing)
    std::fprintf(stderr,
                 "orvik: %lld points, %u threads: read %.3f s, parse %.3f s, evaluate %.3f s, "
                 "print %.3f s, total %.3f s\n",
                 points, threads, seconds(t_read), seconds(t_parse), seconds(t_eval),
                 seconds(t_print), seconds(Clock::now() - t_start));
  if (in != stdin) std::fclose(in);
  if (out != stdout) std::fclose(out);
  return status;
}

} // namespace

int main(int argc, char **argv) {
  Settings s;
  CLI::App app{
      "orvik - evaluates the orvik geomagnetic field model at the points of a CSV file.\n\n"
      "Reads points (time, position and optionally the activity drivers Est, Ist and\n"
      "IMF-By) as CSV from INPUT or standard input and writes them to standard output\n"
      "with the field: X (north), Y (east), Z (down) in nT, then F (total intensity)\n"
      "and H (horizontal intensity) in nT, D (declination) and I (inclination) in\n"
      "degrees. With geodetic input (the default) X and Z are in the geodetic frame\n"
      "(north along the ellipsoid, down along its normal); with --geocentric in the\n"
      "geocentric frame.",
      "orvik"};
  app.footer(
      "INPUT COLUMNS\n"
      "  The first line that is not blank or a comment (#) is a header naming the columns\n"
      "  (case does not matter, columns may come in any order, other columns are passed\n"
      "  through):\n"
      "    time, date, datetime, t   ISO-8601 UTC, e.g. 2005-06-30T12:00Z (or see --time)\n"
      "    year, decimal_year        decimal year (365.25-day years from 2000.0)\n"
      "    fday, day, days           days from 2000-01-01T00:00 UT\n"
      "    lat, latitude             geodetic (WGS84) latitude; with --geocentric geocentric\n"
      "    colat, colatitude, theta  geocentric colatitude (--geocentric only)\n"
      "    lon, long, longitude, phi east longitude\n"
      "    height, h, alt, altitude  height above the WGS84 ellipsoid, km (geodetic input)\n"
      "    r, rad, radius            geocentric radius, km (--geocentric)\n"
      "    est, ist, imf_by          activity drivers in nT (else --est, --ist, --imf-by)\n"
      "  NaN in an input gives NaN in the output. A malformed line is reported with its\n"
      "  line number on standard error and ends the run with exit status 1 (the lines\n"
      "  before it are written); with --skip-invalid it is reported and skipped.\n\n"
      "EXAMPLE\n"
      "  printf 'station,lat,lon,height,time\\nNGK,52.07,12.68,0.078,2005-06-30T12:00\\n' \\\n"
      "    | orvik --model-dir D --degree 1 13\n\n"
      "EXIT STATUS\n"
      "  0 success, 1 malformed input or I/O error, 2 usage error or illegal command,\n"
      "  3 the model could not be loaded.");
  app.get_formatter()->column_width(34);

  app.add_option("INPUT", s.input, "CSV file of points; - or none: standard input")
      ->type_name("FILE");
  app.add_option("-o,--output", s.output, "write the result to FILE, not standard output")
      ->type_name("FILE");

  auto *dir = app.add_option("-m,--model-dir", s.model_dir,
                             "directory with orvik-3.1.cof, sm2geo_coeff, gsm2geo_coeff")
                  ->type_name("DIR")
                  ->group("Model");
  auto *mainf = app.add_option("--main", s.main_file, "main model coefficient file")
                    ->type_name("FILE")
                    ->group("Model");
  auto *smf = app.add_option("--sm", s.sm_file, "SM rotation coefficient file")
                  ->type_name("FILE")
                  ->group("Model");
  auto *gsmf = app.add_option("--gsm", s.gsm_file, "GSM rotation coefficient file")
                   ->type_name("FILE")
                   ->group("Model");
  dir->excludes(mainf)->excludes(smf)->excludes(gsmf);
  mainf->needs(smf)->needs(gsmf);
  smf->needs(mainf)->needs(gsmf);
  gsmf->needs(mainf)->needs(smf);

  std::string time_name, part_name = "total";
  app.add_flag("--geocentric", s.geocentric,
               "geocentric input: lat or colat, lon, radius (km); default: geodetic WGS84 lat, "
               "lon, height (km)")
      ->group("Input");
  app.add_flag("--radians", s.radians, "angles in radians (default: degrees)")->group("Input");
  app.add_option("--time", time_name,
                 "time column format: iso, year (decimal) or day (days from 2000.0); "
                 "default: by the column name")
      ->check(CLI::IsMember({"iso", "year", "day"}, CLI::ignore_case))
      ->type_name("FORMAT")
      ->group("Input");
  app.add_option("--at", s.at, "time of every point when the input has no time column")
      ->type_name("TIME")
      ->group("Input");
  app.add_flag("--skip-invalid", s.skip_invalid, "report malformed lines and leave them out")
      ->group("Input");

  app.add_option("--part", part_name,
                 "total (default), internal (core, crust) or external (magnetosphere, induced)")
      ->check(CLI::IsMember({"total", "internal", "external"}, CLI::ignore_case))
      ->type_name("PART")
      ->group("Field");
  auto *degree = app.add_option("--degree", s.degree, "sum internal degrees MIN to MAX only")
                     ->type_name("MIN MAX")
                     ->group("Field");
  app.add_option("--est", s.est, "Est (nT) when the input has no est column; default 0")
      ->type_name("NT")
      ->group("Field");
  app.add_option("--ist", s.ist, "Ist (nT) when the input has no ist column; default 0")
      ->type_name("NT")
      ->group("Field");
  app.add_option("--imf-by", s.imf_by, "IMF-By (nT) when there is no imf_by column; default 0")
      ->type_name("NT")
      ->group("Field");
  app.add_flag("--no-sm", s.no_sm, "leave out the static SM part")->group("Field");
  app.add_flag("--no-sm-induced", s.no_sm_ind, "leave out the field induced by the SM part")
      ->group("Field");
  app.add_flag("--no-est", s.no_est, "leave out the Est part")->group("Field");
  app.add_flag("--no-ist", s.no_ist, "leave out the Ist part")->group("Field");
  app.add_flag("--no-gsm", s.no_gsm, "leave out the static GSM part")->group("Field");
  app.add_flag("--no-gsm-induced", s.no_gsm_ind, "leave out the field induced by the GSM part")
      ->group("Field");
  app.add_flag("--no-imf-by", s.no_imfby, "leave out the IMF-By part")->group("Field");
  app.add_flag("--no-imf-by-induced", s.no_imfby_ind, "leave out the field induced by IMF-By")
      ->group("Field");
  app.add_flag("--no-est-factor", s.no_est_fac, "do not scale Est and Ist by the model's factor")
      ->group("Field");
  app.add_option("--command", s.commands,
                 "control command applied last, e.g. \"NO GSM_IND\" (repeatable)")
      ->allow_extra_args(false)
      ->type_name("CMD")
      ->group("Field");
  app.add_flag("--verbose", s.verbose, "diagnostic echo of the library on standard error")
      ->group("Field");

  app.add_option("--precision", s.precision, "digits after the decimal point (default 4)")
      ->check(CLI::Range(0, 17))
      ->type_name("N")
      ->group("Output");
  app.add_flag("--exact", s.exact, "shortest text that reads back to the same double")
      ->group("Output");
  app.add_option("-j,--threads", s.threads, "threads to use (default: all cores)")
      ->type_name("N")
      ->group("Output");
  app.add_flag("--timing", s.timing, "report read, parse, evaluate and print times on stderr")
      ->group("Output");
  app.add_flag("--no-progress", s.no_progress,
               "no progress bar (shown on a terminal for big inputs)")
      ->group("Output");
  app.add_option("--block", s.block_bytes, "bytes of input per block (default 4194304)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 30))
      ->type_name("BYTES")
      ->group("Output");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  s.has_degree = degree->count() > 0;
  const std::string tn = lower(time_name), pn = lower(part_name);
  if (!tn.empty())
    s.time_format = tn == "iso"    ? TimeFormat::iso
                    : tn == "year" ? TimeFormat::year
                                   : TimeFormat::day;
  s.source = pn == "internal"   ? orvik::Source::internal
             : pn == "external" ? orvik::Source::external
                                : orvik::Source::total;
  return run(s);
}
