// The command road between the page and the native side, in the real window.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer } from "node:net";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, invokeOkInPage, launchApp, makeHome, waitFor, windowProperty, windowsTitled } from "./lib/harness.mjs";
import { withCleanup } from "./lib/cleanup.mjs";

// The window may vanish before the driver hears back from the script.
async function closeFromPage(driver, command) {
  try {
    await driver.executeScript(`setTimeout(() => window.__ZUVI_HOST__.invoke("${command}", {}), 50)`);
  } catch {
    // the session ends with the window
  }
}

/**
 * Runs `setup` in the page, then listens to the window's `event` with
 * `handler` (script statements that see `event`); resolves once the host
 * has taken the listener.
 */
async function listenInPage(driver, event, setup, handler) {
  const answer = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     ${setup};
     window.__ZUVI_HOST__.listen(arguments[0], (event) => { ${handler}; }).then(() => done(true), (error) => done(String(error)));`,
    event,
  );
  assert.equal(answer, true, `listening to ${event}`);
}

describe("IPC between the page and the native side", () => {
  let home;
  let app;

  before(async () => {
    home = makeHome();
    app = await launchApp({ home });
    await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
  });

  after(async () => {
    await app?.quit();
    home?.remove();
  });

  it("rejects unknown and ungranted commands with plain strings", async () => {
    const unknown = await invokeInPage(app.driver, "nope", {});
    assert.deepEqual(unknown, { ok: false, error: "Command nope not found", type: "string" });
    const ungranted = await invokeInPage(app.driver, "plugin:window|set_title", { value: "x" });
    assert.deepEqual(ungranted, {
      ok: false,
      error: "Command plugin:window|set_title not allowed by ACL",
      type: "string",
    });
    const confirm = await app.driver.executeAsyncScript(
      "const done = arguments[0]; window.confirm('sure?').then(() => done('resolved'), (e) => done(e));",
    );
    assert.equal(confirm, "Command plugin:dialog|confirm not allowed by ACL");
  });

  it("answers argument faults of built-ins as the command table does", async () => {
    // A body that is not JSON reaches a built-in through the transport itself.
    const unreadable = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      fetch("zuvi://localhost/ipc/plugin%3Apath%7Cbasename", { method: "POST", body: "{" })
        .then(async (reply) => done({ status: reply.status, text: await reply.text() }), (e) => done({ error: String(e) }));
    `);
    assert.deepEqual(unreadable, {
      status: 400,
      text: "invalid args `path` for command `plugin:path|basename`: key must be a string at line 1 column 2",
    });
    const number = await invokeInPage(app.driver, "plugin:path|basename", { path: 5 });
    assert.deepEqual(number, {
      ok: false,
      error: "invalid args `path` for command `plugin:path|basename`: invalid type: integer `5`, expected a string",
      type: "string",
    });
    assert.deepEqual(await invokeInPage(app.driver, "plugin:path|basename", { path: "/a/clip.mp4", ext: ".mp4" }), {
      ok: true,
      value: "clip",
    });
  });

  it("carries JSON commands over the message handler, with no scheme request", async () => {
    const result = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const original = window.fetch;
      let fetched = 0;
      window.fetch = function (...args) {
        fetched++;
        return original.apply(this, args);
      };
      const host = window.__ZUVI_HOST__;
      Promise.all([host.invoke("__test_echo", { n: 1 }), host.invoke("__test_async_echo", [2]),
                   host.invoke("nope", {}).catch((error) => ({ error, type: typeof error }))])
        .then((value) => done({ value, fetched }), (error) => done({ error: String(error) }))
        .finally(() => { window.fetch = original; });
    `);
    assert.deepEqual(result, {
      value: [{ n: 1 }, [2], { error: "Command nope not found", type: "string" }],
      fetched: 0,
    });
  });

  it("carries a raw body with its header to the dispatcher byte-exact", async () => {
    const result = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const bytes = new Uint8Array(70000);
      for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7 + 3) & 255;
      window.__ZUVI_HOST__.invoke("__test_echo", bytes, { headers: { "X-Zuvi-Test": "kept" } })
        .then((reply) => {
          const back = new Uint8Array(reply);
          let same = back.length === bytes.length;
          for (let i = 0; same && i < bytes.length; i++) same = back[i] === bytes[i];
          done({ same, length: back.length });
        }, (error) => done({ error: String(error) }));
    `);
    assert.deepEqual(result, { same: true, length: 70000 });
  });

  it("carries 50 MB raw bodies and replies each way byte-identical", async () => {
    const size = 50 * 1024 * 1024;
    const pattern = (i) => (i * 7 + 3) & 255;
    const expected = createHash("sha256")
      .update(Uint8Array.from({ length: size }, (_, i) => pattern(i)))
      .digest("hex");
    const result = await app.driver.executeAsyncScript(`
      const [size, done] = arguments;
      const digest = async (buffer) => Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", buffer)))
        .map((b) => b.toString(16).padStart(2, "0")).join("");
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i++) bytes[i] = (i * 7 + 3) & 255;
      (async () => {
        const host = window.__ZUVI_HOST__;
        const echoed = await host.invoke("__test_echo", bytes);
        const answered = await host.invoke("__test_bytes", { size });
        // A ticket serves one transfer: the same reply asked again is new.
        const again = await host.invoke("__test_bytes", { size: 70000 });
        return {
          echoed: [echoed.byteLength, await digest(echoed)],
          answered: [answered.byteLength, await digest(answered)],
          again: again.byteLength,
        };
      })().then(done, (error) => done({ error: String(error) }));
    `, size);
    assert.deepEqual(result, { echoed: [size, expected], answered: [size, expected], again: 70000 });
  });

  it("delivers 1000 channel messages in order before the reply", async () => {
    // What the channel holds is read the moment the reply arrives.
    const result = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const seen = [];
      const channel = new window.__ZUVI_HOST__.Channel((message) => seen.push(message));
      window.__ZUVI_HOST__.invoke("__test_channel_burst", { count: 1000, onProgress: channel })
        .then((reply) => done({ reply, seen: [...seen] }), (error) => done({ error: String(error) }));
    `);
    assert.equal(result.reply, 1000);
    assert.equal(result.seen.length, 1000);
    assert.ok(result.seen.every((value, index) => value === index), "messages arrive in order");
  });

  it("releases every request body once its command has answered", async () => {
    const pid = app.appPid();
    assert.ok(pid, "the application's process");
    const residentKb = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
    // Bodies of 5 MB to a command that refuses them at once: the answer is tiny.
    const send = (count) =>
      app.driver.executeAsyncScript(
        `const [count, done] = arguments;
         const url = "x".repeat(5 * 1024 * 1024);
         (async () => {
           const answers = [];
           for (let i = 0; i < count; i++) {
             answers.push(await window.__ZUVI_HOST__.invoke("open_external_url", { url }).catch((e) => e));
           }
           return answers;
         })().then(done, (e) => done([String(e)]));`,
        count,
      );
    // The first calls size the allocator's pools; a whole batch of them, so
    // that what it keeps for reuse is in place before anything is measured.
    // (Measured while some of the batch may still be on its way back, the
    // start can sit up to its 100 MB above rest: kept bodies would still
    // outgrow the bound below by far.)
    await send(20);
    const before = residentKb();
    const answers = [];
    for (let round = 0; round < 3; round++) answers.push(...(await send(20)));
    assert.deepEqual(new Set(answers), new Set(["URL is not valid."]));
    // Kept bodies would add 300 MB over these 60 calls, growing with every
    // round, and never go. Freed bodies come back to the allocator (as soon
    // as the engine lets go of the messages), which may keep some of them
    // for reuse (above its trim threshold, and more under fragmentation),
    // but that amount does not grow with the number of calls once the
    // warm-up batch has sized it.
    let grownKb = 0;
    await waitFor(
      () => {
        grownKb = residentKb() - before;
        return grownKb < 48 * 1024;
      },
      { timeoutMs: 30000, message: "the bodies to be released" },
    ).catch((error) => {
      throw new Error(`${error.message}: 60 bodies of 5 MB grew the process by ${Math.round(grownKb / 1024)} MB`);
    });
  });

  // Every pending reply holds WebKit objects, and every one of them must be
  // released on the main thread whichever thread lets go of it last.
  it("answers thousands of async calls on both roads and releases every reply on the main thread", async () => {
    const result = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const host = window.__ZUVI_HOST__;
      const messages = Array.from({ length: 6000 }, (_, i) => host.invoke("__test_async_echo", { i }));
      const requests = Array.from({ length: 1200 }, (_, i) =>
        fetch("zuvi://localhost/ipc/__test_async_echo", {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ i }),
        }).then((reply) => reply.json()));
      Promise.all([Promise.all(messages), Promise.all(requests)]).then(
        ([byMessage, byRequest]) => done({
          messages: byMessage.every((reply, i) => reply.i === i),
          requests: byRequest.every((reply, i) => reply.i === i),
        }),
        (error) => done({ error: String(error) }));
    `);
    assert.deepEqual(result, { messages: true, requests: true });
    // The last replies may still be held behind their answers: the count is
    // read once every one is released, but for the call that asks.
    await waitFor(async () => (await invokeOkInPage(app.driver, "__test_replies_held")) === 1, {
      message: "every reply to be released",
    });
    assert.equal(await invokeOkInPage(app.driver, "__test_replies_released_off_main_loop"), 0);
  });

  it("maximises, reports it, and emits the resized event", async () => {
    const { driver } = app;
    await listenInPage(driver, "window:resized", "window.__resizes = []", "window.__resizes.push(event.payload)");
    assert.deepEqual(await invokeInPage(driver, "plugin:window|is_maximized"), { ok: true, value: false });
    await invokeInPage(driver, "plugin:window|toggle_maximize");
    await waitFor(async () => (await invokeInPage(driver, "plugin:window|is_maximized")).value === true, {
      message: "the window to maximise",
    });
    await waitFor(() => driver.executeScript("return window.__resizes.length > 0"), { message: "a resized event" });
    await waitFor(async () => (await driver.executeScript("return window.__resizes")).some((size) => size.width > 1440), {
      message: "a resized event with the maximised width",
    });
    await invokeInPage(driver, "plugin:window|toggle_maximize");
    await waitFor(async () => (await invokeInPage(driver, "plugin:window|is_maximized")).value === false, {
      message: "the window to restore",
    });
  });

  it("keeps the window on close while the page listens, until the page destroys it", async () => {
    const { driver } = app;
    await listenInPage(driver, "window:close-requested", "window.__closeRequests = 0", "window.__closeRequests++");
    await invokeInPage(driver, "plugin:window|close");
    await waitFor(() => driver.executeScript("return window.__closeRequests === 1"), { message: "a close request" });
    // The window goes, if it goes, while the request is handled; a later call
    // that the window's own loop answers comes after that.
    assert.deepEqual(await invokeInPage(driver, "plugin:window|is_maximized"), { ok: true, value: false });
    assert.equal(windowsTitled("ZUVI Studio").length, 1, "the window stays");
    await closeFromPage(driver, "plugin:window|destroy");
    await waitFor(() => windowsTitled("ZUVI Studio").length === 0, { message: "the window to go" });
  });
});

// A page of another origin, served over loopback, that tries every road to
// the native side and reports what came back.
const foreignScript = `
  async function attempt(command, args, bulk) {
    try {
      const raw = args instanceof Uint8Array;
      const reply = await fetch("zuvi://localhost/ipc/" + encodeURIComponent(command), {
        method: "POST",
        headers: { "Content-Type": raw ? "application/octet-stream" : "application/json", "X-Zuvi-Bulk": bulk },
        body: raw ? args : JSON.stringify(args),
      });
      return { status: reply.status, type: reply.headers.get("Content-Type"), text: await reply.text() };
    } catch (error) {
      return { failed: String(error) };
    }
  }
  // The message handler is there for every frame; without the bridge's key
  // a message reaches nothing.
  async function post(path) {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zuvi;
    if (!handler) return { failed: "no handler" };
    const args = JSON.stringify({ path, content: "reached" });
    const answers = [];
    for (const message of ["\\nwrite_text_file\\n" + args, "0".repeat(64) + "\\nwrite_text_file\\n" + args, args]) {
      // The host's answer is the text of the Error the post is rejected with.
      answers.push(await handler.postMessage(message).then((value) => "engine value " + String(value),
        (error) => (error instanceof Error && error.name === "Error" ? error.message : "engine " + String(error))));
    }
    return answers;
  }
  async function tryAll(path) {
    return {
      bridge: typeof window.__ZUVI_HOST__,
      reply: await attempt("write_text_file", { path, content: "reached" }, "reply"),
      upload: await attempt("__test_echo", new Uint8Array(100000), "upload"),
      message: await post(path),
    };
  }
`;

async function startForeignServer() {
  const server = createHttpServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html" });
    response.end(
      `<!doctype html><script>${foreignScript}
       if (window.parent !== window) {
         tryAll(new URL(location.href).searchParams.get("path")).then((results) => window.parent.postMessage(results, "*"));
       }</script>`,
    );
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, stop: () => server.close() };
}

describe("pages of other origins", () => {
  let home;
  let app;
  let foreign;

  before(async () => {
    home = makeHome();
    foreign = await startForeignServer();
    app = await launchApp({ home });
    await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
  });

  after(async () => {
    await app?.quit();
    foreign?.stop();
    home?.remove();
  });

  // Whatever a foreign page gets back, it is never a command's answer nor a ticket.
  function assertReachedNothing(results, path) {
    assert.equal(results.bridge, "undefined");
    for (const road of [results.reply, results.upload]) {
      assert.ok(road.failed || road.status >= 400, `a foreign call was answered: ${JSON.stringify(road)}`);
      assert.ok(!String(road.type).includes("ticket") && !String(road.text).includes("asset.localhost"));
    }
    assert.ok(Array.isArray(results.message), `the handler: ${JSON.stringify(results.message)}`);
    assert.equal(results.message.length, 3, `the handler's answers to the three messages: ${JSON.stringify(results.message)}`);
    for (const answer of results.message) {
      assert.match(answer, /^eCommand \S* ?not allowed by ACL$/, `a foreign message was answered: ${answer}`);
    }
    assert.equal(existsSync(path), false, "a foreign page wrote a file");
  }

  it("a cross-origin frame inside the app's page reaches no command on either road", async () => {
    const path = join(home.root, "from-frame.txt");
    const results = await app.driver.executeAsyncScript(`
      const [src, done] = arguments;
      window.addEventListener("message", (event) => done(event.data), { once: true });
      const frame = document.createElement("iframe");
      frame.src = src;
      document.body.appendChild(frame);
    `, `${foreign.origin}/frame?path=${encodeURIComponent(path)}`);
    assertReachedNothing(results, path);
    // The app's own page still reaches the same command.
    const own = join(home.root, "from-app.txt");
    assert.deepEqual(await invokeInPage(app.driver, "write_text_file", { path: own, content: "reached" }), {
      ok: true,
      value: null,
    });
    assert.equal(readFileSync(own, "utf8"), "reached");
  });

  it("a foreign top-level page reaches no command on either road", async () => {
    const path = join(home.root, "from-page.txt");
    await app.driver.get(`${foreign.origin}/top`);
    const results = await app.driver.executeAsyncScript(`
      const [path, done] = arguments;
      tryAll(path).then(done, (error) => done({ error: String(error) }));
    `, path);
    assertReachedNothing(results, path);
  });
});

describe("closing without a close listener", () => {
  it("closes at once", async () => {
    const home = makeHome();
    const app = await launchApp({ home });
    await withCleanup(
      async () => {
        await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
        await waitFor(() => windowsTitled("ZUVI Studio").length === 1, { message: "the window" });
        await closeFromPage(app.driver, "plugin:window|close");
        await waitFor(() => windowsTitled("ZUVI Studio").length === 0, { message: "the window to close" });
      },
      async () => {
        await app.quit();
        home.remove();
      },
    );
  });
});

// A loopback server that takes connections and never answers.
async function startSilentServer() {
  const sockets = [];
  const server = createServer((socket) => sockets.push(socket));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/media.mp4`,
    connections: () => sockets.length,
    stop: () => {
      for (const socket of sockets) socket.destroy();
      server.close();
    },
  };
}

// Exited: gone, or a zombie its parent has not reaped yet.
function processExited(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
  } catch {
    return true;
  }
}

// Neither bound below is a figure the application promises; each tells a
// hang from a slow machine. The eight transfers never get an answer, so a
// quick command stuck behind them, or an exit that waits for them, waits
// without end, or at best until a network time-out (the application's own
// downloads give up after 15 s without a connection, 30 s without data). A
// loaded two-core machine answers an echo, or ends a process, within a
// second or so: a few seconds leave a wide margin on both sides.
const HANG_BOUND_MS = 5000;

describe("closing while commands wait on a server that never answers", () => {
  it("answers other commands meanwhile and exits at the close without waiting for them", async () => {
    const home = makeHome();
    const silent = await startSilentServer();
    const app = await launchApp({ home });
    await withCleanup(async () => {
      const { driver } = app;
      await waitFor(() => driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
      const [windowId] = await waitFor(() => windowsTitled("ZUVI Studio"), { message: "the window" });
      const pid = Number(/= (\d+)/.exec(windowProperty(windowId, "_NET_WM_PID"))[1]);

      await driver.executeScript(`
        window.__waiting = [];
        for (let i = 0; i < 8; i++) {
          window.__waiting.push(window.__ZUVI_HOST__.invoke("__test_fetch", { url: arguments[0] }));
        }
      `, silent.url);
      await waitFor(() => silent.connections() === 8, { message: "eight waiting transfers" });
      const quick = await driver.executeAsyncScript(`
        const done = arguments[0];
        const start = performance.now();
        window.__ZUVI_HOST__.invoke("__test_async_echo", [1]).then(
          (value) => done({ value, ms: performance.now() - start }), (error) => done({ error: String(error) }));
      `);
      assert.deepEqual(quick.value, [1]);
      assert.ok(quick.ms < HANG_BOUND_MS, `a quick command took ${quick.ms} ms`);

      await closeFromPage(driver, "plugin:window|close");
      await waitFor(() => windowsTitled("ZUVI Studio").length === 0, { message: "the window to close" });
      const closed = Date.now();
      // Waited for longer than the bound, so that a slow exit fails with its figure.
      await waitFor(() => processExited(pid), { timeoutMs: 6 * HANG_BOUND_MS, intervalMs: 20, message: "the process to exit" });
      const exitMs = Date.now() - closed;
      assert.ok(exitMs < HANG_BOUND_MS, `the process took ${exitMs} ms to exit`);
    }, async () => {
      await app.quit();
      silent.stop();
      home.remove();
    });
  });
});
