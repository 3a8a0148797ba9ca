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

# The server picks a free display itself and names it once it accepts
# clients: two runs side by side can never take the same one. The screen
# leaves room around the 1440x960 window.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3> "$display_file" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [[ -s "$display_file" ]] && break
  sleep 0.1
done
display=$(tr -d '[:space:]' < "$display_file")
rm -f "$display_file"
if [[ -z "$display" ]]; then
  echo "the virtual display did not start" >&2
  exit 1
fi
export DISPLAY=":$display"
openbox --sm-disable > /dev/null 2>&1 &
pids+=($!)
sleep 0.5

# Software rendering: the virtual display has no GPU.
export LIBGL_ALWAYS_SOFTWARE=1
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1

# A test file killed at its time-out leaves the driver and the application it
# started holding the file's output pipe, and the runner would wait for that
# pipe to close for good; end the run with the tests where this Node can.
force_exit=()
if node --help 2>/dev/null | grep -q -- --test-force-exit; then
  force_exit=(--test-force-exit)
fi

node --test "${force_exit[@]}" --test-concurrency=1 --test-timeout=180000 ${ZUVI_E2E_FILES:-tests/e2e/*.test.mjs}
