#!/usr/bin/env bash
# The desktop test runner (tests/e2e/run.sh) on small test files of its own.
# A file runs once, and fails for each way it can fail: a failed test or
# hook (a test marked todo, or one that called `t.skip()`, and then failed
# is failed, not skipped), the file's own `after` hook's error (named), a
# test cut short by the file's time-out (named, even one that blocks its
# process from its first line), a suite cut short in its `after` hook, a
# process killed by a signal (named) or ended part-way (its tests did not
# all report), work a test left running that failed once it had ended (also
# after the file's last test, with nothing else keeping the process alive),
# an exit status the file's code set or an error it threw outside its
# tests, a process that had not ended a while after its last test (named
# with what it left running), what it left running that did not end when
# asked, a file that ran no test, a file that took from the runner what it
# keeps of the run (its folder, its worker), which fails rather than drop
# out of the counts, and a run given no file. The summary names each failed
# file with its first
# error (by its name where it has no message) and, under it, how its process
# ended and what the harness saw of the web engine during it (a stall with
# where its page waits, a crash of its page, its end at the memory limit, a
# kill of the kernel's out-of-memory killer); it gives each skip's reason,
# and names a passing file's meetings with the engine and what a test did
# again after one. Four failures that are easy to lose each show:
# a check's failure that a cleanup then replaced with the engine's stall, a
# suite cut short in its `after` hook after its `before` noted a crash of the
# page, a file's hook killed by a signal after a failure, a test that skipped
# itself and then failed. What a file left running is ended before the next
# file starts, by its tag and by the file's process group, even what holds
# the file's output once the runner cut it at its time-out; a file whose
# processes did not end when asked fails, named; nothing a file started
# outlives the runner, even one ended from outside; a node a file starts
# with its own options writes nothing into the file's record. On the
# runner's display the window manager is up and has met the display's
# keyboard before a file starts (its first key brings no keyboard of its
# own), a key a test holds down does not repeat, the display never starts
# over as its last client leaves, and a window manager that ends as it
# starts fails the worker's display at once, named with what it said.
#
# With the studio's executable as its argument, it also runs the harness on
# a real studio: the engine's stalled page, named with where the page waits
# beside the failure it caused; the studio's line for a crash of its page,
# named beside a failure of the test's own; faults a test makes on purpose,
# which go unnamed; and the studio's line for its page's end at the memory
# limit, named whatever the test expects.
#
# Each check is a row, and the rows run side by side (see `row` below): each
# runs the runner on files of its own, in a folder of its own, so none sees
# another's. A row that needs no display runs the runner with none.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
studio_executable=${1:+$(realpath "$1")}
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-runner.XXXXXX")
mkdir "$work/rows"

# ---- rows ---------------------------------------------------------------------
# A row is a named command, declared with
#   row NAME -- COMMAND [ARGUMENT...]          the runner starts no display
#   display_row NAME -- COMMAND [ARGUMENT...]  its files get the runner's display
#   studio_row NAME -- COMMAND [ARGUMENT...]   a display, and the studio as
#                                              ZUVI_BINARY; declared only when
#                                              the studio was given
# and run later, in the background, by run_rows: at most $row_slots rows with
# no studio at once, and beside them at most $studio_slots with the studio.
# A studio's row spends most of its time waiting out the short bounds of the
# commands it makes fail; it bounds no command short that it needs answered.
# The rows with no studio spend much of their time waiting too (on a file
# that hangs until its time-out, on what a file left ending), so more of
# them run at once than there are cores. Every row runs at the priority the
# test was given: a row at a lower one would wait on whatever else the
# machine runs (the other native tests beside it), and its files would not
# reach what they test before their time-out. The studio's rows start first,
# in the order they were declared: the longest first. A row calls `fail` for each check that
# failed; what it prints itself goes to a log shown only when it failed. The
# failures are told at the end, in the order the rows were declared; a row
# that ended before its last check fails too. ZUVI_RUNNER_TEST_ROWS, a
# pattern of names, runs only the rows it matches (when working on them).
row_slots=$((4 * $(nproc)))
((row_slots < 8)) && row_slots=8
studio_slots=$(($(nproc) / 2))
((studio_slots < 3)) && studio_slots=3
row_names=()
row_kinds=()
row_commands=()
declare -A row_declared=()

declare_row() {  # kind name -- command...
  local kind=$1 name=$2
  shift 2
  [[ ${1:-} == -- ]] && shift
  if [[ -n ${row_declared[$name]:-} || ! $name =~ ^[a-z0-9-]+$ ]]; then
    echo "a row needs a name of its own, of a-z, 0-9 and -: \"$name\"" >&2
    exit 2
  fi
  row_declared[$name]=1
  [[ $name =~ ^(${ZUVI_RUNNER_TEST_ROWS:-.*})$ ]] || return 0
  row_names+=("$name")
  row_kinds+=("$kind")
  row_commands+=("$(printf '%q ' "$@")")
}
row() { declare_row bare "$@"; }
display_row() { declare_row display "$@"; }
studio_row() { declare_row studio "$@"; }

# The row a check belongs to: set in each row's own shell.
current_row=""
fail() {
  echo "FAIL: $*" >> "$work/rows/$current_row.failures"
  echo >> "$work/rows/$current_row.count"
}

# Starts row `index` in the background, in a process group of its own (so
# that an interrupted test ends it whole), its pid in `started_pid`.
start_row() {  # index
  local name=${row_names[$1]} kind=${row_kinds[$1]} command=${row_commands[$1]}
  set -m
  (
    current_row=$name
    started=$SECONDS
    no_display=1
    studio=""
    [[ $kind != bare ]] && no_display=""
    [[ $kind == studio ]] && studio=$studio_executable
    eval "$command"
    echo "$((SECONDS - started))" > "$work/rows/$name.done"
  ) > "$work/rows/$name.log" 2>&1 &
  set +m
  echo $! >> "$work/rows/pids"
  started_pid=$!
}

run_rows() {
  local -a waiting=()
  local -A kind_of=()
  local index i ended rows=0 studios=0 rest
  : > "$work/rows/pids"
  for index in "${!row_names[@]}"; do [[ ${row_kinds[$index]} == studio ]] && waiting+=("$index"); done
  for index in "${!row_names[@]}"; do [[ ${row_kinds[$index]} != studio ]] && waiting+=("$index"); done
  while ((${#waiting[@]} > 0 || rows + studios > 0)); do
    rest=()
    for i in "${waiting[@]}"; do
      if [[ ${row_kinds[$i]} == studio ]] && ((studios < studio_slots)); then
        studios=$((studios + 1))
      elif [[ ${row_kinds[$i]} != studio ]] && ((rows < row_slots)); then
        rows=$((rows + 1))
      else
        rest+=("$i")
        continue
      fi
      start_row "$i"
      kind_of[$started_pid]=${row_kinds[$i]}
    done
    waiting=("${rest[@]}")
    ended=""
    wait -n -p ended
    case ${kind_of[$ended]:-} in
      "") continue ;;
      studio) studios=$((studios - 1)) ;;
      *) rows=$((rows - 1)) ;;
    esac
    unset "kind_of[$ended]"
  done
}

# Rows still running when the test is ended from outside are ended with it.
cleanup() {
  local pid
  if [[ -f $work/rows/pids ]]; then
    while read -r pid; do kill -- "-$pid" 2> /dev/null; done < "$work/rows/pids"
  fi
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM


# ---- the runner on test files ------------------------------------------------
# Test files that leave the runner the notes the harness and the tests leave
# (tests/e2e/lib/runNotes.mjs), made with the same function.
notes_module="$root/tests/e2e/lib/runNotes.mjs"

# A test file of `body` (the statements of a module that imports node:test's
# `it`, `describe` and hooks, the note function and `runs`, the number of
# runs before this one), counting its runs.
write_file() {  # name body
  cat > "$work/$1.test.mjs" <<EOT
import { readFileSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { after, afterEach, before, describe, it } from "node:test";
import { NOTE, noteForRunner } from "$notes_module";
const counter = new URL("./$1.runs", import.meta.url);
let runs = 0;
try { runs = Number(readFileSync(counter, "utf8")); } catch {}
writeFileSync(counter, String(runs + 1));
$2
EOT
}

runs_of() { cat "$work/$1.runs" 2> /dev/null || echo 0; }

# What a failure message shows of a run: the tests that failed, their
# errors, and the runner's own lines.
outline() { grep -E '^ *not ok|^ *error:|^# ' "$work/$1.out" | grep -vE '^# (suites|pass|fail|cancelled|skipped|todo|tests|files) |^# (Subtest:|where |\\#)' | tail -n 12; }

# The kernel's count of out-of-memory kills as the runner reads it for the
# run `name`: a file of this test's own, which a test file may make rise,
# and nothing of the machine's or of another row's.
vmstat_of() { echo "$work/$1.vmstat"; }

# A file's time-out in the runner, and how long its process may run on
# after its last test: there to end a hang. A file runs beside the other
# rows' files, and a busy machine may make it many times slower than alone,
# so both are far longer than the runner's own for one worker. (A row whose
# file hangs on purpose sets them short.)
file_timeout_ms=600000
end_bound_ms=600000

run() {  # name [file]: runs the runner on that file (by default the name's) alone; its output goes to $work/name.out
  echo "oom_kill 4" > "$(vmstat_of "$1")"
  ZUVI_BINARY=${studio:-/bin/true} ZUVI_SCREENSHOT_DIR="$work/shots" ZUVI_E2E_WORKERS=1 ZUVI_E2E_FILES="${2:-$work/$1.test.mjs}" \
    ZUVI_E2E_VMSTAT="$(vmstat_of "$1")" ZUVI_E2E_NO_DISPLAY=${no_display:-} ZUVI_E2E_FILE_TIMEOUT_MS=$file_timeout_ms \
    ZUVI_E2E_END_BOUND_MS=$end_bound_ms \
    bash "$root/tests/e2e/run.sh" > "$work/$1.out" 2>&1
}

# The runner's own reading (of processes it may not see, of lists nothing was
# added to) is quiet: what it prints is the files' reports and its totals.
quiet() {  # name
  local noise
  noise=$(grep -E "^$root/tests/e2e/run.sh: |^(sed|cat|tr|grep|awk|cut|node): " "$work/$1.out")
  [[ -z $noise ]] || fail "$1: the runner complained: $(head -n 3 <<< "$noise")"
}

# Runs the runner on the file of `name` and checks how it ended.
# name status runs line... (a line ending in "…" is one the output holds a
# line beginning with; one beginning with "!", text it must not hold)
check() {
  local name=$1 status=$2 runs=$3 line got
  shift 3
  run "$name"
  got=$?
  [[ $got -eq $status ]] || fail "$name: the runner ended with $got, not $status: $(outline "$name")"
  [[ $(runs_of "$name") -eq $runs ]] || fail "$name: the file ran $(runs_of "$name") times, not $runs: $(outline "$name")"
  for line in "$@"; do
    if [[ $line == !* ]]; then
      ! grep -qF -- "${line#!}" "$work/$name.out" || fail "$name: the output holds \"${line#!}\": $(grep -F -- "${line#!}" "$work/$name.out")"
      continue
    elif [[ $line == *… ]]; then
      awk -v start="${line%…}" 'index($0, start) == 1 { found = 1 } END { exit !found }' "$work/$name.out"
    else
      grep -qxF -- "$line" "$work/$name.out"
    fi || fail "$name: no line \"$line\" in: $(grep -E '^# ' "$work/$name.out" | tail -n 8)"
  done
}

# What the harness notes of the web engine, as it words it: a stall with
# where the page waits, a crash of the page, its end at the memory limit.
stall_text='WebDriver POST /session/1/execute/sync had no answer within 120 s; the page process of the web engine stopped answering (the studio answers, its page processes [7] sleep)'
stall="noteForRunner(NOTE.engineStall, \"$stall_text\", { launch: \"L1\", detail: \"where page process 7 waits:\\n#0  poll () from libc.so.6\" });"
crash_text="ZUVI Studio: the window's page stopped unexpectedly (the web engine's page process crashed); it is loaded again"
crash="noteForRunner(NOTE.pageCrash, \"$crash_text\", { launch: \"L1\" });"
memory_text="ZUVI Studio: the window's page stopped unexpectedly (the web engine's page process reached its memory limit); it is loaded again"
memory="noteForRunner(NOTE.memoryLimit, \"$memory_text\", { launch: \"L1\" });"
own='throw new Error("the output card did not come");'
file() { echo "$work/$1.test.mjs"; }
# The summary's line on a failed file, and the lines under it.
failed() { echo "# failed: $(file "$1"): $2"; }
stalled="#   the web engine stalled: $stall_text"
stalled_where="#     where page process 7 waits:"
crashed="#   the web engine's page crashed: $crash_text"

# One row of the tables below: its file, the runner on it, and its checks.
# name|test file body|runner status|runs|a line the output holds|…
file_row() {  # row [file time-out ms]
  local name body status runs lines
  IFS='|' read -r name body status runs lines <<< "$1"
  file_timeout_ms=${2:-$file_timeout_ms}
  write_file "$name" "$body"
  IFS='|' read -r -a lines <<< "$lines"
  check "$name" "$status" "$runs" "${lines[@]}"
}
# The same, with the runner quiet.
case_row() {  # row [file time-out ms]
  file_row "$@"
  quiet "${1%%|*}"
}

cases=(
  "passes|it(\"does its work\", () => {});|0|1|# pass 1|# fail 0|!# failed"
  # Each failed file, named with its first error: the test's own, a suite's
  # hook's, an error's name where it has no message.
  "own-failure|it(\"does its work\", () => { $own }); it(\"does more\", () => {});|1|1|$(failed own-failure "the output card did not come (in \"does its work\")")|# pass 1|# fail 1"
  "hook|describe(\"a suite\", () => { before(() => { throw new Error(\"the studio did not start\"); }); it(\"does its work\", () => {}); });|1|1|$(failed hook "the studio did not start (in \"a suite\")")"
  "no-message|it(\"does its work\", () => { const error = new Error(\"\"); error.name = \"WebDriverError\"; throw error; });|1|1|$(failed no-message "WebDriverError (no message) (in \"does its work\")")"
  # The four failures that are easy to lose, each made on the file's first
  # run only: the file fails once, and a second run would have passed.
  # A check fails, then its cleanup in \`finally\` meets the engine's stalled
  # session and throws that instead: the file is named with what the test
  # threw last, and the stall beside it.
  "cleanup-meets-stall|it(\"checks the output, then closes the dialog\", async () => { try { if (runs === 0) $own } finally { if (runs === 0) { $stall throw new Error(\"$stall_text\"); } } });|1|1|$(failed cleanup-meets-stall "$stall_text (in \"checks the output, then closes the dialog\")")|$stalled|$stalled_where"
  # A suite's \`after\` hook that never settles, after its \`before\` noted a
  # crash of the page: node ends the hang, and the suite fails.
  "after-never-settles|describe(\"a suite\", () => { before(() => { if (runs === 0) $crash }); after(() => (runs === 0 ? new Promise(() => {}) : undefined)); it(\"does its work\", () => {}); });|1|1|$(failed after-never-settles "Promise resolution is still pending but the event loop has already resolved (in \"a suite\")")|$crashed|# pass 1|# fail 1"
  # A test whose promise never settles: node ends it (and reports its end
  # twice); it fails once.
  "never-settles|it(\"never settles\", () => new Promise(() => {}));|1|1|$(failed never-settles "Promise resolution is still pending but the event loop has already resolved (in \"never settles\")")|# fail 1"
  # The file's \`after\` hook killed by a signal after a failure: once it
  # has waited a while, and at once, as it begins.
  "hook-killed|it(\"does its work\", () => { if (runs === 0) { $stall throw new Error(\"no answer\"); } }); after(async () => { if (runs === 0) { await sleep(300); process.kill(process.pid, \"SIGKILL\"); } });|1|1|$(failed hook-killed "no answer (in \"does its work\")")|#   its process was killed by SIGKILL|$stalled"
  "hook-killed-at-once|it(\"does its work\", () => { if (runs === 0) { $stall throw new Error(\"no answer\"); } }); after(() => { if (runs === 0) process.kill(process.pid, \"SIGKILL\"); });|1|1|$(failed hook-killed-at-once "no answer (in \"does its work\")")|#   its process was killed…|$stalled|# fail 1"
  # A test killed by a signal from its first line, before node would have
  # handed its start to any reporter: named, with the signal.
  "killed|it(\"does its work\", () => {}); it(\"is killed\", () => { process.kill(process.pid, \"SIGKILL\"); });|1|1|$(failed killed "its process was killed by SIGKILL in \"is killed\"")"
  # A test that skipped itself and then failed is failed, not skipped.
  "skip-then-fail|it(\"needs a tool, then checks\", (t) => { t.skip(\"the tool is missing\"); if (runs === 0) throw new Error(\"the check failed\"); });|1|1|$(failed skip-then-fail "the check failed (in \"needs a tool, then checks\")")|# fail 1|# skipped 0|!# skip reason"
  # A test marked todo that then failed is failed; one that passed counts
  # as skipped, its reason said.
  "todo-fails|it(\"is not done yet\", { todo: true }, () => { $own }); it(\"does its work\", () => {});|1|1|$(failed todo-fails "the output card did not come (in \"is not done yet\")")|# pass 1|# fail 1"
  "todo-then-fails|it(\"needs a feature, then checks\", (t) => { t.todo(\"the feature is missing\"); $own });|1|1|$(failed todo-then-fails "the output card did not come (in \"needs a feature, then checks\")")|# fail 1|# skipped 0|!# skip reason"
  "skips|it.skip(\"does one thing\", () => {}); it(\"does another\", { skip: \"the tool is missing\" }, () => {}); it(\"does a third\", (t) => { t.skip(\"no network\"); }); it(\"does a fourth\", { todo: \"the feature is missing\" }, () => {}); it(\"does its work\", () => {});|0|1|# pass 1|# skipped 4|# skip reason: no reason given|# skip reason: the tool is missing|# skip reason: no network|# skip reason: todo: the feature is missing"
  # A file that ran no test, or none that reported; one whose code set its
  # exit status; work a test left running that failed after it ended.
  "runs-no-test|describe(\"a suite that lost its tests\", () => {});|1|1|$(failed runs-no-test "it ran no test")"
  "reports-no-test|process.exit(0);|1|1|$(failed reports-no-test "it ran no test")"
  "sets-exit-status|it(\"does its work\", () => { process.exitCode = 1; });|1|1|$(failed sets-exit-status "its code set its exit status to 1")"
  # Code that throws outside the file's tests, as its module is linked (a
  # name it imports is not there: it never ran) or as it runs.
  "bad-import|import { nothingHere } from \"node:fs\"; it(\"does its work\", () => {});|1|0|$(failed bad-import "its code threw outside its tests: The requested module 'node:fs' does not provide an export named 'nothingHere'")"
  "throws-at-top|it(\"does its work\", () => {}); throw new Error(\"thrown at the top\");|1|1|$(failed throws-at-top "its code threw outside its tests: thrown at the top")"
  "late-work|it(\"leaves work running\", () => { setTimeout(() => { $own }, 50); }); it(\"waits\", () => sleep(1000));|1|1|$(failed late-work "Test \"leaves work running\" at …")"
  # Work the file's last test left running that failed once the test had
  # ended, with nothing else left to keep the process alive: a check in a
  # promise's chain, a command whose promise nobody awaits, a timer's throw.
  "late-check|it(\"does its work\", () => {}); it(\"leaves a check running\", () => { sleep(50).then(() => { $own }); });|1|1|$(failed late-check "Test \"leaves a check running\" at …")"
  "late-command|const command = async () => { await sleep(50); $own }; it(\"does its work\", () => {}); it(\"sends a command it does not await\", () => { command(); });|1|1|$(failed late-command "Test \"sends a command it does not await\" at …")"
  "late-timer|it(\"does its work\", () => {}); it(\"leaves a timer\", () => { setTimeout(() => { $own }, 50); });|1|1|$(failed late-timer "Test \"leaves a timer\" at …")"
  # The file's own \`after\` hook that throws: named with its error.
  "file-hook|it(\"does its work\", () => {}); after(() => { throw new Error(\"the studio did not quit\"); });|1|1|$(failed file-hook "the studio did not quit (in \"the file's \`after\` hook\")")|# pass 1"
  # What the harness saw of the engine, beside the failure it may explain,
  # or named for a file that passed; what a test did again after it.
  "memory-limit|it(\"does its work\", () => { $memory writeFileSync(\"$(vmstat_of memory-limit)\", \"oom_kill 5\"); throw new Error(\"session deleted because of page crash or hang.\"); });|1|1|$(failed memory-limit "session deleted because of page crash or hang. (in \"does its work\")")|#   the web engine's page process reached its memory limit: $memory_text|#   the kernel's out-of-memory killer ended a process (oom_kill 4 -> 5)"
  "crash-that-passed|it(\"does its work\", () => { $crash });|0|1|# the web engine's page crashed during $(file crash-that-passed), which passed: $crash_text"
  "replayed|it(\"plays\", () => { noteForRunner(NOTE.blobReplay, \"the blob probe, play 1: NotSupportedError\"); });|0|1|# played again after the web engine lost a Blob's bytes: $(file replayed): the blob probe, play 1: NotSupportedError"
  "sought|it(\"seeks\", () => { noteForRunner(NOTE.seekAgain, \"the video, at 2.00 s\"); });|0|1|# sought again after the web engine's seek never ended: $(file sought): the video, at 2.00 s"
  # A record of the file's tests the runner cannot read fails the file.
  "unreadable-record|it(\"does its work\", () => { writeFileSync(\`\${process.env.ZUVI_E2E_NOTES}/tests\`, \"not a JSON line\\n\", { flag: \"a\" }); });|1|1|$(failed unreadable-record "a line of its record is unreadable: not a JSON line")"
)
for case in "${cases[@]}"; do
  row "${case%%|*}" -- case_row "$case"
done

# A file that takes from the runner what it keeps of the file's run fails,
# named, and is never dropped from the counts: one that removed the folder
# the runner gave it, and one whose worker in the runner ended under it.
# (The runner complains on its way, of what it could not write there and of
# the worker killed: these rows do not ask it to be quiet.)
lost_cases=(
  "removes-its-run|import { rmSync } from \"node:fs\"; it(\"removes the folder the runner gave it\", () => { rmSync(process.env.ZUVI_E2E_NOTES, { recursive: true }); });|1|1|$(failed removes-its-run "the runner could not read its run (tests/e2e/lib/runSummary.mjs ended with status 1)")|# fail 1"
  "worker-killed|it(\"ends the runner's worker under it\", () => { process.kill(process.ppid, \"SIGKILL\"); });|1|1|$(failed worker-killed "it gave no result (its worker ended before the file's end)")|# files 1 in 1 workers, 1 failed|# fail 1"
)
for case in "${lost_cases[@]}"; do
  row "${case%%|*}" -- file_row "$case"
done

# The file's time-out, named with the test it cut short: a test, or a
# suite's \`after\` hook after its \`before\` noted a crash of the page. Short
# here, for files that hang on purpose, yet far above what their other tests
# take on a busy machine.
timed_out_ms=20000
cut="the file's time-out ($((timed_out_ms / 1000)) s) cut it short"
timed_out_cases=(
  "hangs|describe(\"a suite\", () => { it(\"does its work\", () => {}); it(\"hangs\", () => sleep(600000)); it(\"does more\", () => {}); });|1|1|$(failed hangs "$cut in \"a suite > hangs\"")|# pass 1"
  "hangs-after-failure|it(\"does its work\", () => { $own }); it(\"hangs\", () => sleep(600000));|1|1|$(failed hangs-after-failure "the output card did not come (in \"does its work\")")|#   $cut in \"hangs\""
  "after-cut-short|describe(\"a suite\", () => { before(() => { if (runs === 0) $crash }); after(() => (runs === 0 ? sleep(600000) : undefined)); it(\"does its work\", () => {}); });|1|1|$(failed after-cut-short "$cut in \"a suite\", after its tests had ended (in its \`after\` hook)")|$crashed"
  # A test that blocks its process from its first line: the runner still
  # names it.
  "blocks|describe(\"a suite\", () => { it(\"does its work\", () => {}); it(\"blocks its process\", () => { for (;;); }); });|1|1|$(failed blocks "$cut in \"a suite > blocks its process\"")|# pass 1"
  # What the file started apart, on the file's output, ends with it: the
  # runner waits for none of it.
  "hangs-holding-output|it(\"starts a process on its output, then hangs\", async () => { const { spawn } = await import(\"node:child_process\"); spawn(\"/bin/sleep\", [\"600\"], { stdio: \"inherit\", detached: true }); await sleep(600000); });|1|1|$(failed hangs-holding-output "$cut in \"starts a process on its output, then hangs\"")|# ended what the file left running: …"
)
for case in "${timed_out_cases[@]}"; do
  row "${case%%|*}" -- case_row "$case" "$timed_out_ms"
done

# A file that ends its process part-way fails, its tests not all reported,
# though it loads none of the runner's notes itself: the runner loads them
# into every file's process first.
exits_part_way_row() {
  cat > "$work/exits-part-way.test.mjs" <<EOF
import { readFileSync, writeFileSync } from "node:fs";
import { it } from "node:test";
const counter = new URL("./exits-part-way.runs", import.meta.url);
let runs = 0;
try { runs = Number(readFileSync(counter, "utf8")); } catch {}
writeFileSync(counter, String(runs + 1));
it("does its work", () => {});
it("ends the process", () => { process.exit(0); });
it("never runs", () => {});
EOF
  check exits-part-way 1 1 "$(failed exits-part-way "its process ended (status 0) before its tests had: cut short in \"ends the process\"")"
  quiet exits-part-way
}
row exits-part-way -- exits_part_way_row

# A run given no file tested nothing: it fails, named.
no_file_row() {
  run no-file " " && fail "no-file: the runner ended with 0: $(tail -n 3 "$work/no-file.out")"
  grep -qxF '# failed: the run was given no file (ZUVI_E2E_FILES=" ")' "$work/no-file.out" ||
    fail "no-file: the runner did not name it: $(tail -n 3 "$work/no-file.out")"
}
row no-file -- no_file_row

# A file whose process does not end once its tests have: it left an
# interval running, a process of its own, and a timer that throws once its
# test has ended. It gets a while after its last test; then it fails, named
# with what it left running and the error, and the process ends with it.
lingers_row() {
  local end_bound_ms=3000 file_timeout_ms=60000
  write_file lingers "it(\"does its work\", () => {});
it(\"leaves work running\", async () => {
  setInterval(() => {}, 1000);
  $(leave_running lingers "{}" "\"-e\", \"console.log(1); setInterval(() => {}, 1000)\"")
  setTimeout(() => { $own }, 50);
});"
  check lingers 1 1 \
    "$(failed lingers "its process had not ended 3 s after its last test: it left running 1 Timeout; the processes …")" \
    "#   its code threw outside its tests: the output card did not come" \
    "# pass 2"
  quiet lingers
  none_left lingers
}
row lingers -- lingers_row

# A node the file starts with the options of its own process (a fork) runs
# tests of its own, which are none of the file's: they go into no record.
starts_node_row() {
  cat > "$work/child-of-starts-node.mjs" <<'EOF'
import { it } from "node:test";
it("is the child's own", () => { throw new Error("the child's test failed"); });
EOF
  write_file starts-node "it(\"starts a node with its own options\", async () => {
  const { fork } = await import(\"node:child_process\");
  const child = fork(\"$work/child-of-starts-node.mjs\", { stdio: \"ignore\" });
  await new Promise((resolve) => child.once(\"exit\", resolve));
});"
  check starts-node 0 1 "# pass 1" "# fail 0"
  quiet starts-node
}
row starts-node -- starts_node_row


# A file that leaves a process on its display: the runner ends it.
leaves_row() {
  local left state
  cat > "$work/leaves.test.mjs" <<EOF
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { it } from "node:test";
it("starts a process it never ends", () => {
  const child = spawn("/bin/sleep", ["600"], { detached: true, stdio: "ignore" });
  child.unref();
  writeFileSync(new URL("./leaves.pid", import.meta.url), String(child.pid));
});
EOF
  run leaves || fail "leaves: the runner failed: $(tail -n 5 "$work/leaves.out")"
  left=$(cat "$work/leaves.pid" 2> /dev/null)
  if [[ -z $left ]]; then
    fail "leaves: the file started no process"
  else
    grep -q "^# ended what the file left running: .*\b$left (sleep)" "$work/leaves.out" ||
      fail "leaves: the runner did not name process $left: $(grep -i ended "$work/leaves.out")"
    # Ended, it may stay a zombie a while until whoever adopted it reaps it.
    state=$(ps -o stat= -p "$left")
    if [[ -n $state && $state != Z* ]]; then
      fail "leaves: process $left still runs ($state)"
      kill "$left"
    fi
  fi
}
row leaves -- leaves_row

# What a file leaves running that does not end when asked, or that lost the
# run's tag: the file fails for the first, named in the summary, and
# nothing of either outlives the runner. Each leftover holds
# its row's marker in its command line, which finds it with or without the
# tag. A respawner, asked to end, starts a copy of itself and goes once the
# copy can take the same request: asking never sees the last of it.
cat > "$work/respawner.cjs" <<'EOF'
const { spawn } = require("node:child_process");
process.on("SIGTERM", () => {
  const copy = spawn(process.execPath, process.argv.slice(1), { stdio: ["ignore", "pipe", "ignore"] });
  copy.stdout.once("data", () => process.exit(0));
});
// Killed before it heard from this copy, a parent leaves it writing to no one.
process.stdout.on("error", () => {});
console.log("ready");
setInterval(() => {}, 1000);
EOF
# (No row's marker holds another's.)
marker_of() { echo "$work/leftover-of-$1.marker"; }

# A block (on one line) that starts, from a test, a process of row
# `name`'s marker with `options` (of node's spawn) running `program` (a
# respawner by default), and wait until it runs.
leave_running() {  # name options [program]
  echo "{ const { spawn } = await import(\"node:child_process\");" \
    "const child = spawn(process.execPath, [${3:-\"$work/respawner.cjs\"}, \"$(marker_of "$1")\"], { stdio: [\"ignore\", \"pipe\", \"ignore\"], ...$2 });" \
    "await new Promise((resolve) => child.stdout.once(\"data\", resolve));" \
    "child.stdout.destroy(); child.unref(); }"
}

# Fails for each process of row `name`'s marker still running once the
# runner has ended (waited for a while: a process killed a moment ago may
# not have gone yet), and ends it.
none_left() {  # name
  local pids end=$((SECONDS + 10))
  while :; do
    # (The marker goes to awk through its environment: its own command line
    # would hold it.)
    pids=$(ps -eo pid=,stat=,args= | MARKER=$(marker_of "$1") awk 'index($0, ENVIRON["MARKER"]) && $2 !~ /^Z/ { print $1 }')
    [[ -z $pids ]] && return
    ((SECONDS < end)) || break
    sleep 0.2
  done
  fail "$1: still running after the runner: $(ps -o pid=,args= -p "${pids//$'\n'/,}")"
  # shellcheck disable=SC2086  # one pid a word
  kill -STOP $pids 2> /dev/null
  # shellcheck disable=SC2086
  kill -KILL $pids 2> /dev/null
}

# name|statements of the test file|runner status|runs|lines the output holds
unended_cases=(
  # A respawner in the file's process group, and one in a session of its own.
  "respawner|it(\"leaves a respawner\", async () => { $(leave_running respawner "{}") });|1|1|# failed: $(file respawner): what it left running did not end when asked: …|# ended at once what was left of the file's process group and tag: …"
  "respawner-apart|it(\"leaves a respawner in a session of its own\", async () => { $(leave_running respawner-apart "{ detached: true }") });|1|1|# failed: $(file respawner-apart): what it left running did not end when asked: …|# ended at once what was left of the file's process group and tag: …"
  # A process that lost the tag ends with the file's process group; the file
  # passes, and the report says what was ended so.
  "untagged|it(\"leaves a process without the tag\", async () => { $(leave_running untagged "{ env: {} }" "\"-e\", \"console.log(1); setInterval(() => {}, 1000)\"") });|0|1|# ended at once what was left of the file's process group and tag: …|# pass 1"
)
unended_row() {  # row
  case_row "$1"
  none_left "${1%%|*}"
}
for case in "${unended_cases[@]}"; do
  row "${case%%|*}" -- unended_row "$case"
done

# A runner ended from outside ends what its file was running: the file's
# own process group, and what left it.
interrupted_row() {
  # A runner that left the file running would wait out the file's time-out
  # (one of this row's own, which its timer's command line shows).
  local runner status timers end=$((SECONDS + 60)) file_timeout_ms=60123
  write_file interrupted "it(\"leaves processes and waits\", async () => {
  $(leave_running interrupted "{ env: {} }" "\"-e\", \"console.log(1); setInterval(() => {}, 1000)\"")
  $(leave_running interrupted "{ detached: true }")
  writeFileSync(\"$work/interrupted.started\", \"\");
  await sleep(600000);
});"
  run interrupted &
  runner=$!
  until [[ -e $work/interrupted.started ]]; do
    if ((SECONDS > end)) || ! kill -0 "$runner" 2> /dev/null; then
      fail "interrupted: the file did not start its processes: $(outline interrupted)"
      break
    fi
    sleep 0.2
  done
  # The runner is the one child of the row's shell that runs it.
  pkill -TERM -P "$runner"
  wait "$runner"
  status=$?
  ((status != 0)) || fail "interrupted: the runner ended with 0"
  grep -q "^# interrupted: ended what the files were running: " "$work/interrupted.out" ||
    fail "interrupted: the runner did not say what it ended: $(tail -n 5 "$work/interrupted.out")"
  none_left interrupted
  # Nor does the runner's timer on the file outlive it.
  end=$((SECONDS + 10))
  while timers=$(pgrep -xf "sleep 60\.123") && ((SECONDS < end)); do sleep 0.2; done
  if [[ -n $timers ]]; then
    fail "interrupted: the runner's timer on the file still runs: $timers"
    # shellcheck disable=SC2086  # one pid a word
    kill $timers
  fi
}
row interrupted -- interrupted_row

# The runner's display: its window manager up when a file starts, and the
# display's keyboard met already (the first synthetic key brings a keyboard
# of its own, whose map the window manager loads again, letting go of its
# key grabs a while: a file's first key brings none); a key held down past
# the server's repeat delay, as a starved typing tool leaves one, comes once
# to the window that has the focus; and the display keeps what its clients
# left when the last of them leaves, rather than start over and refuse the
# clients that come meanwhile (a window manager slow to start among them).
the_display_row() {
  cat > "$work/display.test.mjs" <<'EOF'
import { execFileSync, spawn } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { it } from "node:test";

/** Waits, bounded, until `ready()`. */
const until = async (ready, what) => {
  for (const end = Date.now() + 20000; !ready(); await sleep(50)) if (Date.now() > end) throw new Error(`no ${what}`);
};

it("finds the window manager up, and the display's keyboard already met by its first key", async () => {
  const named = execFileSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { encoding: "utf8" });
  if (!named.includes("window id #")) throw new Error(`no window manager named on the root window: ${named}`);
  // The display's input devices as they change, listened to once a
  // pointer's move comes through; then this file's first key.
  const xinput = spawn("xinput", ["test-xi2", "--root"], { stdio: ["ignore", "pipe", "ignore"] });
  let events = "";
  xinput.stdout.on("data", (chunk) => (events += chunk));
  try {
    await until(() => {
      execFileSync("xdotool", ["mousemove_relative", "--", "1", "0"]);
      return events.includes("(RawMotion)");
    }, "pointer's move heard");
    const listening = events.length;
    execFileSync("xdotool", ["key", "shift"]);
    await until(() => events.slice(listening).includes("(RawKeyRelease)"), "key heard");
    const changed = events.slice(listening).split("\n").findIndex((line) => line.includes("(DeviceChanged)"));
    if (changed >= 0) throw new Error(`the file's first key came with a keyboard of its own: ${events.slice(listening).split("\n").slice(changed, changed + 3).join(" ")}`);
  } finally {
    xinput.kill();
  }
});

it("gets one press of a key held down", async () => {
  const xev = spawn("xev", ["-geometry", "200x200+0+0", "-event", "keyboard"], { stdio: ["ignore", "pipe", "ignore"] });
  let events = "";
  xev.stdout.on("data", (chunk) => (events += chunk));
  try {
    // Named before it is shown, a window cannot take the focus until it is.
    let window = "";
    await until(() => {
      try {
        window = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "Event Tester"], { encoding: "utf8" }).split("\n")[0];
      } catch {}
      return window !== "";
    }, "window");
    execFileSync("xdotool", ["windowfocus", "--sync", window]);
    execFileSync("xdotool", ["keydown", "z"]);
    // Held well past the repeat delay a server has by default.
    await sleep(1500);
    execFileSync("xdotool", ["keyup", "z"]);
    await until(() => events.includes("KeyRelease"), "release");
    const presses = events.split("\n").filter((line) => line.startsWith("KeyPress")).length;
    if (presses !== 1) throw new Error(`the held key came ${presses} times`);
  } finally {
    xev.kill();
  }
});

it("keeps what its clients left when the last of them leaves", async () => {
  // The window manager is the client that stays: without it, each tool's
  // leave is the last one. (This display is this file's alone.)
  const display = process.env.DISPLAY;
  const managers = readdirSync("/proc").filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "openbox" && readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`DISPLAY=${display}`);
    } catch {
      return false;
    }
  });
  if (managers.length !== 1) throw new Error(`not one window manager on ${display}: ${managers.join(", ") || "none"}`);
  process.kill(Number(managers[0]));
  await until(() => !existsSync(`/proc/${managers[0]}`) || readFileSync(`/proc/${managers[0]}/stat`, "utf8").split(") ")[1].startsWith("Z"), "window manager's end");
  execFileSync("xprop", ["-root", "-f", "ZUVI_KEPT", "8s", "-set", "ZUVI_KEPT", "kept"]);
  const kept = execFileSync("xprop", ["-root", "ZUVI_KEPT"], { encoding: "utf8" });
  if (!kept.includes('"kept"')) throw new Error(`the display started over as its last client left: ${kept.trim()}`);
});
EOF
  run display || fail "display: $(outline display)"
}
display_row display -- the_display_row

# A window manager that ends as it starts (a display that refused it, say):
# the worker's display fails at once, named with what it said, rather than
# after the whole wait for one that is not coming.
window_manager_ends_row() {
  mkdir -p "$work/ending-window-manager"
  printf '#!/bin/sh\necho "openbox: Failed to open the display from the DISPLAY environment variable." >&2\nexit 1\n' \
    > "$work/ending-window-manager/openbox"
  chmod +x "$work/ending-window-manager/openbox"
  write_file window-manager-ends 'it("does its work", () => {});'
  PATH="$work/ending-window-manager:$PATH" run window-manager-ends &&
    fail "window-manager-ends: the runner ended with 0: $(tail -n 3 "$work/window-manager-ends.out")"
  grep -qxF "# failed: the display of worker 1: the window manager ended as it started: openbox: Failed to open the display from the DISPLAY environment variable." \
    "$work/window-manager-ends.out" || fail "window-manager-ends: not named: $(grep -E '^# ' "$work/window-manager-ends.out" | tail -n 3)"
}
display_row window-manager-ends -- window_manager_ends_row

# ---- with the studio -----------------------------------------------------------
# The harness on a real studio, in files that share its start and the way to
# stall its page.
if [[ -n $studio_executable ]]; then
  cat > "$work/studio.mjs" <<EOF
import { launchApp, makeHome, pageProcessesOf, waitFor } from "$root/tests/e2e/lib/harness.mjs";

/** A studio in a home of its own, launched with \`options\`, its bridge up. */
export async function startStudio(options = {}) {
  const home = makeHome();
  // Started, its bridge up, with the harness's usual bounds, however slowly a
  // busy machine starts it; only the commands that meet its stall after it
  // are bounded short.
  const app = await launchApp({ home, ...options });
  await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
  Object.assign(app.commandClient, { leastBoundMs: 8000, marginMs: 4000 });
  await app.driver.manage().setTimeouts({ script: 2000 });
  const stopped = [];
  return {
    app,
    /** Stops the page processes: the next command meets the engine's stall. */
    stall() {
      const pids = pageProcessesOf(app.appPid());
      if (pids.length === 0) throw new Error("no page process of the studio");
      for (const pid of pids) {
        process.kill(pid, "SIGSTOP");
        stopped.push(pid);
      }
    },
    async stop() {
      for (const pid of stopped.splice(0)) process.kill(pid, "SIGCONT");
      await app.quit();
      home.remove();
    },
  };
}
EOF
  # A stand-in that says the studio's lines for a crash of its page and for
  # its end at the memory limit as it starts the studio.
  cat > "$work/studio-that-says-its-page-ended" <<EOF
#!/bin/sh
echo "$crash_text" >&2
echo "$memory_text" >&2
exec '$studio_executable' "\$@"
EOF
  chmod +x "$work/studio-that-says-its-page-ended"
fi
import_studio="import { startStudio } from \"$work/studio.mjs\";
import { ENGINE_STALL } from \"$root/tests/e2e/lib/harness.mjs\";"
# A suite named `$1` around a studio launched with the options `$3`, with the tests `$2`.
around_studio() {
  echo "describe(\"$1\", () => {
  let studio;
  before(async () => { studio = await startStudio(${3:-}); });
  after(async () => { await studio?.stop(); });
  $2
});"
}

# A studio that stalls its page, started by the stand-in that says the
# studio's lines for a crash of its page and for its end at the memory limit:
# the faults its test does not make on purpose are named beside its failure
# (a stall with where the page waits, a crash of its page), those it makes
# on purpose go unnamed, and the page's end at the memory limit is named
# whatever the test expects.
stand_in="executable: \"$work/studio-that-says-its-page-ended\""
# A stall the test did not make on purpose fails it once, named with where
# the page waits; the crash it did make on purpose goes unnamed.
real_stall_row() {
  write_file real-stall "$import_studio
$(around_studio "a studio whose page stalls" "it(\"does its work\", async () => {
    studio.stall();
    await studio.app.driver.executeScript(\"return 1\");
  });" "{ $stand_in, expectPageEnds: true }")"
  check real-stall 1 1 \
    "$(failed real-stall "WebDriver POST /session/…")" \
    "#   the web engine stalled: WebDriver POST /session/…" \
    "#     where page process …" \
    "#   the web engine's page process reached its memory limit: $memory_text" \
    "!the web engine's page crashed"
  quiet real-stall
}

# A stall the test made on purpose goes unnamed; the crash of the page it
# did not make is named beside the test's own failure.
real_crash_row() {
  write_file real-crash "$import_studio
$(around_studio "a studio whose page crashed" "it(\"stalls its page on purpose, then checks its own work\", async () => {
    studio.stall();
    const error = await studio.app.driver.executeScript(\"return 1\").then(() => null, (thrown) => thrown);
    if (!error?.message.includes(ENGINE_STALL)) throw new Error(\`no stall named: \${error?.message}\`);
    $own
  });" "{ $stand_in, expectStalls: true }")"
  check real-crash 1 1 \
    "$(failed real-crash "the output card did not come (in \"a studio whose page crashed > stalls its page on purpose, then checks its own work\")")" \
    "$crashed" \
    "#   the web engine's page process reached its memory limit: $memory_text" \
    "!the web engine stalled"
  quiet real-crash
}

if [[ -n $studio_executable ]]; then
  studio_row real-stall -- real_stall_row
  studio_row real-crash -- real_crash_row
fi

# ---- the rows run; their failures, in the order they were declared ------------
start=$SECONDS
run_rows
failures=0
for name in "${row_names[@]}"; do
  if [[ ! -f $work/rows/$name.done ]]; then
    echo "FAIL: $name: the row ended before its last check: $(tail -n 5 "$work/rows/$name.log")"
    failures=$((failures + 1))
  fi
  if [[ -s $work/rows/$name.failures ]]; then
    cat "$work/rows/$name.failures"
    [[ -s $work/rows/$name.log ]] && sed 's/^/  | /' "$work/rows/$name.log"
    failures=$((failures + $(wc -l < "$work/rows/$name.count")))
  fi
done
# Where the time went: the rows that took longest.
for name in "${row_names[@]}"; do
  [[ -f $work/rows/$name.done ]] && echo "$(cat "$work/rows/$name.done") $name"
done | sort -rn | head -n 3 | awk -v rows=${#row_names[@]} -v took=$((SECONDS - start)) '
  { longest = longest (NR > 1 ? ", " : "") $2 " (" $1 " s)" }
  END { print rows " rows in " took " s; longest: " longest }'
if ((failures > 0)); then
  echo "$failures failures"
  exit 1
fi
echo "the runner fails a file once for each way it fails, names its first error and what the web engine did beside it, ends what a file leaves, and starts each display ready for its keys"
