// libFuzzer target: see orvik::fuzz::main_reader in harness.hpp.
#include "entry.hpp"

ORVIK_FUZZ_TARGET(orvik::fuzz::main_reader)
