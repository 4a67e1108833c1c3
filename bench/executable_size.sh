#!/usr/bin/env bash
# Prints the size of the product executable (and the test twin), whole and without debug sections.
set -euo pipefail
build=${1:-"$(dirname "$0")/../build"}
for binary in "$build/tarnwick" "$build/tarnwick-harness"; do
  if [[ ! -x "$binary" ]]; then
    echo "executable_size: $binary is missing (build it first)" >&2
    exit 1
  fi
  stripped=$(mktemp)
  strip -o "$stripped" "$binary"
  printf '%-18s %10d bytes  (stripped %d bytes)\n' "$(basename "$binary")" "$(stat -c %s "$binary")" "$(stat -c %s "$stripped")"
  rm -f "$stripped"
done
