// Shared pieces of the desktop end-to-end tests: a private home per test,
// the app launched through WebKitWebDriver, the local cloud stand-in, and
// screenshots saved for people to look at.
import { spawn, execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { chmodSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { By, Capabilities, WebDriver } from "selenium-webdriver";
import { DEMO_EMAIL, DEMO_PASSWORD } from "../../fake-cloud/accounts.mjs";
import { Executor, HttpClient, Request } from "selenium-webdriver/http/index.js";
import { TAG, endProcesses, endTagged, isLive, liveProcesses, ownTag, pageProcessesOf, statOf, tagUnder, treeOf } from "./processes.mjs";
import { NOTE, noteForRunner } from "./runNotes.mjs";

export { liveProcesses, pageProcessesOf, treeOf };

export const binary = process.env.ZUVI_BINARY;
export const screenshotDir =
  process.env.ZUVI_SCREENSHOT_DIR ?? path.resolve(import.meta.dirname, "../../../build/e2e-screenshots");
// The media every cloud stand-in serves, made with FFmpeg by the first one that
// finds the folder without them and read by all the others: once per build
// folder instead of once per test file.
const standInMediaDir =
  process.env.ZUVI_E2E_MEDIA_DIR ?? path.resolve(import.meta.dirname, "../../../build/e2e-fake-cloud-media");

/**
 * How many files the runner runs side by side (ZUVI_E2E_SHARED_BY; one for a
 * file run by hand). A file shares the machine with them and runs that many
 * times slower than alone: a bound that is only there to end a hang grows
 * with them, as the file's own time-out does.
 */
export const SHARED_BY = Math.max(1, Math.floor(Number(process.env.ZUVI_E2E_SHARED_BY)) || 1);

/** A bound that only ends a hang, `ms` on a machine of the file's own. */
export const hangBoundMs = (ms) => ms * SHARED_BY;

/** A free loopback TCP port. */
export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForHttp(url, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const response = await fetch(url);
      if (response.status < 500) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${url}`);
    await sleep(100);
  }
}

const UNSERVED_UPDATE_BASE = "http://127.0.0.1:9";
const privateDesktopScript = path.resolve(import.meta.dirname, "../../private-desktop.sh");

/**
 * A fresh home folder with the XDG folders inside it, and the desktop the
 * application runs on there (tests/private-desktop.sh): no session bus, no
 * installed D-Bus service, default handler, theme, font or locale of the
 * machine answers it. GTK's own settings (a file dialog's size and folder)
 * stay in memory. `desktop.opener` is the desktop's xdg-open, which notes
 * each call in `desktop.opened` and opens nothing; a test that needs another
 * outcome writes its own in its place.
 */
export function makeHome() {
  const root = mkdtempSync(path.join(tmpdir(), "zuvi-e2e-home-"));
  const desktopDir = path.join(root, ".desktop");
  const desktopEnv = Object.fromEntries(
    execFileSync("bash", [privateDesktopScript, desktopDir], { encoding: "utf8" })
      .split("\n")
      .filter(Boolean)
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
  );
  const env = {
    ...desktopEnv,
    HOME: root,
    XDG_CONFIG_HOME: path.join(root, ".config"),
    XDG_DATA_HOME: path.join(root, ".local/share"),
    XDG_CACHE_HOME: path.join(root, ".cache"),
  };
  for (const dir of [env.XDG_CONFIG_HOME, env.XDG_DATA_HOME, env.XDG_CACHE_HOME, path.join(root, "Documents")]) {
    mkdirSync(dir, { recursive: true });
  }
  const desktop = { opener: path.join(desktopDir, "bin", "xdg-open"), opened: path.join(desktopDir, "opened") };
  return { root, env, desktop, remove: () => rmSync(root, { recursive: true, force: true }) };
}

/**
 * The environment of an application launched in `home`: a test's own
 * settings win, but the desktop's opener stays first on any search path a
 * test sets, so no installed opener ever answers.
 */
function appEnvironment(home, env) {
  const merged = { ...process.env, ...(home ? home.env : {}), ...env };
  if (home && env.PATH !== undefined) merged.PATH = `${path.dirname(home.desktop.opener)}:${env.PATH}`;
  return merged;
}

/**
 * Starts the local cloud stand-in; resolves with its base URL, its https
 * listener ({url, caFile}) when asked for one, and a stop(). With `stateDir`
 * and `cacheDir` it runs as scripts/run.sh starts it for a person: its
 * accounts and tokens kept across restarts, and the machine's ffmpeg served
 * as the managed download (`ffmpeg`: {path, size, sha256}).
 */
export async function startFakeCloud({ https = false, stateDir, cacheDir } = {}) {
  const args = ["tests/fake-cloud/server.mjs", "--port", "0", ...(https ? ["--https"] : [])];
  if (stateDir !== undefined) args.push("--state-dir", stateDir);
  if (cacheDir !== undefined) args.push("--cache-dir", cacheDir);
  else args.push("--media-dir", standInMediaDir);
  const child = spawn(process.execPath, args, {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const listening = await new Promise((resolve, reject) => {
    let buffer = "";
    child.stdout.on("data", (chunk) => {
      buffer += chunk;
      for (const line of buffer.split("\n")) {
        try {
          const parsed = JSON.parse(line);
          if (parsed.port) resolve(parsed);
        } catch {
          // not the port line
        }
      }
    });
    child.once("exit", (code) => reject(new Error(`fake cloud exited with ${code}`)));
  });
  const base = `http://127.0.0.1:${listening.port}`;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  return {
    base,
    https: listening.https,
    ffmpeg: listening.ffmpeg,
    async control(pathname, body) {
      const response = await fetch(base + pathname, {
        method: body === undefined ? "GET" : "POST",
        headers: { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return response.json();
    },
    /** Ends the stand-in; resolves once it has gone (its state file written). */
    stop() {
      child.kill();
      return exited;
    },
  };
}

// The web engine's processes end on their own once the application has gone,
// after writing what they hold (the page's storage among it): a signal before
// then would lose it, so they get this long first.
const engineGraceMs = 10000;

/**
 * What a failed test says when the web engine's page process stopped
 * answering while the studio's own process still answered. The runner learns
 * of it from the harness's own note (runNotes.mjs), never from this text.
 */
export const ENGINE_STALL = "the page process of the web engine stopped answering";

/**
 * How every line the studio logs for an unexpected end of its page begins:
 * the web engine's page process crashed, or reached its memory limit, and
 * the studio loaded its page again (or, when it kept ending, stopped).
 */
export const PAGE_END = "ZUVI Studio: the window's page stopped unexpectedly";

/** How the studio's line for an end of its page at the engine's memory limit begins. */
const PAGE_MEMORY_LIMIT = `${PAGE_END} (the web engine's page process reached its memory limit)`;

/** Ends every process tagged `tag`, failing when any outlives SIGKILL. */
async function endAllTagged(tag, options) {
  const { left } = await endTagged(tag, options);
  if (left.length > 0) throw new Error(`processes still running after the application: ${left.join(", ")}`);
}

/** The CPU time a process's main thread has used, in clock ticks; null once it has gone. */
function mainThreadTicks(pid) {
  const stat = statOf(`/proc/${pid}/task/${pid}/stat`);
  return stat === null ? null : Number(stat.fields[11]) + Number(stat.fields[12]);
}

/** Where a stalled process's main thread waits, when gdb is there to tell; else nothing. */
function mainThreadStack(pid) {
  try {
    return execFileSync("/usr/bin/gdb", ["-p", String(pid), "-batch", "-ex", "bt 30"], { encoding: "utf8", timeout: 60000, stdio: ["ignore", "pipe", "ignore"] })
      .split("\n")
      .filter((line) => line.startsWith("#"))
      .join("\n");
  } catch {
    return "";
  }
}

/**
 * The driver's client with a bound on each command. A command that never gets
 * its answer (a web process that stopped answering) would otherwise hold its
 * file until the runner's time-out and leave no trace of the step that hung;
 * bounded, it fails at that step, named. The bound stays well above the
 * scripts' own time-out, whatever a test sets it to.
 *
 * A command with no answer is told apart: the studio's own process answers
 * the driver (the window's handle comes from it alone) while every page
 * process sleeps, its main thread using no time, is the web engine's stall;
 * the studio not answering, or a page busy running a script, is not. After
 * the engine's stall every later command of the session fails at once with
 * it, so the file ends soon instead of waiting out each bound. The stall is
 * noted for the runner, with where each page process waits, which the
 * summary shows beside the file's failure.
 */
class BoundedHttpClient extends HttpClient {
  constructor(url, leastBoundMs = 120000, marginMs = 60000) {
    super(url);
    this.leastBoundMs = leastBoundMs;
    this.marginMs = marginMs;
    this.commandBoundMs = leastBoundMs;
    this.stall = null;
    /** The launch whose studio the session drives, as launchAppOnce keeps it for the runner's notes. */
    this.launch = newLaunchNotes("-");
    /** How many commands went to the driver (the harness's own test counts them). */
    this.sent = 0;
    /** The pid of the application the session drives, once known. */
    this.appPid = () => undefined;
    /** Its page processes, which a command with no answer may wait on. */
    this.pagesOf = () => pageProcessesOf(this.appPid());
  }

  async send(request) {
    if (this.stall !== null) throw new Error(`${this.stall} (earlier in this session)`);
    const script = request.data?.script;
    if (request.path.endsWith("/timeouts") && typeof script === "number") {
      this.commandBoundMs = Math.max(this.leastBoundMs, script + this.marginMs);
    }
    const bound = this.commandBoundMs;
    const noAnswer = `WebDriver ${request.method} ${request.path} had no answer within ${bound / 1000} s`;
    this.sent += 1;
    const reply = super.send(request).then(
      (value) => ({ value }),
      (error) => ({ error }),
    );
    let outcome = await within(reply, bound);
    // An answer that comes while the studio is asked about the command is the
    // command's answer all the same: a page that was only slow is no stall.
    if (outcome === NO_ANSWER) outcome = await Promise.race([reply, this.explainNoAnswer(request, noAnswer)]);
    if ("value" in outcome) return outcome.value;
    if ("error" in outcome) throw outcome.error;
    if (outcome.stall) {
      this.stall = outcome.message;
      const stacks = [];
      for (const pid of outcome.pages) {
        const stack = mainThreadStack(pid);
        if (stack) stacks.push(`where page process ${pid} waits:\n${stack}`);
      }
      if (stacks.length > 0) console.log(stacks.join("\n"));
      this.launch.note(NOTE.engineStall, outcome.message, stacks.join("\n"));
    }
    throw new Error(outcome.message);
  }

  /**
   * Why a command has had no answer: `{ message, stall, pages }`, with `stall`
   * only for the engine's stall. It changes nothing: the command's own answer
   * may still come first.
   */
  async explainNoAnswer(request, noAnswer) {
    const session = /^\/session\/[^/]+/.exec(request.path)?.[0];
    const studio =
      session === undefined ? NO_ANSWER : await within(super.send(new Request("GET", `${session}/window`)).catch(() => NO_ANSWER), STUDIO_QUESTION_MS);
    if (studio === NO_ANSWER) return { message: `${noAnswer}; the studio itself did not answer either`, stall: false };
    const pages = this.pagesOf();
    // Asleep twice over: a page whose script ended during the first look
    // answers before the second ends.
    for (let look = 0; look < 2; look += 1) {
      const before = pages.map(mainThreadTicks);
      await sleep(PAGE_LOOK_MS);
      // A page gone (null) is no stall: it crashed, and that stands.
      const used = pages.map((pid, index) => {
        const after = mainThreadTicks(pid);
        return before[index] === null || after === null ? null : after - before[index];
      });
      // A tenth of a second of its main thread in a look: a script that runs on uses far more.
      if (pages.length === 0 || used.some((ticks) => ticks === null || ticks > 10)) {
        return { message: `${noAnswer}; the studio answers, its page processes ${JSON.stringify(pages)} used ${JSON.stringify(used)} ticks in ${PAGE_LOOK_MS / 1000} s`, stall: false };
      }
    }
    return { message: `${noAnswer}; ${ENGINE_STALL} (the studio answers, its page processes ${JSON.stringify(pages)} sleep)`, stall: true, pages };
  }
}

const NO_ANSWER = Symbol("no answer");

/**
 * `work`'s answer, or NO_ANSWER once `ms` have passed. The bound's timer
 * goes with the answer: it keeps no file's process running after its tests.
 */
async function within(work, ms) {
  let timer;
  try {
    return await Promise.race([work, new Promise((resolve) => (timer = setTimeout(() => resolve(NO_ANSWER), ms)))]);
  } finally {
    clearTimeout(timer);
  }
}
/**
 * How long the studio itself may take to answer, asked why a command had
 * none: only there to tell a studio that does not answer, it grows with the
 * files run side by side.
 */
const STUDIO_QUESTION_MS = hangBoundMs(20000);
/** One look at the page processes' main threads; a page is asleep after two. */
const PAGE_LOOK_MS = 3000;
/**
 * The longest a command's failure may follow its bound: the question to the
 * studio and both looks. Work a test keeps busy on purpose outlasts it.
 */
export const NO_ANSWER_EXPLAINED_WITHIN_MS = STUDIO_QUESTION_MS + 2 * PAGE_LOOK_MS;

/**
 * What a launch notes for the runner of the web engine's faults, under its
 * tag: not those its test makes on purpose (`noteStalls`, `notePageEnds`
 * false), nor those met once its test ends the studio, which explain no
 * failure.
 */
function newLaunchNotes(tag, { noteStalls = true, notePageEnds = true } = {}) {
  const launch = {
    tag,
    ending: false,
    note(kind, text, detail) {
      if (launch.ending) return;
      if (kind === NOTE.engineStall && !noteStalls) return;
      if (kind === NOTE.pageCrash && !notePageEnds) return;
      noteForRunner(kind, text, { launch: tag, detail });
    },
  };
  return launch;
}

/** A tag for a launch of the studio, under this file's. */
const launchTag = (kind) => tagUnder(ownTag(), `${kind}-${randomBytes(4).toString("hex")}`);

/**
 * Starts the executable directly, without a driver, in a process group of
 * its own and with a tag of its own; stop() ends it and waits until every
 * process it started exited.
 */
export function startApp({ home, args = [] } = {}) {
  const tag = launchTag("app");
  const child = spawn(binary, args, {
    env: appEnvironment(home, { [TAG]: tag }),
    stdio: "ignore",
    detached: true,
  });
  return {
    child,
    stop: () => endAllTagged(tag, { graceMs: engineGraceMs, first: [child.pid] }),
  };
}

/**
 * The sockets of the loopback port `port` in the kernel's table: listeners'
 * inodes, the connections made to it ({inode, local}: the caller's inode and
 * address), and the addresses of the callers whose connections the server
 * still holds (open, or closed by the caller only: CLOSE_WAIT).
 */
function loopbackSockets(port) {
  const address = `0100007F:${port.toString(16).toUpperCase().padStart(4, "0")}`;
  const listeners = [];
  const clients = [];
  const served = [];
  for (const line of readFileSync("/proc/net/tcp", "utf8").split("\n").slice(1)) {
    const fields = line.trim().split(/\s+/);
    if (fields.length < 10) continue;
    const [local, remote, state, inode] = [fields[1], fields[2], fields[3], fields[9]];
    if (state === "0A" && local === address) listeners.push(inode);
    if (state === "01" && remote === address) clients.push({ inode, local });
    if ((state === "01" || state === "08") && local === address) served.push(remote);
  }
  return { listeners, clients, served };
}

/**
 * The processes (of `among`, by default every live one) that hold sockets of
 * `inodes`, as "pid (name)" keyed by pid.
 */
function socketOwners(inodes, among = liveProcesses()) {
  const wanted = new Set(inodes.map((inode) => `socket:[${inode}]`));
  const owners = new Map();
  if (wanted.size === 0) return owners;
  for (const { pid, name } of among) {
    let fds;
    try {
      fds = readdirSync(`/proc/${pid}/fd`);
    } catch {
      continue;
    }
    for (const fd of fds) {
      let target;
      try {
        target = readlinkSync(`/proc/${pid}/fd/${fd}`);
      } catch {
        continue;
      }
      if (wanted.has(target)) owners.set(pid, `${pid} (${name})`);
    }
  }
  return owners;
}

/**
 * Whether the driver's studio lost its inspector port, and to whom. The driver
 * picks a free loopback port, lets it go, and names it to the studio, which
 * takes it up seconds later: any process that binds a port meanwhile may get
 * the same one, another driver's studio among them. The studio then has no
 * listener there, or another driver talks to it; either way no session
 * comes. Null when neither is so.
 */
export function inspectorPortTaken(studioPid, driverPid) {
  let environment;
  try {
    environment = readFileSync(`/proc/${studioPid}/environ`, "utf8");
  } catch {
    return null;
  }
  const port = Number(/(?:^|\0)WEBKIT_INSPECTOR_SERVER=127\.0\.0\.1:(\d+)(?:\0|$)/.exec(environment)?.[1]);
  if (!port) return null;
  const { listeners, clients } = loopbackSockets(port);
  const holders = socketOwners(listeners);
  const others = [...holders.keys()].filter((pid) => pid !== studioPid);
  if (!holders.has(studioPid) && others.length > 0) {
    return `its inspector port ${port} is held by ${others.map((pid) => holders.get(pid)).join(", ")}`;
  }
  const callers = socketOwners(clients.map(({ inode }) => inode));
  const otherCallers = [...callers.keys()].filter((pid) => pid !== driverPid);
  if (holders.has(studioPid) && otherCallers.length > 0) {
    return `another driver, ${otherCallers.map((pid) => callers.get(pid)).join(", ")}, was given its inspector port ${port} too`;
  }
  return null;
}

/**
 * Launches the real executable through its own WebKitWebDriver (so each
 * launch gets the environment of its home) and answers the WebDriver session.
 * The driver, the application and the web engine's processes carry the
 * launch's tag (processes.mjs: `tag`, by default a new one under the file's),
 * by which quit() finds and ends them. `commandBoundMs` sets the least bound
 * on each driver command (its start among them), for an application that
 * runs slowly on purpose, under a memory checker; `boundMarginMs` how far
 * above a script's own time-out a script command's bound lies. The studio's
 * lines saying its page crashed under it are noted for the runner, which
 * names them beside the file's failures (runNotes.mjs), unless
 * `expectPageEnds` says the test ends pages itself; so is the web engine's
 * stall of its page, unless `expectStalls` says the test stalls pages
 * itself. An end of the page at the engine's memory limit is always noted.
 *
 * A start that failed because the driver's port for the studio was taken (see
 * inspectorPortTaken) is the driver's race, not the studio's: it is logged and
 * the studio starts once more, in the same home; a second failure stands.
 */
export async function launchApp({ tag = launchTag("launch"), ...options } = {}) {
  try {
    return await launchAppOnce({ ...options, tag: tagUnder(tag, "start-1") });
  } catch (error) {
    if (!(error instanceof InspectorPortTaken)) throw error;
    console.log(`# ${error.message}; the studio starts once more`);
    return launchAppOnce({ ...options, tag: tagUnder(tag, "start-2") });
  }
}

class InspectorPortTaken extends Error {}

/**
 * WebKitWebDriver on a loopback port of its own. The port is free when
 * picked but taken up only once the driver runs, so another process may get
 * it first; then the driver exits, or another server answers there. Tried
 * again on another port until the driver itself listens. Each try's driver,
 * and whatever it starts, carries a tag under `tag`.
 */
async function startDriver(home, env, onOutput, tag, args = []) {
  for (let attempt = 1; ; attempt += 1) {
    const port = await freePort();
    const driverTag = tagUnder(tag, `driver-${attempt}`);
    const child = spawn("WebKitWebDriver", [`--port=${port}`, ...args], {
      // The start-up update check goes to a closed loopback port unless a test
      // serves updates itself: no run depends on the outside network or its name lookups.
      env: appEnvironment(home, { ZUVI_UPDATE_BASE: UNSERVED_UPDATE_BASE, ...env, [TAG]: driverTag }),
      stdio: ["ignore", "ignore", "pipe"],
      detached: true,
    });
    let errors = "";
    child.stderr.on("data", (chunk) => {
      errors += chunk;
      onOutput(chunk);
      if (process.env.ZUVI_E2E_VERBOSE) process.stderr.write(chunk);
    });
    let gone = false;
    child.once("exit", () => (gone = true));
    // Only the driver's own sockets are read: the check runs every 50 ms.
    const listening = await waitFor(
      () => gone || socketOwners(loopbackSockets(port).listeners, [{ pid: child.pid, name: "WebKitWebDriver" }]).size > 0,
      { timeoutMs: 15000, intervalMs: 50, message: "the driver on its port" },
    ).then(() => !gone, () => false);
    if (listening) {
      await waitForHttp(`http://127.0.0.1:${port}/status`);
      return { process: child, port };
    }
    // With whatever it started: nothing of a failed driver outlives it.
    await endTagged(driverTag);
    if (attempt === 5) throw new Error(`the web engine's driver took up none of ${attempt} ports: ${errors}`);
  }
}

/** The warning the studio's web engine prints when its inspector's port was taken. */
const INSPECTOR_PORT_IN_USE = /Failed to start remote inspector server on 127\.0\.0\.1:(\d+): .*Address already in use/;

/** The address of the studio's inspector server, which its driver named to it. */
function inspectorAddress(studioPid) {
  const environment = readFileSync(`/proc/${studioPid}/environ`, "utf8");
  const address = /(?:^|\0)WEBKIT_INSPECTOR_SERVER=([^\0]+)/.exec(environment)?.[1];
  if (address === undefined) throw new Error(`the studio (pid ${studioPid}) has no inspector server`);
  return address;
}

/** A session of `driverUrl`, with its commands bounded; the driver's client for the harness's own tests. */
async function newSession(driverUrl, capabilities, appPid, { commandBoundMs, boundMarginMs, launch }) {
  const client = new BoundedHttpClient(driverUrl, commandBoundMs, boundMarginMs);
  client.appPid = appPid;
  client.launch = launch;
  const driver = await WebDriver.createSession(new Executor(client), capabilities);
  // The session's start is only awaited by its first command.
  await driver.manage().setTimeouts({ script: 30000, implicit: 0, pageLoad: 30000 });
  return { driver, client };
}

async function launchAppOnce({ home, env = {}, args = [], executable = binary, commandBoundMs, boundMarginMs, expectPageEnds = false, expectStalls = false, tag } = {}) {
  const launch = newLaunchNotes(tag, { noteStalls: !expectStalls, notePageEnds: !expectPageEnds });
  let driverErrors = "";
  let portLost;
  const lost = new Promise((_, reject) => (portLost = reject));
  lost.catch(() => {});
  // The studio's own lines come through its driver's standard error: each
  // that says the page ended under it is noted for the runner.
  const pageEnds = [];
  let partLine = "";
  const onOutput = (chunk) => {
    driverErrors += chunk;
    const inUse = INSPECTOR_PORT_IN_USE.exec(driverErrors);
    if (inUse) portLost(new InspectorPortTaken(`the studio found its inspector port ${inUse[1]} taken`));
    const lines = (partLine + chunk).split("\n");
    partLine = lines.pop();
    for (const line of lines.filter((each) => each.startsWith(PAGE_END))) {
      pageEnds.push(line);
      launch.note(line.startsWith(PAGE_MEMORY_LIMIT) ? NOTE.memoryLimit : NOTE.pageCrash, line);
    }
  };
  const { process: driverProcess, port } = await startDriver(home, env, onOutput, tag);
  const drivers = [driverProcess.pid];
  let reattaches = 1;
  const capabilities = new Capabilities({
    "webkitgtk:browserOptions": { binary: executable, args: ["--automation", ...args] },
  });
  const appPid = () => liveProcesses().find((p) => p.ppid === driverProcess.pid)?.pid;
  const bounds = { commandBoundMs, boundMarginMs, launch };
  const starting = newSession(`http://127.0.0.1:${port}`, capabilities, appPid, bounds);
  starting.catch(() => {});
  let session;
  try {
    // A studio that says its inspector's port was taken gets no session: no
    // need to wait out the bound.
    session = await Promise.race([starting, lost]);
  } catch (error) {
    const studio = appPid();
    const taken = error instanceof InspectorPortTaken ? error.message : studio === undefined ? null : inspectorPortTaken(studio, driverProcess.pid);
    // A studio that never got its session holds nothing worth the grace.
    const { left } = await endTagged(tag);
    if (left.length > 0) driverErrors += `\nprocesses still running after the application: ${left.join(", ")}`;
    if (taken !== null) throw new InspectorPortTaken(`the web engine's driver started no session: ${taken}`);
    throw new Error(`could not start a session: ${error.message}\n${driverErrors}`);
  }

  const studioPid = appPid();

  const app = {
    driver: session.driver,
    /** What the driver and the application it started wrote to standard error so far. */
    errorOutput() {
      return driverErrors;
    },
    /** The lines in which the studio said its page ended under it. */
    pageEnds() {
      return [...pageEnds];
    },
    /** The application's process id (the driver's child). */
    appPid() {
      return studioPid ?? appPid();
    },
    /** The driver's client, for the harness's own tests. */
    commandClient: session.client,
    /**
     * A new session on the same studio, through a driver of its own that
     * connects to the studio's inspector: the web engine's driver ends a
     * session whose page crashed, though the studio goes on. `app.driver` is
     * the new session's from then on.
     *
     * The engine keeps one driver's session per studio and leaves a request
     * for a second unanswered while the last driver holds its own, which it
     * may, unaware of the crash: the drivers so far are ended first, and the
     * studio gets until it has closed its end of their connections.
     */
    async reattach() {
      const address = inspectorAddress(studioPid);
      const inspectorPort = Number(address.slice(address.lastIndexOf(":") + 1));
      const ended = drivers.splice(0).map((pid) => ({ pid, name: "WebKitWebDriver" }));
      // The drivers' own connections to the studio's inspector: the studio
      // has let a driver go once it has closed its end of each.
      const theirs = new Set(
        loopbackSockets(inspectorPort)
          .clients.filter(({ inode }) => socketOwners([inode], ended).size > 0)
          .map(({ local }) => local),
      );
      await endProcesses(ended, { first: ended.map(({ pid }) => pid) });
      await waitFor(() => !loopbackSockets(inspectorPort).served.some((caller) => theirs.has(caller)), {
        message: "the studio closing its inspector's connections to the drivers it had",
      });
      const { process: next, port: nextPort } = await startDriver(home, env, onOutput, tagUnder(tag, `reattach-${reattaches++}`), [
        `--target=${address}`,
      ]);
      drivers.push(next.pid);
      const attached = await newSession(`http://127.0.0.1:${nextPort}`, new Capabilities({}), () => studioPid, bounds);
      app.driver = attached.driver;
      app.commandClient = attached.client;
      return attached.driver;
    },
    /**
     * Ends the session and waits until the application and every process it
     * started have exited, so that nothing writes into the home any more.
     */
    async quit() {
      launch.ending = true;
      await within(app.driver.quit().catch(() => {}), 10000);
      // The drivers end the application but stay themselves.
      await endAllTagged(tag, { graceMs: engineGraceMs, first: drivers });
    },
  };
  return app;
}

/** What ffprobe reads of a media file: its streams and its format, as JSON. */
export function probeMedia(file) {
  return JSON.parse(execFileSync("ffprobe", ["-v", "error", "-show_streams", "-show_format", "-of", "json", file], { encoding: "utf8" }));
}

/** Waits until `condition` answers a truthy value. */
export async function waitFor(condition, { timeoutMs = 15000, intervalMs = 100, message = "condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await condition();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${message}${lastError ? `: ${lastError.message}` : ""}`);
    }
    await sleep(intervalMs);
  }
}

/**
 * Double-clicks the element `locate()` finds until the page has seen a
 * double-click. On a busy machine the automation's two presses can reach the
 * page further apart than the platform's double-click time, and the page sees
 * two single clicks, as it would from a person's slow double-click; a person
 * then tries again. Tries again only while no double-click arrived, so a slow
 * effect is never undone by a second one.
 */
export async function doubleClick(driver, locate, { tries = 3, waitMs = 5000 } = {}) {
  await driver.executeScript(`window.__doubleClicksSeen = 0;
    if (!window.__doubleClickWatch) {
      window.__doubleClickWatch = true;
      document.addEventListener("dblclick", () => { window.__doubleClicksSeen += 1; }, true);
    }`);
  for (let attempt = 1; ; attempt += 1) {
    await driver.actions().doubleClick(await locate()).perform();
    try {
      return await waitFor(() => driver.executeScript("return window.__doubleClicksSeen > 0"), { timeoutMs: waitMs, message: "a double-click" });
    } catch (error) {
      if (attempt >= tries) throw new Error(`${error.message} after ${tries} tries`);
    }
  }
}

/**
 * Plays a local media file in a <video> through its asset URL and seeks to
 * its middle; resolves {url, duration, time} or {error, url, code}.
 */
export async function playToMiddle(driver, mediaPath) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const url = window.__ZUVI_HOST__.toAssetUrl(arguments[0]);
    const video = document.createElement("video");
    video.id = "e2e-video";
    video.muted = true;
    video.width = 320;
    document.body.appendChild(video);
    const fail = (what) => done({ error: what, url, code: video.error && video.error.code });
    const timer = setTimeout(() => fail("timeout"), 20000);
    video.addEventListener("error", () => { clearTimeout(timer); fail("error"); });
    video.addEventListener("loadedmetadata", () => {
      video.addEventListener("seeked", () => {
        clearTimeout(timer);
        done({ url, duration: video.duration, time: video.currentTime });
      }, { once: true });
      video.currentTime = video.duration / 2;
    }, { once: true });
    video.src = url;
    video.load();
  `, mediaPath);
}

/**
 * Plays the <video> playToMiddle made and resolves once its time has moved
 * on by itself; the element goes afterwards. Answers {advanced} or {error}.
 */
export async function playOnward(driver) {
  await driver.executeScript(`const video = document.getElementById("e2e-video");
    window.__e2ePlay = { from: video.currentTime, advanced: false };
    video.addEventListener("timeupdate", () => { if (video.currentTime > window.__e2ePlay.from) window.__e2ePlay.advanced = true; });
    video.play().catch((error) => { window.__e2ePlay.error = String(error); });`);
  await waitFor(() => driver.executeScript("return window.__e2ePlay.advanced || window.__e2ePlay.error"), { message: "playback to advance" });
  return driver.executeScript(`document.getElementById("e2e-video").remove();
    return window.__e2ePlay.error ? { error: window.__e2ePlay.error } : { advanced: true };`);
}

/** Calls a command through the page's bridge; resolves {ok, value} or {ok:false, error}. */
export async function invokeInPage(driver, command, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__ZUVI_HOST__.invoke(arguments[0], arguments[1])
       .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error, type: typeof error }));`,
    command,
    args,
  );
}

/** Calls a command from the page like invokeInPage; answers its value or throws its error. */
export async function invokeOkInPage(driver, command, args = {}) {
  const answer = await invokeInPage(driver, command, args);
  if (!answer.ok) throw new Error(`${command} failed: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

/**
 * Calls a front-end function by "module.function" through the page's test
 * entry (builds with test hooks only); answers its value or throws its text.
 */
export async function callFrontEnd(driver, name, ...args) {
  const reply = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__ZUVI_TEST__.call(arguments[0], ...arguments[1])
       .then((value) => done({ ok: true, value: value === undefined ? null : value }), (error) => done({ ok: false, error: String(error) }));`,
    name,
    args,
  );
  if (!reply.ok) throw new Error(`${name} failed: ${reply.error}`);
  return reply.value;
}

/** Waits until the page has painted what its DOM holds now. */
export function nextFrame(driver) {
  return driver.executeAsyncScript(
    "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
  );
}

/**
 * An FFmpeg with a gate, made in `folder`: a run whose arguments, joined by
 * spaces with one before and after, match the shell pattern `pattern` notes
 * that it got there (the file `reached`), then waits on a pipe that nobody
 * writes before it becomes the system's FFmpeg; every other run (the version
 * check, the self-test, a render's other steps) is FFmpeg at once. A render
 * through it cannot end by itself once it comes to such a run: only a cancel
 * (which ends the waiting run) ends it.
 */
export function gatedFfmpeg(folder, pattern) {
  mkdirSync(folder, { recursive: true });
  const reached = path.join(folder, "gate-reached");
  const gate = path.join(folder, "gate");
  execFileSync("mkfifo", [gate]);
  const executable = path.join(folder, "ffmpeg");
  writeFileSync(
    executable,
    [
      "#!/bin/sh",
      `case " $* " in ${pattern})`,
      `  : > '${reached}'`,
      `  read -r _ < '${gate}';;`,
      "esac",
      'exec /usr/bin/ffmpeg "$@"',
      "",
    ].join("\n"),
  );
  chmodSync(executable, 0o755);
  return { executable, reached };
}

/** Runs ffmpeg quietly over any file already there; throws with what it said when it fails. */
export const ffmpeg = (...args) => execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", ...args]);

/**
 * A shoot(name) that saves the page (and the screen) once it has painted
 * what its DOM holds, named `${prefix}-${name}` when a prefix is given.
 */
export function screenshotter(driver, prefix) {
  return async (name) => {
    await nextFrame(driver);
    await saveScreenshot(driver, prefix === undefined ? name : `${prefix}-${name}`);
  };
}

/** Saves the page as the webview shows it, and the whole screen beside it. */
export async function saveScreenshot(driver, name) {
  mkdirSync(screenshotDir, { recursive: true });
  const image = await driver.takeScreenshot();
  writeFileSync(path.join(screenshotDir, `${name}.png`), Buffer.from(image, "base64"));
  try {
    execFileSync("import", ["-window", "root", path.join(screenshotDir, `${name}-screen.png`)], { stdio: "ignore" });
  } catch {
    // the page screenshot is the one that matters
  }
}

/** X11 windows whose title is exactly `title`; with `onlyVisible`, the mapped ones only. */
export function windowsTitled(title, { onlyVisible = false } = {}) {
  for (let look = 1; ; look += 1) {
    try {
      const out = execFileSync("xdotool", ["search", ...(onlyVisible ? ["--onlyvisible"] : []), "--name", `^${title}$`], {
        encoding: "utf8",
        stdio: ["ignore", "pipe", "pipe"],
      });
      return out.split("\n").filter(Boolean);
    } catch (error) {
      const said = String(error.stderr ?? "").trim();
      // A search that matched nothing ends with 1 and says nothing.
      if (error.status === 1 && !said) return [];
      // A window that went away while the search read its name (BadWindow):
      // the windows there are now are searched again.
      if (said.includes("BadWindow") && look < WINDOW_LOOKS) continue;
      // A tool that could not look (no display, not installed) must not read as no window.
      throw new Error(`xdotool could not look for windows titled "${title}": ${said || error.message}`);
    }
  }
}

/** How many times windowsTitled searches while windows keep going away under it. */
const WINDOW_LOOKS = 5;

/** The keys of the window manager's close, as xdotool names them and as a page names them. */
const CLOSE_KEYS = { sent: "alt+F4", seen: "Alt+F4" };

/**
 * Listens in the page for the keys it gets from now on; `seen()` answers
 * them ("Alt+F4" for F4 with Alt down), or none once the page has gone.
 */
export async function watchPageKeys(driver) {
  await driver.executeScript(`window.__zuviE2eKeys = [];
    if (!window.__zuviE2eKeyWatch) {
      window.__zuviE2eKeyWatch = true;
      document.addEventListener("keydown", (event) => window.__zuviE2eKeys.push((event.altKey && event.key !== "Alt" ? "Alt+" : "") + event.key), true);
    }`);
  // A page going with its window tells nothing.
  return { seen: () => driver.executeScript("return window.__zuviE2eKeys ?? []").catch(() => []) };
}

/**
 * Closes the studio's window `window` as a person does, with the window
 * manager's Alt+F4 (`keys`: other keys, for the harness's own test), and
 * waits until the studio `pid` has ended: the window manager takes the keys
 * and asks the window to close. A window that gets the keys itself, as plain
 * keys, is never asked: with its page's keys watched (`pageKeys`, from
 * watchPageKeys), that is told as it happens, and named. The wait for the
 * end only ends a hang.
 */
export async function closeByWindowManager(window, pid, { pageKeys, keys = CLOSE_KEYS, what = "the studio ending as the window manager closes its window" } = {}) {
  execFileSync("xdotool", ["windowactivate", "--sync", window, "key", "--clearmodifiers", keys.sent]);
  let plain = null;
  const timeoutMs = hangBoundMs(30000);
  await waitFor(
    async () => {
      if (!isLive(pid)) return true;
      const seen = pageKeys ? await pageKeys.seen() : [];
      if (seen.includes(keys.seen)) plain = seen;
      return plain !== null;
    },
    { timeoutMs, message: `${what} (${timeoutMs / 1000} s after ${keys.seen}${pageKeys ? ", which its page never got" : ""})` },
  );
  if (plain !== null) {
    throw new Error(`the window got ${keys.seen} as plain keys (its page had keydown ${plain.join(", ")}): the window manager asked for no close`);
  }
}

export function windowProperty(windowId, property) {
  return execFileSync("xprop", ["-id", windowId, property], { encoding: "utf8" });
}


export { DEMO_EMAIL, DEMO_PASSWORD };

/** Picks the interface language on the settings dialog's General tab and waits until the page reads `generalTitle`. */
export async function chooseLanguage(driver, code, generalTitle) {
  await driver.executeScript("window.dispatchEvent(new CustomEvent('zuvi-studio:settings-open', { detail: 'general' }))");
  // The dialog opens on the next render (its code may still be loading), and the
  // tab shown before (Storage has a select of the same class) may stay on the
  // page until the General tab renders: wait for the language option itself.
  const option = await waitFor(async () => (await driver.findElements(By.css(`.settings-field-select option[value="${code}"]`)))[0], {
    message: `the language option ${code}`,
  });
  await option.click();
  await waitFor(() => driver.executeScript("return document.querySelector('.settings-header-title')?.textContent === arguments[0]", generalTitle), {
    message: `the settings in ${code}`,
  });
}

/** Brings the workbench tab titled `title` to the front of its group. */
export async function showPanelTab(driver, title) {
  const tab = await driver.findElement(By.xpath(`//div[contains(@class,'flexlayout__tab_button')][.//*[normalize-space(.)='${title}']]`));
  await tab.click();
}

/** Switches the studio to Hybrid mode with its mode tab and waits until the tab is the active one. */
export async function chooseHybridMode(driver) {
  const hybrid = await driver.findElement(By.xpath("//nav[contains(@class,'mode-tabs')]/button[normalize-space(.)='Hybrid']"));
  await hybrid.click();
  await waitFor(async () => (await hybrid.getAttribute("class")).includes("active"), { message: "the Hybrid mode" });
}

/**
 * Opens a workflow package as a person would, through Workflow › Open
 * Workflow with the open dialog answered by the test, and waits until it is
 * the active workflow; on a time-out the error tells what the studio said.
 */
export async function openPackageFromToolbar(driver, documentPath) {
  await invokeInPage(driver, "__test_dialog_answers", { answers: [documentPath] });
  await (await driver.findElement(By.xpath("//button[contains(@class,'toolbar-menu-trigger')][normalize-space(.)='Workflow']"))).click();
  await (await driver.findElement(By.xpath("//*[@role='menuitem'][contains(normalize-space(.), 'Open Workflow')]"))).click();
  await waitFor(async () => (await callFrontEnd(driver, "workflow.getActiveWorkflowPath")) === documentPath, {
    timeoutMs: 20000,
    message: "the opened package",
  }).catch(async (error) => {
    const opened = await invokeInPage(driver, "open_workflow_package", { path: documentPath });
    const status = await driver.executeScript(`return document.querySelector(".status-message")?.textContent ?? null`);
    throw new Error(`${error.message}; status: "${status}" ${JSON.stringify(opened).slice(0, 300)}`);
  });
}

/**
 * A studio signed in against a fake cloud of its own, in a fresh home: what
 * most tests and benches start from. `stop` ends whatever of the three started.
 */
export async function startSignedInStudio({ typeInto } = {}) {
  const cloud = await startFakeCloud();
  const home = makeHome();
  let app;
  const stop = async () => {
    await app?.quit();
    home.remove();
    await cloud.stop();
  };
  try {
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    await signIn(app.driver, { typeInto });
  } catch (error) {
    await stop();
    throw error;
  }
  return { cloud, home, app, driver: app.driver, stop };
}

/**
 * Launches the studio with launchApp's `options` and signs in on its login
 * screen, unless it kept the sign-in of an earlier launch in the same home
 * and opens on the studio itself. A studio that fails to get there is ended.
 */
export async function launchSignedIn(options) {
  const app = await launchApp(options);
  try {
    const screen = await waitFor(
      () =>
        app.driver.executeScript(
          "return document.querySelector('.studio-shell .account-avatar') ? 'studio' : document.querySelector('input[type=email]') ? 'login' : null",
        ),
      { timeoutMs: hangBoundMs(25000), message: "the login screen or the studio" },
    );
    if (screen === "login") await signIn(app.driver);
  } catch (error) {
    await app.quit();
    throw error;
  }
  return app;
}

/**
 * Signs in on the login screen as a person would and waits for the studio.
 * `typeInto(field, text)` types into a field, by default with the driver's keys.
 */
export async function signIn(driver, { email = DEMO_EMAIL, password = DEMO_PASSWORD, typeInto = (field, text) => field.sendKeys(text) } = {}) {
  const field = await waitFor(async () => (await driver.findElements(By.css("input[type=email]")))[0], {
    timeoutMs: 25000,
    message: "the sign-in screen",
  });
  await field.clear();
  await typeInto(field, email);
  await typeInto(await driver.findElement(By.css("input[type=password]")), password);
  await (await driver.findElement(By.css("button[type=submit]"))).click();
  await waitFor(() => driver.executeScript("return !!document.querySelector('.studio-shell .account-avatar')"), {
    timeoutMs: 25000,
    message: "the studio",
  });
}
