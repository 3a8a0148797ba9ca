#!/usr/bin/env bash
# The desktop test runner (tests/e2e/run.sh) on small test files of its own:
# a file that failed first on the web engine's stalled page runs once more and
# counts by its second run; a failure of any other kind, or a stall beside a
# studio that went away, never runs again; what a file left running on its
# display is ended before the next file starts there; the display repeats no
# key a test holds down; and the summary names each failed file's first error.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-runner.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The stall as the harness words it: the runner must know the harness's text.
engine_stall=$(cd "$root" && node --input-type=module -e 'import { ENGINE_STALL } from "./tests/e2e/lib/harness.mjs"; process.stdout.write(ENGINE_STALL);') ||
  { echo "FAIL: could not read the harness's stall text"; exit 1; }
stall="WebDriver POST /session/1/execute/sync had no answer within 120 s; $engine_stall (the studio answers, its page processes [1] sleep)"

# A test file that fails with `first` on its first run and with `later` on
# every run after it (an empty text: it passes), counting its runs.
write_file() {  # name first later
  cat > "$work/$1.test.mjs" <<EOF
import { readFileSync, writeFileSync } from "node:fs";
import { it } from "node:test";
const counter = new URL("./$1.runs", import.meta.url);
let runs = 0;
try { runs = Number(readFileSync(counter, "utf8")); } catch {}
writeFileSync(counter, String(runs + 1));
it("does its work", () => {
  const failure = runs === 0 ? $(printf '%s' "$2" | node -e 'process.stdout.write(JSON.stringify(require("fs").readFileSync(0, "utf8")))') : $(printf '%s' "$3" | node -e 'process.stdout.write(JSON.stringify(require("fs").readFileSync(0, "utf8")))');
  if (failure) throw new Error(failure);
});
EOF
}

runs_of() { cat "$work/$1.runs" 2> /dev/null || echo 0; }

run() {  # name: runs the runner on that file alone; its output goes to $work/name.out
  ZUVI_BINARY=/bin/true ZUVI_SCREENSHOT_DIR="$work/shots" ZUVI_E2E_WORKERS=1 ZUVI_E2E_FILES="$work/$1.test.mjs" \
    bash "$root/tests/e2e/run.sh" > "$work/$1.out" 2>&1
}

# name|first failure|later failure|runner status|runs|text the output holds
cases=(
  "stall-once|$stall||0|2|# ran again after the web engine stalled: $work/stall-once.test.mjs"
  "stall-twice|$stall|$stall|1|2|# fail 1"
  "other-failure|the output card did not come||1|1|# failed: $work/other-failure.test.mjs: the output card did not come"
  "stall-of-a-gone-studio|$stall session deleted because of page crash or hang.||1|1|# fail 1"
  "passes|||0|1|# pass 1"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name first later status runs text <<< "$row"
  write_file "$name" "$first" "$later"
  run "$name"
  got=$?
  [[ $got -eq $status ]] || fail "$name: the runner ended with $got, not $status: $(tail -n 5 "$work/$name.out")"
  [[ $(runs_of "$name") -eq $runs ]] || fail "$name: the file ran $(runs_of "$name") times, not $runs"
  grep -qxF -- "$text" "$work/$name.out" || fail "$name: no line \"$text\" in: $(tail -n 8 "$work/$name.out")"
done
# Only the stalled run is run again.
grep -q "ran again" "$work/other-failure.out" && fail "a file that failed otherwise was run again"
# The runner's own reading (of processes it may not see, of lists nothing was
# added to) is quiet: what it prints is the files' reports and its totals.
for row in "${cases[@]}"; do
  name=${row%%|*}
  noise=$(grep -E "^$root/tests/e2e/run.sh: |^(sed|cat|tr|grep): " "$work/$name.out")
  [[ -z $noise ]] || fail "$name: the runner complained: $(head -n 3 <<< "$noise")"
done

# A file whose suite could not start: its tests report only that they were
# cancelled, and the summary names why the start failed.
cat > "$work/hook.test.mjs" <<'EOF'
import { before, describe, it } from "node:test";
describe("a suite", () => {
  before(() => {
    throw new Error("the studio did not start");
  });
  it("does its work", () => {});
});
EOF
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
  grep -q "^# ended what the file left running on its display: .*\b$left (sleep)" "$work/leaves.out" ||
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

if ((failures > 0)); then
  echo "$failures failures"
  exit 1
fi
echo "the runner runs a stalled file once more, and only that, ends what a file leaves, and repeats no held key"
