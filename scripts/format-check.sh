#!/usr/bin/env bash
# Checks that every C++ source of ours is formatted as .clang-format says.
# With --fix it formats them in place instead.
set -euo pipefail

cd "$(dirname "$0")/.."

fix=no
if [ "${1:-}" = "--fix" ]; then
  fix=yes
elif [ $# -gt 0 ]; then
  echo "usage: scripts/format-check.sh [--fix]" >&2
  exit 2
fi

if ! command -v clang-format >/dev/null 2>&1; then
  echo "format-check.sh: clang-format is missing; run scripts/deps.sh" >&2
  exit 1
fi

folders=()
for folder in core midi app editor window plugin clap vst3 cli bench fuzz test_support; do
  if [ -d "$folder" ]; then folders+=("$folder"); fi
done

mapfile -d '' files < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 | sort -z)

if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi

if [ "$fix" = yes ]; then
  clang-format --style=file -i "${files[@]}"
  exit 0
fi

unformatted=()
for file in "${files[@]}"; do
  if ! clang-format --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done

if [ ${#unformatted[@]} -gt 0 ]; then
  echo "format-check.sh: these files differ from .clang-format (make format fixes them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "format-check.sh: ${#files[@]} files formatted correctly"
