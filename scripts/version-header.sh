#!/usr/bin/env bash
# Writes orvik/version.h for builds without CMake (mkoctfile, MATLAB's mex):
# the template cmake/version.h.in filled with project(VERSION) of
# CMakeLists.txt, as configuring does. CMake builds write it themselves into
# <build>/include/orvik/version.h.
# Usage: bash scripts/version-header.sh [OUTDIR]   (default build/include;
#        the header goes to OUTDIR/orvik/version.h; add -IOUTDIR)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$top/build/include}"
version=$(sed -n 's/^project(orvik VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$top/CMakeLists.txt")
[ -n "$version" ] || { echo "version-header: no project(orvik VERSION x.y.z) in CMakeLists.txt" >&2; exit 1; }
IFS=. read -r major minor patch <<< "$version"
mkdir -p "$out/orvik"
sed -e "s/@PROJECT_VERSION_MAJOR@/$major/" -e "s/@PROJECT_VERSION_MINOR@/$minor/" \
    -e "s/@PROJECT_VERSION_PATCH@/$patch/" -e "s/@PROJECT_VERSION@/$version/" \
    "$top/cmake/version.h.in" > "$out/orvik/version.h.tmp"
# Only when it changed, as configure_file does (no needless rebuilds).
if cmp -s "$out/orvik/version.h.tmp" "$out/orvik/version.h"; then
  rm "$out/orvik/version.h.tmp"
else
  mv "$out/orvik/version.h.tmp" "$out/orvik/version.h"
fi
echo "$out/orvik/version.h"
