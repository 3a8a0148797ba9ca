// Panning a canvas of 60 nodes that show their results (20 pictures, 20
// videos with posters, 20 audio players with waveforms and spectra) at zoom
// 1, against the same graph at zoom 0.6 where the nodes show only their
// kind's icon, in one run with the two taking turns. The figure is what the
// media areas cost while the view moves. Target: within 1.5x.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { callFrontEnd, startSignedInStudio, waitFor } from "../tests/e2e/lib/harness.mjs";
import { completedNode } from "../tests/e2e/lib/documentNodes.mjs";
import { median, panFrames } from "./lib/panFrames.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const FRAMES = Number(process.env.FRAMES ?? 120);
const PER_KIND = 20;
const ffmpeg = (...args) => execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", ...args]);

/** One picture, clip, poster and tune per node, so that no two nodes share a decoded file. */
function makeMedia(folder) {
  mkdirSync(folder, { recursive: true });
  ffmpeg("-f", "lavfi", "-i", "testsrc2=size=512x288:rate=25", "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", path.join(folder, "clip.mp4"));
  const files = [];
  for (let index = 0; index < PER_KIND; index += 1) {
    const picture = path.join(folder, `picture-${index}.png`);
    const poster = path.join(folder, `clip-${index}_thumbnail.png`);
    const tune = path.join(folder, `tune-${index}.wav`);
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=768x432:rate=1", "-vf", `hue=h=${index * 18}`, "-frames:v", "1", picture);
    ffmpeg("-f", "lavfi", "-i", "smptehdbars=size=512x288", "-vf", `hue=h=${index * 18}`, "-frames:v", "1", poster);
    ffmpeg("-f", "lavfi", "-i", `sine=frequency=${220 + index * 20}:duration=20`, "-ar", "44100", "-ac", "2", tune);
    files.push({ picture, poster, tune });
  }
  return files;
}

function graphAndOutputs(files, folder) {
  const nodes = [];
  const outputs = [];
  files.forEach(({ picture, poster, tune }, index) => {
    const x = index * 360;
    nodes.push(completedNode(`image-${index}`, "zuvi.image.qwen_image_2_1", "qwen.image_2_1.nsfw", `out-image-${index}`, { x, y: 0, width: 300, previewHeight: 180 }));
    nodes.push(completedNode(`video-${index}`, "zuvi.video.minimax_h3", "minimax.h3.nsfw", `out-video-${index}`, { x, y: 420, width: 300, previewHeight: 180 }));
    nodes.push(completedNode(`audio-${index}`, "zuvi.audio.suno_music", "suno.music", `out-audio-${index}`, { x, y: 840, width: 300, previewHeight: 180 }));
    outputs.push({ id: `out-image-${index}`, kind: "image", name: path.basename(picture), path: picture });
    outputs.push({
      id: `out-video-${index}`,
      kind: "video",
      name: `clip-${index}.mp4`,
      path: path.join(folder, "clip.mp4"),
      thumbnailPath: poster,
    });
    outputs.push({ id: `out-audio-${index}`, kind: "audio", name: path.basename(tune), path: tune });
  });
  return { graph: { defaults: {}, edges: [], nodes, schemaVersion: "1.0" }, outputs };
}


const studio = await startSignedInStudio();
try {
  const { driver } = studio;
  await waitFor(() => driver.executeScript("return !!document.querySelector('.canvas-shell[data-canvas-ready]')"), {
    timeoutMs: 25000,
    message: "the canvas",
  });
  // The media live in the draft workflow's folder, as a run's results would.
  const workflow = await waitFor(() => callFrontEnd(driver, "workflow.getActiveWorkflowPath"), { message: "the draft workflow" });
  const folder = path.join(path.dirname(workflow), "outputs", "bench");
  const { graph, outputs } = graphAndOutputs(makeMedia(folder), folder);
  for (const output of outputs) await callFrontEnd(driver, "outputs.addOutput", output);
  await callFrontEnd(driver, "workflow.loadGraph", graph);
  const settle = () => driver.executeAsyncScript("const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => done()), 1500);");

  const cases = { media: { zoom: 1, count: 0 }, icons: { zoom: 0.6, count: 0 } };
  const intervals = { media: [], icons: [] };
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const [name, { zoom }] of Object.entries(cases)) {
      await callFrontEnd(driver, "workflow.setViewport", { x: 40, y: 40, zoom });
      await settle();
      intervals[name].push(...(await panFrames(driver, FRAMES)));
      cases[name].count = await driver.executeScript(
        `const shell = [...document.querySelectorAll(".canvas-shell")].find((element) => element.offsetParent !== null);
         return shell.querySelectorAll(".graph-node-preview:is(.image-result, .video-result, .audio-result)").length;`,
      );
    }
  }
  if (cases.media.count === 0) throw new Error("no media were shown at zoom 1");
  if (cases.icons.count !== 0) throw new Error("media were shown at zoom 0.6 with previews off");
  const media = median(intervals.media);
  const icons = median(intervals.icons);
  console.log(`median frame while panning 60 nodes: zoom 1 with media ${media.toFixed(2)} ms   zoom 0.6 icons only ${icons.toFixed(2)} ms`);
  console.log(`media / icons: ${(media / icons).toFixed(2)}x (target <= 1.5x)`);
} finally {
  await studio.stop();
}
