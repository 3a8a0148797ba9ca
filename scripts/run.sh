#!/usr/bin/env bash
# Builds what is missing and starts ZUVI Studio: the application alone, in a
# build folder of its own, without the test seams that scripts/test.sh
# compiles in. Without ZUVI_API_BASE it starts the local stand-in cloud
# service and points the application at it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root"
bash scripts/deps.sh

build_dir=${ZUVI_APP_BUILD_DIR:-build-app}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZUVI_TEST_HOOKS=OFF -DZUVI_BUILD_TESTS=OFF
fi
cmake --build "$build_dir" --target zuvi-studio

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

"$build_dir/zuvi-studio" "$@"
