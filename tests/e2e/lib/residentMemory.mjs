// Large files for the end-to-end tests of the bridge, and the resident
// memory of the application and its web process while they travel.
import { closeSync, openSync, readFileSync, readdirSync, writeFileSync, writeSync } from "node:fs";
import path from "node:path";
import { callFrontEnd, launchApp, makeHome, signIn, startFakeCloud, waitFor } from "./harness.mjs";

export const SIZE = 200 * 1024 * 1024;
export const MIB = 1024 * 1024;

/** A file of `size` bytes: a small valid head (for media readers), then a pattern that does not compress. */
export function writeLargeFile(file, head) {
  const fd = openSync(file, "w");
  writeSync(fd, head);
  const piece = Buffer.alloc(8 * MIB);
  for (let i = 0; i < piece.length; i += 4) piece.writeUInt32LE((Math.imul(i, 2654435761) ^ (i >>> 7)) >>> 0, i);
  let written = head.length;
  while (written < SIZE) {
    const count = Math.min(piece.length, SIZE - written);
    writeSync(fd, piece, 0, count);
    written += count;
  }
  closeSync(fd);
}

/** Kilobyte figures of /proc/<pid>/status. */
function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(status)?.[1] ?? NaN) * 1024;
  return { rss: field("VmRSS"), peak: field("VmHWM") };
}

/** The application's web process: its child whose name the engine gives it. */
export function webProcessOf(appPid) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === appPid && name.startsWith("WebKitWebProces")) return Number(entry);
    } catch {
      // a process that ended while listed
    }
  }
  return undefined;
}

/**
 * Resets the peak resident size of the processes, runs `work`, and answers
 * each process's growth: its peak during the work less its size before.
 */
export async function residentGrowth(pids, work) {
  const before = {};
  for (const [name, pid] of Object.entries(pids)) {
    // "5" clears the kernel's high-water mark of the resident set.
    writeFileSync(`/proc/${pid}/clear_refs`, "5");
    before[name] = memoryOf(pid).rss;
  }
  const value = await work();
  const growth = {};
  for (const [name, pid] of Object.entries(pids)) {
    const { peak } = memoryOf(pid);
    growth[name] = { before: before[name], peak, grown: peak - before[name] };
  }
  return { value, growth };
}

export function report(label, growth) {
  const mib = (bytes) => `${(bytes / MIB).toFixed(1)} MiB`;
  for (const [name, figures] of Object.entries(growth)) {
    console.log(
      `# ${label}: ${name} resident ${mib(figures.before)} -> peak ${mib(figures.peak)}, grew ${mib(figures.grown)} ` +
        `(${(figures.grown / SIZE).toFixed(2)} x the ${mib(SIZE)} file)`,
    );
  }
}

/** The application's process and its web process, by the names the report prints. */
export function appProcesses(app) {
  const appPid = app.appPid();
  const web = appPid === undefined ? undefined : webProcessOf(appPid);
  if (!appPid || !web) throw new Error(`application ${appPid}, web process ${web}`);
  return { application: appPid, "web process": web };
}

/**
 * The studio signed in against the fake cloud, on its own draft, with room
 * for long page calls; `stop` ends the application, the cloud and the home.
 */
export async function startStudioOnDraft() {
  const cloud = await startFakeCloud();
  const home = makeHome();
  let app;
  const stop = async () => {
    await app?.quit();
    await cloud.stop();
    home.remove();
  };
  try {
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base, ZUVI_TEST_FREE_BYTES: String(8 * 1024 ** 3) } });
    await app.driver.manage().setTimeouts({ script: 300000 });
    await signIn(app.driver);
    await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_TEST__"), { message: "the test entry" });
    const draft = await waitFor(() => callFrontEnd(app.driver, "workflow.getActiveWorkflowPath"), {
      message: "the studio's draft",
      timeoutMs: 25000,
    });
    return { cloud, home, app, driver: app.driver, draft, folder: path.dirname(draft), stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
