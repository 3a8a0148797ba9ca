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
import { binary, freePort, inspectorPortTaken, launchApp, makeHome } from "./lib/harness.mjs";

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
  let wrapper;
  let runs;
  let blockers;

  before(() => {
    home = makeHome();
    // Stands in for the studio: takes up the inspector port the driver named
    // with a listener of its own (while `blockers` allows), then runs the studio.
    wrapper = path.join(home.root, "studio-behind-a-taken-port");
    runs = path.join(home.root, "runs");
    blockers = path.join(home.root, "blockers");
    writeFileSync(
      wrapper,
      `#!/bin/sh
echo run >> '${runs}'
left=$(cat '${blockers}')
if [ "$left" -gt 0 ]; then
  echo $((left - 1)) > '${blockers}'
  port=\${WEBKIT_INSPECTOR_SERVER##*:}
  '${process.execPath}' -e "require('node:net').createServer(() => {}).listen($port, '127.0.0.1', () => console.log('held'))" > '${home.root}/held' &
  while ! [ -s '${home.root}/held' ]; do sleep 0.05; done
  rm -f '${home.root}/held'
fi
exec '${binary}' "$@"
`,
    );
    chmodSync(wrapper, 0o755);
  });

  after(() => home?.remove());

  const count = () => (existsSync(runs) ? readFileSync(runs, "utf8").split("\n").filter(Boolean).length : 0);

  it("starts the studio once more after the race, and says so", async (t) => {
    writeFileSync(runs, "");
    writeFileSync(blockers, "1");
    const logged = [];
    t.mock.method(console, "log", (line) => logged.push(String(line)));
    const app = await launchApp({ home, executable: wrapper, commandBoundMs: 15000 });
    try {
      assert.equal(await app.driver.executeScript("return 1"), 1);
    } finally {
      await app.quit();
    }
    assert.equal(count(), 2, "the studio's starts");
    assert.ok(
      // Told either by the studio's own warning or by who holds the port.
      logged.some((line) => /^# the web engine's driver started no session: (its inspector port \d+ is held by \d+ \(node\)|the studio found its inspector port \d+ taken); the studio starts once more$/.test(line)),
      JSON.stringify(logged),
    );
  });

  it("lets a second lost port fail the start", async () => {
    writeFileSync(runs, "");
    writeFileSync(blockers, "2");
    await assert.rejects(launchApp({ home, executable: wrapper, commandBoundMs: 15000 }), /the web engine's driver started no session: (its inspector port \d+ is held by|the studio found its inspector port \d+ taken)/);
    assert.equal(count(), 2, "the studio's starts");
  });

  it("takes the studio's own warning for the race when the port's holder is gone by the time anyone looks", async () => {
    writeFileSync(runs, "");
    writeFileSync(blockers, "0");
    // Holds the port only until the studio says it found it taken.
    const brief = path.join(home.root, "studio-behind-a-brief-holder");
    writeFileSync(
      brief,
      `#!/bin/bash
echo run >> '${runs}'
if [ "$(wc -l < '${runs}')" -eq 1 ]; then
  port=\${WEBKIT_INSPECTOR_SERVER##*:}
  '${process.execPath}' -e "require('node:net').createServer(() => {}).listen($port, '127.0.0.1', () => console.log('held'))" > '${home.root}/held' &
  holder=$!
  while ! [ -s '${home.root}/held' ]; do sleep 0.05; done
  rm -f '${home.root}/held'
  '${binary}' "$@" 2> >(while IFS= read -r line; do
    printf '%s\\n' "$line" >&2
    case $line in *"Address already in use"*) kill $holder ;; esac
  done)
  exit
fi
exec '${binary}' "$@"
`,
    );
    chmodSync(brief, 0o755);
    const app = await launchApp({ home, executable: brief, commandBoundMs: 15000 });
    try {
      assert.equal(await app.driver.executeScript("return 1"), 1);
    } finally {
      await app.quit();
    }
    assert.equal(count(), 2, "the studio's starts");
  });

  it("never starts again a studio that failed otherwise", async () => {
    writeFileSync(runs, "");
    writeFileSync(blockers, "0");
    const failing = path.join(home.root, "studio-that-exits");
    writeFileSync(failing, `#!/bin/sh\necho run >> '${runs}'\nexit 3\n`);
    chmodSync(failing, 0o755);
    await assert.rejects(launchApp({ home, executable: failing, commandBoundMs: 15000 }), /could not start a session/);
    assert.equal(count(), 1, "the studio's starts");
  });
});

describe("a driver that never took up its own port", () => {
  let home;
  let bin;
  let runs;
  let plan;
  let strangers;

  before(() => {
    home = makeHome();
    // First on the path the harness gives the driver: each run takes the next
    // line of `plan`: "exit" fails as a driver whose port was taken does,
    // "stranger" lets another process answer on the driver's port and never
    // listens itself, anything else runs the real driver.
    bin = path.join(home.root, "driver-bin");
    runs = path.join(home.root, "driver-runs");
    plan = path.join(home.root, "driver-plan");
    strangers = path.join(home.root, "strangers");
    mkdirSync(bin);
    const real = execFileSync("sh", ["-c", "command -v WebKitWebDriver"], { encoding: "utf8" }).trim();
    const stranger = `require('node:http').createServer((q, r) => r.end('{}')).listen(Number(process.argv[1]), '127.0.0.1', () => console.log('up'))`;
    writeFileSync(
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
    '${process.execPath}' -e "${stranger}" "$port" > '${home.root}/up' &
    echo $! >> '${strangers}'
    while ! [ -s '${home.root}/up' ]; do sleep 0.05; done
    rm -f '${home.root}/up'
    exec sleep 600 ;;
esac
exec '${real}' "$@"
`,
    );
    chmodSync(path.join(bin, "WebKitWebDriver"), 0o755);
  });

  after(() => {
    if (existsSync(strangers)) {
      for (const pid of readFileSync(strangers, "utf8").split("\n").filter(Boolean)) {
        try {
          process.kill(Number(pid), "SIGKILL");
        } catch {
          // already gone
        }
      }
    }
    home?.remove();
  });

  const count = () => (existsSync(runs) ? readFileSync(runs, "utf8").split("\n").filter(Boolean).length : 0);
  const env = () => ({ PATH: `${bin}:${process.env.PATH}` });

  it("starts the driver on another port until the driver itself listens", async () => {
    writeFileSync(runs, "");
    writeFileSync(plan, "exit\nstranger\nreal\n");
    const app = await launchApp({ home, env: env(), commandBoundMs: 15000 });
    try {
      assert.equal(await app.driver.executeScript("return 1"), 1);
    } finally {
      await app.quit();
    }
    assert.equal(count(), 3, "the driver's starts");
  });

  it("gives up after five ports, with what the driver said", async () => {
    writeFileSync(runs, "");
    writeFileSync(plan, "exit\n".repeat(9));
    await assert.rejects(launchApp({ home, env: env(), commandBoundMs: 15000 }), /the web engine's driver took up none of 5 ports: could not listen on its port/);
    assert.equal(count(), 5, "the driver's starts");
  });
});
