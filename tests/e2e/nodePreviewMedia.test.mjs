// The media area of canvas nodes in the real window, in a workflow package
// opened from the toolbar: a video shows its poster and loads nothing more
// until Play, then plays and seeks; an audio output draws its waveform and
// its spectrum moves while it plays; an edited text output changes its file.
// First, what the web engine itself allows for audio: decoding an asset URL
// and reading the samples of a playing element.
//
// Video frames are not painted under a virtual display, so playback is
// judged by the clock advancing. Long page work keeps its result on window
// and is polled: an asynchronous script would hold the session meanwhile.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { By, Key } from "selenium-webdriver";
import {
  callFrontEnd,
  invokeOkInPage,
  nextFrame,
  openPackageFromToolbar,
  saveScreenshot,
  startSignedInStudio,
  waitFor,
} from "./lib/harness.mjs";
import { completedNode } from "./lib/documentNodes.mjs";
import { NOTE, noteForRunner } from "./lib/runNotes.mjs";
import { seekPaused } from "./lib/pageSeek.mjs";

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", ...args]);

const STORY = "Once upon a time, a lighthouse kept its light.";
// How many times the audio probe plays a Blob of its own before the engine's
// lost reads of one fail it (see the probe).
const BLOB_PLAYS = 5;

/** A package with one output of each kind, all of them made here. */
function makePackage(folder) {
  const outputs = path.join(folder, "outputs");
  mkdirSync(path.join(folder, "inputs"), { recursive: true });
  mkdirSync(path.join(outputs, ".zuvi", "metadata", "outputs"), { recursive: true });
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", path.join(outputs, "clip.mp4"));
  ffmpeg("-f", "lavfi", "-i", "smptebars=size=320x180", "-frames:v", "1", path.join(outputs, "clip_thumbnail.png"));
  // A swelling tone: a waveform that is not flat, sound in every spectrum frame, and long
  // enough to be still playing when a loaded machine gets round to looking.
  ffmpeg("-f", "lavfi", "-i", "aevalsrc=0.9*sin(2*PI*440*t)*sin(PI*(t+1)/32)|0.9*sin(2*PI*880*t)*sin(PI*(t+1)/32):s=22050:d=30", path.join(outputs, "tone.wav"));
  ffmpeg("-f", "lavfi", "-i", "testsrc2=size=256x256", "-frames:v", "1", path.join(outputs, "still.png"));
  ffmpeg("-f", "lavfi", "-i", "testsrc2=size=1920x1080", "-frames:v", "1", path.join(outputs, "large.png"));
  writeFileSync(path.join(outputs, "story.txt"), STORY);
  const textMetadata = path.join(outputs, ".zuvi", "metadata", "outputs", "out-text.json");
  writeFileSync(textMetadata, JSON.stringify({ kind: "zuvi-studio.output-metadata", schemaVersion: "1.0", asset: { id: "out-text" } }));
  const document = {
    graph: {
      defaults: {},
      edges: [],
      nodes: [
        completedNode("nv", "zuvi.video.minimax_h3", "minimax.h3.nsfw", "out-clip", { x: 0, y: 0 }),
        completedNode("na", "zuvi.audio.suno_music", "suno.music", "out-tone", { x: 1000, y: 0 }),
        completedNode("ni", "zuvi.image.qwen_image_2_1", "qwen.image_2_1.nsfw", "out-still", { x: 0, y: 1000 }),
        completedNode("nt", "zuvi.text.gpt_5_5", "gpt.5_5.general", "out-text", { x: 1000, y: 1000 }),
        completedNode("nl", "zuvi.image.qwen_image_2_1", "qwen.image_2_1.nsfw", "out-large", { x: 0, y: 2000, width: 300 }),
      ],
      schemaVersion: "1.0",
    },
    assets: [
      { id: "out-clip", kind: "video", name: "clip.mp4", path: "outputs/clip.mp4", thumbnailPath: "outputs/clip_thumbnail.png" },
      { id: "out-tone", kind: "audio", name: "tone.wav", path: "outputs/tone.wav" },
      { id: "out-still", kind: "image", name: "still.png", path: "outputs/still.png", metadata: { prompt: "a test card" } },
      { id: "out-large", kind: "image", name: "large.png", path: "outputs/large.png" },
      {
        id: "out-text",
        kind: "text",
        name: "story.txt",
        path: "outputs/story.txt",
        metadataPath: "outputs/.zuvi/metadata/outputs/out-text.json",
        metadata: { outputText: STORY },
      },
    ],
    kind: "zuvi.workflow",
    savedAt: "2026-03-01T10:00:00.000Z",
    schemaVersion: "1.0",
  };
  const file = path.join(folder, "Media.zvw");
  writeFileSync(file, JSON.stringify(document, null, 2));
  return { file, outputs, textMetadata };
}

describe("node media previews", () => {
  let studio;
  let driver;
  let fixture;

  const run = (script, ...args) => driver.executeScript(script, ...args);
  // A workflow tab in the background keeps its canvas (hidden) with the same nodes: only the shown one counts.
  const SHOWN = `const shown = (id) => [...document.querySelectorAll('.graph-node[data-node-id="' + id + '"]')].find((node) => node.offsetParent !== null);`;
  /** Runs a script that reads the node as `area` (its first argument is the node id). */
  const inNode = (id, body, ...args) => run(`${SHOWN} const area = shown(arguments[0]); ${body}`, id, ...args);
  /** The element under the shown node, or null. */
  const findInNode = (id, selector) => inNode(id, "return area?.querySelector(arguments[1]) ?? null", selector);
  /** Brings a node to the canvas's top left corner at zoom 1, where its media are on screen. */
  const showNode = async (id) => {
    const { nodes } = await callFrontEnd(driver, "workflow.graph");
    const target = nodes.find((candidate) => candidate.id === id);
    await callFrontEnd(driver, "workflow.setViewport", { x: 40 - target.x, y: 40 - target.y, zoom: 1 });
    // The canvas draws the new viewport on a later render: until then the node
    // may sit where it was, or off screen, where a press would miss it.
    let placed = null;
    await waitFor(
      async () => {
        placed = await inNode(
          id,
          `if (!area?.querySelector(".graph-node-preview")) return null;
           const node = area.closest(".react-flow__node").getBoundingClientRect();
           const canvas = area.closest(".react-flow").getBoundingClientRect();
           return { left: node.left - canvas.left, top: node.top - canvas.top };`,
        );
        return placed !== null && Math.abs(placed.left - 40) <= 1 && Math.abs(placed.top - 40) <= 1;
      },
      { message: `the media area of ${id} at the canvas's top left corner` },
    ).catch((error) => {
      throw new Error(`${error.message}; node at ${JSON.stringify(placed)}`);
    });
  };
  const shoot = async (name) => {
    await nextFrame(driver);
    await saveScreenshot(driver, `node-preview-${name}`);
  };
  /** Starts page work that settles later; its outcome lands on window[key]. */
  const startInPage = (key, body, ...args) =>
    run(
      `const key = arguments[0]; window[key] = undefined;
       (async (...args) => { ${body} })(...arguments[1]).then(
         (value) => { window[key] = { ok: true, value }; },
         (error) => { window[key] = { ok: false, error: String(error) }; });`,
      key,
      args,
    );
  /** How page work started by startInPage ended: { ok, value } or { ok: false, error }. */
  const outcomeOf = (key, message, timeoutMs = 30000) =>
    waitFor(() => run("return window[arguments[0]] ?? null", key), { timeoutMs, message });
  const resultOf = async (key, message, timeoutMs) => {
    const result = await outcomeOf(key, message, timeoutMs);
    assert.ok(result.ok, `${message}: ${result.error}`);
    return result.value;
  };

  before(async () => {
    studio = await startSignedInStudio();
    driver = studio.driver;
    fixture = makePackage(path.join(studio.home.root, "Shared", "Media"));
    await waitFor(() => run("return !!document.querySelector('.canvas-shell[data-canvas-ready]')"), {
      timeoutMs: 25000,
      message: "the graph canvas",
    });
    await openPackageFromToolbar(driver, fixture.file);
    await waitFor(() => run("return !!document.querySelector('.canvas-shell[data-canvas-ready]')"), { message: "its canvas" });
  });

  after(async () => {
    await studio?.stop();
  });

  it("decodes an asset URL, and reads the samples of elements playing a Blob URL and an asset URL", async () => {
    const resolved = await invokeOkInPage(driver, "resolve_media_preview_path", { path: path.join(fixture.outputs, "tone.wav") });
    await startInPage(
      "__webkitDecode",
      `const [file, plays] = args;
       const assetUrl = window.__ZUVI_HOST__.toAssetUrl(file);
       const bytes = await (await fetch(assetUrl)).arrayBuffer();
       const decoded = await new OfflineAudioContext(1, 1, 44100).decodeAudioData(bytes.slice(0));
       // A Blob of its own for each click, so that a click made again never
       // meets what the engine made of the one before. Each is made and read
       // back whole before any click, as the studio's player has its Blob
       // long before Play: a misreading is then the engine's media loading
       // alone, never a Blob not yet taken up.
       const blobs = [];
       for (let made = 0; made < plays; made += 1) {
         const url = URL.createObjectURL(new Blob([bytes], { type: "audio/wav" }));
         const read = await (await fetch(url)).arrayBuffer();
         if (read.byteLength !== bytes.byteLength) throw new Error("a Blob read back " + read.byteLength + " bytes of " + bytes.byteLength);
         blobs.push(url);
       }
       const urls = {
         blob: () => blobs.shift(),
         asset: () => assetUrl,
         assetWithoutCors: () => assetUrl,
       };
       // An audio context runs only from a user's gesture: each probe starts from a click.
       for (const [name, url] of Object.entries(urls)) {
         const button = document.body.appendChild(document.createElement("button"));
         button.id = "probe-" + name;
         button.textContent = name;
         Object.assign(button.style, { position: "fixed", left: "420px", top: 200 + 40 * Object.keys(urls).indexOf(name) + "px", zIndex: 99999 });
         button.addEventListener("click", () => {
           window["__listen_" + name] = undefined;
           (async () => {
             const audio = new Audio();
             if (name === "asset") audio.crossOrigin = "anonymous";
             audio.src = url();
             const context = new AudioContext();
             const analyser = context.createAnalyser();
             analyser.fftSize = 256;
             const source = context.createMediaElementSource(audio);
             source.connect(analyser);
             source.connect(context.destination);
             await Promise.all([context.resume(), audio.play()]);
             const bins = new Uint8Array(analyser.frequencyBinCount);
             let loudest = 0;
             // A second and a half of the sound, counted on the element's own
             // clock: a busy machine plays it over a longer time, not less of
             // it. The bound only ends a playback that stalls.
             const until = performance.now() + 20000;
             while (audio.currentTime < 1.5 && !audio.ended && performance.now() < until) {
               await new Promise((resolve) => setTimeout(resolve, 50));
               analyser.getByteFrequencyData(bins);
               loudest = Math.max(loudest, ...bins);
             }
             const played = audio.currentTime;
             audio.pause();
             await context.close();
             return { loudest, played };
           })().then((value) => { window["__listen_" + name] = { ok: true, value }; }, (error) => { window["__listen_" + name] = { ok: false, error: String(error) }; });
         });
       }
       return { seconds: decoded.duration, channels: decoded.numberOfChannels };`,
      resolved,
      BLOB_PLAYS,
    );
    const decoded = await resultOf("__webkitDecode", "the decoded asset");
    assert.ok(Math.abs(decoded.seconds - 30) < 0.05, `decoded ${decoded.seconds} s`);
    assert.equal(decoded.channels, 2);
    // Now and then under load (in about one run in five, and in bursts that
    // fail several plays running) the web engine's media source, handed a
    // Blob's bytes whole at once after a seek, signals their end before it
    // passes them on: the parser gets nothing ("Could not determine type of
    // stream" or "different type" in its GStreamer log) and the element fails
    // with NotSupportedError. The Blob probe presses Play again then, up to
    // four times, spaced to outlast a burst, from a new click with a new
    // Blob, and the runner's summary counts each such play; a fifth failure,
    // or any other, fails. The asset sources come from the studio's own asset
    // server, whose faults no second play may hide: they fail on their first.
    const listen = async (name) => {
      for (let attempt = 1; ; attempt += 1) {
        await (await driver.findElement(By.id(`probe-${name}`))).click();
        const result = await outcomeOf(`__listen_${name}`, `the ${name} probe`);
        if (result.ok) return result.value;
        assert.ok(name === "blob" && attempt < BLOB_PLAYS && /^NotSupportedError/.test(result.error), `the ${name} probe, play ${attempt}: ${result.error}`);
        noteForRunner(NOTE.blobReplay, `the blob probe, play ${attempt}: ${result.error}`);
        console.log(`the ${name} probe failed on play ${attempt} (${result.error}); played again`);
        // The misreadings come in bursts on a busy machine: a press at once
        // would meet the same burst.
        await sleep(2000);
      }
    };
    const heard = {};
    for (const name of ["blob", "asset", "assetWithoutCors"]) heard[name] = await listen(name);
    await run(`for (const button of document.querySelectorAll("[id^=probe-]")) button.remove();`);
    console.log(`web engine audio: ${JSON.stringify({ decoded, heard })}`);
    for (const name of ["blob", "asset"]) {
      assert.ok(heard[name].played > 0.5, `${name} played ${heard[name].played} s`);
      assert.ok(heard[name].loudest > 0, `${name} gave samples`);
    }
  });

  it("shows a video's poster and no video until Play, then plays and seeks to its middle", async () => {
    await showNode("nv");
    await waitFor(() => inNode("nv", `return area.querySelector(".graph-node-video-poster img")?.complete === true`), { message: "the poster" });
    const before = await inNode(
      "nv",
      `return { poster: area.querySelector(".graph-node-video-poster img").src, videos: area.querySelectorAll("video").length };`,
    );
    assert.match(decodeURIComponent(before.poster), /clip_thumbnail\.png$/);
    assert.equal(before.videos, 0);
    await shoot("video-poster-en");

    await (await findInNode("nv", 'button[aria-label="Play video"]')).click();
    const started = await waitFor(
      () => inNode("nv", `const video = area.querySelector("video"); return video && video.currentTime > 0.3 ? video.currentTime : null;`),
      { message: "the video playing" },
    );
    assert.ok(started > 0.3);
    await startInPage(
      "__seekMiddle",
      `${SHOWN}
       const video = shown(args[0]).querySelector("video");
       // Paused first, as seekPaused does: on a busy machine a playing clip runs on between the seek and its event.
       const { hung } = await (${seekPaused.toString()})(video, video.duration / 2, 20000);
       return { duration: video.duration, time: video.currentTime, src: video.currentSrc, hung };`,
      "nv",
    );
    const seek = await resultOf("__seekMiddle", "the seek", 70000);
    if (seek.hung) noteForRunner(NOTE.seekAgain, `the video, at ${seek.time.toFixed(2)} s: ${JSON.stringify(seek.hung)}`);
    assert.ok(Math.abs(seek.duration - 4) < 0.1, `duration ${seek.duration}`);
    assert.ok(Math.abs(seek.time - seek.duration / 2) < 0.3, `at ${seek.time}`);
    assert.match(seek.src, /^(blob:|http:\/\/asset\.localhost)/);
    await shoot("video-playing-en");
  });

  it("draws the audio's waveform from its samples, and the spectrum moves while it plays", async () => {
    await showNode("na");
    const waveform = await waitFor(
      () =>
        inNode(
          "na",
          `const lines = [...area.querySelectorAll(".graph-node-audio-waveform line:not(.graph-node-audio-midline):not(.graph-node-audio-marker)")];
           const tops = lines.map((line) => Number(line.getAttribute("y1")));
           return tops.some((top) => top < 45) ? { peaks: lines.length, highest: Math.min(...tops) } : null;`,
        ),
      { timeoutMs: 20000, message: "a waveform with peaks" },
    );
    assert.ok(waveform.peaks >= 160 && waveform.peaks <= 720, `${waveform.peaks} peaks`);
    assert.ok(waveform.highest < 10, `the loudest peak reaches ${waveform.highest}`);

    await (await findInNode("na", 'button[aria-label="Play audio"]')).click();
    const bars = () => inNode("na", `return [...area.querySelectorAll(".graph-node-audio-bars span")].map((bar) => bar.style.transform).join(",")`);
    const seen = new Set();
    await waitFor(
      async () => {
        seen.add(await bars());
        return seen.size >= 3;
      },
      { timeoutMs: 10000, intervalMs: 150, message: "the spectrum bars moving" },
    );
    const playing = await inNode("na", `const audio = area.querySelector("audio"); return { time: audio.currentTime, paused: audio.paused }`);
    assert.ok(playing.time > 0 && !playing.paused, `playing at ${playing.time} s`);
    await shoot("audio-playing-en");
    await (await findInNode("na", 'button[aria-label="Pause audio"]')).click();
  });

  it("writes an edited text output over its file under outputs and rewrites its metadata document", async () => {
    await showNode("nt");
    // The box takes the output's text from the outputs store, which may reach it after the node is drawn.
    let shownText = null;
    const box = await waitFor(
      async () => {
        const found = await findInNode("nt", ".graph-node-text-box");
        shownText = found === null ? null : await found.getAttribute("value");
        return shownText === STORY ? found : null;
      },
      { message: "the text output's box holding its text" },
    ).catch((error) => {
      throw new Error(`${error.message}; shown: ${JSON.stringify(shownText)}`);
    });
    await box.click();
    await box.sendKeys(Key.END, " The end.");
    await shoot("text-editing-en");
    // Leaving the box writes it.
    await run("document.activeElement.blur()");
    const expected = `${STORY} The end.`;
    await waitFor(() => readFileSync(path.join(fixture.outputs, "story.txt"), "utf8") === expected, { message: "the edited file" });
    await waitFor(() => readFileSync(fixture.textMetadata, "utf8").includes("The end."), { message: "the rewritten metadata document" });
    const document = JSON.parse(readFileSync(fixture.textMetadata, "utf8"));
    assert.equal(document.kind, "zuvi-studio.output-metadata");
    assert.equal(document.asset.metadata.outputText, expected);
  });

  it("shows a large picture as a copy sized to the zoom, made again when the zoom passes a step", async () => {
    await showNode("nl");
    /** The shown picture's pixel width once it is loaded, with its box's CSS width. */
    const shownAt = (zoom) =>
      waitFor(
        async () => {
          await callFrontEnd(driver, "workflow.setViewport", { x: 40, y: 40 - 2000 * zoom, zoom });
          return inNode(
            "nl",
            `const img = area?.querySelector("img.graph-node-image");
             if (!img?.complete || img.naturalWidth === 0) return null;
             const box = Math.ceil(img.parentElement.clientWidth / 64) * 64;
             return img.naturalWidth === Math.ceil(box * devicePixelRatio * arguments[1]) ? { width: img.naturalWidth, height: img.naturalHeight, box } : null;`,
            zoom >= 1.01 ? 2 : zoom > 0.5 ? 1 : 0.5,
          );
        },
        { timeoutMs: 15000, message: `the copy for zoom ${zoom}` },
      );
    const near = await shownAt(0.8);
    // The original is 1920 x 1080: what is shown is a copy of the same shape.
    assert.ok(near.width < 1920, `${near.width} px wide`);
    assert.equal(near.height, Math.round((1080 * near.width) / 1920));
    await shoot("large-zoom-0.8");
    const closer = await shownAt(1.5);
    assert.equal(closer.width, near.width * 2);
    await shoot("large-zoom-1.5");
  });

  it("draws each media kind in both languages", async () => {
    const playLabels = { en: "Play audio", "zh-Hant": "播放音訊" };
    for (const language of ["en", "zh-Hant"]) {
      await callFrontEnd(driver, "settings.setLanguage", language);
      for (const [id, kind] of [["nv", "video"], ["na", "audio"], ["ni", "image"], ["nt", "text"]]) {
        await showNode(id);
        if (kind === "image") {
          await waitFor(() => inNode(id, `return area.querySelector("img.graph-node-image")?.complete === true`), { message: "the image" });
        }
        if (kind === "audio") {
          // The node is drawn again in the new language on a render of its own.
          let label = null;
          await waitFor(
            async () => {
              label = await inNode(id, `return area.querySelector(".graph-node-audio-row button")?.getAttribute("aria-label") ?? null`);
              return label === playLabels[language];
            },
            { message: `the play button labelled "${playLabels[language]}"` },
          ).catch((error) => {
            throw new Error(`${error.message}; labelled: ${JSON.stringify(label)}`);
          });
        }
        await shoot(`${kind}-${language}`);
      }
    }
    await callFrontEnd(driver, "settings.setLanguage", "en");
  });
});
