#!/usr/bin/env bash
# Runs a development build against the Vite development server: starts the server on the port of the
# configuration's devUrl, waits until it takes connections there, runs the window, and stops the server
# when the window closes. The window's exit status is the script's.
set -uo pipefail
cd "$(dirname "$0")/.."

app=${1:?usage: scripts/dev.sh TARNWICK_EXECUTABLE}
url=$(node -p 'require("./app.conf.json").build.devUrl')
address=${url#*://}
address=${address%%/*}
host=${address%:*}
port=${address##*:}
wait_seconds=30

# The server itself, not npx around it, so that stopping it stops the server.
(cd ui && exec node_modules/.bin/vite --port "$port" --strictPort) &
server=$!
trap 'kill "$server" 2>/dev/null' EXIT

deadline=$((SECONDS + wait_seconds))
until (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "dev: the development server ended before it took connections on $host:$port" >&2
    exit 1
  fi
  if ((SECONDS >= deadline)); then
    echo "dev: the development server took no connections on $host:$port within $wait_seconds s" >&2
    exit 1
  fi
  sleep 0.1
done

"$app"
