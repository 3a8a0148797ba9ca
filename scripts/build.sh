#!/usr/bin/env bash
# Configures (once) and builds the application with the test seams compiled in.
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler cache every script of the checkout shares, with the checkout as
# its base folder: a build of the same sources in another clone, or by
# scripts/test.sh, is then served from it.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$PWD"
build_dir=${ZUVI_BUILD_DIR:-build}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUVI_TEST_HOOKS=ON "$@"
fi
cmake --build "$build_dir"
