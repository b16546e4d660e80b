"""The README's pip install command works with the interpreter it names: the
virtual environment it makes (with --system-site-packages) can build a wheel
with --no-build-isolation, that is it has setuptools' build backend, the
wheel package's bdist_wheel and numpy. Also checks that the command gives the
parallel-job setting of setup.py.

Usage: python3 readme_install_check.py README.md
"""

import pathlib
import re
import subprocess
import sys
import tempfile


def main(readme):
    text = pathlib.Path(readme).read_text(encoding="utf-8")
    venv = re.search(r"^ {4}(\S+) -m venv --system-site-packages (\S+)$", text, re.M)
    pip = re.search(r"^ {4}CMAKE_BUILD_PARALLEL_LEVEL=\d+ (\S+)/bin/pip install "
                    r"--no-build-isolation \.$", text, re.M)
    if not venv or not pip:
        sys.exit("README: no '<python> -m venv --system-site-packages DIR' followed by "
                 "'CMAKE_BUILD_PARALLEL_LEVEL=N DIR/bin/pip install --no-build-isolation .'")
    interpreter = venv.group(1)
    if not interpreter.startswith("/"):
        sys.exit(f"README: the venv command names '{interpreter}', which depends on PATH (a "
                 f"pyenv python3 first on PATH has no wheel); name the interpreter by its path")
    with tempfile.TemporaryDirectory() as tmp:
        env_dir = pathlib.Path(tmp) / "venv"
        subprocess.run([interpreter, "-m", "venv", "--system-site-packages", str(env_dir)],
                       check=True)
        probe = ("import setuptools.build_meta, numpy\n"
                 "from wheel.bdist_wheel import bdist_wheel\n"
                 "print('setuptools', setuptools.__version__, 'numpy', numpy.__version__)\n")
        subprocess.run([str(env_dir / "bin" / "python"), "-c", probe], check=True)
    print(f"README's interpreter {interpreter}: its environment builds wheels without "
          f"build isolation")


if __name__ == "__main__":
    main(sys.argv[1])
