// The libFuzzer entry points over the bodies in harness.hpp: a failed
// property prints its description and aborts, so libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "harness.hpp"

// Defines the two C functions that libFuzzer looks up by name, so use it once per fuzz binary, at
// global scope. The initializer runs before the first input and silences the library. The body
// must take the bytes and size and return a std::string, where empty means that every property
// held. Returning 0 is the normal result for libFuzzer; a failure is signalled only through abort.
#define ORVIK_FUZZ_TARGET(body)                                                                    \
  extern "C" int LLVMFuzzerInitialize(int *, char ***) {                                           \
    orvik::fuzz::silence_library();                                                                \
    return 0;                                                                                      \
  }                                                                                                \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {                        \
    const std::string failure = body(data, size);                                                  \
    if (!failure.empty()) {                                                                        \
      std::fprintf(stderr, "orvik fuzz property failed: %s\n", failure.c_str());                   \
      std::abort();                                                                                \
    }                                                                                              \
    return 0;                                                                                      \
  }
