#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Native benchmarks come from build/bench/, the
# page and window figures from node scripts; preview_bench runs its npm peer from bench/node_modules.
# Ends with a summary: every figure printed beside its floor and ratio, the median of get_active_filters (which
# has no floor), and every benchmark that skipped.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# The runs, their output kept for the summary.
{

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
exit $status
} 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

echo "== summary: figure, floor, ratio"
grep -a -E 'ratio:? [0-9]|skipped|ERROR OCCURRED|^get_active_filters.*_median' "$log"
((status == 0)) || echo "(a benchmark failed: see its section above)"
exit "$status"
