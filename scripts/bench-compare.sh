#!/usr/bin/env bash
# Compares the benchmarks of an earlier commit with those of the working tree:
#   bash scripts/bench-compare.sh COMMIT [FILTER] [REPETITIONS]
# Builds sorto_bench of COMMIT in a temporary worktree and of the working tree (release preset,
# through ccache when /work/ccache.env or CCACHE_DIR is set up), runs both alternately so that a
# busy machine slows both alike, and prints the median CPU time of each benchmark that matches
# the regular expression FILTER (all by default) before and after, and after/before.
set -euo pipefail
shopt -s inherit_errexit

commit=${1:?commit to compare with, e.g. main}
filter=${2:-.}
repetitions=${3:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-2}

[[ -f /work/ccache.env ]] && source /work/ccache.env
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# Inside the tree (build/ is ignored), so that ccache, whose base directory holds the tree, hits.
mkdir -p "$root/build"
scratch=$(mktemp -d "$root/build/bench-compare.XXXXXX")
cleanup() {
  git -C "$root" worktree remove --force "$scratch/before" >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

git -C "$root" worktree add --quiet --detach "$scratch/before" "$commit"

# build SOURCE_DIR: the release preset's benchmarks of that tree.
build() {
  (cd "$1" && cmake --preset release "${launcher[@]}" >/dev/null &&
    cmake --build --preset release -j "$jobs" --target sorto_bench >/dev/null) || return 1
  echo "$1/build/release/bench/sorto_bench"
}
echo "building $commit ..." >&2
before=$(build "$scratch/before") || { echo "$commit does not build" >&2; exit 1; }
echo "building the working tree ..." >&2
after=$(build "$root") || { echo "the working tree does not build" >&2; exit 1; }

# One repetition of each binary in turn, so that both see the same load.
for ((run = 0; run < repetitions; ++run)); do
  for side in before after; do
    binary=$before
    [[ $side == after ]] && binary=$after
    "$binary" --benchmark_filter="$filter" --benchmark_format=json >"$scratch/$side-$run.json" 2>/dev/null
  done
  echo "run $((run + 1)) of $repetitions done" >&2
done

python3 - "$scratch" "$repetitions" <<'PY'
import json, statistics, sys

scratch, repetitions = sys.argv[1], int(sys.argv[2])

def medians(side):
    times = {}
    order = []
    for run in range(repetitions):
        with open(f"{scratch}/{side}-{run}.json") as f:
            for bench in json.load(f)["benchmarks"]:
                if bench.get("run_type", "iteration") != "iteration" or "error_occurred" in bench:
                    continue
                name = bench["name"]
                if name not in times:
                    order.append(name)
                # CPU time in microseconds, whatever unit the benchmark reports in.
                scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[bench["time_unit"]]
                times.setdefault(name, []).append(bench["cpu_time"] * scale)
    return order, {name: statistics.median(values) for name, values in times.items()}

order_before, before = medians("before")
order_after, after = medians("after")
names = order_after + [name for name in order_before if name not in after]
width = max([len("benchmark")] + [len(name) for name in names])
print(f"{'benchmark':<{width}}  {'before µs':>12}  {'after µs':>12}  {'after/before':>12}")
for name in names:
    b, a = before.get(name), after.get(name)
    cell = lambda value: f"{value:12.3f}" if value is not None else f"{'-':>12}"
    ratio = f"{a / b:12.3f}" if a is not None and b else f"{'-':>12}"
    print(f"{name:<{width}}  {cell(b)}  {cell(a)}  {ratio}")
PY
