// Generated media on the timeline, in the real window against the fake cloud,
// as a new user works: FFmpeg chosen on the settings page, an image node and
// a video node run in Hybrid mode, the video dragged from Outputs onto V1 and
// drawn with its thumbnail strip and waveform, the picture wired onto the
// timeline and a PNG dropped from the desktop, V1 packed, a wire refused by
// locked tracks, the clip card read in the Inspector, the Preview played and
// paused with Space and turned portrait, and the export checked with ffprobe
// and played.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  callFrontEnd,
  chooseHybridMode,
  invokeOkInPage,
  nextFrame,
  playOnward,
  playToMiddle,
  probeMedia,
  saveScreenshot,
  showPanelTab,
  startSignedInStudio,
  waitFor,
} from "./lib/harness.mjs";
import { countOf, goneAfter, nonEmpty } from "./lib/nonEmpty.mjs";
import { dragOntoTrack, placeFromLibrary, runAndWait, turnOnToggles, typePrompt } from "./lib/workbench.mjs";

const SEEDANCE_ENTRY = '[data-entry-key="zuvi.video.seedance:seedance.2_0.standard"]';
const TEXT_TO_IMAGE_ENTRY = '[data-entry-key="zuvi.image.text_to_image:t2i.general.natural_b"]';

describe("generated media on the timeline", () => {
  let studio;
  let driver;
  let outputsFolder;
  let inputsFolder;
  const nodeIds = {};
  const made = {};

  const run = (script, ...args) => driver.executeScript(script, ...args);
  const shoot = async (name) => {
    await nextFrame(driver);
    await saveScreenshot(driver, `timeline-media-${name}`);
  };
  const timeline = async () => (await callFrontEnd(driver, "timeline.state")).timeline;
  const outputs = async () => (await callFrontEnd(driver, "outputs.state")).outputs;
  const clipsOf = async (trackId) => (await timeline()).tracks.find((track) => track.id === trackId)?.clips ?? [];
  const v1 = () => clipsOf("V1");
  const statusLine = () => run(`return document.querySelector(".status-message")?.textContent ?? null`);
  const boxOf = (selector) => run(`const box = document.querySelector(arguments[0]).getBoundingClientRect();
    return { left: box.left, right: box.right, top: box.top, height: box.height };`, selector);
  const trackBox = (trackId) => boxOf(`.timeline-track[data-track-id="${trackId}"]`);
  const clipBox = (clipId) => boxOf(`.timeline-clip[data-clip-id="${clipId}"]`);
  /** Draws a wire out of the picture node's output with the mouse and lets go over V1, right of its clips where the lanes show. */
  const wirePictureOntoV1 = async () => {
    const handle = await driver.findElement(By.css(`.react-flow__handle.source[data-nodeid="${nodeIds.image}"][data-handleid="image"]`));
    const lane = await trackBox("V1");
    const shown = await boxOf(".timeline-grid");
    const ends = await Promise.all((await v1()).map(async (clip) => (await clipBox(clip.id)).right));
    const x = Math.round(Math.min(shown.right - 10, Math.max(shown.left + 10, ...ends.map((end) => end + 40))));
    const y = Math.round(lane.top + lane.height / 2);
    await driver.actions().move({ origin: handle }).press().move({ origin: handle, x: 30, y: 10, duration: 100 }).move({ x, y, duration: 300 }).release().perform();
  };
  const clickButton = async (scope, label) => {
    const button = await waitFor(
      () => run(`return [...document.querySelectorAll(arguments[0] + " button")].find((button) => button.textContent === arguments[1] && !button.disabled) ?? null`, scope, label),
      { message: `the button ${label}` },
    );
    await button.click();
  };

  before(async () => {
    studio = await startSignedInStudio();
    driver = studio.driver;
  });

  after(async () => {
    await studio?.stop();
  });

  it("sets a new user up in Hybrid mode: FFmpeg chosen on the settings page, third-party and NSFW nodes on", async () => {
    await chooseHybridMode(driver);
    await waitFor(() => run("return !!document.querySelector('.canvas-shell[data-canvas-ready]') && !!document.querySelector('.preview-panel') && !!document.querySelector('.timeline-dock')"), {
      timeoutMs: 25000,
      message: "the canvas, the preview and the timeline",
    });

    // The Node Library says what it hides and opens the settings that list it.
    await (await waitFor(async () => (await driver.findElements(By.css(".node-library-open-settings")))[0], { message: "the library's settings button" })).click();
    const tab = async (id) => {
      await (await waitFor(async () => (await driver.findElements(By.css(`.settings-tab[data-tab-id="${id}"]`)))[0], { message: `the ${id} tab` })).click();
    };
    await tab("storage");
    const ffmpegField = () => run(`return document.querySelector(".ffmpeg-settings .settings-path-field input")?.value ?? null`);
    assert.equal(await waitFor(ffmpegField, { message: "the FFmpeg section" }), "Not set up");
    await clickButton(".ffmpeg-settings", "Set Up…");
    await waitFor(() => run(`return !!document.querySelector(".ffmpeg-setup")`), { message: "the setup dialog" });
    await invokeOkInPage(driver, "__test_dialog_answers", { answers: ["/usr/bin/ffmpeg"] });
    await clickButton(".ffmpeg-setup", "Choose ffmpeg…");
    await waitFor(() => run(`return document.querySelector(".ffmpeg-setup dd strong")?.textContent === "Your Own"`), { message: "the chosen FFmpeg in use" });
    await clickButton(".ffmpeg-setup", "Close");
    await waitFor(async () => (await ffmpegField()) === "/usr/bin/ffmpeg", { message: "the chosen FFmpeg on the settings page" });

    await tab("general");
    await turnOnToggles(driver, ["Use Third-Party Models", "Enable NSFW Nodes"]);
    await goneAfter(() => countOf(driver, ".settings-dialog"), "the settings dialog", () => driver.actions().sendKeys(Key.ESCAPE).perform(), {
      message: "the settings closed",
    });
    await waitFor(() => run("return !!document.querySelector(arguments[0]) && !!document.querySelector(arguments[1])", SEEDANCE_ENTRY, TEXT_TO_IMAGE_ENTRY), {
      message: "the Seedance and Text to Image entries listed",
    });
  });

  it("runs a Text to Image node and a Seedance node into the draft's outputs", async () => {
    const state = await callFrontEnd(driver, "workflow.openState");
    const draft = state.draftPaths[state.activeWorkflowId];
    assert.ok(draft, JSON.stringify(state));
    outputsFolder = path.join(path.dirname(draft), "outputs");
    inputsFolder = path.join(path.dirname(draft), "inputs");

    nodeIds.image = await placeFromLibrary(driver, TEXT_TO_IMAGE_ENTRY, { x: -330, y: -250 });
    nodeIds.video = await placeFromLibrary(driver, SEEDANCE_ENTRY, { x: -20, y: -250 });
    // The Hybrid canvas is small: fitted, both nodes show whole.
    await (await driver.findElement(By.css(".canvas-shell .react-flow__controls-fitview"))).click();
    for (const [key, kind, extension] of [["image", "image", ".png"], ["video", "video", ".mp4"]]) {
      await typePrompt(driver, nodeIds[key], `a harbour at dawn, ${key}`);
      const done = await runAndWait(driver, nodeIds[key]);
      assert.equal(done.status, "completed", JSON.stringify(done));
      const records = await outputs();
      const record = records.find((each) => done.outputAssetIds.includes(each.id) && each.kind === kind);
      assert.ok(record?.path?.endsWith(extension), JSON.stringify(records));
      assert.equal(path.dirname(record.path), outputsFolder);
      made[key] = record;
    }
    const streams = probeMedia(made.video.path).streams.map((stream) => stream.codec_name).sort();
    assert.deepEqual(streams, ["aac", "h264"]);
    await shoot("nodes-run");
  });

  it("puts the video from Outputs onto V1", async () => {
    await showPanelTab(driver, "Outputs");
    const tile = `return document.querySelector('.outputs-panel .output-tile[aria-label="${made.video.name}"]');`;
    await waitFor(() => run(tile), { message: "the video's tile" });
    assert.equal(await dragOntoTrack(driver, tile, "V1", 0.2), "dropped");
    const [clip] = await waitFor(async () => {
      const clips = await clipsOf("V1");
      return clips.length === 1 ? clips : null;
    }, { timeoutMs: 20000, message: "the video's clip on V1" });
    assert.equal(clip.kind, "video");
    made.videoClip = clip;
    await shoot("video-on-v1");
  });

  it("draws the video clip with its thumbnail strip and waveform, made into the workflow's timeline folders, and fits it to its media", async () => {
    const id = made.videoClip.id;
    const drawn = await waitFor(
      () => run(`const clip = document.querySelector('.timeline-clip[data-clip-id="' + arguments[0] + '"]');
        const cells = [...clip.querySelectorAll(".clip-strip .clip-strip-cell")];
        const line = clip.querySelector(".clip-waveform-area svg.clip-waveform .clip-waveform-line");
        if (cells.length === 0 || !line) return null;
        return { images: [...new Set(cells.map((cell) => getComputedStyle(cell).backgroundImage))], wave: line.getBBox().height, path: line.getAttribute("d").length };`, id),
      { timeoutMs: 30000, message: "the strip and the waveform in the video clip" },
    );
    const thumbnails = path.join(outputsFolder, "timeline", "thumbnails");
    const waveforms = path.join(outputsFolder, "timeline", "waveforms");
    const strip = readdirSync(thumbnails).find((name) => name.endsWith("-strip.jpg"));
    assert.ok(strip, readdirSync(thumbnails).join(", "));
    const key = strip.slice(0, -"-strip.jpg".length);
    assert.ok(readdirSync(waveforms).includes(`${key}-peaks.json`), readdirSync(waveforms).join(", "));
    // Every cell shows the one strip file, through its asset URL.
    assert.equal(drawn.images.length, 1, JSON.stringify(drawn.images));
    assert.ok(decodeURIComponent(drawn.images[0]).includes(path.join(thumbnails, strip)), drawn.images[0]);
    // The sound is a steady tone: its bars stand well above the baseline.
    assert.ok(drawn.wave > 1, JSON.stringify(drawn));
    const peaks = JSON.parse(readFileSync(path.join(waveforms, `${key}-peaks.json`), "utf8"));
    assert.ok(peaks.peaks.length > 0 && Math.max(...peaks.peaks) > 0.05, `loudest ${Math.max(...peaks.peaks)}`);

    // The service said 5 s; the file lasts 1 s, and the clip comes to that once its media is known.
    const mediaSeconds = Number(probeMedia(made.video.path).format.duration);
    const fitted = await waitFor(async () => {
      const clip = (await v1()).find((each) => each.id === id);
      return Math.abs(clip.durationSeconds - mediaSeconds) < 0.05 ? clip : null;
    }, { message: `the clip fitted to ${mediaSeconds} s` });
    made.videoClip = fitted;
  });

  it("puts the picture node's output on the timeline when its wire is let go over V1", async () => {
    await wirePictureOntoV1();
    const picture = await waitFor(async () => (await v1()).find((clip) => clip.kind === "image"), { timeoutMs: 20000, message: "the wired picture on V1" });
    assert.equal(picture.asset.outputId ?? picture.source?.outputId, made.image.id, JSON.stringify(picture));
    assert.equal((await callFrontEnd(driver, "workflow.graph")).edges.length, 0, "the wire joined nothing on the canvas");
    made.pictureClip = picture;
    await waitFor(() => run(`return !!document.querySelector('.timeline-clip[data-clip-id="' + arguments[0] + '"] .clip-still')`, picture.id), {
      message: "the picture drawn in its clip",
    });
  });

  it("stores a PNG dropped from the desktop in inputs under its SHA-256 and puts it on V1", async () => {
    const png = path.join(studio.home.root, "desk.png");
    execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "smptebars=size=160x90", "-frames:v", "1", png]);
    const bytes = readFileSync(png);
    const expected = `${createHash("sha256").update(bytes).digest("hex")}.png`;
    const before = new Set((await v1()).map((clip) => clip.id));
    // The window hands a desktop drop over as a File with its bytes, which the page can make itself.
    const refused = await run(
      `const [bytes] = arguments;
       const lane = document.querySelector('.timeline-track[data-track-id="V1"]');
       const box = lane.getBoundingClientRect();
       const point = { clientX: box.left + box.width * 0.9, clientY: box.top + box.height / 2 };
       const transfer = new DataTransfer();
       transfer.items.add(new File([new Uint8Array(bytes)], "desk.png", { type: "image/png" }));
       const fire = (kind) => lane.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: transfer, ...point }));
       fire("dragenter");
       const accepted = !fire("dragover");
       fire("drop");
       return !accepted;`,
      [...bytes],
    );
    assert.equal(refused, false, "V1 takes the dragged PNG");
    const dropped = await waitFor(async () => (await v1()).find((clip) => !before.has(clip.id)), { timeoutMs: 20000, message: "the dropped PNG's clip" });
    const stored = path.join(inputsFolder, expected);
    assert.deepEqual(readdirSync(inputsFolder).filter((name) => name.endsWith(".png")), [expected]);
    assert.deepEqual(readFileSync(stored), bytes);
    assert.equal(dropped.kind, "image");
    assert.equal(dropped.asset.projectPath, stored);
    assert.equal(dropped.source.type, "local");
    made.desktopClip = dropped;
  });

  it("packs V1 with the picture before the video when the video is dragged past the picture's middle", async () => {
    // The magnet orders a moved clip by its centre, and a start never goes below 0: the 1 s video at 0
    // has its centre left of any longer clip's, so the picture cannot be moved before it, but the
    // video can be moved after the picture.
    const video = await driver.findElement(By.css(`.timeline-clip[data-clip-id="${made.videoClip.id}"]`));
    const from = await clipBox(made.videoClip.id);
    const picture = await clipBox(made.pictureClip.id);
    const perSecond = (from.right - from.left) / made.videoClip.durationSeconds;
    const grabY = -Math.floor(from.height / 2) + 6;
    const target = Math.round(picture.left + (picture.right - picture.left) / 2 + 1.5 * perSecond);
    await driver.actions().move({ origin: video, x: 0, y: grabY }).press().move({ origin: video, x: 10, y: grabY })
      .move({ x: target, y: Math.round(from.top + 6), duration: 300 }).release().perform();
    const packed = await waitFor(async () => {
      const clips = [...(await v1())].sort((a, b) => a.startFrame - b.startFrame);
      return clips[0]?.id === made.pictureClip.id ? clips : null;
    }, { message: "the picture first on V1" }).catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify((await v1()).map(({ name, startFrame, durationFrames }) => ({ name, startFrame, durationFrames })))}`);
    });
    assert.deepEqual(packed.map((clip) => clip.id), [made.pictureClip.id, made.videoClip.id, made.desktopClip.id]);
    // Packed: each clip begins where the one before it ends, from 0.
    let end = 0;
    for (const clip of packed) {
      assert.equal(clip.startFrame, end, JSON.stringify(packed.map(({ name, startFrame, durationFrames }) => ({ name, startFrame, durationFrames }))));
      end = clip.startFrame + clip.durationFrames;
    }
    made.videoClip = packed[1];

    // Closer around the video (Ctrl+wheel zooms at the pointer), so its strip and waveform can be seen.
    const zoom = () => run(`return document.querySelector(".timeline-zoom-value").textContent`);
    const before = await zoom();
    await run(`const clip = document.querySelector('.timeline-clip[data-clip-id="' + arguments[0] + '"]').getBoundingClientRect();
      const grid = document.querySelector(".timeline-grid");
      for (let step = 0; step < 8; step += 1) {
        grid.dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true, ctrlKey: true, deltaY: -100, clientX: clip.left + clip.width / 2, clientY: clip.top + clip.height / 2 }));
      }`, made.videoClip.id);
    await waitFor(async () => (await zoom()) !== before, { message: "the zoomed timeline" });
    await shoot("editor-pictures-waveforms");
  });

  it("says the tracks are locked when a picture is wired while every video track is locked", async () => {
    const videoTracks = nonEmpty((await timeline()).tracks.filter((track) => track.kind === "video").map((track) => track.id), "the timeline's video tracks");
    const toggleLocks = async (label) => {
      for (const id of videoTracks) await (await driver.findElement(By.css(`.timeline-dock button[aria-label="${label} ${id}"]`))).click();
      await waitFor(async () => {
        const tracks = (await timeline()).tracks.filter((track) => videoTracks.includes(track.id));
        return tracks.length === videoTracks.length && tracks.every((track) => (track.locked === true) === (label === "Lock"));
      }, { message: `the video tracks after ${label}` });
    };
    await toggleLocks("Lock");
    const clipsBefore = (await v1()).length;
    await wirePictureOntoV1();
    await waitFor(async () => (await statusLine()) === "The tracks that take this are locked.", { message: "the locked tracks in the status line" }).catch(async (error) => {
      throw new Error(`${error.message}; status: "${await statusLine()}"`);
    });
    await shoot("wire-refused");
    assert.equal((await v1()).length, clipsBefore);
    await toggleLocks("Unlock");
  });

  it("shows the video clip's card in the Inspector", async () => {
    const clip = await driver.findElement(By.css(`.timeline-clip[data-clip-id="${made.videoClip.id}"]`));
    // The middle of a video clip is its volume line's area: the press goes on the name, above it.
    const box = await clip.getRect();
    await driver.actions().move({ origin: clip, x: 0, y: -Math.floor(box.height / 2) + 6 }).press().release().perform();

    await showPanelTab(driver, "Inspector");
    const rows = await waitFor(
      () => run(`const card = document.querySelector(".inspector-clip-card");
        return card && Object.fromEntries([...card.querySelectorAll(".inspector-row")].map((row) => [row.querySelector("dt").textContent, row.querySelector("dd").textContent]));`),
      { message: "the clip card" },
    );
    assert.equal(await run(`return document.querySelector(".inspector-clip-title").textContent`), "Timeline Clip");
    assert.equal(rows.Source, "Generated");
    assert.equal(rows.Type, "Video");
    assert.equal(rows.Track, "V1");
    await shoot("clip-card");
  });

  it("plays the video in the Preview panel with Space, pauses it with Space, and turns the frame portrait at 9:16", async () => {
    // The playhead goes to the video's start, where a press on the ruler snaps.
    const ruler = await driver.findElement(By.css(".timeline-ruler"));
    const rulerBox = await ruler.getRect();
    const video = await clipBox(made.videoClip.id);
    await driver.actions().move({ x: Math.round(video.left + 2), y: Math.round(rulerBox.y + rulerBox.height / 2) }).press().release().perform();
    await waitFor(async () => (await timeline()).playheadFrame === made.videoClip.startFrame, { message: "the playhead at the video's start" });
    await waitFor(() => run(`return !!document.querySelector(".preview-panel video")`), { message: "the video in the preview" });

    // Looping, the playback is still going whenever the second Space comes.
    await (await driver.findElement(By.css('.preview-panel button[aria-label="Loop playback"]'))).click();
    await (await driver.findElement(By.css(".preview-panel .preview-monitor"))).click();
    // Watched in the page, since the driver sees only the moments it asks at, and on the panel:
    // under load the playhead may leave the 1 s clip, whose element then goes, before a look.
    await run(`const from = document.querySelector(".preview-panel video").currentTime;
      window.__e2ePreview = { from, furthest: from };
      document.querySelector(".preview-panel").addEventListener("timeupdate", (event) => {
        if (!event.target.paused) window.__e2ePreview.furthest = Math.max(window.__e2ePreview.furthest, event.target.currentTime);
      }, true);`);
    const startedAt = (await timeline()).playheadSeconds;
    await driver.actions().sendKeys(" ").perform();
    await waitFor(() => run("return window.__e2ePreview.furthest > window.__e2ePreview.from"), { message: "the video's time to advance" }).catch(async (error) => {
      const seen = await run(`const video = document.querySelector(".preview-panel video");
        return { src: video?.src, paused: video?.paused, ready: video?.readyState, error: video?.error?.code ?? null, time: video?.currentTime, watch: window.__e2ePreview };`);
      throw new Error(`${error.message}: ${JSON.stringify(seen)}, playhead at ${(await timeline()).playheadSeconds} s`);
    });
    await waitFor(async () => (await timeline()).playheadSeconds > startedAt, { message: "the playhead to move" });
    await shoot("preview-playing");
    await driver.actions().sendKeys(" ").perform();
    await waitFor(() => run(`return !!document.querySelector('.preview-panel button[aria-label="Play"]') && (document.querySelector(".preview-panel video")?.paused ?? true)`), {
      message: "the pause",
    });
    const heldAt = (await timeline()).playheadSeconds;
    await nextFrame(driver);
    await nextFrame(driver);
    assert.equal((await timeline()).playheadSeconds, heldAt);

    const frame = () => run(`const box = document.querySelector(".preview-frame").getBoundingClientRect(); return { width: box.width, height: box.height, portrait: document.querySelector(".preview-frame").classList.contains("portrait") };`);
    const landscape = await frame();
    assert.ok(landscape.width > landscape.height && !landscape.portrait, JSON.stringify(landscape));
    await (await driver.findElement(By.css(".preview-panel select.preview-aspect option[value='9:16']"))).click();
    const portrait = await waitFor(async () => {
      const now = await frame();
      return now.portrait ? now : null;
    }, { message: "the portrait frame" });
    assert.ok(Math.abs(portrait.width / portrait.height - 9 / 16) < 0.02, JSON.stringify(portrait));
    assert.equal((await timeline()).aspectRatio, "9:16");
    await shoot("preview-portrait");
  });

  it("exports a 608 × 1080 MP4 as long as the arranged timeline, and it plays", async () => {
    // The render ends where the last clip ends, not at the end of the drawn axis.
    const { tracks, fps } = await timeline();
    const durationSeconds = Math.max(...tracks.flatMap((track) => track.clips.map((clip) => clip.startFrame + clip.durationFrames))) / fps;
    await (await driver.findElement(By.css(".timeline-dock .timeline-export-button"))).click();
    const step = () => run(`return document.querySelector(".timeline-export")?.dataset.step ?? null`);
    await waitFor(async () => (await step()) === "setup", { message: "the export dialog" });
    await clickButton(".timeline-export", "Export");
    await waitFor(async () => (await step()) === "done", { timeoutMs: 120000, message: "the done step" });
    await shoot("exported");
    const shown = await run(`return document.querySelector(".timeline-export code")?.textContent ?? null`);
    assert.equal(path.dirname(shown), path.join(outputsFolder, "exports"));
    assert.deepEqual(readdirSync(path.dirname(shown)), [path.basename(shown)]);
    const media = probeMedia(shown);
    const video = media.streams.find((stream) => stream.codec_type === "video");
    assert.equal(`${video.width}x${video.height}`, "608x1080");
    assert.ok(Math.abs(Number(media.format.duration) - durationSeconds) <= 1 / 24 + 1e-6, `${media.format.duration} s for ${durationSeconds} s`);
    await clickButton(".timeline-export", "Done");

    const played = await playToMiddle(driver, shown);
    assert.equal(played.error, undefined, JSON.stringify(played));
    assert.ok(Math.abs(played.duration - durationSeconds) < 0.1, JSON.stringify(played));
    assert.deepEqual(await playOnward(driver), { advanced: true });
  });
});
