// orvik: evaluates the field model at the points of a CSV file (or standard
// input) and writes CSV (or JSON lines) with the field components and
// elements. The stages live in their own files: options (command line), csv
// (lines and fields), columns (the header), evaluate (points), output
// (records and checked writes) and run (the loop over blocks).
#include "options.hpp"
#include "settings.hpp"

int main(int argc, char **argv) {
  orvik::cli::Settings s;
  if (const int code = orvik::cli::parse_command_line(argc, argv, s); code >= 0) return code;
  return orvik::cli::run(s);
}
