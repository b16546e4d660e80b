#!/usr/bin/env bash
# Checks that C and C++ sources follow the repository's .clang-format (makes no
# change; `clang-format -i FILE` formats a file).
# Usage: bash scripts/format-check.sh          every tracked C/C++ file
#        bash scripts/format-check.sh REV      files changed since the merge base
#                                              of HEAD and REV (e.g. main)
# Exits 1 and lists the files that need formatting.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format > /dev/null || { echo "format-check: clang-format not found" >&2; exit 2; }

patterns=('*.c' '*.h' '*.cpp' '*.hpp' '*.inc')
if [ $# -ge 1 ]; then
  base=$(git merge-base HEAD "$1")
  mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- "${patterns[@]}")
else
  mapfile -t files < <(git ls-files -- "${patterns[@]}")
fi

bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run -Werror "$f" > /dev/null 2>&1; then bad+=("$f"); fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "format-check: ${#bad[@]} of ${#files[@]} files need clang-format -i:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files follow .clang-format"
