#!/usr/bin/env bash
# Runs a Node benchmark script against the real window under a virtual display.
# Usage: bench/in-window.sh <script.mjs> [path to zuvi-studio built with the test seams]
set -euo pipefail
cd "$(dirname "$0")/.."
script=$1
export ZUVI_BINARY=$(realpath "${2:-build/zuvi-studio}")
source bench/lib/virtual-display.sh
start_virtual_display
node "$script"
