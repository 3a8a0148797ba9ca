#!/usr/bin/env bash
# Desktop end-to-end tests: a virtual X display with a window manager, the
# real executable driven through WebKitWebDriver, the local cloud stand-in.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

export ZUVI_BINARY="${ZUVI_BINARY:-$root/build/zuvi-studio}"
export ZUVI_SCREENSHOT_DIR="${ZUVI_SCREENSHOT_DIR:-$root/build/e2e-screenshots}"
mkdir -p "$ZUVI_SCREENSHOT_DIR"
if [[ ! -x "$ZUVI_BINARY" ]]; then
  echo "missing executable $ZUVI_BINARY" >&2
  exit 1
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

# A free display number; the screen leaves room around the 1440x960 window.
display=99
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
export DISPLAY=":$display"
Xvfb "$DISPLAY" -screen 0 1920x1200x24 -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
  xdpyinfo > /dev/null 2>&1 && break
  sleep 0.1
done
openbox --sm-disable > /dev/null 2>&1 &
pids+=($!)
sleep 0.5

# Software rendering: the virtual display has no GPU.
export LIBGL_ALWAYS_SOFTWARE=1
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1

node --test --test-concurrency=1 --test-timeout=180000 ${ZUVI_E2E_FILES:-tests/e2e/*.test.mjs}
