// The web engine's driver picks a free loopback port for the studio's
// inspector, lets it go and names it to the studio, which takes it up seconds
// later; another process may get the same port meanwhile. The harness tells
// that race apart from a studio that never came up, and starts the studio
// once more after it, never after anything else.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { binary, freePort, inspectorPortTaken, launchApp, makeHome, waitFor } from "./lib/harness.mjs";
import { withCleanup } from "./lib/cleanup.mjs";
import { endTagged, ownTag, tagUnder, taggedProcesses } from "./lib/processes.mjs";

/** A node process with the studio's environment that may listen on its own port or call another. */
function stand(port, { listen = false, call = null } = {}) {
  const script = `
    const net = require("node:net");
    ${listen ? `net.createServer(() => {}).listen(${port}, "127.0.0.1", () => console.log("ready"));` : ""}
    ${call !== null ? `const socket = net.connect(${call}, "127.0.0.1", () => console.log("ready"));` : ""}
    ${!listen && call === null ? `console.log("ready");` : ""}
    setInterval(() => {}, 1000);`;
  const child = spawn(process.execPath, ["-e", script], {
    env: { ...process.env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}` },
    stdio: ["ignore", "pipe", "ignore"],
  });
  const ready = new Promise((resolve) => child.stdout.once("data", resolve));
  return { child, ready };
}

/** Writes a script that runs as a program. */
function executable(file, text) {
  writeFileSync(file, text);
  chmodSync(file, 0o755);
}

/** How many lines `file` holds: each run of a stand-in notes one. */
function linesIn(file) {
  return existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean).length : 0;
}

/** The tag of the launches of one test, under which the harness tags every driver and studio it starts. */
let launches = 0;
const newLaunchTag = () => tagUnder(ownTag(), `port-test-${(launches += 1)}`);

/** Waits, bounded, until nothing tagged `tag` runs; ends what is left when it does not come. */
async function nothingLeftUnder(tag) {
  let left = [];
  try {
    await waitFor(() => (left = taggedProcesses(tag)).length === 0, { timeoutMs: 10000, message: "nothing left running" });
  } catch {
    await endTagged(tag);
    assert.fail(`left running: ${left.map(({ pid, name }) => `${pid} (${name})`).join(", ")}`);
  }
}

/** Starts the studio as `options` say, checks the session answers, and ends it. */
async function startsAndAnswers(options) {
  const app = await launchApp({ commandBoundMs: 15000, ...options });
  await withCleanup(async () => {
    assert.equal(await app.driver.executeScript("return 1"), 1);
    // The tag by which a quit and a failed start find what they started finds the studio.
    if (options.tag !== undefined) {
      assert.ok(taggedProcesses(options.tag).some(({ pid }) => pid === app.appPid()), "the studio among the launch's tagged processes");
    }
  }, () => app.quit());
}

describe("the driver's port race", () => {
  const children = [];
  const started = (process) => {
    children.push(process.child);
    return process.ready.then(() => process.child.pid);
  };
  after(() => {
    for (const child of children) child.kill("SIGKILL");
  });

  it("names who took the studio's inspector port, and nothing else", async () => {
    // Each row: how the studio, another process and the driver stand on the port.
    const rows = [
      { name: "the studio holds its port, its driver calls", studio: { listen: true }, driverCalls: true, other: null, taken: null },
      { name: "another process holds the port", studio: {}, driverCalls: false, other: { listen: true }, taken: /^its inspector port \d+ is held by \d+ \(node\)$/ },
      { name: "another driver calls the studio too", studio: { listen: true }, driverCalls: true, other: { callsStudio: true }, taken: /^another driver, \d+ \(node\), was given its inspector port \d+ too$/ },
      { name: "nobody holds the port: a studio that never came up", studio: {}, driverCalls: false, other: null, taken: null },
    ];
    for (const row of rows) {
      const port = await freePort();
      if (row.other?.listen) await started(stand(port, { listen: true }));
      const studio = await started(stand(port, row.studio));
      const driver = row.driverCalls ? await started(stand(0, { call: port })) : -1;
      if (row.other?.callsStudio) await started(stand(0, { call: port }));
      const taken = inspectorPortTaken(studio, driver);
      if (row.taken === null) assert.equal(taken, null, row.name);
      else assert.match(taken ?? "", row.taken, row.name);
    }
  });
});

describe("a studio start that lost its inspector port", () => {
  let home;
  let runs;
  let blockers;
  let wrapper;
  let holdThePort;

  before(() => {
    home = makeHome();
    runs = path.join(home.root, "runs");
    blockers = path.join(home.root, "blockers");
    const held = path.join(home.root, "held");
    // Shell lines that listen on the inspector port the driver named, in a
    // process of their own ($holder), and go on once it listens.
    holdThePort = `port=\${WEBKIT_INSPECTOR_SERVER##*:}
  '${process.execPath}' -e "require('node:net').createServer(() => {}).listen($port, '127.0.0.1', () => console.log('held'))" > '${held}' &
  holder=$!
  while ! [ -s '${held}' ]; do sleep 0.05; done
  rm -f '${held}'`;
    // Stands in for the studio: takes up its inspector port first (while
    // `blockers` allows), then runs the studio.
    wrapper = path.join(home.root, "studio-behind-a-taken-port");
    executable(
      wrapper,
      `#!/bin/sh
echo run >> '${runs}'
left=$(cat '${blockers}')
if [ "$left" -gt 0 ]; then
  echo $((left - 1)) > '${blockers}'
  ${holdThePort}
fi
exec '${binary}' "$@"
`,
    );
  });

  after(() => home?.remove());

  it("starts the studio once more after the race, and says so", async (t) => {
    writeFileSync(runs, "");
    writeFileSync(blockers, "1");
    const logged = [];
    t.mock.method(console, "log", (line) => logged.push(String(line)));
    await startsAndAnswers({ home, executable: wrapper });
    assert.equal(linesIn(runs), 2, "the studio's starts");
    assert.ok(
      // Told either by the studio's own warning or by who holds the port.
      logged.some((line) => /^# the web engine's driver started no session: (its inspector port \d+ is held by \d+ \(node\)|the studio found its inspector port \d+ taken); the studio starts once more$/.test(line)),
      JSON.stringify(logged),
    );
  });

  it("lets a second lost port fail the start, and leaves nothing running", async () => {
    writeFileSync(runs, "");
    writeFileSync(blockers, "2");
    const tag = newLaunchTag();
    await assert.rejects(launchApp({ home, executable: wrapper, commandBoundMs: 15000, tag }), /the web engine's driver started no session: (its inspector port \d+ is held by|the studio found its inspector port \d+ taken)/);
    assert.equal(linesIn(runs), 2, "the studio's starts");
    await nothingLeftUnder(tag);
  });

  it("takes the studio's own warning for the race when the port's holder is gone by the time anyone looks", async () => {
    writeFileSync(runs, "");
    // Holds the port only until the studio says it found it taken.
    const brief = path.join(home.root, "studio-behind-a-brief-holder");
    executable(
      brief,
      `#!/bin/bash
echo run >> '${runs}'
if [ "$(wc -l < '${runs}')" -eq 1 ]; then
  ${holdThePort}
  '${binary}' "$@" 2> >(while IFS= read -r line; do
    printf '%s\\n' "$line" >&2
    case $line in *"Address already in use"*) kill $holder ;; esac
  done)
  exit
fi
exec '${binary}' "$@"
`,
    );
    await startsAndAnswers({ home, executable: brief });
    assert.equal(linesIn(runs), 2, "the studio's starts");
  });

  it("never starts again a studio that failed otherwise, and leaves nothing running", async () => {
    writeFileSync(runs, "");
    const failing = path.join(home.root, "studio-that-exits");
    executable(failing, `#!/bin/sh\necho run >> '${runs}'\nexit 3\n`);
    const tag = newLaunchTag();
    await assert.rejects(launchApp({ home, executable: failing, commandBoundMs: 15000, tag }), /could not start a session/);
    assert.equal(linesIn(runs), 1, "the studio's starts");
    await nothingLeftUnder(tag);
  });
});

describe("a driver that never took up its own port", () => {
  let home;
  let bin;
  let runs;
  let plan;

  before(() => {
    home = makeHome();
    // First on the path the harness gives the driver: each run takes the next
    // line of `plan`: "exit" fails as a driver whose port was taken does,
    // "stranger" lets another process answer on the driver's port and never
    // listens itself, anything else runs the real driver.
    bin = path.join(home.root, "driver-bin");
    runs = path.join(home.root, "driver-runs");
    plan = path.join(home.root, "driver-plan");
    const up = path.join(home.root, "up");
    mkdirSync(bin);
    const real = execFileSync("sh", ["-c", "command -v WebKitWebDriver"], { encoding: "utf8" }).trim();
    const stranger = `require('node:http').createServer((q, r) => r.end('{}')).listen(Number(process.argv[1]), '127.0.0.1', () => console.log('up'))`;
    executable(
      path.join(bin, "WebKitWebDriver"),
      `#!/bin/sh
echo run >> '${runs}'
step=$(sed -n "$(wc -l < '${runs}')p" '${plan}')
case $step in
  exit)
    echo "could not listen on its port" >&2
    exit 1 ;;
  stranger)
    port=\${1#--port=}
    '${process.execPath}' -e "${stranger}" "$port" > '${up}' &
    while ! [ -s '${up}' ]; do sleep 0.05; done
    rm -f '${up}'
    exec sleep 600 ;;
esac
exec '${real}' "$@"
`,
    );
  });

  after(() => home?.remove());

  const env = () => ({ PATH: `${bin}:${process.env.PATH}` });

  it("starts the driver on another port until the driver itself listens, ending each that did not", async () => {
    writeFileSync(runs, "");
    writeFileSync(plan, "exit\nstranger\nreal\n");
    const tag = newLaunchTag();
    await startsAndAnswers({ home, env: env(), tag });
    assert.equal(linesIn(runs), 3, "the driver's starts");
    // The stranger the second driver started went with it, and the studio with its quit.
    await nothingLeftUnder(tag);
  });

  it("gives up after five ports, with what the driver said", async () => {
    writeFileSync(runs, "");
    writeFileSync(plan, "exit\n".repeat(9));
    const tag = newLaunchTag();
    await assert.rejects(launchApp({ home, env: env(), commandBoundMs: 15000, tag }), /the web engine's driver took up none of 5 ports: could not listen on its port/);
    assert.equal(linesIn(runs), 5, "the driver's starts");
    await nothingLeftUnder(tag);
  });
});

describe("a studio's quit", () => {
  let home;
  before(() => {
    home = makeHome();
  });
  after(() => home?.remove());

  it("ends what the studio started, in a session and process group of its own too", async () => {
    // Stands in for the studio: leaves a helper of its own running apart from
    // it, as an opener or a stray child of the web engine would.
    const wrapper = path.join(home.root, "studio-with-a-helper");
    executable(wrapper, `#!/bin/sh\nsetsid sleep 600 < /dev/null > /dev/null 2>&1 &\nexec '${binary}' "$@"\n`);
    const tag = newLaunchTag();
    await startsAndAnswers({ home, executable: wrapper, tag });
    await nothingLeftUnder(tag);
  });
});
