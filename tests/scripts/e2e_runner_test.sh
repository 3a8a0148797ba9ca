#!/usr/bin/env bash
# The desktop test runner (tests/e2e/run.sh) on small test files of its own:
# a file that failed after the web engine's stalled or crashed page, as the
# harness notes them, runs once more and counts by its second run, wherever
# in the file the fault came (a hook or a test); a failure of any other kind,
# a fault that came after the file's first failure, or one beside a studio
# that went away, never runs again, and no text a test quotes counts as a
# fault; what a file left running is ended before the next file starts; the
# display repeats no key a test holds down; the summary names each failed
# file's first error, each second run and each play made again.
#
# With the studio's executable as its argument, it also stalls a real
# studio's page at a file's start (its page processes stopped) and sees that
# file run twice and fail.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-runner.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Test files that leave the runner the notes the harness and the tests leave
# (tests/e2e/lib/runNotes.mjs), made with the same function.
notes_module="$root/tests/e2e/lib/runNotes.mjs"

# A test file of `body` (the statements of a module that imports node:test's
# `it`, `before` and `describe`, the note function and `runs`, the number of
# runs before this one), counting its runs.
write_file() {  # name body
  cat > "$work/$1.test.mjs" <<EOF
import { readFileSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { before, describe, it } from "node:test";
import { NOTE, noteForRunner } from "$notes_module";
const counter = new URL("./$1.runs", import.meta.url);
let runs = 0;
try { runs = Number(readFileSync(counter, "utf8")); } catch {}
writeFileSync(counter, String(runs + 1));
$2
EOF
}

runs_of() { cat "$work/$1.runs" 2> /dev/null || echo 0; }

run() {  # name: runs the runner on that file alone; its output goes to $work/name.out
  ZUVI_BINARY=${studio:-/bin/true} ZUVI_SCREENSHOT_DIR="$work/shots" ZUVI_E2E_WORKERS=1 ZUVI_E2E_FILES="$work/$1.test.mjs" \
    bash "$root/tests/e2e/run.sh" > "$work/$1.out" 2>&1
}

# Faults of the studio of launch "L1", and the end of a launch's studio.
stall='noteForRunner(NOTE.engineStall, "WebDriver POST /session/1/execute/sync had no answer within 120 s; the page process of the web engine stopped answering", { launch: "L1" });'
crash='noteForRunner(NOTE.pageCrash, "ZUVI Studio: the window'"'"'s page stopped unexpectedly (the web engine'"'"'s page process crashed); it is loaded again", { launch: "L1" });'
gone() { echo "noteForRunner(NOTE.studioEnded, \"the studio (pid 1) ended before its test ended it\", { launch: \"$1\" });"; }
file() { echo "$work/$1.test.mjs"; }

# name|test file body|runner status|runs|a line the output holds|a line it must not hold
cases=(
  "stall-once|it(\"does its work\", () => { if (runs === 0) { $stall throw new Error(\"no answer\"); } });|0|2|# ran again after the web engine stalled: $(file stall-once)|"
  "stall-twice|it(\"does its work\", () => { $stall throw new Error(\"no answer\"); });|1|2|# not run again after the web engine stalled: $(file stall-twice): it had run once more already|"
  "stall-in-before|describe(\"a suite\", () => { before(() => { $stall throw new Error(\"the studio did not answer\"); }); it(\"does its work\", () => {}); it(\"does more\", () => {}); });|1|2|# ran again after the web engine stalled: $(file stall-in-before)|"
  "stall-after-failure|it(\"fails\", () => { throw new Error(\"the output card did not come\"); }); it(\"stalls later\", async () => { await sleep(500); $stall throw new Error(\"no answer\"); });|1|1|# not run again after the web engine stalled: $(file stall-after-failure): it came after the file's first failure|# ran again"
  "quotes-the-phrase|it(\"does its work\", () => { throw new Error(\"expected no 'the page process of the web engine stopped answering' and no 'ZUVI Studio: the window's page stopped unexpectedly'\"); });|1|1|# fail 1|# ran again"
  "other-failure|it(\"does its work\", () => { throw new Error(\"the output card did not come\"); });|1|1|# failed: $(file other-failure): the output card did not come|# ran again"
  "stall-and-gone-studio|it(\"does its work\", () => { $stall $(gone L1) throw new Error(\"no answer\"); });|1|1|# not run again after the web engine stalled: $(file stall-and-gone-studio): the studio's own process ended|# ran again"
  "stall-beside-a-closed-studio|it(\"closes one studio\", () => { $(gone L0) }); it(\"does its work\", () => { if (runs === 0) { $stall throw new Error(\"no answer\"); } });|0|2|# ran again after the web engine stalled: $(file stall-beside-a-closed-studio)|"
  "crash-once|it(\"does its work\", () => { if (runs === 0) { $crash throw new Error(\"session deleted because of page crash or hang.\"); } });|0|2|# ran again after the web engine's page crashed: $(file crash-once)|"
  "crash-after-failure|it(\"fails\", () => { throw new Error(\"the output card did not come\"); }); it(\"meets a crash later\", async () => { await sleep(500); $crash throw new Error(\"session deleted\"); });|1|1|# not run again after the web engine's page crashed: $(file crash-after-failure): it came after the file's first failure|# ran again"
  "crash-and-gone-studio|it(\"does its work\", () => { $crash $(gone L1) throw new Error(\"invalid session id\"); });|1|1|# not run again after the web engine's page crashed: $(file crash-and-gone-studio): the studio's own process ended|# ran again"
  "crash-that-passed|it(\"does its work\", () => { $crash });|0|1|# the web engine's page crashed during $(file crash-that-passed), which passed|# ran again"
  "replayed|it(\"plays\", () => { noteForRunner(NOTE.blobReplay, \"the blob probe, play 1: NotSupportedError\"); });|0|1|# played again after the web engine lost a Blob's bytes: $(file replayed): the blob probe, play 1: NotSupportedError|"
  "sought|it(\"seeks\", () => { noteForRunner(NOTE.seekAgain, \"the video, at 2.00 s\"); });|0|1|# sought again after the web engine's seek never ended: $(file sought): the video, at 2.00 s|"
  "passes|it(\"does its work\", () => {});|0|1|# pass 1|# ran again"
  "runs-no-test|describe(\"a suite that lost its tests\", () => {});|1|1|# failed: $(file runs-no-test): it ran no test|# ran again"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name body status runs text absent <<< "$row"
  write_file "$name" "$body"
  run "$name"
  got=$?
  [[ $got -eq $status ]] || fail "$name: the runner ended with $got, not $status: $(tail -n 5 "$work/$name.out")"
  [[ $(runs_of "$name") -eq $runs ]] || fail "$name: the file ran $(runs_of "$name") times, not $runs"
  grep -qxF -- "$text" "$work/$name.out" || fail "$name: no line \"$text\" in: $(tail -n 8 "$work/$name.out")"
  if [[ -n $absent ]] && grep -qF -- "$absent" "$work/$name.out"; then
    fail "$name: the output holds \"$absent\": $(grep -F -- "$absent" "$work/$name.out")"
  fi
done
# The runner's own reading (of processes it may not see, of lists nothing was
# added to) is quiet: what it prints is the files' reports and its totals.
for row in "${cases[@]}"; do
  name=${row%%|*}
  noise=$(grep -E "^$root/tests/e2e/run.sh: |^(sed|cat|tr|grep|awk|cut|node): " "$work/$name.out")
  [[ -z $noise ]] || fail "$name: the runner complained: $(head -n 3 <<< "$noise")"
done

# A file whose suite could not start: its tests report only that they were
# cancelled, and the summary names why the start failed.
write_file hook 'describe("a suite", () => { before(() => { throw new Error("the studio did not start"); }); it("does its work", () => {}); });'
run hook
grep -qxF "# failed: $work/hook.test.mjs: the studio did not start" "$work/hook.out" ||
  fail "hook: the summary names another error: $(grep '^# failed: ' "$work/hook.out")"

# A file that leaves a process on its display: the runner ends it.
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

# A key held down past the server's repeat delay, as a starved typing tool
# leaves one, comes once to the window that has the focus.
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

# The web engine's stall made for real, in a suite's \`before\`: the harness
# names it when the studio's page processes are stopped, and the file runs
# once more, meets the same, and fails.
if [[ -n ${1:-} ]]; then
  studio=$1
  write_file real-stall "import { after } from \"node:test\";
import { launchApp, makeHome, pageProcessesOf, waitFor } from \"$root/tests/e2e/lib/harness.mjs\";
describe(\"a studio whose page stalls as the file starts\", () => {
  let home;
  let app;
  const stopped = [];
  before(async () => {
    home = makeHome();
    // Started with the harness's usual bounds, however slowly a busy
    // machine starts it; only the commands after it are bounded short.
    app = await launchApp({ home });
    Object.assign(app.commandClient, { leastBoundMs: 8000, marginMs: 4000 });
    await app.driver.manage().setTimeouts({ script: 2000 });
    await waitFor(() => app.driver.executeScript(\"return !!window.__ZUVI_HOST__\"), { message: \"the bridge\" });
    const pages = pageProcessesOf(app.appPid());
    if (pages.length === 0) throw new Error(\"no page process of the studio\");
    for (const pid of pages) {
      process.kill(pid, \"SIGSTOP\");
      stopped.push(pid);
    }
    await app.driver.executeScript(\"return 1\");
  });
  after(async () => {
    for (const pid of stopped) process.kill(pid, \"SIGCONT\");
    await app?.quit();
    home?.remove();
  });
  it(\"does its work\", () => {});
});"
  run real-stall
  got=$?
  [[ $got -eq 1 ]] || fail "real-stall: the runner ended with $got, not 1: $(tail -n 8 "$work/real-stall.out")"
  [[ $(runs_of real-stall) -eq 2 ]] || fail "real-stall: the file ran $(runs_of real-stall) times, not 2: $(grep -E '^# |error:' "$work/real-stall.out" | tail -n 12)"
  for line in "# ran again after the web engine stalled: $(file real-stall)" \
    "# not run again after the web engine stalled: $(file real-stall): it had run once more already"; do
    grep -qxF -- "$line" "$work/real-stall.out" || fail "real-stall: no line \"$line\" in: $(tail -n 8 "$work/real-stall.out")"
  done
  unset studio
fi

if ((failures > 0)); then
  echo "$failures failures"
  exit 1
fi
echo "the runner runs a file once more only after a fault of the web engine itself, ends what a file leaves, and repeats no held key"
