// libFuzzer target: see orvik::fuzz::commands in harness.hpp.
#include "entry.hpp"

ORVIK_FUZZ_TARGET(orvik::fuzz::commands)
