// libFuzzer target: see orvik::fuzz::model_import in harness.hpp.
#include "entry.hpp"

ORVIK_FUZZ_TARGET(orvik::fuzz::model_import)
