#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Native benchmarks come from build/bench/, the
# page and window figures from node scripts; preview_bench runs its npm peer from bench/node_modules.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}

if [[ ! -f bench/node_modules/.package-lock.json ]] || ! cmp -s bench/package-lock.json bench/node_modules/.package-lock.json; then
  (cd bench && npm ci --no-audit --no-fund --silent)
fi

status=0
for program in "$build"/bench/*_bench; do
  echo "== $(basename "$program")"
  "$program" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true || status=1
done
echo "== executable size"
bench/executable_size.sh "$build" || status=1
echo "== window"
node bench/window_bench.mjs "$build/tarnwick" || status=1
echo "== memory"
node bench/memory_bench.mjs "$build/tarnwick-harness" || status=1
echo "== page list"
node bench/ui_list_bench.mjs "$build/tarnwick-harness" || status=1
echo "== stopped mid-rename"
node bench/kill_rename.mjs "$build/tarnwick-harness" || status=1
exit $status
