#!/usr/bin/env bash
# Runs the dispatcher's libFuzzer target of a TARNWICK_FUZZ build for a while (FUZZ_SECONDS, default 300).
# New inputs go to BUILDDIR/fuzz-corpus; the checked-in seeds of tests/fuzz/corpus are read, not changed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: scripts/fuzz.sh BUILDDIR}
target="$build/tests/fuzz/dispatch_fuzz"
if [[ ! -x "$target" ]]; then
  echo "fuzz: $target is missing; configure $build with -DTARNWICK_FUZZ=ON and clang, then build it" >&2
  exit 1
fi
work="$build/fuzz-corpus"
mkdir -p "$work"
"$target" "$work" tests/fuzz/corpus \
  -dict=tests/fuzz/dispatch.dict \
  -max_total_time="${FUZZ_SECONDS:-300}" \
  -timeout=20 \
  -max_len=4096 \
  -print_final_stats=1
