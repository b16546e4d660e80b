#!/usr/bin/env bash
# Installs, on a fresh Debian machine, what the project needs; skips packages
# that are already installed.
#   bash scripts/setup.sh        everything: the build, the tests, the front
#                                ends (Octave, Python, Dask), packaging checks
#   bash scripts/setup.sh demo   only what scripts/demo.sh needs (a C and C++
#                                compiler, CMake)
set -euo pipefail
demo_packages=(cmake g++ make)
packages=(
  "${demo_packages[@]}" git pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libgeographiclib-dev libcli11-dev
  octave liboctave-dev
  clang libclang-rt-14-dev clang-format
  python3 python3-dev python3-venv python3-setuptools python3-wheel python3-pip
  python3-pybind11 pybind11-dev python3-numpy python3-matplotlib
  python3-dask python3-distributed python3-pytest python3-xarray
)
case "${1:-all}" in
  demo) packages=("${demo_packages[@]}") ;;
  all) ;;
  *) echo "usage: $0 [demo|all]" >&2; exit 2 ;;
esac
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
