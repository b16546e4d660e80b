#!/usr/bin/env bash
# Runs the whole test suite from a fresh clone: installs what is missing,
# checks the formatting of the C/C++ files, builds with warnings as errors,
# runs every test (with every README and docs snippet), then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the unit tests, once
# more with clang (library, tools and unit tests, warnings as errors) and runs
# the unit tests, and last checks a fresh install from a clone.
# Usage: bash scripts/test.sh [-j N]   (N parallel jobs, default all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
# Formatting: on a branch the files it changed since main, elsewhere every file.
if git rev-parse -q --verify main > /dev/null && [ "$(git rev-parse HEAD)" != "$(git rev-parse main)" ]; then
  bash scripts/format-check.sh main
else
  bash scripts/format-check.sh
fi

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVIK_WERROR=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DORVIK_WERROR=ON -DORVIK_SANITIZE=ON \
  -DORVIK_BUILD_BENCH=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -L unit

cmake -S . -B build/clang -DCMAKE_BUILD_TYPE=Release -DORVIK_WERROR=ON -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DORVIK_BUILD_BENCH=OFF -DORVIK_BUILD_PYTHON=OFF
cmake --build build/clang -j "$jobs"
ctest --test-dir build/clang --output-on-failure -j "$jobs" -L unit

# A fresh install as a new user does it: pip into a virtual environment,
# pkg-config for a C program, the installed programs (on a clone of HEAD).
bash scripts/fresh_install_check.sh -j "$jobs"
bash scripts/web_test.sh -j "$jobs" # the JavaScript package and the calculator page in Chromium
