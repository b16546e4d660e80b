#!/usr/bin/env bash
# Builds the library and runs demo_points on the bundled example model in D/.
# Installs only a compiler and CMake. Usage: bash scripts/demo.sh [-j N]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh demo
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DORVIK_BUILD_TOOLS=OFF \
  -DORVIK_BUILD_BENCH=OFF -DORVIK_BUILD_PYTHON=OFF >/dev/null
cmake --build build/demo -j "$jobs" --target demo_points >/dev/null
./build/demo/examples/demo_points
