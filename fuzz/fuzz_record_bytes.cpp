// libFuzzer target: see orvik::fuzz::record_bytes in harness.hpp.
#include "entry.hpp"

ORVIK_FUZZ_TARGET(orvik::fuzz::record_bytes)
