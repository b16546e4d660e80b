#!/usr/bin/env bash
# Builds the WebAssembly module of the JavaScript package with Emscripten:
# the core library (src/, without the reference library) and the C layer
# js/src/binding.cpp over the public C++ API, in one file that carries the
# WebAssembly binary and the bundled models (IGRF-14, WMM2025 and the example
# model) inside it, so that it loads without fetching anything: in Node (any
# version), in a page opened from file:// and in a Web Worker.
#
# Writes js/dist/orvik_wasm.cjs (loaded by js/index.js) and the script of the
# calculator page, web/orvik.js (the module and the API of js/src/api.js). Objects are kept in build/wasm/ and
# rebuilt only when a source is newer.
# Usage: bash js/build.sh [-j N]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=4
if [ "${1:-}" = "-j" ] && [ -n "${2:-}" ]; then jobs=$2; fi

command -v em++ > /dev/null || {
  echo "js/build.sh: em++ not found (Debian: apt-get install emscripten node-acorn)" >&2
  exit 1
}
# Debian's Emscripten finds its JavaScript dependencies (acorn) there, also
# under a node that is not Debian's.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

obj=build/wasm/obj
mkdir -p "$obj" js/dist
# The C++ library of Emscripten 3.1.6 lacks std::from_chars for double: a
# header over strtod gives it (js/src/from_chars_compat.hpp).
# Same numerics as the native build: no contraction of products and sums.
# SIMD128 runs the batch engine's two-lane kernels as vectors (the same IEEE
# operations, rounded the same way).
# The version header is generated, as a CMake build generates it.
bash scripts/version-header.sh build/wasm/include > /dev/null
cflags=(-std=c++20 -O3 -ffp-contract=off -msimd128 -fwasm-exceptions -Wall -Wextra -Wpedantic
        -Werror -Iinclude -Ibuild/wasm/include -Isrc -include js/src/from_chars_compat.hpp)

sources=()
for f in src/*/*.cpp js/src/binding.cpp; do
  case $f in src/reference/*) continue ;; esac
  sources+=("$f")
done

objects=()
pids=()
for f in "${sources[@]}"; do
  o=$obj/$(echo "${f%.cpp}" | tr / _).o
  objects+=("$o")
  # A changed header or a change of this script rebuilds everything.
  if [ -f "$o" ] && [ "$o" -nt "$f" ] && [ "$o" -nt js/build.sh ] &&
    ! find src include js/src \( -name '*.h*' -o -name '*.inc' \) -newer "$o" | grep -q .; then
    continue
  fi
  em++ "${cflags[@]}" -c "$f" -o "$o" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait "${pids[0]}"
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p"; done

exports=_malloc,_free
for f in status message version load load_text free name info command day_from_iso field point grid; do
  exports+=,_orvik_js_$f
done

em++ "${objects[@]}" -O3 -msimd128 -fwasm-exceptions -o js/dist/orvik_wasm.cjs \
  -sMODULARIZE=1 -sEXPORT_NAME=OrvikWasm -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 \
  -sENVIRONMENT=web,worker,node -sNODEJS_CATCH_EXIT=0 -sNODEJS_CATCH_REJECTION=0 \
  -sEXPORTED_FUNCTIONS="$exports" \
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,stringToUTF8,lengthBytesUTF8 \
  --embed-file data/IGRF14.shc@/orvik/data/IGRF14.shc \
  --embed-file data/WMM2025.COF@/orvik/data/WMM2025.COF \
  --embed-file D@/orvik/data/example
# The package carries the terms of the code and of the models it embeds.
cp LICENSE js/dist/LICENSE
cp data/README.md js/dist/DATA.md

# The page's classic script (ES modules do not load from file://): the module,
# the same API source without its "export", and the global `orvik`.
{
  cat js/dist/orvik_wasm.cjs
  echo
  sed 's/^export function createApi/function createApi/' js/src/api.js
  echo 'var orvik = createApi(OrvikWasm);'
} > web/orvik.js.tmp
mv web/orvik.js.tmp web/orvik.js
echo "js/build.sh: wrote js/dist/orvik_wasm.cjs ($(stat -c %s js/dist/orvik_wasm.cjs) bytes) and web/orvik.js"
