// Native media downloads in the real window: the page's bridge calls the
// commands, the fake cloud serves the files from /media, and the results
// arrive as bytes in the page or as files under the temporary home.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, launchApp, makeHome, saveScreenshot, startFakeCloud, waitFor } from "./lib/harness.mjs";

describe("native media downloads", () => {
  let home;
  let cloud;
  let app;
  const clip = Buffer.from(Array.from({ length: 300 * 1024 }, (_, i) => (i * 7) % 256));

  before(async () => {
    home = makeHome();
    cloud = await startFakeCloud();
    await cloud.control("/__control/media", { name: "still.png", base64: Buffer.from("png bytes \u00ff").toString("base64"), contentType: "image/png" });
    // Pieces apart in time, so that progress has something to report.
    await cloud.control("/__control/media", { name: "clip.mp4", base64: clip.toString("base64"), contentType: "video/mp4", pieceBytes: 64 * 1024, pauseMs: 150 });
    app = await launchApp({ home });
    await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
  });

  after(async () => {
    await app?.quit();
    cloud?.stop();
    home?.remove();
  });

  it("answers a URL's bytes, name and type to the page", async () => {
    // The bytes come raw, then a line feed and the record's other members:
    // rebuilt here as the bridge rebuilds them.
    const reply = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const decode = (buffer) => { const all = new Uint8Array(buffer); const split = all.lastIndexOf(10); return { ...JSON.parse(new TextDecoder().decode(all.subarray(split + 1))), bytes: all.subarray(0, split) }; };
      window.__ZUVI_HOST__.invoke("download_url_bytes", { url: arguments[0] }).then(decode)
        .then((file) => done({ ok: true, value: { name: file.name, bytes: Array.from(file.bytes), contentType: file.contentType, sizeBytes: file.sizeBytes } }),
              (error) => done({ ok: false, error: String(error) }));
    `, ` ${cloud.base}/media/still.png?sig=1 `);
    assert.equal(reply.ok, true, JSON.stringify(reply));
    assert.deepEqual(reply.value, {
      name: "still.png",
      bytes: [...Buffer.from("png bytes \u00ff")],
      contentType: "image/png",
      sizeBytes: Buffer.from("png bytes \u00ff").length,
    });
    const missing = await invokeInPage(app.driver, "download_url_bytes", { url: `${cloud.base}/media/none.png` });
    assert.deepEqual(missing, { ok: false, error: "Media download failed: HTTP 404 Not Found", type: "string" });
  });

  it("replaces a file under the home", async () => {
    const target = path.join(home.root, "Documents", "saved", "still.png");
    mkdirSync(path.dirname(target), { recursive: true });
    writeFileSync(target, "old");
    const reply = await invokeInPage(app.driver, "download_url_to_file", { url: `${cloud.base}/media/still.png`, targetPath: target });
    assert.deepEqual(reply, { ok: true, value: null });
    assert.equal(readFileSync(target, "utf8"), "png bytes \u00ff");
    assert.deepEqual(readdirSync(path.dirname(target)), ["still.png"]);
  });

  it("streams an output into a workflow with progress on the page", async () => {
    const workflow = path.join(home.root, "Documents", "Trip", "Trip.zvw");
    mkdirSync(path.dirname(workflow), { recursive: true });
    writeFileSync(workflow, "{}");
    const result = await app.driver.executeAsyncScript(`
      const [workflowPath, url, done] = arguments;
      const host = window.__ZUVI_HOST__;
      const seen = [];
      const channel = new host.Channel((message) => seen.push(message));
      host.invoke("download_output_media", { workflowPath, name: "clip.mp4", kind: "video", url, onProgress: channel })
        .then((media) => done({ media, seen }), (error) => done({ error: String(error), seen }));
    `, workflow, `${cloud.base}/media/clip.mp4`);
    assert.equal(result.error, undefined, JSON.stringify(result));
    const stored = path.join(path.dirname(workflow), "outputs", "clip.mp4");
    assert.deepEqual(result.media, {
      file: { path: stored, name: "clip.mp4", kind: "video", sizeBytes: clip.length },
      mimeType: "video/mp4",
      sha256: createHash("sha256").update(clip).digest("hex"),
    });
    assert.ok(readFileSync(stored).equals(clip));
    // The first report, at least one while the pieces came, and the last.
    assert.deepEqual(result.seen[0], { receivedBytes: 0, totalBytes: clip.length });
    assert.ok(result.seen.length >= 3, JSON.stringify(result.seen));
    assert.ok(result.seen.slice(1, -1).some((p) => p.receivedBytes > 0 && p.receivedBytes < clip.length), JSON.stringify(result.seen));
    assert.deepEqual(result.seen.at(-1), { receivedBytes: clip.length, totalBytes: clip.length });

    const logged = await cloud.control("/__control/requests?path=/media/clip.mp4");
    assert.equal(logged.length, 1);
    assert.equal(logged[0].headers["accept-encoding"], undefined);
    await saveScreenshot(app.driver, "downloads-output-media");
  });
});
