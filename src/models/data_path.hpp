// The data search path: where models are found by name ("igrf14",
// "wmm2025", "example").
//
// Order: the directories of the environment variable ORVIK_DATA_PATH
// (colon-separated, empty entries skipped), then the directories added by
// add_data_directory (a front end that carries its own copy of the bundled
// models, as the Python package), then the install data directory found at
// run time beside the installed library (dladdr) or program (/proc/self/exe)
// when it exists (an install into another prefix, or moved), then the one
// compiled in (<prefix>/share/orvik), then the source tree's data/ (and D/
// for "example"), so that a build tree finds the bundled models too.
#pragma once

#include <string>
#include <vector>

namespace orvik::detail {

// The directories searched, in order.
std::vector<std::string> data_search_path();

// Adds `dir` after those already added (nothing for an empty text or one
// already added). Thread-safe.
void add_data_directory(const std::string &dir);

// Where `name` is found: in each directory in turn, DIR/NAME (a file, or a
// directory holding the three files of a model), then a file whose name
// without its extension is NAME (letters in either case) with the extension
// .shc or .cof (either case). The source tree's D/ stands for "example".
// Empty when nothing matches.
std::string find_data(const std::string &name);

// The names find_data finds, directory by directory in search order (each
// directory's sorted), each once: the files .shc and .cof by their name
// without the extension in lower case, the model directories by their
// name, and "example" for the source tree's D/.
std::vector<std::string> model_names();

// The name of `names` nearest to `name` (compared in lower case without '-',
// '_', '.' and blanks: at most max(2, length / 3) edits away, or a name that
// it begins or that begins it), the first of the nearest; empty when none
// is near.
std::string closest_model_name(const std::string &name, const std::vector<std::string> &names);

} // namespace orvik::detail
