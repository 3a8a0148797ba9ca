// The harness's search for the studio's windows by title, on an xdotool
// that answers as the test plans: a search that matches nothing is no window,
// a window that went away while the search read it is searched again, and a
// tool that could not look at all fails the search instead of finding none.
import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { windowsTitled } from "./lib/harness.mjs";

describe("looking for windows by title", () => {
  let folder;
  let plan;
  let calls;
  const path0 = process.env.PATH;

  before(() => {
    folder = mkdtempSync(path.join(tmpdir(), "zuvi-xdotool-"));
    plan = path.join(folder, "plan");
    calls = path.join(folder, "calls");
    // Each call takes the next line of the plan.
    writeFileSync(
      path.join(folder, "xdotool"),
      `#!/bin/sh
echo "$*" >> '${calls}'
step=$(sed -n "$(wc -l < '${calls}')p" '${plan}')
case $step in
  ids) printf '4194307\\n4194311\\n' ;;
  none) exit 1 ;;
  badwindow)
    echo 'X Error of failed request:  BadWindow (invalid Window parameter)' >&2
    echo '  Major opcode of failed request:  20 (X_GetProperty)' >&2
    exit 1 ;;
  nodisplay)
    echo "Error: Can't open display: (null)" >&2
    exit 1 ;;
esac
`,
    );
    chmodSync(path.join(folder, "xdotool"), 0o755);
    process.env.PATH = `${folder}:${path0}`;
  });

  after(() => {
    process.env.PATH = path0;
    rmSync(folder, { recursive: true, force: true });
  });

  const rows = [
    { name: "windows found", plan: ["ids"], found: ["4194307", "4194311"], calls: 1 },
    { name: "none matched", plan: ["none"], found: [], calls: 1 },
    { name: "a window went away during the search", plan: ["badwindow", "badwindow", "ids"], found: ["4194307", "4194311"], calls: 3 },
    { name: "windows kept going away", plan: Array(9).fill("badwindow"), fails: /BadWindow/, calls: 5 },
    { name: "no display to look at", plan: ["nodisplay", "ids"], fails: /could not look for windows titled "ZUVI Studio": Error: Can't open display/, calls: 1 },
  ];
  for (const row of rows) {
    it(row.name, () => {
      writeFileSync(plan, `${row.plan.join("\n")}\n`);
      writeFileSync(calls, "");
      if (row.fails) assert.throws(() => windowsTitled("ZUVI Studio"), row.fails);
      else assert.deepEqual(windowsTitled("ZUVI Studio", { onlyVisible: true }), row.found);
      const made = readFileSync(calls, "utf8").split("\n").filter(Boolean);
      assert.equal(made.length, row.calls);
      assert.ok(made.every((call) => call.endsWith("--name ^ZUVI Studio$")), made.join("; "));
    });
  }
});
