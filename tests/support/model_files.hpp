// Test fixtures: small model files written by the tests themselves into a
// temporary directory. Header-only, shared by every test program.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "modelgen/model_text.hpp"
#include "modelgen/synthetic_model.hpp"
#include "tmodel.h"

namespace orvik::testing {

// A fresh directory below the system temporary directory, removed at the end.
class TempDir {
public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvik-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::string file(const std::string &name) const { return (path_ / name).string(); }
  // Writes text into a file of this directory and returns its path.
  std::string write(const std::string &name, const std::string &text) const {
    std::ofstream out(file(name), std::ios::binary);
    out << text;
    return file(name);
  }

private:
  std::filesystem::path path_;
};

using namespace orvik::modelgen;

// A complete set of three files in one directory.
struct ModelFiles {
  std::string main, sm, gsm;
};

inline ModelFiles write_model(const TempDir &dir, const MainContent &content, int sm_deg_ext = 3,
                              int sm_deg_day = 2, int gsm_deg_ext = 3, int gsm_deg_day = 2,
                              int gsm_deg_ann = 1) {
  ModelFiles f;
  f.main = dir.write("model.cof", main_file_text(content));
  f.sm = dir.write("sm2geo_coeff", sm_file_text(sm_deg_ext, sm_deg_day, sm_identity));
  f.gsm = dir.write("gsm2geo_coeff",
                    gsm_file_text(gsm_deg_ext, gsm_deg_day, gsm_deg_ann, gsm_identity));
  return f;
}

// The seeded synthetic model of tools/modelgen (internal degree deg_int, every
// external part, full rotation tables from seeds seed + 1 and seed + 2),
// written into dir as tag.cof, tag-sm, tag-gsm.
inline ModelFiles write_synthetic_model(const TempDir &dir, std::uint64_t seed, int deg_int = 120,
                                        const std::string &tag = "synthetic") {
  SyntheticOptions o;
  o.seed = seed;
  o.deg_int = deg_int;
  ModelFiles f;
  f.main = dir.write(tag + ".cof", main_file_text(synthetic_main_spec(o)));
  f.sm = dir.write(tag + "-sm", synthetic_sm_text(seed + 1));
  f.gsm = dir.write(tag + "-gsm", synthetic_gsm_text(seed + 2));
  return f;
}

} // namespace orvik::testing
