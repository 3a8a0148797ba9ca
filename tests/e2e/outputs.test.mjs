// Output files and media previews through the native commands, in the real
// window.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, launchApp, makeHome, playToMiddle, saveScreenshot, waitFor } from "./lib/harness.mjs";

// The same 32-bit FNV-1a on both sides: the bytes never travel back.
function fnv1a(bytes) {
  let hash = 0x811c9dc5;
  for (const byte of bytes) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
  return hash;
}

describe("output files and media previews", () => {
  let home;
  let app;
  // Outside HOME and every XDG folder: only the preview command can open it to the page.
  let outside;

  before(async () => {
    home = makeHome();
    outside = mkdtempSync(path.join(os.tmpdir(), "zuvi-e2e-outputs-"));
    app = await launchApp({ home });
    await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    if (outside) rmSync(outside, { recursive: true, force: true });
  });

  it("reads a 5 MB picture byte for byte", async () => {
    const picture = path.join(outside, "large still.png");
    const bytes = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), randomBytes(5 * 1024 * 1024)]);
    writeFileSync(picture, bytes);
    const reply = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      // The bytes come raw, then a line feed and the record's other members.
      const decode = (buffer) => { const all = new Uint8Array(buffer); const split = all.lastIndexOf(10); return { ...JSON.parse(new TextDecoder().decode(all.subarray(split + 1))), bytes: all.subarray(0, split) }; };
      window.__ZUVI_HOST__.invoke("read_output_file", { path: arguments[0] }).then(decode).then((file) => {
        let hash = 0x811c9dc5;
        for (const byte of file.bytes) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
        done({ name: file.name, contentType: file.contentType, sizeBytes: file.sizeBytes, length: file.bytes.length, hash });
      }, (error) => done({ error: String(error) }));
    `, picture);
    assert.deepEqual(reply, {
      name: "large still.png",
      contentType: "image/png",
      sizeBytes: bytes.length,
      length: bytes.length,
      hash: fnv1a(bytes),
    });
  });

  it("plays and seeks a clip outside every known folder through its preview path", async () => {
    const clip = path.join(outside, "preview clip.mp4");
    execFileSync("ffmpeg", [
      "-y", "-hide_banner", "-loglevel", "error",
      "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
      "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
      "-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", clip,
    ]);
    const resolved = await invokeInPage(app.driver, "resolve_media_preview_path", { path: clip });
    assert.deepEqual(resolved, { ok: true, value: clip });
    const result = await playToMiddle(app.driver, resolved.value);
    assert.equal(result.error, undefined, JSON.stringify(result));
    assert.ok(result.url.includes("preview%20clip.mp4"), result.url);
    assert.ok(Math.abs(result.duration - 4) < 0.3, `duration ${result.duration}`);
    assert.ok(Math.abs(result.time - result.duration / 2) < 0.6, `seeked to ${result.time}`);
    await saveScreenshot(app.driver, "outputs-preview");
  });

  it("keeps a file outside every known folder closed until its preview path is asked for", async () => {
    const hidden = path.join(outside, "never asked.png");
    execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
      "testsrc=size=160x90", "-frames:v", "1", hidden]);
    const loads = async () => app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const img = document.createElement("img");
      img.onload = () => done(true);
      img.onerror = () => done(false);
      img.src = window.__ZUVI_HOST__.toAssetUrl(arguments[0]);
    `, hidden);
    assert.equal(await loads(), false);
    assert.deepEqual(await invokeInPage(app.driver, "resolve_media_preview_path", { path: hidden }), { ok: true, value: hidden });
    assert.equal(await loads(), true);
  });
});
