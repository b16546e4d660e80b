"""Builds the Python package orvik: the extension module orvik._orvik is built
by CMake (target orvik_python, which links the static core library, and
gathers the bundled models into the package folder data/), the pure package
comes from python/orvik. The version is project(VERSION) of
CMakeLists.txt, the same that the C++ constants carry.

Environment:
  ORVIK_CMAKE_BUILD_DIR  CMake build folder of the extension (default: inside
                         setuptools' build_temp)
  ORVIK_CMAKE_ARGS       extra CMake arguments, split at blanks
  CMAKE_BUILD_PARALLEL_LEVEL  parallel compile jobs (default: all cores)
"""

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(orvik\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)", text)
    if not found:
        raise RuntimeError("no project(orvik VERSION x.y.z) in CMakeLists.txt")
    return found.group(1)


class CMakeExtension(Extension):
    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("orvik: building the extension needs CMake >= 3.25 (Debian: cmake)")
        out = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(
            os.environ.get("ORVIK_CMAKE_BUILD_DIR") or pathlib.Path(self.build_temp) / "cmake"
        ).resolve()
        config = [
            cmake, "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            f"-DPYTHON_EXECUTABLE={sys.executable}",
            "-DORVIK_BUILD_PYTHON=ON", "-DORVIK_BUILD_SHARED=OFF", "-DBUILD_TESTING=OFF",
            "-DORVIK_BUILD_TOOLS=OFF", "-DORVIK_BUILD_EXAMPLES=OFF", "-DORVIK_BUILD_BENCH=OFF",
        ] + shlex.split(os.environ.get("ORVIK_CMAKE_ARGS", ""))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(self.parallel or os.cpu_count() or 1)
        subprocess.run(config, check=True)
        subprocess.run([cmake, "--build", str(build), "--target", ext.target, "-j", jobs],
                       check=True)
        built = build / "python" / "orvik" / out.name
        if not built.exists():
            found = sorted((build / "python" / "orvik").glob("_orvik*"))
            raise RuntimeError(f"orvik: CMake built {found}, expected {built.name} for {sys.executable}")
        out.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, out)
        # The bundled models and their terms (orvik/data, gathered by CMake
        # with the module), which the package searches by name.
        data = build / "python" / "orvik" / "data"
        if not (data / "README.md").exists():
            raise RuntimeError(f"orvik: CMake gathered no bundled models in {data}")
        shutil.copytree(data, out.parent / "data", dirs_exist_ok=True)


setup(
    version=project_version(),
    packages=["orvik"],
    package_dir={"": "python"},
    ext_modules=[CMakeExtension("orvik._orvik", target="orvik_python")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
