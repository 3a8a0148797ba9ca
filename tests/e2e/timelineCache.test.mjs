// The timeline media cache in the real window: a clip of a workflow gets its
// poster, thumbnail strip and waveform peaks in the workflow's timeline
// folders, and the page shows and reads them.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, invokeOkInPage, launchApp, makeHome, saveScreenshot, waitFor } from "./lib/harness.mjs";

describe("timeline media cache", () => {
  let home;
  let app;
  let driver;
  let folder;
  let clip;

  const invoke = (command, args) => invokeOkInPage(driver, command, args);

  before(async () => {
    home = makeHome();
    // A workflow folder as a save leaves it, with a clip imported into its inputs.
    folder = path.join(home.root, "Documents", "ZUVI Studio", "Workflows", "Beach Day");
    mkdirSync(path.join(folder, "inputs"), { recursive: true });
    writeFileSync(path.join(folder, "Beach Day.zvw"), JSON.stringify({ kind: "zuvi-studio.workflow", nodes: [], edges: [] }));
    clip = path.join(folder, "inputs", "waves.mp4");
    execFileSync("ffmpeg", [
      "-y", "-hide_banner", "-loglevel", "error",
      "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25",
      "-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*330*t):s=44100",
      "-t", "3", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", clip,
    ]);
    app = await launchApp({ home });
    driver = app.driver;
    await waitFor(() => driver.executeScript("return Boolean(window.__ZUVI_HOST__)"), { message: "the host bridge" });
  });

  after(async () => {
    await app?.quit();
    home?.remove();
  });

  it("prepares a poster, a strip and peaks in the workflow's timeline folders", async () => {
    const status = await invoke("set_ffmpeg_path", { path: "/usr/bin/ffmpeg" });
    assert.equal(status.source, "own");

    const reply = await invoke("prepare_timeline_media_cache", {
      request: {
        kind: "video",
        path: clip,
        workflowPath: path.join(folder, "Beach Day.zvw"),
        durationSeconds: 3,
        frameCount: 6,
        waveformPeakCount: 200,
      },
    });
    const key = reply.cacheKey;
    assert.match(key, /^[0-9a-f]{16}$/);
    const thumbnails = path.join(folder, "outputs", "timeline", "thumbnails");
    const waveforms = path.join(folder, "outputs", "timeline", "waveforms");
    assert.deepEqual(reply, {
      cacheKey: key,
      path: clip,
      posterPath: path.join(thumbnails, `${key}-poster.jpg`),
      thumbnailStripPath: path.join(thumbnails, `${key}-strip.jpg`),
      waveformPeakPath: path.join(waveforms, `${key}-peaks.json`),
      waveformPath: null,
      warning: null,
    });
    assert.deepEqual(readdirSync(thumbnails).sort(), [`${key}-poster.jpg`, `${key}-strip.jpg`]);
    assert.deepEqual(readdirSync(waveforms), [`${key}-peaks.json`]);

    // The page shows both pictures from their asset URLs.
    const sizes = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const shelf = document.createElement("div");
      shelf.id = "timeline-cache-shelf";
      shelf.style.cssText = "position:fixed;left:24px;bottom:64px;z-index:9999;display:flex;gap:16px;align-items:end;padding:12px;background:#000c";
      document.body.appendChild(shelf);
      const load = (file) => new Promise((resolve) => {
        const img = document.createElement("img");
        img.onload = () => resolve({ width: img.naturalWidth, height: img.naturalHeight });
        img.onerror = () => resolve({ error: img.src });
        img.src = window.__ZUVI_HOST__.toAssetUrl(file);
        shelf.appendChild(img);
      });
      Promise.all([load(arguments[0]), load(arguments[1])]).then(done);
    `, reply.posterPath, reply.thumbnailStripPath);
    assert.deepEqual(sizes, [{ width: 320, height: 180 }, { width: 576, height: 54 }]);

    // The peaks document reads back through the output reader.
    const peaks = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const decode = (buffer) => { const all = new Uint8Array(buffer); const split = all.lastIndexOf(10); return { ...JSON.parse(new TextDecoder().decode(all.subarray(split + 1))), bytes: all.subarray(0, split) }; };
      window.__ZUVI_HOST__.invoke("read_output_file", { path: arguments[0] }).then(decode).then((file) => {
        const document = JSON.parse(new TextDecoder().decode(new Uint8Array(file.bytes)));
        done({ peakCount: document.peakCount, length: document.peaks.length, samplesPerPeak: document.samplesPerPeak, loudest: Math.max(...document.peaks) });
      }, (error) => done({ error: String(error) }));
    `, reply.waveformPeakPath);
    // Over 3 s at 2000 samples a second (the sound's encoder pads its last frame) in at most 200 peaks.
    assert.equal(peaks.length, peaks.peakCount);
    assert.ok(peaks.peakCount <= 200 && peaks.peakCount >= 190, `peakCount ${peaks.peakCount}`);
    assert.ok(peaks.samplesPerPeak * peaks.peakCount >= 6000, JSON.stringify(peaks));
    // The generated tone is at half of full scale.
    assert.ok(peaks.loudest > 0.4 && peaks.loudest <= 1, `loudest peak ${peaks.loudest}`);

    // Asked again, the same files answer.
    assert.deepEqual(await invoke("prepare_timeline_media_cache", {
      request: { kind: "video", path: clip, workflowPath: path.join(folder, "Beach Day.zvw"), durationSeconds: 3, frameCount: 6, waveformPeakCount: 200 },
    }), reply);
    await saveScreenshot(driver, "timeline-media-cache");
  });
});
