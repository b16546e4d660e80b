// orvik-make-example: writes the main model file of the bundled example model
// (D/orvik-3.1.cof) from the IGRF-12 table.
//
//   orvik-make-example <igrf table> <output file>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "modelgen/example_model.hpp"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: orvik-make-example <igrf table> <output file>\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "orvik-make-example: cannot read " << argv[1] << "\n";
      return 1;
    }
    std::ostringstream table;
    table << in.rdbuf();
    const std::string text = orvik::modelgen::example_main_file_text(table.str());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::cerr << "orvik-make-example: cannot write " << argv[2] << "\n";
      return 1;
    }
  } catch (const std::exception &e) {
    std::cerr << "orvik-make-example: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
