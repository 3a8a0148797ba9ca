// Generated media on the timeline, in the real window against the fake cloud,
// as a new user works: FFmpeg chosen on the settings page, an image node and
// a video node run in Hybrid mode, the video dragged from Outputs onto V1, its
// clip card read in the Inspector, the Preview panel played and paused with
// Space and turned portrait, and the export checked with ffprobe and played.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  callFrontEnd,
  invokeOkInPage,
  nextFrame,
  playOnward,
  playToMiddle,
  saveScreenshot,
  showPanelTab,
  startSignedInStudio,
  waitFor,
} from "./lib/harness.mjs";
import { dragOntoTrack, placeFromLibrary, runAndWait, typePrompt } from "./lib/workbench.mjs";

const SEEDANCE_ENTRY = '[data-entry-key="zuvi.video.seedance:seedance.2_0.standard"]';
const TEXT_TO_IMAGE_ENTRY = '[data-entry-key="zuvi.image.text_to_image:t2i.general.natural_b"]';

const probe = (file) =>
  JSON.parse(execFileSync("ffprobe", ["-v", "error", "-show_streams", "-show_format", "-of", "json", file], { encoding: "utf8" }));

describe("generated media on the timeline", () => {
  let studio;
  let driver;
  let outputsFolder;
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
    const hybrid = await driver.findElement(By.xpath("//nav[contains(@class,'mode-tabs')]/button[normalize-space(.)='Hybrid']"));
    await hybrid.click();
    await waitFor(async () => (await hybrid.getAttribute("class")).includes("active"), { message: "the Hybrid mode" });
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
    for (const label of ["Use Third-Party Models", "Enable NSFW Nodes"]) {
      const toggle = await waitFor(
        async () => (await driver.findElements(By.xpath(`//button[contains(@class,'settings-toggle')][.//span[normalize-space(.)='${label}']]`)))[0],
        { message: label },
      );
      await toggle.click();
      await waitFor(async () => (await toggle.getAttribute("class")).split(" ").includes("active"), { message: `${label} on` });
    }
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(() => run(`return document.querySelector(".settings-dialog") === null`), { message: "the settings closed" });
    await waitFor(() => run("return !!document.querySelector(arguments[0]) && !!document.querySelector(arguments[1])", SEEDANCE_ENTRY, TEXT_TO_IMAGE_ENTRY), {
      message: "the Seedance and Text to Image entries listed",
    });
  });

  it("runs a Text to Image node and a Seedance node into the draft's outputs", async () => {
    const state = await callFrontEnd(driver, "workflow.openState");
    const draft = state.draftPaths[state.activeWorkflowId];
    assert.ok(draft, JSON.stringify(state));
    outputsFolder = path.join(path.dirname(draft), "outputs");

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
    const streams = probe(made.video.path).streams.map((stream) => stream.codec_name).sort();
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
    await (await driver.findElement(By.css(".preview-panel .preview-monitor"))).click();
    // Watched in the page: the driver sees only the moments it asks at.
    await run(`const video = document.querySelector(".preview-panel video");
      window.__e2ePreview = { from: video.currentTime, furthest: video.currentTime };
      video.addEventListener("timeupdate", () => { window.__e2ePreview.furthest = Math.max(window.__e2ePreview.furthest, video.currentTime); });`);
    const startedAt = (await timeline()).playheadSeconds;
    await driver.actions().sendKeys(" ").perform();
    await waitFor(() => run("return window.__e2ePreview.furthest > window.__e2ePreview.from"), { message: "the video's time to advance" }).catch(async (error) => {
      const seen = await run(`const video = document.querySelector(".preview-panel video");
        return { src: video.src, paused: video.paused, ready: video.readyState, error: video.error?.code ?? null, time: video.currentTime, network: video.networkState, watch: window.__e2ePreview };`);
      throw new Error(`${error.message}: ${JSON.stringify(seen)} ${JSON.stringify(await timeline()).slice(0, 400)}`);
    });
    await waitFor(async () => (await timeline()).playheadSeconds > startedAt, { message: "the playhead to move" });
    await shoot("preview-playing");
    await driver.actions().sendKeys(" ").perform();
    await waitFor(() => run(`return document.querySelector(".preview-panel video").paused`), { message: "the pause" });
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
    const media = probe(shown);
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
