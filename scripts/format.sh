#!/usr/bin/env bash
# Formats the C++ tree with clang-format and the house .clang-format.
#   scripts/format.sh          rewrite every tracked C++ file in place
#   scripts/format.sh --check  change nothing; list the files that differ and fail
# Files are the ones git tracks, so build folders and generated code stay out.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
if ! command -v clang-format >/dev/null; then
  echo "format.sh: clang-format is missing (on Debian: apt-get install clang-format)" >&2
  exit 2
fi
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [[ ${1:-} != --check ]]; then
  clang-format -i -- "${files[@]}"
  exit 0
fi
# One clang-format per file would take seconds; a few large batches in parallel do not.
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 40 -P "$(nproc)" clang-format --dry-run -Werror -- 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if ((${#unformatted[@]})); then
  echo "format.sh: these files are not formatted; run scripts/format.sh and commit the result:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "format.sh: ${#files[@]} files formatted"
