// Workflow drafts, raw-byte imports and the cloud-media cache in the real
// window: the page's own bridge carries the calls, the files land on disk,
// and a cached picture loads through its asset URL.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, launchApp, makeHome, saveScreenshot, waitFor } from "./lib/harness.mjs";

describe("workflow packages and cached media", () => {
  let home;
  let app;
  let server;
  let picture;
  let requests = 0;

  before(async () => {
    home = makeHome();
    const file = path.join(home.root, "pixel.png");
    execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
      "testsrc=size=64x48", "-frames:v", "1", file]);
    picture = readFileSync(file);
    server = http.createServer((request, response) => {
      requests += 1;
      if (request.url !== "/media/still.png") {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { "Content-Type": "image/png", "Content-Length": picture.length });
      response.end(picture);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    app = await launchApp({ home, env: { ZUVI_TEST_FREE_BYTES: String(8 * 1024 ** 3) } });
    await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
  });

  after(async () => {
    await app?.quit();
    await new Promise((resolve) => server?.close(resolve) ?? resolve());
    home?.remove();
  });

  it("stores raw bytes under their digest in a draft whose path is not ASCII", async () => {
    const draft = path.join(home.root, ".runtime", "Reise ü 流 😀", "Reise ü 流 😀.zvw");
    const created = await invokeInPage(app.driver, "ensure_workflow_draft", { path: draft });
    assert.deepEqual(created, { ok: true, value: draft });

    const stored = await app.driver.executeAsyncScript(`
      const [workflowPath, bytes, done] = arguments;
      // A header carries only ASCII: everything else goes as JSON escapes.
      const header = JSON.stringify([workflowPath, "Still.PNG"]).replace(/[\\u0080-\\uffff]/g,
        (c) => "\\\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
      window.__ZUVI_HOST__.invoke("import_workflow_bytes", new Uint8Array(bytes), {
        headers: { "x-workflow-import": header },
      }).then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));
    `, draft, [...picture]);
    const digest = createHash("sha256").update(picture).digest("hex");
    const expected = path.join(path.dirname(draft), "inputs", `${digest}.png`);
    assert.deepEqual(stored, { ok: true, value: expected });
    assert.ok(readFileSync(expected).equals(picture));
  });

  it("caches cloud media once and shows it through its asset URL", async () => {
    const url = `http://127.0.0.1:${server.address().port}/media/still.png`;
    const first = await invokeInPage(app.driver, "cache_cloud_media", { key: "users/7/still.png", url, onProgress: null });
    // A progress channel is required; without one the call is refused before any request.
    assert.equal(first.ok, false, JSON.stringify(first));
    assert.equal(requests, 0);

    const loaded = await app.driver.executeAsyncScript(`
      const [url, done] = arguments;
      const host = window.__ZUVI_HOST__;
      const seen = [];
      const channel = new host.Channel((message) => seen.push(message));
      const fetch = () => host.invoke("cache_cloud_media", { key: "users/7/still.png", url, onProgress: channel });
      fetch().then(async (cached) => {
        const again = await fetch();
        const img = document.createElement("img");
        img.id = "e2e-cached";
        img.onload = () => done({ cached, again, seen, width: img.naturalWidth, height: img.naturalHeight });
        img.onerror = () => done({ cached, error: "could not load" });
        img.src = host.toAssetUrl(cached);
        document.body.appendChild(img);
      }, (error) => done({ error: String(error) }));
    `, url);
    assert.equal(loaded.error, undefined, JSON.stringify(loaded));
    assert.equal(loaded.again, loaded.cached);
    assert.match(path.basename(loaded.cached), /^[0-9a-f]{40}\.png$/);
    assert.equal(path.dirname(loaded.cached), path.join(home.env.XDG_CACHE_HOME, "studio.zuvi.desktop", "cloud-media"));
    assert.ok(existsSync(loaded.cached));
    assert.deepEqual({ width: loaded.width, height: loaded.height }, { width: 64, height: 48 });
    assert.deepEqual(loaded.seen.at(-1), { receivedBytes: picture.length, totalBytes: picture.length });
    assert.equal(requests, 1);
    await saveScreenshot(app.driver, "packages-cached-media");
  });
});
