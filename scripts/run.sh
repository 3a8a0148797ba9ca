#!/usr/bin/env bash
# Builds what is missing and starts ZUVI Studio. Without ZUVI_API_BASE it
# starts the local stand-in cloud service and points the application at it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh

cloud_pid=""
cleanup() { [[ -n "$cloud_pid" ]] && kill "$cloud_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [[ -z "${ZUVI_API_BASE:-}" && -f tests/fake-cloud/server.mjs ]]; then
  port_file=$(mktemp)
  node tests/fake-cloud/server.mjs --port 0 > "$port_file" &
  cloud_pid=$!
  for _ in $(seq 1 100); do
    grep -q '"port"' "$port_file" 2>/dev/null && break
    sleep 0.1
  done
  port=$(node -e 'const l=require("fs").readFileSync(process.argv[1],"utf8").split("\n").find(x=>x.includes("\"port\""));console.log(JSON.parse(l).port)' "$port_file")
  export ZUVI_API_BASE="http://127.0.0.1:$port"
  echo "Local cloud service: $ZUVI_API_BASE"
  echo "Sign in with the demo account: demo@zuvi.studio / zuvi-demo"
fi

./build/zuvi-studio "$@"
