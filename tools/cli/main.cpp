// orvik: evaluates the field model at the points of a CSV file (or standard
// input) and writes CSV (or JSON lines) with the field components and
// elements. The stages live in their own files: options (command line), csv
// (lines and fields), columns (the header), evaluate (points), output
// (records and checked writes) and run (the loop over blocks).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "options.hpp"
#include "settings.hpp"

int main(int argc, char **argv) {
  orvik::cli::Settings s;
  if (const int code = orvik::cli::parse_command_line(argc, argv, s); code >= 0) {
    // --help, --version or a usage error: their text must have been written.
    std::cout.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
      std::fprintf(stderr, "orvik: cannot write to standard output: %s\n", std::strerror(errno));
      return code == 0 ? 1 : code;
    }
    return code;
  }
  return orvik::cli::run(s);
}
