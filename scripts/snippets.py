#!/usr/bin/env python3
"""Runs the code snippets of a Markdown file (README.md, docs/*.md) as written.

Every fenced block with a language tag is code and runs, in the order of the
file, in one scratch folder per file that holds a copy of the repository's
files (so snippets may write anywhere in it) and build/release, a link to the
build tree:

  python      run with the interpreter of the Python module (--python)
  sh, bash    run with bash -e -o pipefail
  c, cpp      compiled against the build tree's library and run
  matlab      run with octave-cli

Programs of the build tree are on PATH (orvik, orvik-rotgen), the build
tree's package orvik is on PYTHONPATH, HOME is a scratch folder.

A block without a language tag is not code (program output or prose) and is
not run. One HTML comment on the line before a block changes what happens:

  <!-- snippet: skip REASON -->  the block is not run; the reason is printed
  <!-- snippet: file NAME -->    the block is written to NAME (for the blocks
                                 after it), not run by itself
  <!-- snippet: output -->       (untagged block) the standard output of the
                                 block before it must equal this text (line
                                 ends' blanks aside)

Usage:
  snippets.py run FILE.md --source DIR --build DIR [--python EXE] [--keep]
                  [--timeout SECONDS]
  snippets.py list FILE.md
  snippets.py extract FILE.md LANG [INDEX]   print the INDEX-th (0) LANG block
The run ends with a line "N passed, N failed" (skipped blocks counted apart)
and its status is 0 when nothing failed.
"""

import argparse
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```\s*([A-Za-z0-9_+-]*)\s*$")
NOTE = re.compile(r"^<!--\s*snippet:\s*(\w+)\s*(.*?)\s*-->\s*$")
LANGS = {"python", "sh", "bash", "c", "cpp", "matlab"}


class Block:
    def __init__(self, path, line, lang, text, note, note_arg):
        self.path, self.line, self.lang, self.text = path, line, lang, text
        self.note, self.note_arg = note, note_arg

    @property
    def where(self):
        return f"{self.path}:{self.line}"


def parse(path):
    """The fenced blocks of a Markdown file, with their notes."""
    lines = pathlib.Path(path).read_text(encoding="utf-8").splitlines()
    blocks, i, last = [], 0, ""
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            if lines[i].strip():
                last = lines[i]
            i += 1
            continue
        start, lang = i + 1, m.group(1).lower()
        i += 1
        body = []
        while i < len(lines) and not re.match(r"^```\s*$", lines[i]):
            body.append(lines[i])
            i += 1
        if i == len(lines):
            raise SystemExit(f"{path}:{start}: code block not closed")
        i += 1
        n = NOTE.match(last)
        blocks.append(Block(path, start, lang, "\n".join(body) + "\n",
                            n.group(1) if n else None, n.group(2) if n else ""))
        last = ""
    for b in blocks:
        if b.note not in (None, "skip", "file", "output"):
            raise SystemExit(f"{b.where}: unknown snippet note '{b.note}'")
        if b.note == "output" and b.lang:
            raise SystemExit(f"{b.where}: an output block has no language tag")
        if b.note == "file" and not b.note_arg:
            raise SystemExit(f"{b.where}: 'file' needs a file name")
    return blocks


def mirror(source, build, work):
    """A scratch copy of the repository's files (a few MB; no .git, no build
    folders), so that no snippet writes into the repository."""
    shutil.copytree(source, work, dirs_exist_ok=True, symlinks=True,
                    ignore=shutil.ignore_patterns(".git", "build*", "*.egg-info", "__pycache__"))
    (work / "build").mkdir()
    (work / "build" / "release").symlink_to(build)
    (work / "home").mkdir()


def environment(source, build, work):
    env = dict(os.environ)
    tools = [build / "tools" / "cli", build / "tools" / "rotgen"]
    env["PATH"] = os.pathsep.join([str(t) for t in tools] + [env.get("PATH", "")])
    env["PYTHONPATH"] = os.pathsep.join(
        [str(build / "python")] + ([env["PYTHONPATH"]] if env.get("PYTHONPATH") else []))
    env["HOME"] = str(work / "home")
    env["MPLBACKEND"] = "Agg"
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return env


def library(build):
    for name in ("liborvik.a", "liborvik.so"):
        if (build / name).exists():
            return build / name
    raise SystemExit(f"no liborvik in {build}")


def command_for(block, n, args, work):
    """Writes the block into the scratch folder; the command that runs it."""
    source, build = args.source, args.build
    stem = f"snippet_{n}"
    if block.lang == "python":
        (work / f"{stem}.py").write_text(block.text)
        return [[args.python, f"{stem}.py"]]
    if block.lang in ("sh", "bash"):
        (work / f"{stem}.sh").write_text(block.text)
        return [["bash", "-e", "-o", "pipefail", f"{stem}.sh"]]
    if block.lang in ("c", "cpp"):
        c = block.lang == "c"
        (work / f"{stem}.{block.lang}").write_text(block.text)
        compiler = os.environ.get("CC" if c else "CXX", "cc" if c else "c++")
        flags = ["-std=c99"] if c else ["-std=c++20"]
        lib = library(build)
        link = [str(lib), "-lstdc++", "-lm", "-pthread"]
        if lib.suffix == ".so":
            link.append(f"-Wl,-rpath,{build}")
        return [[compiler, *flags, "-Wall", "-Wextra", "-Werror", f"-I{source / 'include'}",
                 f"-I{build / 'include'}", f"{stem}.{block.lang}", "-o", stem, *link],
                [f"./{stem}"]]
    if block.lang == "matlab":
        (work / f"{stem}.m").write_text(block.text)
        return [["octave-cli", "--norc", "--quiet", f"{stem}.m"]]
    raise AssertionError(block.lang)


def normalised(text):
    return "\n".join(line.rstrip() for line in text.strip("\n").splitlines())


def run(args):
    args.source = pathlib.Path(args.source).resolve()
    args.build = pathlib.Path(args.build).resolve()
    blocks = parse(args.file)
    work = pathlib.Path(tempfile.mkdtemp(prefix="orvik-snippets-"))
    passed = failed = skipped = 0
    try:
        mirror(args.source, args.build, work)
        env = environment(args.source, args.build, work)
        last_out = None
        for n, b in enumerate(blocks):
            if b.note == "skip":
                print(f"SKIP {b.where} ({b.lang}): {b.note_arg or 'no reason given'}")
                skipped += 1
                continue
            if b.note == "file":
                dest = (work / b.note_arg).resolve()
                if work.resolve() not in dest.parents:
                    raise SystemExit(f"{b.where}: file {b.note_arg} lies outside the scratch folder")
                dest.parent.mkdir(parents=True, exist_ok=True)
                dest.write_text(b.text)
                print(f"FILE {b.where} ({b.lang or 'text'}) -> {b.note_arg}")
                continue
            if not b.lang:
                if b.note == "output":
                    if last_out is None:
                        print(f"FAIL {b.where}: output block without a block run before it")
                        failed += 1
                    elif normalised(last_out) != normalised(b.text):
                        print(f"FAIL {b.where}: the output differs; printed:\n{last_out}")
                        failed += 1
                    else:
                        print(f"PASS {b.where}: output as shown")
                        passed += 1
                else:
                    print(f"TEXT {b.where}: no language tag, not run")
                last_out = None
                continue
            if b.lang not in LANGS:
                print(f"FAIL {b.where}: no way to run a '{b.lang}' block (mark it "
                      f"'<!-- snippet: skip REASON -->' or 'file NAME')")
                failed += 1
                continue
            ok, out = True, ""
            for cmd in command_for(b, n, args, work):
                # Own process group: a block that hangs is ended with every
                # process it started (worker pools, servers).
                proc = subprocess.Popen(cmd, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, start_new_session=True)
                try:
                    stdout, stderr = proc.communicate(timeout=args.timeout)
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)
                    stdout, stderr = proc.communicate()
                    print(f"FAIL {b.where} ({b.lang}): no end after {args.timeout} s: "
                          f"{' '.join(cmd)}\n--- stdout\n{stdout}--- stderr\n{stderr}")
                    ok = False
                    break
                r = subprocess.CompletedProcess(cmd, proc.returncode, stdout, stderr)
                out = r.stdout
                if r.returncode != 0:
                    print(f"FAIL {b.where} ({b.lang}): status {r.returncode} from {' '.join(cmd)}"
                          f"\n--- stdout\n{r.stdout}--- stderr\n{r.stderr}--- block\n{b.text}")
                    ok = False
                    break
            if ok:
                print(f"PASS {b.where} ({b.lang})")
                passed += 1
            else:
                failed += 1
            last_out = out if ok else None
    finally:
        if args.keep:
            print(f"scratch folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = p.add_subparsers(dest="cmd", required=True)
    r = sub.add_parser("run")
    r.add_argument("file")
    r.add_argument("--source", required=True)
    r.add_argument("--build", required=True)
    r.add_argument("--python", default=sys.executable)
    r.add_argument("--keep", action="store_true")
    r.add_argument("--timeout", type=float, default=180, help="seconds per block (180)")
    ls = sub.add_parser("list")
    ls.add_argument("file")
    ex = sub.add_parser("extract")
    ex.add_argument("file")
    ex.add_argument("lang")
    ex.add_argument("index", nargs="?", type=int, default=0)
    args = p.parse_args()
    if args.cmd == "run":
        return run(args)
    blocks = parse(args.file)
    if args.cmd == "list":
        for b in blocks:
            print(f"{b.where} {b.lang or '-'} {b.note or ''} {b.note_arg}".rstrip())
        return 0
    chosen = [b for b in blocks if b.lang == args.lang and b.note != "skip"]
    if args.index >= len(chosen):
        raise SystemExit(f"{args.file}: no {args.lang} block number {args.index}")
    sys.stdout.write(chosen[args.index].text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
