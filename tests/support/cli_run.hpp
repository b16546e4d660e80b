// Running the orvik program from a test: its exit status, standard output
// and standard error, and its CSV output as rows of text fields.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/model_files.hpp"

namespace orvik::testing {

struct CliRun {
  int status = -1;
  std::string out, err;
};

inline std::string slurp_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string shell_quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s)
    if (c == '\'')
      q.append("'\\''");
    else
      q.push_back(c);
  q.push_back('\'');
  return q;
}

/// Runs `program` with `args` on the input text.
inline CliRun run_cli(const std::string &program, const std::vector<std::string> &args,
                      const std::string &input) {
  TempDir dir;
  const std::string in = dir.write("in.csv", input);
  std::string cmd = shell_quoted(program);
  for (const auto &a : args)
    cmd.append(" ").append(shell_quoted(a));
  cmd.append(" < ").append(shell_quoted(in));
  cmd.append(" > ").append(shell_quoted(dir.file("out")));
  cmd.append(" 2> ").append(shell_quoted(dir.file("err")));
  const int rc = std::system(cmd.c_str());
  CliRun r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = slurp_file(dir.file("out"));
  r.err = slurp_file(dir.file("err"));
  return r;
}

/// The rows of a CSV text (split at commas, no quoting) after its header, as
/// maps from the header's names to the fields' text.
inline std::vector<std::map<std::string, std::string>> csv_rows(const std::string &csv) {
  std::istringstream in(csv);
  auto split = [](const std::string &l) {
    std::vector<std::string> f;
    std::stringstream ss(l);
    std::string x;
    while (std::getline(ss, x, ','))
      f.push_back(x);
    if (!l.empty() && l.back() == ',') f.emplace_back();
    return f;
  };
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> names = split(line);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    const auto f = split(line);
    std::map<std::string, std::string> row;
    for (std::size_t k = 0; k < f.size() && k < names.size(); ++k)
      row[names[k]] = f[k];
    rows.push_back(row);
  }
  return rows;
}

} // namespace orvik::testing
