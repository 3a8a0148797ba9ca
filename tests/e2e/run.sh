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
# whole once it ends, and the totals of all files last. A file is told how
# many run side by side (ZUVI_E2E_SHARED_BY): its bounds that only end a
# hang grow with them, as its own time-out does. A display takes files once
# its window manager is up and has met the display's keyboard.
#
# A file runs once, and a file that fails, fails. A file fails for each of
# its tests and suites that failed (a test marked todo, or one that called
# `t.skip()`, and then failed counts as failed), for its own `after` hook's
# error, for a test cut short (by the file's time-out, named with the test
# it cut, by a signal, by its process ending part-way), for work a test left
# running that failed after it ended, even after the file's last test, for
# an exit status its own code set or an error it threw outside its tests,
# for a process that had not ended a while after its last test (named with
# what it left running), for what it left running that did not end when
# asked, and when it ran no test (tests/e2e/lib/runSummary.mjs); a file the
# runner has no result of (its worker ended under it) fails rather than drop
# out of the counts, and a run given no file fails.
# The summary names each failed file with its first error, how its process
# ended, and what the harness saw of the web engine during it (a stall
# with where its page waits, a crash of its page, its page's end at the
# memory limit, a process the kernel's out-of-memory killer ended), so that
# a red run shows its cause at once.
#
# A file's tests run in its own node process, with nothing of node's runner
# around it: the process ends by itself once its tests, its hooks and the
# work they started are done, and node fails it for work that failed late.
# The runner bounds it: at the file's time-out it kills the process and
# names the test it cut.
#
# Nothing a file starts outlives its run. Each file's node runs in a process
# group of its own; once it ends, what carries the run's tag is asked to
# end, then what is left of the file's process group and of the tag is ended
# at once, and the report says what each way ended. A file whose processes did not
# all end when asked fails, named in the summary. An interrupted runner ends
# what its files were running.
#
# Two settings only the runner's own test (tests/scripts/e2e_runner_test.sh)
# makes, for the many runs it makes side by side: ZUVI_E2E_NO_DISPLAY=1 runs
# the files with no display at all (files of its own that open no window,
# whose runs would otherwise each wait for one to start), and
# ZUVI_E2E_FILE_TIMEOUT_MS and ZUVI_E2E_END_BOUND_MS set the time-out of
# each file and how long its process may run on after its last test (below).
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

# Software rendering: the virtual display has no GPU. The web engine paints
# on the CPU too: its GPU painting threads, run on Mesa's software
# rasterizer, crashed the page under load (a segfault of a SkiaGPUWorker
# thread inside swrast_dri.so in the kernel's log), where its CPU painting,
# the engine's own road for a machine without a GPU, needs no GL at all. Its
# compositing stays on, which the driver's screenshots need.
export LIBGL_ALWAYS_SOFTWARE=1
export WEBKIT_SKIA_ENABLE_CPU_RENDERING=1
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1

# shellcheck disable=SC2206  # the list is a set of globs
files=(${ZUVI_E2E_FILES:-tests/e2e/*.test.mjs})
# A run of nothing tested nothing: it fails rather than end green.
if ((${#files[@]} == 0)); then
  echo "# files 0"
  echo "# failed: the run was given no file (ZUVI_E2E_FILES=\"${ZUVI_E2E_FILES:-}\")"
  exit 1
fi
default_workers=$(($(nproc) / 2))
((default_workers < 2)) && default_workers=2
workers=${ZUVI_E2E_WORKERS:-$default_workers}
((workers > ${#files[@]})) && workers=${#files[@]}
((workers < 1)) && workers=1

# The runner holds a whole file to its time-out. A file sharing the machine
# with the other workers' files runs that many times slower than alone, so
# its limit grows with them: it is there to end a hang, not to measure
# speed. Once a file's tests have all ended, its process gets a while of its
# own to end by itself (what its `after` hooks end, what it left running),
# growing the same way. The runner's own test sets both for its files, which
# run beside many more than a worker's.
file_timeout_ms=${ZUVI_E2E_FILE_TIMEOUT_MS:-$((180000 * workers))}
ends_within_ms=${ZUVI_E2E_END_BOUND_MS:-$((60000 * workers))}

work=$(mktemp -d "${TMPDIR:-/tmp}/zuvi-e2e.XXXXXX")
echo 0 > "$work/next"
: > "$work/servers"
: > "$work/results"
: > "$work/skips"
: > "$work/summaries"
mkdir "$work/runs"

# Every display server and window manager a worker started, ended however the
# run ends; when the run was interrupted, the workers too and whatever their
# files were running: the process group of each file under way, and what
# carries the tag of any run; and the runner's timer on each.
finished=false
worker_pids=()
cleanup() {
  local pid group timer ended
  if [[ $finished != true ]]; then
    for pid in "${worker_pids[@]}"; do kill "$pid" 2>/dev/null; done
    for group in "$work"/runs/*/group; do
      [[ -f $group ]] && kill -KILL -- "-$(cat "$group")" 2>/dev/null
    done
    for timer in "$work"/runs/*/timer; do
      [[ -f $timer ]] && kill "$(cat "$timer")" 2>/dev/null
    done
    ended=$(node "$root/tests/e2e/lib/processes.mjs" end-now "$work/runs" 2>&1)
    [[ -n $ended ]] && echo "# interrupted: ended what the files were running: $ended" >&2
  fi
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
  # A server starts over whenever its last client leaves, and refuses the
  # clients that come while it does: the window manager, slow to start on a
  # busy machine, could come just as the first look for it left, and end at
  # once. This one never starts over (-noreset).
  local display_file display wm wm_output
  display_file=$(mktemp "$work/display.XXXXXX")
  wm_output=$(mktemp "$work/window-manager.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset -r 3> "$display_file" > /dev/null 2>&1 &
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
    openbox --config-file /etc/xdg/openbox/rc.xml --sm-disable > "$wm_output" 2>&1 &
  wm=$!
  echo "$wm" >> "$work/servers"
  # Up once it names itself on the root window. The wait only ends a hang:
  # it grows with the workers sharing the machine, as a file's time-out does.
  local end=$((SECONDS + 30 * workers))
  until DISPLAY=":$display" xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id #'; do
    # One that ended is not coming: say what it said, at once.
    if ! kill -0 "$wm" 2> /dev/null; then
      echo "the window manager ended as it started: $(grep -m 1 . "$wm_output" || echo "it said nothing")" >&2
      return 1
    fi
    if ((SECONDS > end)); then
      echo "the window manager did not start on the virtual display" >&2
      return 1
    fi
    sleep 0.05
  done
  # The display's first synthetic key comes with a keyboard of its own, whose
  # map the window manager then loads: it lets its key grabs go and takes
  # them back one by one, and a busy machine may let a test's Alt+F4 reach a
  # window between, as plain keys. One harmless key now, before any window,
  # and no test's key comes first.
  if ! DISPLAY=":$display" xdotool key shift; then
    echo "the virtual display took no key" >&2
    return 1
  fi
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
# and the harness, the tests and the file's own process leave their notes
# for the runner in it (tests/e2e/lib/runNotes.mjs, which every file's
# process loads first), with the runner's word that it cut the process at
# the file's time-out ("cut") and the kernel's count of out-of-memory kills
# before and after the run.
new_run() {  # worker
  mktemp -d "$work/runs/$1.XXXXXX"
}

# A file ended at its time-out leaves its driver and the application it
# started running, whose window would lie over the next file's and take its
# pointer: what a file left running is ended before the next file starts.
# First whatever carries the run's tag, each process given the time to end by
# itself; then, at once, whatever is left of the file's process group (a
# process that lost the tag on the way) and of the tag (one that kept
# starting another as it was asked to end). When the first way did not end
# them all, "unended" in the run's folder says what was left: the file fails.
end_leftovers() {  # run group
  local ended status
  ended=$(node "$root/tests/e2e/lib/processes.mjs" end "$1" 2> "$1/still-running")
  status=$?
  [[ -n $ended ]] && echo "# ended what the file left running: $ended"
  if ((status != 0)); then
    echo "what it left running did not end when asked: $(still_running "$1")" > "$1/unended"
    echo "# $(cat "$1/unended")"
  fi
  if ((status != 0)) || kill -0 -- "-$2" 2> /dev/null; then
    ended=$(node "$root/tests/e2e/lib/processes.mjs" end-now "$1" "$2" 2> "$1/still-running")
    status=$?
    [[ -n $ended ]] && echo "# ended at once what was left of the file's process group and tag: $ended"
    if ((status != 0)); then
      echo "what it left running did not end when asked, nor at once: $(still_running "$1")" > "$1/unended"
      echo "# $(cat "$1/unended")"
    fi
  fi
}

# What processes.mjs said was still running, or all it said when it said
# something else.
still_running() {  # run
  local named
  named=$(sed -n 's/^still running: //p' "$1/still-running")
  echo "${named:-$(head -n 3 "$1/still-running")}"
}

# How many processes the kernel's out-of-memory killer has ended since the
# machine started; nothing when the kernel does not say. The runner's own
# test names another file in ZUVI_E2E_VMSTAT, where a test can make it rise.
oom_kills() {
  awk '$1 == "oom_kill" { print $2 }' "${ZUVI_E2E_VMSTAT:-/proc/vmstat}" 2> /dev/null
}

# The file's node runs in a process group of its own, whose id is its pid,
# which whatever the file starts stays in unless it leaves it. Only the group
# is its own, not the session: a kernel that groups processes by session
# shares the processors out between sessions first, and a session of each
# file's would change how the files, their studios and the runner's own test
# share them.
in_own_group=(perl -MPOSIX -e 'POSIX::setpgid(0, 0) or die "setpgid: $!\n"; exec { $ARGV[0] } @ARGV or die "exec $ARGV[0]: $!\n"')
# The file's tests run in that process itself, which writes their record
# (tests/e2e/lib/runNotes.mjs, loaded first and as a reporter): nothing
# stands between the runner and it, and it ends once its tests and the work
# they started are done. A process still running at the file's time-out is
# killed with its process group, "cut" in the run's folder says so, and
# what carries its tag is ended after it.
run_file() {  # display file log run
  local before status group timer ended
  before=$(oom_kills)
  DISPLAY="$1" ZUVI_E2E_TAG="$4" ZUVI_E2E_NOTES="$4" ZUVI_E2E_ENDS_WITHIN_MS="$ends_within_ms" ZUVI_E2E_SHARED_BY="$workers" \
    "${in_own_group[@]}" node --import "$root/tests/e2e/lib/runNotes.mjs" \
    --test-reporter=tap --test-reporter-destination=stdout \
    --test-reporter="$root/tests/e2e/lib/runNotes.mjs" --test-reporter-destination=/dev/null \
    "$2" > "$3" 2>&1 &
  group=$!
  echo "$group" > "$4/group"
  sleep "$((file_timeout_ms / 1000)).$(printf '%03d' $((file_timeout_ms % 1000)))" &
  timer=$!
  echo "$timer" > "$4/timer"
  wait -n -p ended "$group" "$timer" 2> /dev/null
  status=$?
  if [[ $ended == "$timer" ]]; then
    echo "$file_timeout_ms" > "$4/cut"
    kill -KILL -- "-$group" 2> /dev/null
    wait "$group" 2> /dev/null
    status=$?
  else
    kill "$timer" 2> /dev/null
    wait "$timer" 2> /dev/null
  fi
  end_leftovers "$4" "$group" >> "$3"
  rm "$4/group" "$4/timer"
  [[ -n $before ]] && echo "$before $(oom_kills)" > "$4/oom-kills"
  return $status
}

worker() {  # number
  local display="" file log status run pass fail skipped
  if [[ -z ${ZUVI_E2E_NO_DISPLAY:-} ]]; then
    if ! display=$(start_display 2> "$work/display-$1.error"); then
      echo "# failed: the display of worker $1: $(head -n 1 "$work/display-$1.error")" | flock "$work/summaries" tee -a "$work/summaries" > /dev/null
      flock "$work/results" bash -c 'echo "display-of-worker-$1 0 1 0 1" >> "$2"' _ "$1" "$work/results"
      return
    fi
  fi
  while file=$(next_file) && [[ -n "$file" ]]; do
    log="$work/$1.log"
    run=$(new_run "$1")
    run_file "$display" "$file" "$log" "$run"
    status=$?
    node "$root/tests/e2e/lib/runSummary.mjs" "$run" "$file" "$status" "$file_timeout_ms" >> "$log" 2>&1
    status=$?
    if [[ ! -s $run/counts ]]; then
      # The runner could not read the run (the file may have removed the
      # folder it was given): the file fails, and says why.
      mkdir -p "$run"
      echo "0 1 0" > "$run/counts"
      echo "# failed: $file: the runner could not read its run (tests/e2e/lib/runSummary.mjs ended with status $status)" > "$run/summary"
      status=1
    fi
    read -r pass fail skipped < "$run/counts"
    flock "$work/skips" tee -a "$work/skips" < "$run/skips" > /dev/null
    flock "$work/summaries" tee -a "$work/summaries" < "$run/summary" > /dev/null
    flock "$work/results" bash -c 'echo "# file: $1"; cat "$2"; echo "$1 $3 $4 $5 $6" >> "$7"' _ \
      "$file" "$log" "$pass" "$fail" "$skipped" "$status" "$work/results"
  done
}

for number in $(seq 1 "$workers"); do
  worker "$number" &
  worker_pids+=($!)
done
wait
finished=true

total_pass=0
total_fail=0
total_skipped=0
failed_files=0
while read -r file pass fail skipped status; do
  total_pass=$((total_pass + pass))
  total_fail=$((total_fail + fail))
  total_skipped=$((total_skipped + skipped))
  ((status != 0)) && failed_files=$((failed_files + 1))
done < "$work/results"
# A file with no result (its worker ended under it) is no pass: it fails,
# named, rather than drop out of the counts.
for file in "${files[@]}"; do
  if ! awk -v file="$file" '$1 == file { found = 1 } END { exit !found }' "$work/results"; then
    echo "# failed: $file: it gave no result (its worker ended before the file's end)" >> "$work/summaries"
    failed_files=$((failed_files + 1))
    total_fail=$((total_fail + 1))
  fi
done
echo "# files ${#files[@]} in $workers workers, $failed_files failed"
echo "# tests $((total_pass + total_fail))"
echo "# pass $total_pass"
echo "# fail $total_fail"
echo "# skipped $total_skipped"
sed 's/^/# skip reason: /' "$work/skips"
cat "$work/summaries"
[[ $failed_files -eq 0 && $total_fail -eq 0 ]]
