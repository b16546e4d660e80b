// Inputs orvik makes itself: the points of --grid, and the input's points
// at every time of --series. Both are written as CSV text and then read,
// evaluated and written like any input.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "settings.hpp"

namespace orvik::cli {

/// Reads the --grid, --height/--radius and --series arguments of `s` into
/// its grid_* and series_* fields. Returns an error message for a usage
/// error.
std::optional<std::string> read_generators(Settings &s);

/// The CSV text of --grid (header lat,lon,height or lat,lon,radius; the
/// latitudes outermost, then the longitudes, then the levels) or of
/// --series (a first column fday, then each line of `in` once per time).
/// Returns false with a message in `error` when the input does not fit.
bool generated_input(const Settings &s, std::FILE *in, std::string &text, std::string &error);

} // namespace orvik::cli
