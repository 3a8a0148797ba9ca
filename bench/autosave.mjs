// The workspace autosave of a large workspace in the real window (10
// workflows of 200 nodes and their 2,000 outputs, restored from a session
// file), two figures:
//  - one encode of the session text as the autosave makes it, with and
//    without a blob: URL in it, against a plain JSON.stringify of the same
//    session, the three taking turns;
//  - the main thread's time in session encodes per second while status
//    lines stream (an update download's progress) and nothing in the session
//    changes, against a reference run beside it that schedules an encode at
//    each status line, as a write scheduled at each render of the shell did.
// The encodes are timed by a wrapper of the page's JSON.stringify that
// counts only session documents.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { callFrontEnd, launchApp, makeHome, signIn, startFakeCloud, waitFor } from "../tests/e2e/lib/harness.mjs";
import { NODES, WORKFLOWS, largeWorkspace } from "./lib/largeWorkspace.mjs";
import { ratioLine } from "./lib/verdict.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const ENCODES = Number(process.env.ENCODES ?? 21);
/** Encodes timed together in each sample: the page's clock counts whole milliseconds. */
const BATCH = Number(process.env.BATCH ?? 10);
const STREAM_MS = Number(process.env.STREAM_MS ?? 10000);
const STATUS_EVERY_MS = 100;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const cloud = await startFakeCloud();
const home = makeHome();
let app;
try {
  const root = path.join(home.root, "Documents", "Workflows");
  const session = largeWorkspace(root, { cloudOutputs: true });
  for (const workflow of session.workflows) mkdirSync(path.dirname(workflow.path), { recursive: true });
  const sessionFile = path.join(home.env.XDG_CONFIG_HOME, "studio.zuvi.desktop", "workspace-session.json");
  mkdirSync(path.dirname(sessionFile), { recursive: true });
  writeFileSync(sessionFile, JSON.stringify(session));

  app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 600000 });
  // Restoring 2,000 outputs may keep the loading screen longer than a sign-in waits for the studio.
  await signIn(driver).catch(() =>
    waitFor(() => driver.executeScript("return !!document.querySelector('.studio-shell .account-avatar')"), {
      timeoutMs: 180000,
      message: "the studio after restoring the workspace",
    }),
  );
  await waitFor(async () => (await callFrontEnd(driver, "workflow.openState")).tabs.length === WORKFLOWS, {
    timeoutMs: 60000,
    message: `the ${WORKFLOWS} restored workflows`,
  });

  await driver.executeScript(`
    const original = JSON.stringify;
    const probe = { ms: 0, encodes: 0, session: null, original };
    window.__autosaveProbe = probe;
    JSON.stringify = function (value, ...rest) {
      if (value === null || typeof value !== "object" || value.kind !== "zuvi-studio.workspace-session") return original.call(this, value, ...rest);
      const start = performance.now();
      try {
        return original.call(this, value, ...rest);
      } finally {
        probe.ms += performance.now() - start;
        probe.encodes += 1;
        probe.session = value;
      }
    };`);
  // An edit, so that the autosave hands the probe the session it encodes.
  await callFrontEnd(driver, "workflow.addNode", "text_input");
  await waitFor(() => driver.executeScript("return window.__autosaveProbe.session !== null"), { message: "the autosave's encode of the edit" });
  // Then quiet: no encode for 3 s.
  let seen = -1;
  await waitFor(
    async () => {
      const encodes = await driver.executeScript("return window.__autosaveProbe.encodes");
      const quiet = encodes === seen;
      seen = encodes;
      return quiet;
    },
    { timeoutMs: 60000, intervalMs: 3000, message: "the autosave at rest" },
  );

  // A stream of status lines; answers the encode time and count it brought, its
  // last due write included. The reference schedules as the shell used to: a
  // write 600 ms after the last render, at most 2 s after the first not yet
  // written, each of which encoded the session before finding it unchanged.
  const stream = (reference) =>
    driver.executeAsyncScript(
      `const [streamMs, everyMs, reference, done] = arguments;
       const probe = window.__autosaveProbe;
       let quiet = null;
       let bound = null;
       const due = () => {
         clearTimeout(quiet);
         clearTimeout(bound);
         quiet = bound = null;
         JSON.stringify(probe.session);
       };
       const schedule = () => {
         clearTimeout(quiet);
         quiet = setTimeout(due, 600);
         bound ??= setTimeout(due, 2000);
       };
       const ms = probe.ms;
       const encodes = probe.encodes;
       const start = performance.now();
       let line = 0;
       const timer = setInterval(() => {
         window.dispatchEvent(new CustomEvent("zuvi-studio:status-message", { detail: { message: "Downloading the update: " + line + "%" } }));
         line += 1;
         if (reference) schedule();
         if (performance.now() - start < streamMs) return;
         clearInterval(timer);
         setTimeout(() => done({ ms: probe.ms - ms, encodes: probe.encodes - encodes, lines: line }), 2500);
       }, everyMs);`,
      STREAM_MS,
      STATUS_EVERY_MS,
      reference,
    );

  const now = [];
  const before = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    // Rounds alternate which of the two goes first, so that both see the same load.
    const order = round % 2 === 0 ? [false, true] : [true, false];
    for (const reference of order) (reference ? before : now).push(await stream(reference));
  }

  const encodes = await driver.executeAsyncScript(
    `const [runs, batch, done] = arguments;
     (async () => {
       const probe = window.__autosaveProbe;
       JSON.stringify = probe.original;
       const session = probe.session;
       const withBlob = { ...session, assets: session.assets.map((asset, index) => (index === 0 ? { ...asset, thumbnailUrl: "blob:zuvi://localhost/5f0c2e" } : asset)) };
       const isUrlKey = (key) => key === "url" || key.endsWith("Url");
       const timed = (work) => {
         const start = performance.now();
         for (let each = 0; each < batch; each += 1) work();
         return (performance.now() - start) / batch;
       };
       const times = { plain: [], blob: [], stringify: [], replacer: [], bytes: JSON.stringify(session).length };
       const kinds = {
         plain: async () => (await window.__ZUVI_TEST__.call("session.timeEncodes", session, batch)) / batch,
         blob: async () => (await window.__ZUVI_TEST__.call("session.timeEncodes", withBlob, batch)) / batch,
         stringify: async () => timed(() => JSON.stringify(session)),
         // The encode of a session with a blob: URL as it was: the plain text, then all of it again through a replacer.
         replacer: async () =>
           timed(() => {
             JSON.stringify(withBlob);
             JSON.stringify(withBlob, (key, value) => (isUrlKey(key) && typeof value === "string" && value.startsWith("blob:") ? undefined : value));
           }),
       };
       const order = Object.keys(kinds);
       // Each round starts with the next kind, so that none always follows the one that leaves the most to collect.
       for (let round = 0; round < runs; round += 1) {
         for (let step = 0; step < order.length; step += 1) {
           const kind = order[(round + step) % order.length];
           times[kind].push(await kinds[kind]());
         }
       }
       return times;
     })().then(done, (error) => done({ error: String(error) }));`,
    ENCODES,
    BATCH,
  );
  if (encodes.error) throw new Error(encodes.error);

  // Each encode allocates megabytes, and the collection of them lands on
  // whichever sample comes next: the quickest sample is what an encode costs,
  // the median what it cost on this machine under its load.
  const fastest = (values) => Math.min(...values);
  const plain = fastest(encodes.plain);
  const blob = fastest(encodes.blob);
  const stringify = fastest(encodes.stringify);
  const replacer = fastest(encodes.replacer);
  const perSecond = (runs) => median(runs.map(({ ms }) => ms / (STREAM_MS / 1000)));
  const count = (runs) => median(runs.map(({ encodes: n }) => n));
  const nowMs = perSecond(now);
  const beforeMs = perSecond(before);
  console.log(
    `session text: ${(encodes.bytes / 1024 / 1024).toFixed(2)} MB (${WORKFLOWS} workflows x ${NODES} nodes, ${WORKFLOWS * NODES} outputs); quickest (and median) of ${ENCODES} samples of ${BATCH} encodes, median of ${ROUNDS} streams`,
  );
  const line = (label, key, value) => console.log(`${label.padEnd(32)} ${value.toFixed(1)} ms  (median ${median(encodes[key]).toFixed(1)} ms)`);
  line("encode:", "plain", plain);
  line("encode with one blob: URL:", "blob", blob);
  line("JSON.stringify (reference):", "stringify", stringify);
  line("the blob: URL encode as it was:", "replacer", replacer);
  console.log(`the blob: URL encode as it was / JSON.stringify: ${(replacer / stringify).toFixed(2)}x`);
  console.log(ratioLine("encode / JSON.stringify", plain / stringify, 1.1));
  // A text without the member is a copy of the text: the least its cut can cost.
  console.log(ratioLine("encode with a blob: URL / JSON.stringify", blob / stringify, 1.5));
  console.log(
    `status lines every ${STATUS_EVERY_MS} ms for ${STREAM_MS / 1000} s, no edit: autosave ${nowMs.toFixed(1)} ms/s (${count(now)} encodes); ` +
      `reference, an encode scheduled at each render: ${beforeMs.toFixed(1)} ms/s (${count(before)} encodes)`,
  );
  console.log(ratioLine("autosave time during a status stream / reference", beforeMs > 0 ? nowMs / beforeMs : 0, 0.05));
} finally {
  await app?.quit();
  home.remove();
  await cloud.stop();
}
