// The command line of orvik.
#pragma once

#include "settings.hpp"

namespace orvik::cli {

/// Reads the command line into `s`. Returns -1 to go on, else the exit status
/// (0 after --help, 2 for a usage error, with its message written).
int parse_command_line(int argc, char **argv, Settings &s);

} // namespace orvik::cli
