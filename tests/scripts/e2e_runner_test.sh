#!/usr/bin/env bash
# The desktop test runner (tests/e2e/run.sh) on small test files of its own:
# a file runs once more only when the web engine's stalled or crashed page,
# as the harness notes it, struck every failure of the file, noted by the
# code of that failure's own run (a test's body and the hooks it ran for
# each test, or a suite's `before` or `after` hook) before it failed, on a
# studio that run used and whose process lived on; it then counts by its
# second run, and a second failure stands. Every failure counts: each
# failed test and hook (the file's own `after` too), a test cut short by the
# file's time-out, one whose promise never settles, work a test left running
# that failed once it had ended, an exit status the file's code set. A
# failure that met no fault stands, whatever earlier tests met: notes and
# failures are matched by node's numbering of the tests, never by name or by
# what ran last (suites of one name, names joined by " > ", a skipped test,
# subtests, an earlier test's timer, tests run side by side). So does a file
# that failed with no test failed, one during which the engine's page
# reached its memory limit or the kernel's out-of-memory killer ended a
# process, and one with a note the runner cannot match to a test (named in
# the summary). A file whose tests did not all report, or whose code set its
# exit status, fails. No text a test quotes counts as a fault; what a file
# left running is ended before the next file starts, by its tag and by the
# file's process group, and a file whose processes did not end when asked
# fails, named, with no second run; nothing a file started outlives the
# runner, even one ended from outside; the display repeats no key a test
# holds down; the summary names each failed file's first error
# (by its name where it has no message), each second run with each failure
# and the error that earned it, and each play made again.
#
# With the studio's executable as its argument, it also makes the faults for
# real: a page stalled in a suite's `before` (two runs, red); a page crashed
# in a test that passes, then a failure of the next test's own (one run,
# red); a later test failing on a session stalled, or crashed, in the test
# before it (two runs: struck too); a stall met before a suite's studio
# quits, then another suite's own failure (one run); a suite's `after` that
# fails once its studio quit, then a crash of the next suite's studio's page
# in its `before` (one run); a command that meets the page's crash as it
# happens (two runs: struck); the crashes and the stalls a test makes on
# purpose (no note); and the studio's line for an end of its page at the
# engine's memory limit (no second run).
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
# commands it makes fail, but a command it needs answered must be answered
# within those bounds: the rows with no studio, which keep the cores busy,
# run at a lower priority. The studio's rows start first, in the order they
# were declared: the longest first. A row calls `fail` for each check that
# failed; what it prints itself goes to a log shown only when it failed. The
# failures are told at the end, in the order the rows were declared; a row
# that ended before its last check fails too. ZUVI_RUNNER_TEST_ROWS, a
# pattern of names, runs only the rows it matches (when working on them).
row_slots=$(nproc)
((row_slots < 3)) && row_slots=3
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
    [[ $kind == bare ]] && renice -n 19 -p "$BASHPID" > /dev/null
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
# (tests/e2e/lib/runNotes.mjs), made with the same functions.
notes_module="$root/tests/e2e/lib/runNotes.mjs"

# A test file of `body` (the statements of a module that imports node:test's
# `it`, `describe` and hooks, the note functions and `runs`, the number of
# runs before this one), counting its runs.
write_file() {  # name body
  cat > "$work/$1.test.mjs" <<EOT
import { readFileSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { after, afterEach, before, describe, it } from "node:test";
import { NOTE, noteForRunner, noteUse } from "$notes_module";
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

# A file's time-out in the runner: there to end a hang. A file runs beside
# the other rows' files, and a busy machine may make it many times slower
# than alone, so it is far longer than the runner's own for one worker. (A
# row whose file hangs on purpose may set it short.)
file_timeout_ms=600000

run() {  # name [file]: runs the runner on that file (by default the name's) alone; its output goes to $work/name.out
  echo "oom_kill 4" > "$(vmstat_of "$1")"
  ZUVI_BINARY=${studio:-/bin/true} ZUVI_SCREENSHOT_DIR="$work/shots" ZUVI_E2E_WORKERS=1 ZUVI_E2E_FILES="${2:-$work/$1.test.mjs}" \
    ZUVI_E2E_VMSTAT="$(vmstat_of "$1")" ZUVI_E2E_NO_DISPLAY=${no_display:-} ZUVI_E2E_FILE_TIMEOUT_MS=$file_timeout_ms \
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

# Faults of the studio of launch "L1", which the harness notes after the
# command that used it; the same crash noted with no use; a launch's studio
# that ended.
use='noteUse("L1");'
stall="$use"' noteForRunner(NOTE.engineStall, "WebDriver POST /session/1/execute/sync had no answer within 120 s; the page process of the web engine stopped answering", { launch: "L1" });'
later="$use"' noteForRunner(NOTE.engineStall, "WebDriver POST /session/1/execute/sync had no answer within 120 s; the page process of the web engine stopped answering (earlier in this session)", { launch: "L1" });'
crash_note="noteForRunner(NOTE.pageCrash, \"ZUVI Studio: the window's page stopped unexpectedly (the web engine's page process crashed); it is loaded again\", { launch: \"L1\" });"
crash="$use $crash_note"
memory="noteForRunner(NOTE.memoryLimit, \"ZUVI Studio: the window's page stopped unexpectedly (the web engine's page process reached its memory limit); it is loaded again\", { launch: \"L1\" });"
gone() { echo "noteForRunner(NOTE.studioEnded, \"the studio (pid 1) ended before its test ended it\", { launch: \"$1\" });"; }
file() { echo "$work/$1.test.mjs"; }
own='throw new Error("the output card did not come");'
ran_again() { echo "# ran again after the web engine$1: $(file "$2"): first run failed in \"$3\": $4"; }
not_again() { echo "# not run again after the web engine$1: $(file "$2"): $3"; }
own_failure() { echo "\"$1\" failed without meeting it: the output card did not come"; }

# One row of the table below: its file, the runner on it, and its checks.
case_row() {  # row
  local name body status runs text absent
  IFS='|' read -r name body status runs text absent <<< "$1"
  write_file "$name" "$body"
  check "$name" "$status" "$runs" "$text" ${absent:+"!$absent"}
  quiet "$name"
}

# name|test file body|runner status|runs|a line the output holds|a line it must not hold
cases=(
  # The fault in the failing test's body or in its suite's hooks: one more
  # run, which counts; a second failure stands.
  "stall-once|it(\"does its work\", () => { if (runs === 0) { $stall throw new Error(\"no answer\"); } });|0|2|$(ran_again " stalled" stall-once "does its work" "no answer")|"
  "stall-twice|it(\"does its work\", () => { $stall throw new Error(\"no answer\"); });|1|2|$(not_again " stalled" stall-twice "it had run once more already")|"
  "crash-once|describe(\"a suite\", () => { it(\"does its work\", () => { if (runs === 0) { $crash throw new Error(\"session deleted because of page crash or hang.\"); } }); });|0|2|$(ran_again "'s page crashed" crash-once "a suite > does its work" "session deleted because of page crash or hang.")|"
  "stall-in-before|describe(\"a suite\", () => { before(() => { $stall throw new Error(\"the studio did not answer\"); }); it(\"does its work\", () => {}); it(\"does more\", () => {}); });|1|2|$(ran_again " stalled" stall-in-before "a suite" "the studio did not answer")|"
  "crash-in-before|describe(\"a suite\", () => { before(() => { if (runs === 0) { $crash throw new Error(\"the studio did not start\"); } }); it(\"does its work\", () => {}); });|0|2|$(ran_again "'s page crashed" crash-in-before "a suite" "the studio did not start")|"
  "stall-in-a-later-before|describe(\"a suite\", () => { it(\"does its work\", () => {}); }); describe(\"another suite\", () => { before(() => { if (runs === 0) { $stall throw new Error(\"the studio did not answer\"); } }); it(\"does its work\", () => {}); });|0|2|$(ran_again " stalled" stall-in-a-later-before "another suite" "the studio did not answer")|"
  "stall-in-after|describe(\"a suite\", () => { after(() => { if (runs === 0) { $stall throw new Error(\"the studio did not quit\"); } }); it(\"does its work\", () => {}); }); it(\"does more\", () => {});|0|2|$(ran_again " stalled" stall-in-after "a suite" "the studio did not quit")|"
  # A later test that fails on a session stalled before is struck as well.
  "stall-strikes-later-test|it(\"meets a stall and goes on\", () => { try { $stall throw new Error(\"no answer\"); } catch {} }); it(\"uses the stalled session\", () => { if (runs === 0) { $later throw new Error(\"no answer (earlier in this session)\"); } });|0|2|$(ran_again " stalled" stall-strikes-later-test "uses the stalled session" "no answer (earlier in this session)")|"
  # A failure of a test that met no fault stands, whatever came before or
  # after it in the file, and so does every other failure of that run.
  "crash-then-own-failure|it(\"crashes its page\", () => { $crash }); it(\"checks its own work\", () => { if (runs === 0) $own });|1|1|$(not_again "'s page crashed" crash-then-own-failure "$(own_failure "checks its own work")")|# ran again"
  "stall-caught-then-own-failure|it(\"meets a stall and goes on\", () => { try { $stall throw new Error(\"no answer\"); } catch {} }); it(\"checks its own work\", () => { if (runs === 0) $own });|1|1|$(not_again " stalled" stall-caught-then-own-failure "$(own_failure "checks its own work")")|# ran again"
  "struck-then-own-failure|it(\"does its work\", () => { if (runs === 0) { $stall throw new Error(\"no answer\"); } }); it(\"checks its own work\", () => { if (runs === 0) $own });|1|1|$(not_again " stalled" struck-then-own-failure "$(own_failure "checks its own work")")|# ran again"
  "stall-after-failure|it(\"fails\", () => { $own }); it(\"stalls later\", async () => { await sleep(500); $stall throw new Error(\"no answer\"); });|1|1|$(not_again " stalled" stall-after-failure "$(own_failure fails)")|# ran again"
  "crash-after-failure|it(\"fails\", () => { $own }); it(\"meets a crash later\", async () => { await sleep(500); $crash throw new Error(\"session deleted\"); });|1|1|$(not_again "'s page crashed" crash-after-failure "$(own_failure fails)")|# ran again"
  "crash-after-its-failure|describe(\"a suite\", () => { afterEach(() => { $crash }); it(\"fails before its page crashes\", () => { if (runs === 0) $own }); });|1|1|$(not_again "'s page crashed" crash-after-its-failure "$(own_failure "a suite > fails before its page crashes")")|# ran again"
  "same-name-twice|describe(\"a suite\", () => { it(\"does its work\", () => { $crash }); it(\"does its work\", () => { if (runs === 0) $own }); });|1|1|$(not_again "'s page crashed" same-name-twice "$(own_failure "a suite > does its work")")|# ran again"
  "crash-of-another-studio|it(\"uses a studio of its own\", () => { noteUse(\"L2\"); $crash_note if (runs === 0) $own });|1|1|$(not_again "'s page crashed" crash-of-another-studio "$(own_failure "uses a studio of its own")")|# ran again"
  "quotes-the-phrase|it(\"does its work\", () => { throw new Error(\"expected no 'the page process of the web engine stopped answering' and no 'ZUVI Studio: the window's page stopped unexpectedly'\"); });|1|1|# fail 1|# ran again"
  "other-failure|it(\"does its work\", () => { $own });|1|1|# failed: $(file other-failure): the output card did not come|# ran again"
  # A studio whose own process ended takes away the second run its own
  # faults earn, and no other's.
  "stall-and-gone-studio|it(\"does its work\", () => { $stall $(gone L1) throw new Error(\"no answer\"); });|1|1|$(not_again " stalled" stall-and-gone-studio "the studio's own process ended")|# ran again"
  # (A test's name is matched whatever white space it holds.)
  "stall-beside-a-closed-studio|it(\"closes one studio\", () => { $(gone L0) }); it(\"does  its\\nwork\", () => { if (runs === 0) { $stall throw new Error(\"no answer\"); } });|0|2|$(ran_again " stalled" stall-beside-a-closed-studio "does its work" "no answer")|"
  "crash-and-gone-studio|it(\"does its work\", () => { $crash $(gone L1) throw new Error(\"invalid session id\"); });|1|1|$(not_again "'s page crashed" crash-and-gone-studio "the studio's own process ended")|# ran again"
  # No second run for a file with no failed test, nor after the engine's
  # memory limit or the kernel's out-of-memory killer, whatever else struck.
  "no-failed-test|it(\"meets a stall and goes on\", () => { try { $stall throw new Error(\"no answer\"); } catch {} }); process.on(\"exit\", () => { process.exitCode = 1; });|1|1|$(not_again " stalled" no-failed-test "no test failed (the file ended with status 1)")|# ran again"
  "memory-limit|it(\"does its work\", () => { if (runs === 0) { $crash $memory throw new Error(\"session deleted because of page crash or hang.\"); } });|1|1|# the web engine's page process reached its memory limit during $(file memory-limit): no second run for it|# ran again"
  "oom-kill|it(\"does its work\", () => { if (runs === 0) { writeFileSync(\"$(vmstat_of oom-kill)\", \"oom_kill 5\"); $stall throw new Error(\"no answer\"); } });|1|1|# the kernel's out-of-memory killer ended a process during $(file oom-kill) (oom_kill 4 -> 5): no second run for it|# ran again"
  # A run the runner cannot judge (its outcomes unreadable) does not run again.
  "unreadable-outcomes|it(\"does its work\", () => { writeFileSync(process.env.ZUVI_E2E_OUTCOMES, \"not a JSON line\\n\", { flag: \"a\" }); $stall throw new Error(\"no answer\"); });|1|1|# could not judge this run of $(file unreadable-outcomes) (status 1); it does not run again|# ran again"
  # What a passing file met, and what its tests did again.
  "crash-that-passed|it(\"does its work\", () => { $crash });|0|1|# the web engine's page crashed during $(file crash-that-passed), which passed|# ran again"
  "replayed|it(\"plays\", () => { noteForRunner(NOTE.blobReplay, \"the blob probe, play 1: NotSupportedError\"); });|0|1|# played again after the web engine lost a Blob's bytes: $(file replayed): the blob probe, play 1: NotSupportedError|"
  "sought|it(\"seeks\", () => { noteForRunner(NOTE.seekAgain, \"the video, at 2.00 s\"); });|0|1|# sought again after the web engine's seek never ended: $(file sought): the video, at 2.00 s|"
  "passes|it(\"does its work\", () => {});|0|1|# pass 1|# ran again"
  "runs-no-test|describe(\"a suite that lost its tests\", () => {});|1|1|# failed: $(file runs-no-test): it ran no test|# ran again"
  # Every failure counts, whatever an earlier test met: the file's own
  # `after` hook, a test whose promise never settles, work a test left
  # running that failed once it had ended (which counts as struck only when
  # its own run was), an exit status the file's code set (see also
  # struck-then-hang).
  "struck-then-root-after|it(\"does its work\", () => { if (runs === 0) { $stall throw new Error(\"no answer\"); } }); it(\"does more\", () => {}); after(() => { if (runs === 0) $own });|1|1|$(not_again " stalled" struck-then-root-after "$(own_failure "the file's after hook")")|# ran again"
  "struck-then-never-settles|it(\"does its work\", () => { if (runs === 0) { $stall throw new Error(\"no answer\"); } }); it(\"never settles\", () => (runs === 0 ? new Promise(() => {}) : undefined));|1|1|$(not_again " stalled" struck-then-never-settles "\"never settles\" failed without meeting it: Promise resolution is still pending but the event loop has already resolved")|# ran again"
  "struck-then-late-work|it(\"does its work\", () => { if (runs === 0) { $stall throw new Error(\"no answer\"); } }); it(\"leaves work running\", () => { if (runs === 0) setTimeout(() => { $own }, 50); }); it(\"waits\", () => sleep(1000));|1|1|$(not_again " stalled" struck-then-late-work "\"leaves work running\" failed without meeting it: it left work running that failed after it ended: Error: the output card did not come")|# ran again"
  "struck-late-work|it(\"meets a stall and leaves work running\", () => { if (runs === 0) { $stall setTimeout(() => { throw new Error(\"no answer\"); }, 50); } }); it(\"waits\", () => sleep(1000));|0|2|$(ran_again " stalled" struck-late-work "meets a stall and leaves work running" "it left work running that failed after it ended: Error: no answer")|"
  "struck-then-exit-status|it(\"does its work\", () => { if (runs === 0) { $stall throw new Error(\"no answer\"); } }); it(\"sets the exit status\", () => { if (runs === 0) process.exitCode = 1; });|1|1|$(not_again " stalled" struck-then-exit-status "its code set its exit status to 1 by the time \"sets the exit status\" ended")|# ran again"
  # A file whose tests did not all report fails, whatever its status (see
  # also exits-part-way), and so does one whose code set its exit status.
  "reports-no-test|process.exit(0);|1|1|# failed: $(file reports-no-test): its process reported no test|"
  "sets-exit-status|it(\"does its work\", () => { process.exitCode = 1; });|1|1|# failed: $(file sets-exit-status): its code set its exit status to 1 by the time \"does its work\" ended|# ran again"
  # A note is the code's that wrote it, and a failure is matched with the
  # notes of its own run by node's numbering of the tests, never by name: a
  # suite's `after` is not the next suite's `before`, an earlier test's
  # timer writes as that test, a test run side by side writes as itself, and
  # names alike (suites of one name, names joined by " > ", a skipped test,
  # a test's own subtests) match nothing else.
  "after-then-next-before|describe(\"a suite\", () => { after(() => { if (runs === 0) $own }); it(\"does its work\", () => {}); }); describe(\"another suite\", () => { before(() => { if (runs === 0) { $crash } }); it(\"does its work\", () => {}); });|1|1|$(not_again "'s page crashed" after-then-next-before "$(own_failure "a suite")")|# ran again"
  "earlier-test-timer|let go = false; let noted; const written = new Promise((resolve) => (noted = resolve)); it(\"leaves a check running\", () => { const check = setInterval(() => { if (!go) return; clearInterval(check); $crash noted(); }, 20); }); it(\"checks its own work\", async () => { $use go = true; await written; if (runs === 0) $own });|1|1|$(not_again "'s page crashed" earlier-test-timer "$(own_failure "checks its own work")")|# ran again"
  "side-by-side|let started; const bStarted = new Promise((resolve) => (started = resolve)); let noted; const written = new Promise((resolve) => (noted = resolve)); describe(\"a suite\", { concurrency: true }, () => { it(\"crashes its page\", async () => { await bStarted; $crash noted(); }); it(\"checks its own work\", async () => { $use started(); await written; if (runs === 0) $own }); });|1|1|$(not_again "'s page crashed" side-by-side "$(own_failure "a suite > checks its own work")")|# ran again"
  "suites-of-one-name|describe(\"a suite\", () => { before(() => { $crash }); it(\"does its work\", () => {}); }); describe(\"a suite\", () => { before(() => { if (runs === 0) $own }); it(\"does its work\", () => {}); });|1|1|$(not_again "'s page crashed" suites-of-one-name "$(own_failure "a suite")")|# ran again"
  "names-meet|describe(\"a\", () => { describe(\"suite\", () => { before(() => { $crash }); it(\"does its work\", () => {}); }); }); describe(\"a > suite\", () => { before(() => { if (runs === 0) $own }); it(\"does its work\", () => {}); });|1|1|$(not_again "'s page crashed" names-meet "$(own_failure "a > suite")")|# ran again"
  "skipped-of-one-name|it.skip(\"does its work\", () => {}); it(\"does its work\", () => { if (runs === 0) $own }); it(\"does its work\", () => { $crash });|1|1|$(not_again "'s page crashed" skipped-of-one-name "$(own_failure "does its work")")|# ran again"
  "subtests|it(\"does its work\", async (t) => { await t.test(\"a step\", () => {}); if (runs === 0) $own }); it(\"does its work\", () => { $crash });|1|1|$(not_again "'s page crashed" subtests "$(own_failure "does its work")")|# ran again"
  # Where the runner cannot tell whose code a note is, no run again, and why.
  "notes-disagree|it(\"does its work\", () => { writeFileSync(\`\${process.env.ZUVI_E2E_NOTES}/tests\`, \"0 - 1 9:9 another test\\n\", { flag: \"a\" }); $stall throw new Error(\"no answer\"); });|1|1|$(not_again " stalled" notes-disagree "its report and its notes name test 1 differently (…")|# ran again"
  "notes-broke|it(\"does its work\", () => { writeFileSync(\`\${process.env.ZUVI_E2E_NOTES}/tests\`, \"0 - ? 0:0 the runner's notes of whose code runs broke: a fault of its own\\n\", { flag: \"a\" }); $stall throw new Error(\"no answer\"); });|1|1|$(not_again " stalled" notes-broke "the runner's notes of whose code runs broke: a fault of its own")|# ran again"
  "unnamed-fault|it(\"does its work\", () => { writeFileSync(\`\${process.env.ZUVI_E2E_NOTES}/engine-stall\`, \"0 L1 ? a stall noted by no test's code\\n\", { flag: \"a\" }); $use if (runs === 0) $own });|1|1|$(not_again " stalled" unnamed-fault "the runner could not tell whose code noted the web engine's fault: a stall noted by no test's code")|# ran again"
)
for case in "${cases[@]}"; do
  row "${case%%|*}" -- case_row "$case"
done

# A later test hangs, after one the web engine's stall struck: the file's
# time-out cuts it short, and it is the failure that stands.
struck_then_hang_row() {
  file_timeout_ms=10000
  write_file struck-then-hang "it(\"does its work\", () => { if (runs === 0) { $stall throw new Error(\"no answer\"); } });
it(\"hangs\", () => (runs === 0 ? new Promise((resolve) => setTimeout(resolve, 600000)) : undefined));
it(\"does more\", () => {});"
  check struck-then-hang 1 1 "$(not_again " stalled" struck-then-hang "\"hangs\" failed without meeting it: it started and reported no outcome")" "!# ran again"
  quiet struck-then-hang
}
row struck-then-hang -- struck_then_hang_row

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
  check exits-part-way 1 1 "# failed: $(file exits-part-way): its process ended (status 0) before its tests ended: \"ends the process\", \"never runs\" had not"
  quiet exits-part-way
}
row exits-part-way -- exits_part_way_row

# Each failure that earned the second run is named, by its error's name
# where its message is empty; and so is a failure that stands.
two_struck_row() {
  write_file two-struck "it(\"does its work\", () => { if (runs === 0) { $stall throw new Error(\"no answer\"); } });
it(\"does more\", () => { if (runs === 0) { $crash throw new Error(\"session deleted\"); } });"
  check two-struck 0 2 "$(ran_again " stalled" two-struck "does its work" "no answer")" "$(ran_again "'s page crashed" two-struck "does more" "session deleted")"
  quiet two-struck
}
row two-struck -- two_struck_row
no_message_row() {
  write_file no-message "it(\"does its work\", () => { $crash const error = new Error(\"\"); error.name = \"WebDriverError\"; throw error; });"
  check no-message 1 2 "$(ran_again "'s page crashed" no-message "does its work" "WebDriverError (no message)")" "# failed: $(file no-message): WebDriverError (no message)"
  quiet no-message
}
row no-message -- no_message_row

# A file whose suite could not start: its tests report only that they were
# cancelled, and the summary names why the start failed.
hook_row() {
  write_file hook 'describe("a suite", () => { before(() => { throw new Error("the studio did not start"); }); it("does its work", () => {}); });'
  run hook
  grep -qxF "# failed: $work/hook.test.mjs: the studio did not start" "$work/hook.out" ||
    fail "hook: the summary names another error: $(grep '^# failed: ' "$work/hook.out")"
}
row hook -- hook_row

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
# run's tag: the file fails for the first, named in the summary, with no
# second run; and nothing of either outlives the runner. Each leftover holds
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
  # A failure the web engine's stall struck earns no second run when the run
  # also left a respawner.
  "respawner-and-stall|it(\"does its work\", async () => { if (runs === 0) { $(leave_running respawner-and-stall "{}") $stall throw new Error(\"no answer\"); } });|1|1|# not run again: $(file respawner-and-stall): what it left running did not end when asked: …|# failed: $(file respawner-and-stall): what it left running did not end when asked: …"
  # A process that lost the tag ends with the file's process group; the file
  # passes, and the report says what was ended so.
  "untagged|it(\"leaves a process without the tag\", async () => { $(leave_running untagged "{ env: {} }" "\"-e\", \"console.log(1); setInterval(() => {}, 1000)\"") });|0|1|# ended at once what was left of the file's process group and tag: …|# pass 1"
)
unended_row() {  # row
  local name body status runs lines
  IFS='|' read -r name body status runs lines <<< "$1"
  write_file "$name" "$body"
  IFS='|' read -r -a lines <<< "$lines"
  check "$name" "$status" "$runs" "${lines[@]}" "!# ran again"
  quiet "$name"
  none_left "$name"
}
for case in "${unended_cases[@]}"; do
  row "${case%%|*}" -- unended_row "$case"
done

# A runner ended from outside ends what its file was running: the file's
# own process group, and what left it.
interrupted_row() {
  # A runner that left the file running would wait out the file's time-out.
  local runner status end=$((SECONDS + 60)) file_timeout_ms=60000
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
}
row interrupted -- interrupted_row

# A key held down past the server's repeat delay, as a starved typing tool
# leaves one, comes once to the window that has the focus.
held_row() {
  cat > "$work/held.test.mjs" <<'EOF'
import { execFileSync, spawn } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";
import { it } from "node:test";
it("gets one press of a key held down", async () => {
  const xev = spawn("xev", ["-geometry", "200x200+0+0", "-event", "keyboard"], { stdio: ["ignore", "pipe", "ignore"] });
  let events = "";
  xev.stdout.on("data", (chunk) => (events += chunk));
  const until = async (ready, what) => {
    for (const end = Date.now() + 20000; !ready(); await sleep(50)) if (Date.now() > end) throw new Error(`no ${what}`);
  };
  try {
    let window = "";
    await until(() => {
      try {
        window = execFileSync("xdotool", ["search", "--name", "Event Tester"], { encoding: "utf8" }).split("\n")[0];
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
EOF
  run held || fail "held: $(grep -m 1 -E '^ *error: ' "$work/held.out")"
}
display_row held -- held_row

# ---- with the studio -----------------------------------------------------------
# The faults made for real, in files that share a studio's start and the
# ways to stall and crash its page.
if [[ -n $studio_executable ]]; then
  cat > "$work/studio.mjs" <<EOF
import { ENGINE_STALL, launchApp, makeHome, pageProcessesOf, waitFor } from "$root/tests/e2e/lib/harness.mjs";
import { crashPages, pageEndsLogged } from "$root/tests/e2e/lib/pageCrash.mjs";

/** A studio in a home of its own, launched with \`options\`, its bridge up. */
export async function startStudio(options = {}) {
  const home = makeHome();
  // Started with the harness's usual bounds, however slowly a busy machine
  // starts it; only the commands after it are bounded short.
  const app = await launchApp({ home, ...options });
  Object.assign(app.commandClient, { leastBoundMs: 8000, marginMs: 4000 });
  await app.driver.manage().setTimeouts({ script: 2000 });
  await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
  const stopped = [];
  const pages = () => {
    const pids = pageProcessesOf(app.appPid());
    if (pids.length === 0) throw new Error("no page process of the studio");
    return pids;
  };
  return {
    app,
    /** Stops the page processes: the next command meets the engine's stall. */
    stall() {
      for (const pid of pages()) {
        process.kill(pid, "SIGSTOP");
        stopped.push(pid);
      }
    },
    /** A command that meets the stall; fails unless the harness named it. */
    async meetStall() {
      const error = await app.driver.executeScript("return 1").then(() => null, (thrown) => thrown);
      if (!error?.message.includes(ENGINE_STALL)) throw new Error(\`no stall named: \${error?.message}\`);
    },
    /** Kills the page processes and goes on at once: the next command meets the crash as it happens. */
    killPages() {
      for (const pid of pages()) process.kill(pid, "SIGKILL");
    },
    /** Crashes the page processes as the crashed-page tests do, and waits for the studio's line. */
    async crash() {
      const ends = app.pageEnds().length;
      await crashPages(app.appPid());
      await pageEndsLogged(app, ends + 1);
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
echo "ZUVI Studio: the window's page stopped unexpectedly (the web engine's page process crashed); it is loaded again" >&2
echo "ZUVI Studio: the window's page stopped unexpectedly (the web engine's page process reached its memory limit); it is loaded again" >&2
exec '$studio_executable' "\$@"
EOF
  chmod +x "$work/studio-that-says-its-page-ended"
fi
import_studio="import { startStudio } from \"$work/studio.mjs\";
import { waitFor } from \"$root/tests/e2e/lib/harness.mjs\";"
# A suite named `$1` around a studio launched with the options `$3`, with the tests `$2`.
around_studio() {
  echo "describe(\"$1\", () => {
  let studio;
  before(async () => { studio = await startStudio(${3:-}); });
  after(async () => { await studio?.stop(); });
  $2
});"
}

# The stall in a suite's `before`: the file runs once more, meets the same,
# and fails.
real_stall_row() {
  write_file real-stall "$import_studio
describe(\"a studio whose page stalls as the file starts\", () => {
  let studio;
  before(async () => {
    studio = await startStudio();
    studio.stall();
    await studio.app.driver.executeScript(\"return 1\");
  });
  after(async () => { await studio?.stop(); });
  it(\"does its work\", () => {});
});"
  check real-stall 1 2 \
    "# ran again after the web engine stalled: $(file real-stall): first run failed in \"a studio whose page stalls as the file starts\": WebDriver POST /session/…" \
    "$(not_again " stalled" real-stall "it had run once more already")"
}

# A crash in a test that passes, whose next test then fails on its own (the
# first time only): one run, red.
real_crash_then_own_failure_row() {
  write_file real-crash-then-own-failure "$import_studio
$(around_studio "a studio whose page crashed" "it(\"crashes its page and goes on\", async () => {
    await studio.crash();
    const driver = await studio.app.reattach();
    await waitFor(() => driver.executeScript(\"return !!window.__ZUVI_HOST__\"), { timeoutMs: 30000, message: \"the page loaded again\" });
  });
  it(\"checks its own work\", async () => {
    if ((await studio.app.driver.executeScript(\"return 1\")) !== 1) throw new Error(\"no answer\");
    if (runs === 0) $own
  });")"
  check real-crash-then-own-failure 1 1 \
    "$(not_again "'s page crashed" real-crash-then-own-failure "$(own_failure "a studio whose page crashed > checks its own work")")"
}

# A later test that fails on a session stalled, or ended by a crash, in the
# test before it is struck too: it runs once more (and fails again).
real_stall_strikes_later_test_row() {
  write_file real-stall-strikes-later-test "$import_studio
$(around_studio "a studio whose page stalls" "it(\"meets the stall and goes on\", async () => {
    studio.stall();
    await studio.meetStall();
  });
  it(\"uses the stalled session\", () => studio.app.driver.executeScript(\"return 1\"));")"
  check real-stall-strikes-later-test 1 2 \
    "# ran again after the web engine stalled: $(file real-stall-strikes-later-test): first run failed in \"a studio whose page stalls > uses the stalled session\": WebDriver POST /session/…" \
    "$(not_again " stalled" real-stall-strikes-later-test "it had run once more already")"
}
real_crash_strikes_later_test_row() {
  write_file real-crash-strikes-later-test "$import_studio
$(around_studio "a studio whose page crashed" "it(\"crashes its page\", () => studio.crash());
  it(\"uses the session the crash ended\", () => studio.app.driver.executeScript(\"return 1\"));")"
  check real-crash-strikes-later-test 1 2 \
    "# ran again after the web engine's page crashed: $(file real-crash-strikes-later-test): first run failed in \"a studio whose page crashed > uses the session the crash ended\": …" \
    "$(not_again "'s page crashed" real-crash-strikes-later-test "it had run once more already")"
}

# The stalled session a suite's studio quits with strikes nothing of the next
# suite, whose `before` then fails on its own: one run.
real_stall_before_quit_row() {
  write_file real-stall-before-quit "$import_studio
$(around_studio "a studio whose page stalls" "it(\"meets the stall and goes on\", async () => {
    studio.stall();
    await studio.meetStall();
  });")
describe(\"another suite\", () => {
  before(() => { if (runs === 0) $own });
  it(\"does its work\", () => {});
});"
  check real-stall-before-quit 1 1 "$(not_again " stalled" real-stall-before-quit "$(own_failure "another suite")")"
}

# A suite's `after` that fails on its own is not struck by a crash of the
# page of the next suite's studio, in that suite's `before`: one run, red.
real_after_then_next_before_crash_row() {
  write_file real-after-then-next-before-crash "$import_studio
describe(\"a studio that quits and then fails\", () => {
  let studio;
  before(async () => { studio = await startStudio(); });
  after(async () => { await studio?.stop(); if (runs === 0) $own });
  it(\"does its work\", () => {});
});
describe(\"another studio whose page crashes as it starts\", () => {
  let studio;
  before(async () => { studio = await startStudio(); if (runs === 0) await studio.crash(); });
  after(async () => { await studio?.stop(); });
  it(\"does its work\", () => {});
});"
  check real-after-then-next-before-crash 1 1 \
    "$(not_again "'s page crashed" real-after-then-next-before-crash "$(own_failure "a studio that quits and then fails")")"
}

# A command that meets the page as it crashes gets the driver's "unknown
# error", and the studio says its page crashed a moment after: that crash
# struck the test, which runs once more (and passes).
real_crash_under_command_row() {
  write_file real-crash-under-command "$import_studio
$(around_studio "a studio whose page crashes under a command" "it(\"meets the crash as it happens\", async () => {
    if (runs > 0) return;
    studio.killPages();
    await studio.app.driver.executeScript(\"return 1\");
  });")"
  check real-crash-under-command 0 2 \
    "# ran again after the web engine's page crashed: $(file real-crash-under-command): first run failed in \"a studio whose page crashes under a command > meets the crash as it happens\": …"
}

# The crashes a test makes on purpose leave no note, nor do the commands that
# find their session ended by such a crash: a passing file that met the
# page's crash would say so.
real_crash_on_purpose_row() {
  write_file real-crash-on-purpose "$import_studio
$(around_studio "a studio whose page is crashed on purpose" "it(\"crashes its page\", () => studio.crash());
  it(\"finds its session ended\", async () => {
    const error = await studio.app.driver.executeScript(\"return 1\").then(() => null, (thrown) => thrown);
    if (error?.name !== \"NoSuchSessionError\") throw new Error(\`the session answered: \${error}\`);
  });" "{ expectPageEnds: true }")"
  check real-crash-on-purpose 0 1 "!the web engine's page crashed"
}

# The studio's line for its page's end at the engine's memory limit is noted
# as such: it takes away the second run even from a file whose failed
# `before` met a crash of its page.
real_memory_limit_row() {
  write_file real-memory-limit "$import_studio
describe(\"a studio whose page ended at its memory limit\", () => {
  let studio;
  before(async () => {
    studio = await startStudio({ executable: \"$work/studio-that-says-its-page-ended\" });
    await waitFor(() => studio.app.pageEnds().length === 2, { message: \"the studio's lines\" });
    if (runs === 0) throw new Error(\"the session ended\");
  });
  after(async () => { await studio?.stop(); });
  it(\"does its work\", () => {});
});"
  check real-memory-limit 1 1 "# the web engine's page process reached its memory limit during $(file real-memory-limit): no second run for it" \
    "$(not_again "'s page crashed" real-memory-limit "the web engine's page process reached its memory limit")"
}

# The stalls the harness's own test makes on purpose leave no note: a
# passing file that met the engine's stall would say so.
harness_stalls_row() {
  local noted
  run harness-stalls "$root/tests/e2e/harnessStalls.test.mjs" || fail "harness-stalls: the runner failed: $(outline harness-stalls)"
  noted=$(grep -E "^# (the web engine stalled during|(ran|not run) again after the web engine stalled)" "$work/harness-stalls.out")
  [[ -z $noted ]] || fail "harness-stalls: a stall was noted: $noted"
}

if [[ -n $studio_executable ]]; then
  studio_row harness-stalls -- harness_stalls_row
  studio_row real-stall -- real_stall_row
  studio_row real-stall-strikes-later-test -- real_stall_strikes_later_test_row
  studio_row real-crash-strikes-later-test -- real_crash_strikes_later_test_row
  studio_row real-crash-then-own-failure -- real_crash_then_own_failure_row
  studio_row real-stall-before-quit -- real_stall_before_quit_row
  studio_row real-after-then-next-before-crash -- real_after_then_next_before_crash_row
  studio_row real-crash-under-command -- real_crash_under_command_row
  studio_row real-crash-on-purpose -- real_crash_on_purpose_row
  studio_row real-memory-limit -- real_memory_limit_row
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
echo "the runner runs a file once more only for the failures the web engine's own faults caused, ends what a file leaves, and repeats no held key"
