// libFuzzer target: see orvik::fuzz::sm_reader in harness.hpp.
#include "entry.hpp"

ORVIK_FUZZ_TARGET(orvik::fuzz::sm_reader)
