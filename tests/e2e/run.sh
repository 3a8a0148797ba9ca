#!/usr/bin/env bash
# Desktop end-to-end tests: a virtual X display with a window manager, the
# real executable driven through WebKitWebDriver, the local cloud stand-in.
#
# A test spends most of its time waiting on the window, so the files run in
# parallel workers (ZUVI_E2E_WORKERS, by default one per two cores this run
# may use, at least two), each with a display and window manager of its own:
# windows, focus and screenshots never meet another worker's. A worker keeps
# about two cores busy (the application, WebKit's processes, the display),
# so one per core would leave each test waiting on the others' media. Each file's report is printed
# whole once it ends, and the totals of all files last.
#
# A file that failed after a fault of the web engine itself (its page stalled
# or crashed while the studio lived on, as the harness notes it) runs once
# more, and the summary says so; a second failure stands.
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

# shellcheck disable=SC2206  # the list is a set of globs
files=(${ZUVI_E2E_FILES:-tests/e2e/*.test.mjs})
default_workers=$(($(nproc) / 2))
((default_workers < 2)) && default_workers=2
workers=${ZUVI_E2E_WORKERS:-$default_workers}
((workers > ${#files[@]})) && workers=${#files[@]}
((workers < 1)) && workers=1

# Node's runner holds a whole file to the time-out it gives each test. A
# file sharing the machine with the other workers' files runs that many times
# slower than alone, so its limit grows with them: it is there to end a hang,
# not to measure speed.
file_timeout_ms=$((180000 * workers))

work=$(mktemp -d "${TMPDIR:-/tmp}/zuvi-e2e.XXXXXX")
echo 0 > "$work/next"
: > "$work/servers"
: > "$work/results"
: > "$work/skips"
: > "$work/engine"
: > "$work/failures"
mkdir "$work/runs"

# Every display server and window manager a worker started, ended however the
# run ends.
cleanup() {
  local pid
  while read -r pid; do kill "$pid" 2>/dev/null; done < "$work/servers"
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a display server and its window manager; prints the display.
start_display() {
  # The server picks a free display itself and names it once it accepts
  # clients: runs side by side can never take the same one. The screen
  # leaves room around the 1440x960 window. A key the tests press stays down
  # for as long as a busy machine keeps their tool from releasing it: the
  # server repeats none (-r), or a typed path would arrive with letters twice.
  local display_file display
  display_file=$(mktemp "$work/display.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -r 3> "$display_file" > /dev/null 2>&1 &
  echo $! >> "$work/servers"
  for _ in $(seq 1 100); do
    [[ -s "$display_file" ]] && break
    sleep 0.1
  done
  display=$(tr -d '[:space:]' < "$display_file")
  if [[ -z "$display" ]]; then
    echo "the virtual display did not start" >&2
    return 1
  fi
  # The window manager is the display's, not the application's desktop: it
  # runs with the configuration and theme its package installs, whatever
  # data and configuration folders the tests' environment names.
  DISPLAY=":$display" XDG_CONFIG_DIRS=/etc/xdg XDG_DATA_DIRS=/usr/share \
    openbox --config-file /etc/xdg/openbox/rc.xml --sm-disable > /dev/null 2>&1 &
  echo $! >> "$work/servers"
  sleep 0.5
  echo ":$display"
}

# The next file nobody took yet, or nothing.
next_file() {
  local index
  index=$(flock "$work/next" bash -c 'read -r i < "$1"; echo $((i + 1)) > "$1"; echo "$i"' _ "$work/next")
  ((index < ${#files[@]})) && echo "${files[$index]}"
}

# Each run of a file gets a folder of its own, named in two settings: every
# process the file starts carries it as its tag (tests/e2e/lib/processes.mjs),
# and the harness and the tests leave their notes for the runner in it
# (tests/e2e/lib/runNotes.mjs), with the time of the file's first failure
# beside them (tests/e2e/lib/firstFailure.mjs).
new_run() {  # worker
  local run
  run=$(mktemp -d "$work/runs/$1.XXXXXX")
  : > "$run/studio-ended"
  echo "$run"
}

# A file ended at its time-out leaves its driver and the application it
# started running, whose window would lie over the next file's and take its
# pointer: whatever carries the run's tag is ended before the next file starts.
end_leftovers() {  # run
  local ended
  ended=$(node "$root/tests/e2e/lib/processes.mjs" end "$1" 2>&1)
  [[ -n $ended ]] && echo "# ended what the file left running: $ended"
}

# The fault notes of `kind` in a run (the harness's, tests/e2e/lib/runNotes.mjs:
# "<ms> <launch> <text>"), each as "<place> <text>": its place "before" when it
# came no later than the run's first failure (every one, when the run noted
# no failure) from a launch whose studio lived on, "ended" when that studio's
# own process ended, "after" when it came after the first failure.
faults() {  # run kind
  [[ -s $1/$2 ]] || return 0
  local failed_at
  failed_at=$(cut -d ' ' -f 1 "$1/first-failure" 2> /dev/null)
  awk -v until="${failed_at:-99999999999999}" '
    FILENAME ~ /studio-ended$/ { ended[$2] = 1; next }
    {
      place = $1 > until ? "after" : ($2 in ended ? "ended" : "before")
      $1 = ""; $2 = ""; sub(/^ +/, "")
      print place, $0
    }
  ' "$1/studio-ended" "$1/$2"
}

# Why a failed run gets one more: the web engine's stalled page or its
# crashed page, noted no later than the file's first failure, whose studio
# lived on. A studio whose own process ended never earns one, nor does any
# other failure.
rerun_reason() {  # run
  if faults "$1" engine-stall | grep -q '^before '; then
    echo "the web engine stalled"
  elif faults "$1" page-crash | grep -q '^before '; then
    echo "the web engine's page crashed"
  fi
}

# The summary's lines on what a test did again after a fault of the web
# engine (a Blob's bytes lost, a seek that never ended): a reader sees how
# often each comes.
replay_lines() {  # file run
  if [[ -s $2/blob-replay ]]; then
    sed -E "s|^[0-9]+ [^ ]+ |# played again after the web engine lost a Blob's bytes: $1: |" "$2/blob-replay"
  fi
  if [[ -s $2/seek-again ]]; then
    sed -E "s|^[0-9]+ [^ ]+ |# sought again after the web engine's seek never ended: $1: |" "$2/seek-again"
  fi
  return 0
}

# Why the faults of `kind` of a failed run earned no second run.
why_not_again() {  # run kind attempt
  local places
  places=$(faults "$1" "$2" | cut -d ' ' -f 1)
  if (($3 > 1)) && grep -q '^before$' <<< "$places"; then
    echo "it had run once more already"
  elif grep -q '^ended$' <<< "$places"; then
    echo "the studio's own process ended"
  else
    echo "it came after the file's first failure"
  fi
}

# The summary's lines on the web engine's faults the last run of a file met
# without a second run, and why it had none; and its replays.
engine_lines() {  # file run status attempt
  if (($3 != 0)); then
    [[ -s $2/engine-stall ]] && echo "# not run again after the web engine stalled: $1: $(why_not_again "$2" engine-stall "$4")"
    [[ -s $2/page-crash ]] && echo "# not run again after the web engine's page crashed: $1: $(why_not_again "$2" page-crash "$4")"
  elif [[ -s $2/page-crash ]]; then
    echo "# the web engine's page crashed during $1, which passed"
  fi
  replay_lines "$1" "$2"
}

# The first error a failed file's report gives, past the lines that only
# say a suite's tests were cancelled or failed: what a summary can show when
# the whole report is too long to read.
first_error() {  # log
  awk '
    /^ *error: / {
      text = $0
      sub(/^ *error: /, "", text)
      if (text ~ /did not finish before its parent|^.[0-9]+ subtests? failed.$/) next
      if (text ~ /^[|>]-?$/) { getline text; sub(/^ */, "", text) }
      gsub(/^\047|\047$/, "", text)
      print text
      found = 1
      exit
    }
    END { if (!found) print "no error in its report (it ended with a bad status)" }
  ' "$1"
}

run_file() {  # display file log run
  DISPLAY="$1" ZUVI_E2E_TAG="$4" ZUVI_E2E_NOTES="$4" node --test "${force_exit[@]}" \
    --test-reporter=tap --test-reporter-destination=stdout \
    --test-reporter="$root/tests/e2e/lib/firstFailure.mjs" --test-reporter-destination="$4/first-failure" \
    --test-timeout="$file_timeout_ms" "$2" > "$3" 2>&1
  local status=$?
  end_leftovers "$4" >> "$3"
  return $status
}

worker() {  # number
  local display file log status pass fail skipped run reason attempt
  display=$(start_display) || { flock "$work/results" bash -c 'echo "display-of-worker-$1 - - 0 1" >> "$2"' _ "$1" "$work/results"; return; }
  while file=$(next_file) && [[ -n "$file" ]]; do
    log="$work/$1.log"
    run=$(new_run "$1")
    run_file "$display" "$file" "$log" "$run"
    status=$?
    attempt=1
    reason=""
    ((status != 0)) && reason=$(rerun_reason "$run")
    if [[ -n $reason ]]; then
      # The first run's report stays in the log, set apart so that no count
      # below reads it.
      { echo "# $reason in this run of $file; it runs once more:"; sed 's/^/#   /' "$log"; } > "$log.first"
      { echo "# ran again after $reason: $file"; replay_lines "$file" "$run"; } | flock "$work/engine" tee -a "$work/engine" > /dev/null
      attempt=2
      run=$(new_run "$1")
      run_file "$display" "$file" "$log" "$run"
      status=$?
      cat "$log.first" "$log" > "$log.both" && mv "$log.both" "$log"
    fi
    engine_lines "$file" "$run" "$status" "$attempt" | flock "$work/engine" tee -a "$work/engine" > /dev/null
    pass=$(grep -E '^# pass [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+$')
    fail=$(grep -E '^# fail [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+$')
    skipped=$(grep -E '^# skipped [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+$')
    # The reason of each skipped test, from its line "ok N - name # SKIP reason".
    sed -n -E 's/^ *ok [0-9]+ - .* # SKIP ?(.*)$/\1/p' "$log" | sed 's/^$/no reason given/' |
      flock "$work/skips" tee -a "$work/skips" > /dev/null
    # A file that passed without running a single test checked nothing: a
    # suite that lost its tests, or a file that is no test at all.
    if ((status == 0 && ${pass:-0} + ${fail:-0} + ${skipped:-0} == 0)); then
      status=1
      echo "$file: it ran no test" | flock "$work/failures" tee -a "$work/failures" > /dev/null
    elif ((status != 0)); then
      echo "$file: $(first_error "$log")" | flock "$work/failures" tee -a "$work/failures" > /dev/null
    fi
    flock "$work/results" bash -c 'echo "# file: $1"; cat "$2"; echo "$1 $3 $4 $5 $6" >> "$7"' _ \
      "$file" "$log" "${pass:--}" "${fail:--}" "${skipped:-0}" "$status" "$work/results"
  done
}

for number in $(seq 1 "$workers"); do
  worker "$number" &
done
wait

# Totals: a file that ended badly without a failed test counts as one failure.
total_pass=0
total_fail=0
total_skipped=0
while read -r file pass fail skipped status; do
  [[ $pass == - ]] && pass=0
  [[ $fail == - ]] && fail=0
  if [[ $status -ne 0 && $fail -eq 0 ]]; then
    echo "# $file ended with status $status"
    fail=1
  fi
  total_pass=$((total_pass + pass))
  total_fail=$((total_fail + fail))
  total_skipped=$((total_skipped + skipped))
done < "$work/results"
echo "# files $(wc -l < "$work/results") in $workers workers"
echo "# tests $((total_pass + total_fail))"
echo "# pass $total_pass"
echo "# fail $total_fail"
echo "# skipped $total_skipped"
sed 's/^/# skip reason: /' "$work/skips"
cat "$work/engine"
sed 's/^/# failed: /' "$work/failures"
[[ $total_fail -eq 0 ]]
