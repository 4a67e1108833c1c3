#!/usr/bin/env bash
# Installs what is missing: the Debian packages of the groups of deps/debian.txt it is given
# (`scripts/setup.sh app` for the window, `scripts/setup.sh app test` for the tests too) and the page's
# npm packages from ui/package-lock.json. Idempotent; quick when all is in place.
set -euo pipefail
cd "$(dirname "$0")/.."

list=deps/debian.txt
(($#)) || { echo "usage: scripts/setup.sh GROUP... (the [groups] of $list)" >&2; exit 2; }
for group in "$@"; do
  grep -qx "\[$group\]" "$list" || { echo "setup: $list has no group [$group]" >&2; exit 2; }
done

mapfile -t packages < <(awk -v wanted=" $* " '
  /^[[:space:]]*(#|$)/ { next }
  /^\[.*\]$/ { group = substr($0, 2, length($0) - 2); next }
  index(wanted, " " group " ") { print $1 }' "$list")
missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

if ! command -v npm >/dev/null 2>&1; then
  echo "setup: installing nodejs and npm"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm
fi

stamp=ui/node_modules/.tarnwick-lock
if [[ ! -f "$stamp" ]] || ! cmp -s ui/package-lock.json "$stamp"; then
  echo "setup: npm ci in ui/"
  (cd ui && npm ci --no-audit --no-fund)
  cp ui/package-lock.json "$stamp"
fi
