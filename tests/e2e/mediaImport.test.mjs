// Media entering a workflow and the cloud outputs list in the real window,
// signed in against the fake cloud: a dropped clip travels as raw bytes into
// a draft's inputs under its digest, and the demo account's cloud thumbnails
// land in the cache folder and show.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, launchApp, makeHome, saveScreenshot, signIn, startFakeCloud, waitFor } from "./lib/harness.mjs";

/** Calls a front-end function through the test entry; resolves {ok, value} or {ok:false, error}. */
async function callInPage(driver, name, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__ZUVI_TEST__.call(arguments[0], ...arguments[1])
       .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
    name,
    args,
  );
}

describe("media import and cloud outputs", () => {
  let cloud;
  let home;
  let app;

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base, ZUVI_TEST_FREE_BYTES: String(8 * 1024 ** 3) } });
    await signIn(app.driver);
    await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_TEST__"), { message: "the test entry" });
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    cloud?.stop();
  });

  it("imports a dropped 20 MB clip into the draft's inputs under its SHA-256", async () => {
    const draft = path.join(home.root, "Documents", ".runtime", "Clip Import", "Clip Import.zvw");
    assert.deepEqual(await invokeInPage(app.driver, "ensure_workflow_draft", { path: draft }), { ok: true, value: draft });
    // The studio publishes its own draft once it shows: taking the active path
    // over before then would lose it to that draft midway through the import.
    await waitFor(async () => (await callInPage(app.driver, "workflow.getActiveWorkflowPath")).value, {
      message: "the studio's own draft path",
    });
    assert.deepEqual(await callInPage(app.driver, "workflow.setActiveWorkflowPath", draft), { ok: true, value: null });

    // Random grey frames barely compress: 85 of them make a clip of over 20 MB.
    const clip = path.join(home.root, "dropped clip.mp4");
    execFileSync("ffmpeg", [
      "-y", "-hide_banner", "-loglevel", "error", "-nostdin",
      "-f", "rawvideo", "-pix_fmt", "gray", "-s", "640x360", "-r", "25", "-i", "/dev/urandom",
      "-frames:v", "85", "-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p", "-movflags", "+faststart", clip,
    ]);
    const size = statSync(clip).size;
    assert.ok(size >= 20_000_000, `clip of ${size} bytes`);
    const digest = execFileSync("sha256sum", [clip], { encoding: "utf8" }).split(" ")[0];

    // The window hands a dropped file to the page without a path: only its bytes.
    const imported = await app.driver.executeAsyncScript(`
      const [clip, done] = arguments;
      (async () => {
        const response = await fetch(window.__ZUVI_HOST__.toAssetUrl(clip));
        if (!response.ok) throw new Error("asset server answered " + response.status);
        const file = new File([await response.blob()], "dropped clip.mp4", { type: "video/mp4" });
        return window.__ZUVI_TEST__.call("outputs.importDroppedFiles", [file], ["image", "video"]);
      })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));
    `, clip);
    const inputs = path.join(path.dirname(draft), "inputs");
    const stored = path.join(inputs, `${digest}.mp4`);
    assert.deepEqual(imported, {
      ok: true,
      value: [{ kind: "video", file: { name: "dropped clip.mp4", kind: "video", path: stored, sizeBytes: size } }],
    });
    assert.deepEqual(readdirSync(inputs), [`${digest}.mp4`]);
    assert.equal(execFileSync("sha256sum", [stored], { encoding: "utf8" }).split(" ")[0], digest);
  });

  it("loads the demo account's cloud list and caches its thumbnails in the cache folder", async () => {
    assert.deepEqual(await callInPage(app.driver, "outputs.loadCloudOutputs", "all"), { ok: true, value: null });
    const state = await callInPage(app.driver, "outputs.cloudState");
    assert.equal(state.ok, true, JSON.stringify(state));
    assert.equal(state.value.owner, "1001");
    assert.equal(state.value.error, null);
    const items = state.value.lists.all.items;
    assert.deepEqual(items.map((item) => item.key), [
      "fixtures/cat.png", "fixtures/poster.png", "fixtures/clip.mp4", "fixtures/tone.wav", "shared/one.png", "shared/one.png",
    ]);

    // The fixture media live on the fake cloud's site; the "shared" ones on a host that is not there.
    const shown = await app.driver.executeAsyncScript(`
      const [items, done] = arguments;
      (async () => {
        const sizes = {};
        for (const item of items) {
          const url = await window.__ZUVI_TEST__.call("outputs.cacheCloudThumbnail", item);
          if (url === undefined) continue;
          const img = document.createElement("img");
          img.className = "e2e-cloud-thumbnail";
          img.style.width = "96px";
          await new Promise((resolve, reject) => {
            img.onload = resolve;
            img.onerror = () => reject(new Error("could not show " + url));
            img.src = url;
            document.body.prepend(img);
          });
          sizes[item.key] = [img.naturalWidth, img.naturalHeight];
        }
        return sizes;
      })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));
    `, items.filter((item) => item.key.startsWith("fixtures/")));
    assert.deepEqual(shown, {
      ok: true,
      value: { "fixtures/cat.png": [32, 24], "fixtures/poster.png": [64, 48], "fixtures/clip.mp4": [64, 48] },
    });

    const folder = path.join(home.env.XDG_CACHE_HOME, "studio.zuvi.desktop", "cloud-media");
    const cached = readdirSync(folder).filter((name) => !name.startsWith("."));
    const served = await Promise.all(
      ["fixtures/cat_thumb.jpg", "fixtures/poster.png", "fixtures/clip_first.jpg"].map(async (key) =>
        Buffer.from(await (await fetch(`${cloud.base}/s/zuvi/${key}`)).arrayBuffer()),
      ),
    );
    const cachedBytes = cached.map((name) => readFileSync(path.join(folder, name)));
    assert.equal(cached.length, 3, cached.join(", "));
    for (const bytes of served) assert.ok(cachedBytes.some((copy) => copy.equals(bytes)), "a thumbnail missing from the cache");
    await saveScreenshot(app.driver, "media-import-cloud-thumbnails");
  });
});
