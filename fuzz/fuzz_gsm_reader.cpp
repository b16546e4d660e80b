// libFuzzer target: see orvik::fuzz::gsm_reader in harness.hpp.
#include "entry.hpp"

ORVIK_FUZZ_TARGET(orvik::fuzz::gsm_reader)
