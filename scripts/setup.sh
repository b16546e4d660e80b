#!/usr/bin/env bash
# Installs, on a fresh Debian machine, everything the build, the tests and the
# front ends need. Skips packages that are already installed.
set -euo pipefail
packages=(
  cmake g++ make git
  libgtest-dev libgmock-dev libbenchmark-dev
  libgeographiclib-dev libcli11-dev libeigen3-dev
  octave liboctave-dev
  clang libclang-rt-14-dev
  python3 python3-pybind11 pybind11-dev python3-numpy python3-matplotlib
  python3-dask python3-distributed python3-pytest
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
