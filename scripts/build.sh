#!/usr/bin/env bash
# Builds into build/release what the README's examples run: the library, the
# command-line tools orvik and orvik-rotgen, the example programs, the Python
# module and the Octave plug-ins (each when its Debian packages are there,
# which scripts/setup.sh installs), and the tests. scripts/test.sh builds the
# same tree with warnings as errors and runs it.
# Usage: bash scripts/build.sh [-j N]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs"
echo "built build/release: build/release/tools/cli/orvik --help"
