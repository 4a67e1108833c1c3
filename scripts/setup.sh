#!/usr/bin/env bash
# Installs what the build and the tests need and is missing: the Debian packages of deps/debian.txt
# and the page's npm packages from ui/package-lock.json. Idempotent; quick when all is in place.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t packages < <(grep -v -e '^\s*#' -e '^\s*$' deps/debian.txt)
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
