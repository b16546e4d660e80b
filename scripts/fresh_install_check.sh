#!/usr/bin/env bash
# Acceptance check of a fresh install, the way a new user installs, on a git
# clone of the committed tree in a scratch folder:
#  1. pip install --no-build-isolation into a new virtual environment made
#     with --system-site-packages (numpy, setuptools from Debian);
#  2. the README's Python example runs from another folder with the installed
#     package, whose __version__ is the project version;
#  3. a build with the shared library and the Python module, configured for
#     one prefix and installed with cmake --install --prefix into another
#     (a relocated install: the configured prefix never exists); the
#     README's C program compiles with `pkg-config --cflags --libs orvik`
#     and runs from another folder;
#  4. the README's C++ program, built with `pkg-config --cflags --libs
#     orvik++` at the compiler's default standard, runs from a folder without
#     model files: it finds the installed example model by name;
#  5. the installed orvik evaluates a point from another folder with the
#     installed model files (--model-dir <prefix>/share/orvik/example);
#  6. it finds the bundled IGRF-14 and WMM2025 by name in the install data
#     directory of the prefix it runs from, and
#  7. the directories of ORVIK_DATA_PATH before it;
#  8. the Python package of step 1, from another folder, finds igrf14 and
#     example by name in its own folder orvik/data (the same models as the
#     install data directory's, to the bit);
#  9. the Python package cmake installed into the prefix finds igrf14 by
#     name, and the prefix's share/orvik through the installed library;
# 10. configuring and building left the clone as it was cloned.
# Steps 4 to 9 run with the clone moved away, so that nothing installed can
# fall back on the source tree.
# Usage: bash scripts/fresh_install_check.sh [-j N]
# (ORVIK_PYTHON: the interpreter of the environment, default /usr/bin/python3)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
src=$PWD
python=${ORVIK_PYTHON:-/usr/bin/python3}
work=$(mktemp -d "${TMPDIR:-/tmp}/orvik-fresh.XXXXXX")
trap 'rm -rf "$work"' EXIT
current="setup"
trap 'echo "FAIL fresh install: $current"; echo "0 passed, 1 failed"' ERR
step() { current="$*"; echo "== $current"; }

version=$(sed -n 's/^project(orvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
step "clone"
git clone -q "$src" "$work/orvik"
mkdir "$work/elsewhere" "$work/empty"
cp -r "$work/orvik/D" "$work/elsewhere/D"
"$python" scripts/snippets.py extract README.md python 0 >"$work/elsewhere/readme_example.py"
"$python" scripts/snippets.py extract README.md c 0 >"$work/elsewhere/prog.c"
"$python" scripts/snippets.py extract README.md cpp 0 >"$work/empty/prog.cpp"

step "pip install --no-build-isolation . into a fresh virtual environment"
"$python" -m venv --system-site-packages "$work/venv"
(cd "$work/orvik" && CMAKE_BUILD_PARALLEL_LEVEL=$jobs "$work/venv/bin/pip" install -q \
  --no-build-isolation --no-index .)

step "the README's Python example from another folder"
(cd "$work/elsewhere" && "$work/venv/bin/python" readme_example.py)
(cd "$work/elsewhere" && "$work/venv/bin/python" - "$work/venv" "$version" <<'PY')
import importlib.metadata, os, sys
import orvik
venv, version = sys.argv[1:]
assert os.path.realpath(orvik.__file__).startswith(os.path.realpath(venv)), orvik.__file__
assert orvik.__version__ == version, (orvik.__version__, version)
assert importlib.metadata.version("orvik") == version, importlib.metadata.version("orvik")
print("orvik", orvik.__version__, "from", os.path.dirname(orvik.__file__))
PY

step "shared library build, cmake --install into a prefix other than the configured one"
pydir="lib/python$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')/site-packages"
cmake -S "$work/orvik" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_SHARED=ON \
  -DCMAKE_INSTALL_PREFIX="$work/configured" -DPYTHON_EXECUTABLE="$python" \
  -DORVIK_PYTHON_INSTALL_DIR="$pydir" \
  -DBUILD_TESTING=OFF -DORVIK_BUILD_BENCH=OFF -DORVIK_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$work/build" -j "$jobs" >/dev/null
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
[ ! -e "$work/configured" ]
[ -f "$work/prefix/$pydir/orvik/__init__.py" ]

step "the README's C program with pkg-config --cflags --libs orvik"
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
(cd "$work/elsewhere" && cc prog.c $(pkg-config --cflags --libs orvik) \
  -Wl,-rpath,"$work/prefix/lib" -o prog && ./prog)

mv "$work/orvik" "$work/orvik.away"
step "the README's C++ program, with pkg-config orvik++ (no -std of its own), from a folder without model files"
(cd "$work/empty" && c++ prog.cpp $(pkg-config --cflags --libs orvik++) \
  -Wl,-rpath,"$work/prefix/lib" -o prog && ./prog)

step "the installed orvik from another folder with the installed model files"
(cd "$work/empty" && printf 'lat,lon,height,time\n52.072,12.675,0.078,2005-06-30T12:00Z\n' |
  "$work/prefix/bin/orvik" --model-dir "$work/prefix/share/orvik/example" --precision 1)

step "the installed orvik finds igrf14 and wmm2025 by name in the install data directory of its prefix"
today='lat,lon,height,time\n52.072,12.675,0.078,2026-12-21\n'
for m in igrf14 wmm2025; do
  (cd "$work/empty" && printf "$today" |
    env -u ORVIK_DATA_PATH "$work/prefix/bin/orvik" --model $m --rates --precision 1 --strict)
done
mkdir "$work/mine"
cp "$work/prefix/share/orvik/WMM2025.COF" "$work/mine/igrf14.cof"
step "ORVIK_DATA_PATH comes before the install data directory"
wmm=$(cd "$work/empty" && printf "$today" | "$work/prefix/bin/orvik" --model wmm2025 --exact)
mine=$(cd "$work/empty" && printf "$today" |
  ORVIK_DATA_PATH="$work/mine" "$work/prefix/bin/orvik" --model igrf14 --exact)
[ "$wmm" = "$mine" ]

step "the pip-installed package finds igrf14 and example by name in its folder orvik/data"
(cd "$work/empty" && env -u ORVIK_DATA_PATH "$work/venv/bin/python" - "$work/venv" \
  "$work/prefix/share/orvik" <<'PY')
import os, sys
import numpy as np
import orvik
venv, share = sys.argv[1:]
data = os.path.join(os.path.dirname(os.path.abspath(orvik.__file__)), "data")
assert os.path.realpath(data).startswith(os.path.realpath(venv)), data
assert orvik.data_search_path()[0] == data, orvik.data_search_path()
assert os.path.isfile(os.path.join(data, "README.md"))  # the data files' terms go along
t = orvik.day_from_iso("2026-12-21")
for name, found, same in [("igrf14", "IGRF14.shc", orvik.Model.from_shc(f"{share}/IGRF14.shc")),
                          ("example", "example", orvik.Model.from_dir(f"{share}/example"))]:
    assert orvik.find_model_file(name) == os.path.join(data, found), orvik.find_model_file(name)
    m = orvik.Model.named(name)
    b = m.internal_geodetic(t if m.imported else 1826.5, 52.072, 12.675, 0.078)
    np.testing.assert_array_equal(b, same.internal_geodetic(t if m.imported else 1826.5,
                                                             52.072, 12.675, 0.078))
    print(name, "from", orvik.find_model_file(name), "x y z f", np.round(b, 1))
PY

step "the Python package cmake installed into the prefix finds igrf14 by name"
(cd "$work/empty" && env -u ORVIK_DATA_PATH PYTHONPATH="$work/prefix/$pydir" "$python" - \
  "$work/prefix" "$pydir" <<'PY')
import os, sys
import orvik
prefix, pydir = sys.argv[1:]
assert os.path.realpath(orvik.__file__).startswith(os.path.realpath(prefix)), orvik.__file__
own = os.path.join(prefix, pydir, "orvik", "data")
share = os.path.join(prefix, "share", "orvik")
path = [os.path.realpath(d) for d in orvik.data_search_path()]
# Its own folder first, then the prefix's share/orvik found through the
# installed library (the configured prefix does not exist).
assert path.index(os.path.realpath(own)) < path.index(os.path.realpath(share)), path
m = orvik.Model.named("igrf14")
assert m.imported and len(m.interval_epochs) == 26, m.interval_epochs
print("igrf14 from", orvik.find_model_file("igrf14"))
PY

mv "$work/orvik.away" "$work/orvik"
step "the clone is unchanged by configuring and building"
changes=$(git -C "$work/orvik" status --porcelain)
if [ -n "$changes" ]; then
  echo "the build changed the clone:"
  echo "$changes"
  false
fi
echo "10 passed, 0 failed"
