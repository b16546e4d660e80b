#!/usr/bin/env bash
# The JavaScript package and the calculator page: installs what they need
# (Debian: emscripten, node-acorn, nodejs, npm, chromium, chromium-driver;
# npm: the locked development packages of js/, none of which downloads a
# browser), builds the WebAssembly module, the native CLI the tests compare
# with (build/release, unless ORVIK_CLI names one), runs the Node tests
# (node --test) and the page in headless Chromium.
# Usage: bash scripts/web_test.sh [-j N]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=4
if [ "${1:-}" = "-j" ] && [ -n "${2:-}" ]; then jobs=$2; fi

need=()
command -v em++ > /dev/null || need+=(emscripten)
[ -d /usr/share/nodejs/acorn ] || need+=(node-acorn)
command -v node > /dev/null || need+=(nodejs)
command -v npm > /dev/null || need+=(npm)
[ -x /usr/bin/chromium ] || need+=(chromium)
command -v chromedriver > /dev/null || need+=(chromium-driver)
if [ "${#need[@]}" -gt 0 ]; then
  echo "web_test: installing ${need[*]}"
  if [ "$(id -u)" = 0 ]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
fi

bash js/build.sh -j "$jobs"

if [ -z "${ORVIK_CLI:-}" ]; then
  if [ ! -x build/release/tools/cli/orvik ]; then
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVIK_WERROR=ON > /dev/null
  fi
  cmake --build build/release -j "$jobs" --target orvik_cli > /dev/null
  export ORVIK_CLI=$PWD/build/release/tools/cli/orvik
fi

cd js
# The locked packages; never a browser download (puppeteer-core has none).
export PUPPETEER_SKIP_DOWNLOAD=1
npm ci --no-audit --no-fund --loglevel=error
node --test test/*.test.js
node --test test/browser/*.test.js
echo "web_test: the Node tests and the page in Chromium passed"
