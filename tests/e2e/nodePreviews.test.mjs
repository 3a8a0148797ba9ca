// The Node Library's sample pictures and clips as the embedded page serves
// them: the built preview lookup names hashed files under /assets/, pictures
// show straight from there, clips play once fetched into a Blob URL.
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { binary, launchApp, makeHome, saveScreenshot, waitFor } from "./lib/harness.mjs";
import { nonEmpty } from "./lib/nonEmpty.mjs";

/**
 * The built preview module and the media files beside it, as the embedded
 * table holds them: each name carries a content hash.
 */
function builtPreviews() {
  const assets = path.join(path.dirname(binary), "dist", "assets");
  const names = readdirSync(assets);
  const modules = names.filter((name) => /^nodePreviews-[\w-]+\.js$/.test(name));
  assert.equal(modules.length, 1, `one preview module in ${assets}: ${modules}`);
  const media = (extension) =>
    Object.fromEntries(
      names.flatMap((name) => {
        const match = new RegExp(`^(.+)-[\\w-]{8}\\.${extension}$`).exec(name);
        return match ? [[match[1], `/assets/${name}`]] : [];
      }),
    );
  return { moduleUrl: `/assets/${modules[0]}`, pictures: media("jpg"), clips: media("mp4") };
}

describe("node preview media in the window", () => {
  let home;
  let app;
  let media;
  const built = builtPreviews();
  const pictureIds = Object.keys(built.pictures);
  const clipIds = Object.keys(built.clips);

  before(async () => {
    home = makeHome();
    app = await launchApp({ home });
    await waitFor(() => app.driver.executeScript("return document.readyState === 'complete'"), { message: "the page" });
    media = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const [moduleUrl, ids] = [arguments[0], arguments[1]];
       import(moduleUrl).then(
         ({ nodePreviewMedia }) => done({
           byId: Object.fromEntries(ids.map((id) => [id, nodePreviewMedia({ id: "zuvi.video.any" }, { id }) ?? null])),
           withoutPicture: nodePreviewMedia({ id: "zuvi.video.grok_imagine" }, { id: "grok_imagine.1_5.video" }) ?? null,
           withoutVariant: nodePreviewMedia({ id: "zuvi.image.input" }) ?? null,
         }),
         (error) => done({ error: String(error) }),
       );`,
      built.moduleUrl,
      pictureIds,
    );
    assert.equal(media.error, undefined, media.error);
  });

  after(async () => {
    await app?.quit();
    home?.remove();
  });

  it("answers the hashed files the build emitted, named after the variants", () => {
    assert.equal(pictureIds.length, 10);
    assert.equal(clipIds.length, 4);
    for (const id of pictureIds) {
      assert.deepEqual(media.byId[id], built.clips[id] ? { imageUrl: built.pictures[id], videoUrl: built.clips[id] } : { imageUrl: built.pictures[id] });
    }
    assert.equal(media.withoutPicture, null);
    assert.equal(media.withoutVariant, null);
  });

  it("shows every picture from its embedded URL at 640 x 360", async () => {
    const sizes = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const urls = arguments[0];
       const wall = document.createElement("div");
       wall.style.cssText = "position:fixed;inset:0;z-index:99999;display:grid;grid-template-columns:repeat(4,1fr);gap:6px;padding:6px;align-content:start;background:#111";
       document.body.appendChild(wall);
       Promise.all(urls.map((url) => new Promise((resolve) => {
         const img = document.createElement("img");
         img.style.width = "100%";
         img.onload = () => resolve({ url, width: img.naturalWidth, height: img.naturalHeight });
         img.onerror = () => resolve({ url, error: "could not load" });
         img.src = url;
         wall.appendChild(img);
       }))).then((sizes) => requestAnimationFrame(() => requestAnimationFrame(() => done(sizes))));`,
      nonEmpty(pictureIds, "the built preview pictures").map((id) => media.byId[id].imageUrl),
    );
    for (const size of sizes) {
      assert.deepEqual({ width: size.width, height: size.height, error: size.error }, { width: 640, height: 360, error: undefined }, size.url);
    }
    await saveScreenshot(app.driver, "node-previews");
  });

  it("plays every clip once fetched into a Blob URL", async () => {
    const results = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const play = async (url) => {
         const response = await fetch(url);
         const blob = await response.blob();
         const objectUrl = URL.createObjectURL(blob);
         const video = document.createElement("video");
         video.muted = true;
         try {
           return await new Promise((resolve) => {
             const timer = setTimeout(() => resolve({ url, error: "timeout" }), 20000);
             video.addEventListener("loadeddata", () => {
               clearTimeout(timer);
               resolve({ url, status: response.status, type: blob.type, width: video.videoWidth, height: video.videoHeight, duration: video.duration });
             }, { once: true });
             video.addEventListener("error", () => {
               clearTimeout(timer);
               resolve({ url, error: "media error " + (video.error && video.error.code) });
             }, { once: true });
             video.src = objectUrl;
             video.load();
           });
         } finally {
           URL.revokeObjectURL(objectUrl);
         }
       };
       Promise.all(arguments[0].map((url) => play(url).catch((error) => ({ url, error: String(error) })))).then(done);`,
      nonEmpty(clipIds, "the built preview clips").map((id) => media.byId[id].videoUrl),
    );
    for (const result of results) {
      assert.equal(result.error, undefined, `${result.url}: ${result.error}`);
      assert.deepEqual([result.status, result.type, result.width, result.height], [200, "video/mp4", 640, 360], result.url);
      assert.ok(result.duration >= 2 && result.duration <= 6, `${result.url} lasts ${result.duration} s`);
    }
  });
});
