// Running the orvik program from a test (the one built in this tree, ORVIK_CLI,
// set by the test's registration, or any other): its exit status, standard
// output and standard error, and its CSV output as rows of text fields.
#pragma once

#include <sys/wait.h>

#include <cstdio>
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

/// True when the program is there to run (the test registration names it).
inline bool have_cli() {
#ifdef ORVIK_CLI
  return true;
#else
  return false;
#endif
}

/// Runs `program` with `args`, the input text on standard input.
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

/// Runs the program of this tree (ORVIK_CLI) with `args`, the input text on
/// standard input; an empty run where the program is not built.
inline CliRun run_cli(const std::vector<std::string> &args, const std::string &input) {
#ifdef ORVIK_CLI
  return run_cli(ORVIK_CLI, args, input);
#else
  (void)args;
  (void)input;
  return {};
#endif
}

/// The lines of a text, without their line breaks.
inline std::vector<std::string> text_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  return lines;
}

/// The fields of one CSV line (no quotes).
inline std::vector<std::string> csv_fields(const std::string &line) {
  std::vector<std::string> f;
  std::string cur;
  for (char c : line)
    if (c == ',') {
      f.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  f.push_back(cur);
  return f;
}

/// The text of the named columns of each data line of a CSV output.
inline std::vector<std::map<std::string, std::string>> csv_columns(const std::string &csv) {
  const std::vector<std::string> lines = text_lines(csv);
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  const std::vector<std::string> names = csv_fields(lines[0]);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> f = csv_fields(lines[k]);
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < f.size() && c < names.size(); ++c)
      row[names[c]] = f[c];
    rows.push_back(row);
  }
  return rows;
}

} // namespace orvik::testing
