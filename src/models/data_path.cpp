// The data search path (see data_path.hpp).
#include "models/data_path.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#if defined(__has_include)
#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#define ORVIK_HAVE_DLADDR 1
#endif
#endif

#ifndef ORVIK_INSTALL_DATA_DIR
#define ORVIK_INSTALL_DATA_DIR ""
#endif
// The install data directory relative to the installed library's folder and
// to the installed programs' folder ("../share/orvik" for lib/ and bin/).
#ifndef ORVIK_DATA_FROM_LIBDIR
#define ORVIK_DATA_FROM_LIBDIR ""
#endif
#ifndef ORVIK_DATA_FROM_BINDIR
#define ORVIK_DATA_FROM_BINDIR ""
#endif
#ifndef ORVIK_SOURCE_DATA_DIR
#define ORVIK_SOURCE_DATA_DIR ""
#endif
#ifndef ORVIK_SOURCE_EXAMPLE_DIR
#define ORVIK_SOURCE_EXAMPLE_DIR ""
#endif

namespace orvik::detail {
namespace {

namespace fs = std::filesystem;

// The directories of add_data_directory.
std::mutex added_mutex;
std::vector<std::string> &added_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool is_file(const fs::path &p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool is_model_dir(const fs::path &p) {
  std::error_code ec;
  return fs::is_directory(p, ec) && is_file(p / "orvik-3.1.cof");
}

std::string find_in(const fs::path &dir, const std::string &name) {
  const fs::path direct = dir / name;
  if (is_file(direct) || is_model_dir(direct)) return direct.string();
  std::error_code ec;
  std::vector<std::string> hits;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path &p = it->path();
    const std::string ext = lower(p.extension().string());
    if ((ext == ".shc" || ext == ".cof") && lower(p.stem().string()) == lower(name) && is_file(p))
      hits.push_back(p.string());
  }
  std::sort(hits.begin(), hits.end());
  return hits.empty() ? std::string() : hits.front();
}

bool is_dir(const fs::path &p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool same_place(const fs::path &a, const fs::path &b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// The running program's file: /proc/self/exe where the system has it
// (Linux; elsewhere nothing).
fs::path program_file() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

// The file of the shared library that holds this code (dladdr), or nothing
// when the code is linked into the program itself (a static library) or the
// system cannot tell.
fs::path library_file(const fs::path &program) {
#ifdef ORVIK_HAVE_DLADDR
  static const char anchor = 0;
  Dl_info info{};
  if (dladdr(&anchor, &info) != 0 && info.dli_fname != nullptr &&
      std::string_view(info.dli_fname).find('/') != std::string_view::npos) {
    const fs::path lib(info.dli_fname);
    if (!same_place(lib, program)) return lib;
  }
#else
  (void)program;
#endif
  return fs::path();
}

// The install data directories of a relocated install: beside the library
// holding this code and beside the running program (for a program installed
// into <prefix>/bin with <prefix>/share/orvik), those that exist, computed
// once. An install moved to another prefix thus finds its own bundled models.
const std::vector<std::string> &installed_data_dirs() {
  static const std::vector<std::string> dirs = [] {
    std::vector<std::string> found;
    auto add = [&](const fs::path &file, const char *relative) {
      if (file.empty() || !*relative) return;
      const fs::path dir = (file.parent_path() / relative).lexically_normal();
      if (!is_dir(dir)) return;
      for (const std::string &d : found)
        if (same_place(d, dir)) return;
      if (*ORVIK_INSTALL_DATA_DIR && same_place(ORVIK_INSTALL_DATA_DIR, dir)) return;
      found.push_back(dir.string());
    };
    const fs::path program = program_file();
    add(library_file(program), ORVIK_DATA_FROM_LIBDIR);
    add(program, ORVIK_DATA_FROM_BINDIR);
    return found;
  }();
  return dirs;
}

} // namespace

std::vector<std::string> data_search_path() {
  std::vector<std::string> dirs;
  if (const char *env = std::getenv("ORVIK_DATA_PATH")) {
    const std::string s(env);
    std::size_t b = 0;
    while (b <= s.size()) {
      std::size_t e = s.find(':', b);
      if (e == std::string::npos) e = s.size();
      if (e > b) dirs.push_back(s.substr(b, e - b));
      b = e + 1;
    }
  }
  {
    const std::lock_guard<std::mutex> lock(added_mutex);
    dirs.insert(dirs.end(), added_dirs().begin(), added_dirs().end());
  }
  const std::vector<std::string> &installed = installed_data_dirs();
  dirs.insert(dirs.end(), installed.begin(), installed.end());
  for (const char *d : {ORVIK_INSTALL_DATA_DIR, ORVIK_SOURCE_DATA_DIR})
    if (*d) dirs.emplace_back(d);
  return dirs;
}

void add_data_directory(const std::string &dir) {
  if (dir.empty()) return;
  const std::lock_guard<std::mutex> lock(added_mutex);
  std::vector<std::string> &dirs = added_dirs();
  if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
}

std::vector<std::string> model_names() {
  std::vector<std::string> names;
  auto add = [&](std::string n) {
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(std::move(n));
  };
  for (const std::string &d : data_search_path()) {
    std::error_code ec;
    std::vector<std::string> here;
    fs::directory_iterator it(d, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const fs::path &p = it->path();
      const std::string ext = lower(p.extension().string());
      if ((ext == ".shc" || ext == ".cof") && is_file(p))
        here.push_back(lower(p.stem().string()));
      else if (is_model_dir(p))
        here.push_back(p.filename().string());
    }
    if (d == ORVIK_SOURCE_DATA_DIR && is_model_dir(ORVIK_SOURCE_EXAMPLE_DIR))
      here.emplace_back("example");
    std::sort(here.begin(), here.end());
    for (std::string &n : here)
      add(std::move(n));
  }
  return names;
}

namespace {

// The name as compared: letters in lower case, without '-', '_', '.' and
// blanks ("IGRF-14" is "igrf14").
std::string comparable(const std::string &s) {
  std::string t;
  for (char c : lower(s))
    if (c != '-' && c != '_' && c != '.' && c != ' ') t.push_back(c);
  return t;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) from a
// to b.
std::size_t edit_distance(const std::string &a, const std::string &b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i)
    d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j)
    d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

} // namespace

std::string closest_model_name(const std::string &name, const std::vector<std::string> &names) {
  const std::string want = comparable(name);
  if (want.empty() || want.size() > 256) return std::string();
  std::string best;
  std::size_t best_d = std::max<std::size_t>(2, want.size() / 3) + 1;
  for (const std::string &n : names) {
    const std::string have = comparable(n);
    if (have.size() > 256) continue;
    // A name that the wanted one begins (or that begins it) is near too.
    std::size_t dist = edit_distance(want, have);
    if (have.rfind(want, 0) == 0 || want.rfind(have, 0) == 0) dist = std::min<std::size_t>(dist, 1);
    if (dist < best_d) {
      best_d = dist;
      best = n;
    }
  }
  return best;
}

std::string find_data(const std::string &name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return std::string();
  for (const std::string &d : data_search_path()) {
    std::string hit = find_in(d, name);
    if (!hit.empty()) return hit;
    if (name == "example" && d == ORVIK_SOURCE_DATA_DIR && is_model_dir(ORVIK_SOURCE_EXAMPLE_DIR))
      return ORVIK_SOURCE_EXAMPLE_DIR;
  }
  return std::string();
}

} // namespace orvik::detail
