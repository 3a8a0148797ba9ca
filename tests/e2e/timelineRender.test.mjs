// A timeline rendered from the page: a workflow folder with local media and
// one clip served by the cloud stand-in becomes an MP4 in the workflow's
// exports, which then plays in the page; a second render is cancelled.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import {
  gatedFfmpeg,
  invokeOkInPage,
  launchApp,
  makeHome,
  playToMiddle,
  probeMedia,
  saveScreenshot,
  startFakeCloud,
  waitFor,
} from "./lib/harness.mjs";
import { nonEmpty } from "./lib/nonEmpty.mjs";

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", ...args]);
describe("timeline render", () => {
  let home;
  let cloud;
  let app;
  let driver;
  let folder;
  let workflowPath;

  before(async () => {
    home = makeHome();
    cloud = await startFakeCloud();
    folder = path.join(home.root, "Documents", "Cut");
    mkdirSync(path.join(folder, "inputs"), { recursive: true });
    workflowPath = path.join(folder, "Cut.zvw");
    writeFileSync(workflowPath, JSON.stringify({ kind: "zuvi-studio.workflow", nodes: [], edges: [] }));
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=640x360:rate=30", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
      "-t", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path.join(folder, "inputs", "clip.mp4"));
    ffmpeg("-f", "lavfi", "-i", "smptebars=size=640x360", "-frames:v", "1", path.join(folder, "inputs", "still.png"));
    const remote = path.join(home.root, "remote.mp4");
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30", "-t", "1", "-c:v", "libx264", "-preset", "ultrafast",
      "-pix_fmt", "yuv420p", remote);
    await cloud.control("/__control/media", { name: "remote.mp4", path: remote, contentType: "video/mp4" });
    app = await launchApp({ home });
    driver = app.driver;
    await waitFor(() => driver.executeScript("return Boolean(window.__ZUVI_HOST__)"), { message: "the host bridge" });
    assert.equal((await invokeOkInPage(driver, "set_ffmpeg_path", { path: "/usr/bin/ffmpeg" })).source, "own");
  });

  after(async () => {
    await app?.quit();
    cloud?.stop();
    home?.remove();
  });

  /**
   * The work folders in the folder the workflow keeps them in, which a render
   * makes and leaves: without it, the render worked elsewhere, and a look
   * for leftovers here would find none whatever was left.
   */
  const workFolders = () => {
    const renders = path.join(folder, "outputs", ".zuvi", "temp", "renders");
    assert.ok(existsSync(renders), `${renders}, where a render keeps its work folder, was never made`);
    return readdirSync(renders);
  };
  const clip = (kind, name, asset, startSeconds, durationSeconds) => ({ kind, name, asset, startSeconds, durationSeconds });
  const local = (file) => ({ path: path.join(folder, "inputs", file) });

  // Starts a render through the page's bridge with a progress channel; the
  // driver runs one script at a time, so the answer is kept in the page and
  // polled for.
  const startRender = (timeline) =>
    driver.executeScript(
      `const host = window.__ZUVI_HOST__;
       const state = { fractions: [], answer: null };
       window.__e2eRender = state;
       const onProgress = new host.Channel((fraction) => state.fractions.push(fraction));
       host.invoke("render_timeline", { timeline: arguments[0], workflowPath: arguments[1], outputDir: null, onProgress })
         .then((value) => { state.answer = { ok: true, value }; }, (error) => { state.answer = { ok: false, error }; });`,
      timeline,
      workflowPath,
    );
  const renderState = () => driver.executeScript("return window.__e2eRender");
  const answerOf = async () => {
    await waitFor(async () => (await renderState()).answer !== null, { timeoutMs: 120000, message: "the render's answer" });
    const state = await renderState();
    return { ...state.answer, fractions: state.fractions };
  };
  const render = async (timeline) => {
    await startRender(timeline);
    return answerOf();
  };

  it("renders two tracks with a remote clip into the workflow's exports and plays the file", async () => {
    const timeline = {
      name: "Page Cut",
      aspectRatio: "16:9",
      durationSeconds: 4,
      fps: 30,
      resolution: "480p",
      tracks: [
        { kind: "video", clips: [clip("video", "Clip", local("clip.mp4"), 0, 2), clip("image", "Still", local("still.png"), 2, 1),
          clip("video", "Remote", { url: `${cloud.base}/media/remote.mp4` }, 3, 1)] },
        { kind: "audio", clips: [clip("audio", "Sound", local("clip.mp4"), 1, 2)] },
      ],
    };
    const reply = await render(timeline);
    assert.ok(reply.ok, JSON.stringify(reply.error));
    const exports = path.join(folder, "outputs", "exports");
    const { output } = reply.value;
    assert.equal(path.dirname(output.path), exports);
    assert.match(output.name, /^Page Cut_\d+\.mp4$/);
    assert.deepEqual(readdirSync(exports), [output.name]);

    // Progress moved forward within 0..1 and ended with one 1.
    const { fractions } = reply;
    assert.ok(fractions.length >= 2, JSON.stringify(fractions));
    assert.ok(fractions.every((f, i) => f >= 0 && f <= 1 && (i === 0 || f >= fractions[i - 1])), JSON.stringify(fractions));
    assert.equal(fractions.at(-1), 1);
    assert.equal(fractions.filter((f) => f === 1).length, 1);

    const media = probeMedia(output.path);
    const video = media.streams.find((s) => s.codec_type === "video");
    const audio = media.streams.find((s) => s.codec_type === "audio");
    assert.equal(video.codec_name, "h264");
    assert.equal(`${video.width}x${video.height}`, "854x480");
    assert.equal(audio.codec_name, "aac");
    assert.equal(Number(audio.sample_rate), 48000);
    assert.equal(audio.channels, 2);
    assert.ok(Math.abs(Number(media.format.duration) - 4) <= 0.1, media.format.duration);
    // The index precedes the media data, so the file starts playing at once.
    const head = readFileSync(output.path);
    assert.ok(head.indexOf("moov") < head.indexOf("mdat"), "moov after mdat");
    // No work folder is left.
    assert.deepEqual(workFolders(), []);

    const played = await playToMiddle(driver, output.path);
    assert.equal(played.error, undefined, JSON.stringify(played));
    assert.ok(Math.abs(played.duration - 4) <= 0.1, JSON.stringify(played));
    // Playback moves on from the middle. (The virtual display paints no video
    // frames, so the screenshot shows where the player sits.)
    const playing = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const video = document.getElementById("e2e-video");
      video.style.cssText = "position:fixed;left:40px;top:120px;width:640px;z-index:9999;outline:2px solid #fff";
      const from = video.currentTime;
      const timer = setTimeout(() => done({ error: "no time update", from }), 10000);
      video.addEventListener("timeupdate", () => {
        if (video.currentTime <= from) return;
        clearTimeout(timer);
        done({ width: video.videoWidth, height: video.videoHeight, advanced: true });
      });
      video.play().catch((error) => done({ error: String(error) }));`);
    assert.deepEqual(playing, { width: 854, height: 480, advanced: true });
    await saveScreenshot(driver, "timeline-render-playing");
  });

  it("cancels a running render from the page and leaves no file", async () => {
    // A render's runs report their progress: the first one waits at the gate.
    const gated = gatedFfmpeg(path.join(home.root, "gated-ffmpeg"), '*" -progress "*');
    assert.equal((await invokeOkInPage(driver, "set_ffmpeg_path", { path: gated.executable })).source, "own");
    const exportsBefore = readdirSync(path.join(folder, "outputs", "exports"));
    const long = {
      name: "Long Cut",
      aspectRatio: "16:9",
      durationSeconds: 120,
      fps: 30,
      resolution: "1080p",
      tracks: [{ kind: "video", clips: [clip("image", "Still", local("still.png"), 0, 120)] }],
    };
    await startRender(long);
    // Cancels once the render reported that it began and its FFmpeg run
    // started: held at the gate, it cannot have answered, however fast the
    // machine or the encoder.
    await waitFor(async () => (await renderState()).fractions.length > 0, { timeoutMs: 30000, message: "the render's first progress" });
    await waitFor(() => existsSync(gated.reached), { timeoutMs: 30000, message: "the render's FFmpeg run" });
    assert.equal((await renderState()).answer, null);
    nonEmpty(workFolders(), "the running render's work folder");
    assert.equal(await invokeOkInPage(driver, "cancel_timeline_render"), null);
    const reply = await answerOf();
    assert.equal(reply.ok, false);
    assert.equal(reply.error, "timeline-export:cancelled");
    assert.deepEqual(readdirSync(path.join(folder, "outputs", "exports")), exportsBefore);
    assert.deepEqual(workFolders(), []);
  });
});
