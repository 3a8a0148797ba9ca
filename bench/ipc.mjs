// IPC figures of the real window against the bare reference window, measured
// in one run with the two taking turns: round trips of a small synchronous
// and a small asynchronous command, and a raw body echoed both ways. The
// reference answers over its custom scheme (on the main thread, and from a
// worker thread) and over a script message handler (raw bytes as base64
// text there); the ratios compare the application with the reference's
// scheme road.
import { createHash } from "node:crypto";
import { launchApp, makeHome } from "../tests/e2e/lib/harness.mjs";
import { loadAverage } from "./lib/verdict.mjs";

const rounds = Number(process.env.ROUNDS ?? 3);
const sizeMb = Number(process.env.SIZE_MB ?? 50);
const reference = process.env.ZUVI_REFERENCE_WINDOW;

// Runs in the page. Every figure is the median over 1000 calls, timed in
// batches of 10 because the page's clock has 1 ms steps.
const pageBench = `
  const [target, sizeMb, done] = arguments;
  const json = (reply) => reply.text().then((text) => JSON.parse(text));
  const post = (path, body, type) =>
    fetch("bench://localhost" + path, { method: "POST", headers: { "Content-Type": type }, body });
  const handler = () => window.webkit.messageHandlers.bench;
  // A message's answer is the text of the Error its post is rejected with.
  const text = (post) => post.then(() => { throw new Error("no answer"); }, (error) => error.message);
  const roads = target === "app"
    ? {
        sync: (args) => window.__ZUVI_HOST__.invoke("__test_echo", args),
        async: (args) => window.__ZUVI_HOST__.invoke("__test_async_echo", args),
        bytes: (bytes) => window.__ZUVI_HOST__.invoke("__test_echo", bytes),
      }
    : {
        sync: (args) => post("/echo", JSON.stringify(args), "application/json").then(json),
        async: (args) => post("/echo-worker", JSON.stringify(args), "application/json").then(json),
        messageSync: (args) => text(handler().postMessage(JSON.stringify(args))).then(JSON.parse),
        messageAsync: (args) => text(handler().postMessage(["worker", JSON.stringify(args)])).then(JSON.parse),
        bytes: (bytes) => post("/echo", bytes, "application/octet-stream").then((reply) => reply.arrayBuffer()),
        // A message carries no ArrayBuffer (it arrives as an empty object), so
        // bytes cross it as base64 text, encoded and decoded natively.
        messageBytes: (bytes) =>
          text(handler().postMessage(bytes.toBase64())).then((base64) => Uint8Array.fromBase64(base64).buffer),
      };
  async function roundTrips(call) {
    const args = { n: 1, text: "round trip" };
    for (let i = 0; i < 50; i++) await call(args);
    const batch = 10;
    const perCall = [];
    for (let b = 0; b < 1000 / batch; b++) {
      const start = performance.now();
      for (let i = 0; i < batch; i++) await call(args);
      perCall.push((performance.now() - start) / batch);
    }
    perCall.sort((a, b) => a - b);
    return { median: perCall[Math.floor(perCall.length / 2)], p99: perCall[Math.floor(perCall.length * 0.99)] };
  }
  async function echo(road) {
    const bytes = new Uint8Array(sizeMb * 1024 * 1024);
    for (let i = 0; i < bytes.length; i += 4096) bytes[i] = (i >> 12) & 255;
    bytes[bytes.length - 1] = 7;
    await road(bytes.subarray(0, 1024 * 1024));
    const runs = [];
    let reply;
    for (let r = 0; r < 3; r++) {
      const start = performance.now();
      reply = new Uint8Array(await road(bytes));
      runs.push(performance.now() - start);
      if (reply.length !== bytes.length) throw new Error("a short reply: " + reply.length);
    }
    runs.sort((a, b) => a - b);
    const digest = Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", reply)))
      .map((b) => b.toString(16).padStart(2, "0")).join("");
    return { ms: runs[1], digest };
  }
  (async () => {
    const figures = {};
    for (const name of ["sync", "async", "messageSync", "messageAsync"]) {
      if (roads[name]) figures[name] = await roundTrips(roads[name]);
    }
    figures.echo = await echo(roads.bytes);
    if (target === "app") {
      // The reply half alone: a raw reply to a small JSON call.
      const size = sizeMb * 1024 * 1024;
      const runs = [];
      for (let r = 0; r < 3; r++) {
        const start = performance.now();
        const reply = await window.__ZUVI_HOST__.invoke("__test_bytes", { size });
        runs.push(performance.now() - start);
        if (reply.byteLength !== size) throw new Error("a short reply: " + reply.byteLength);
      }
      figures.reply = { ms: runs.sort((a, b) => a - b)[1] };
    }
    if (roads.messageBytes) figures.messageEcho = await echo(roads.messageBytes);
    done(figures);
  })().catch((error) => done({ error: String(error) }));
`;

function expectedDigest() {
  const bytes = new Uint8Array(sizeMb * 1024 * 1024);
  for (let i = 0; i < bytes.length; i += 4096) bytes[i] = (i >> 12) & 255;
  bytes[bytes.length - 1] = 7;
  return createHash("sha256").update(bytes).digest("hex");
}

async function measure(target) {
  const home = makeHome();
  const app = await launchApp({ home, executable: target === "app" ? undefined : reference });
  try {
    await app.driver.manage().setTimeouts({ script: 600000 });
    // The page has loaded once its document is complete.
    for (let i = 0; i < 100; i++) {
      if ((await app.driver.executeScript("return document.readyState")) === "complete") break;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const figures = await app.driver.executeAsyncScript(pageBench, target, sizeMb);
    if (figures.error) throw new Error(`${target}: ${figures.error}`);
    return figures;
  } finally {
    await app.quit();
    home.remove();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const results = { app: [], reference: [] };
const loads = [];
for (let round = 0; round < rounds; round++) {
  for (const target of round % 2 === 0 ? ["reference", "app"] : ["app", "reference"]) {
    results[target].push(await measure(target));
  }
  loads.push(loadAverage());
}

const digest = expectedDigest();
for (const target of ["app", "reference"]) {
  for (const figures of results[target]) {
    for (const echo of [figures.echo, figures.messageEcho].filter(Boolean)) {
      if (echo.digest !== digest) throw new Error(`${target}: the echoed bytes differ (sha256 ${echo.digest})`);
    }
  }
}

const pick = (target, name, key = "median") => median(results[target].map((figures) => figures[name][key]));
const ms = (value) => `${value.toFixed(3)} ms`;
const line = (label, text) => console.log(`${label.padEnd(44)}${text}`);

console.log(`${rounds} rounds, the two windows taking turns; medians of the rounds' medians`);
line("reference: scheme fetch, main thread", `${ms(pick("reference", "sync"))} (p99 ${ms(pick("reference", "sync", "p99"))})`);
line("reference: scheme fetch, worker thread", `${ms(pick("reference", "async"))} (p99 ${ms(pick("reference", "async", "p99"))})`);
line("reference: message handler, main thread", `${ms(pick("reference", "messageSync"))} (p99 ${ms(pick("reference", "messageSync", "p99"))})`);
line("reference: message handler, worker thread", `${ms(pick("reference", "messageAsync"))} (p99 ${ms(pick("reference", "messageAsync", "p99"))})`);
line("app: synchronous command", `${ms(pick("app", "sync"))} (p99 ${ms(pick("app", "sync", "p99"))})`);
line("app: asynchronous command", `${ms(pick("app", "async"))} (p99 ${ms(pick("app", "async", "p99"))})`);
const rate = (value) => `${((2 * sizeMb) / (value / 1000)).toFixed(0)} MB/s`;
const refEcho = median(results.reference.map((figures) => figures.echo.ms));
const appEcho = median(results.app.map((figures) => figures.echo.ms));
const refMessageEcho = median(results.reference.map((figures) => figures.messageEcho.ms));
line(`reference: ${sizeMb} MB echo over the scheme`, `${ms(refEcho)} (${rate(refEcho)} both ways)`);
line(`reference: ${sizeMb} MB echo, message handler`, `${ms(refMessageEcho)} (${rate(refMessageEcho)} both ways)`);
line(`app: ${sizeMb} MB raw echo`, `${ms(appEcho)} (${rate(appEcho)} both ways)`);
const appReply = median(results.app.map((figures) => figures.reply.ms));
line(`app: ${sizeMb} MB raw reply alone`, `${ms(appReply)} (${(sizeMb / (appReply / 1000)).toFixed(0)} MB/s)`);
console.log("");
const ratio = (value, goal, better) =>
  `${value.toFixed(2)}x (goal ${better === "lower" ? "<=" : ">="} ${goal}x: ${
    (better === "lower" ? value <= goal : value >= goal) ? "met" : "not met"
  })`;
// Each round's own ratio shows how steady the figure is from one launch to the next.
const spread = (name) =>
  results.app.map((figures, round) => (figures[name].median / results.reference[round][name].median).toFixed(2)).join(" ");
line("sync ratio of each round", spread("sync"));
line("async ratio of each round", spread("async"));
line("load after each round", loads.join(" | "));
line("sync round trip / reference scheme fetch", ratio(pick("app", "sync") / pick("reference", "sync"), 0.75, "lower"));
line("async round trip / reference worker fetch", ratio(pick("app", "async") / pick("reference", "async"), 0.8, "lower"));
line(`${sizeMb} MB echo speed / reference scheme`, ratio(refEcho / appEcho, 5, "higher"));
line(`${sizeMb} MB echo speed / reference message`, `${(refMessageEcho / appEcho).toFixed(2)}x (the bare window's other road)`);
line("load", loadAverage());
