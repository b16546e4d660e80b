// The data search path (see data_path.hpp).
#include "models/data_path.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifndef ORVIK_INSTALL_DATA_DIR
#define ORVIK_INSTALL_DATA_DIR ""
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
