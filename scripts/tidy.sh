#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy on every source file of ours that the debug build
# compiles (build/debug/compile_commands.json), JOBS files at a time. Headers of ours are checked
# through the files that include them; build/ and the system's headers are not.
#   bash scripts/tidy.sh [FILE...]    only the given files when some are named
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
database=build/debug/compile_commands.json
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

if ! command -v clang-tidy >/dev/null 2>&1; then
  echo "tidy.sh: clang-tidy is missing; run scripts/deps.sh" >&2
  exit 1
fi
if [ ! -f "$database" ]; then
  echo "tidy.sh: $database is missing; configure the debug build first (cmake --preset debug)" >&2
  exit 1
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(python3 - "$database" "$root" <<'PY'
import json, sys
database, root = sys.argv[1], sys.argv[2] + "/"
names = {entry["file"] for entry in json.load(open(database))}
print("\n".join(sorted(n for n in names if n.startswith(root) and not n.startswith(root + "build/"))))
PY
  )
fi

# Every folder of the repository but build/ holds our headers.
folders=$(find . -mindepth 1 -maxdepth 1 -type d ! -name build ! -name '.*' -printf '%f\n' | sort | paste -sd '|')
root_pattern=$(printf %s "$root" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
header_filter="^$root_pattern/($folders)/"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export header_filter logs
start=$SECONDS
# One log per file. A run that ends in failure without a diagnostic (a crash) says so in its log.
printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 1 bash -c '
  log="$logs/$(printf %s "$1" | md5sum | cut -c1-16).log"
  clang-tidy -p build/debug --quiet --header-filter="$header_filter" "$1" >"$log" 2>&1 ||
    grep -q ": \(warning\|error\): " "$log" || echo "tidy.sh: clang-tidy failed on $1" >>"$log"' _

# A header's findings come once for every file that includes it: each is listed once.
# A finding in a system header (our definition of a C library function that the test hooks
# interpose, named unlike its declaration) is not ours to fix.
findings=$(cat "$logs"/*.log | grep -E "^($root_pattern/[^ ]*:[0-9]+:[0-9]+: (warning|error): |tidy.sh: )" |
  grep -v "^$root_pattern/build/" | sed "s|^$root/||" | sort -u || true)
seconds=$((SECONDS - start))
if [ -n "$findings" ]; then
  printf '%s\n' "$findings"
  echo "tidy.sh: $(printf '%s\n' "$findings" | wc -l) findings in ${#files[@]} files (${seconds} s)" >&2
  exit 1
fi
echo "tidy.sh: ${#files[@]} files clean (${seconds} s)"
