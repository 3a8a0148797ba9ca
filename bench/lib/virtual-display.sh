# Sourced by the window benchmarks: a virtual display when none is set, ended
# on exit, and the software rendering it needs. Usage: start_virtual_display
start_virtual_display() {
  if [[ -n "${DISPLAY:-}" ]]; then return; fi
  local display_file
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3> "$display_file" > /dev/null 2>&1 &
  virtual_display_pid=$!
  trap 'kill "$virtual_display_pid" 2>/dev/null; true' EXIT
  for _ in $(seq 1 100); do
    [[ -s "$display_file" ]] && break
    sleep 0.1
  done
  DISPLAY=":$(tr -d '[:space:]' < "$display_file")"
  rm -f "$display_file"
  export DISPLAY
}
export LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
