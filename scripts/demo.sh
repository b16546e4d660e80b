#!/usr/bin/env bash
# Builds the library and runs demo_points on the bundled example model in D/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target demo_points >/dev/null
./build/release/examples/demo_points
