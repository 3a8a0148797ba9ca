// A signed-in studio in Hybrid mode with a small package open (two outputs,
// a picture in a sub-folder, a sound), and the page places that the real
// pointer drags between: Outputs tiles, Files rows, the drawn canvas, the
// timeline's tracks.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import {
  callFrontEnd,
  chooseHybridMode,
  ffmpeg,
  invokeOkInPage,
  openPackageFromToolbar,
  saveScreenshot,
  screenshotter,
  startSignedInStudio,
  waitFor,
} from "./harness.mjs";
import { dragTakenBy, dragsSeen, drawn, pointIn, pointerDrag, watchDrags } from "./pointer.mjs";

/** Script bodies answering the places drags start and end at. */
export const places = {
  tile: (name) => `return document.querySelector('.outputs-panel .output-tile[aria-label="${name}"]');`,
  row: (name) =>
    `return [...document.querySelectorAll(".project-tree-row")].find((element) => element.querySelector(".project-tree-name")?.textContent === ${JSON.stringify(name)});`,
  // Each workflow tab keeps a canvas of its own, of the same graph; only the active one is drawn.
  pane: drawn(".canvas-shell .react-flow__pane"),
  sourceHandle: (nodeId) => drawn(`.react-flow__handle.source[data-nodeid="${nodeId}"]`),
  prompt: (nodeId) => drawn(`#prompt-${nodeId}`),
  libraryEntry: (key) => `return document.querySelector('[data-entry-key="${key}"]');`,
  track: (id) => `return document.querySelector('.timeline-track[data-track-id="${id}"]');`,
  clip: (id) => `return document.querySelector('.timeline-clip[data-clip-id="${id}"]');`,
  directorLane: `return document.querySelector(".timeline-director-lane");`,
};

/**
 * Starts the studio on the package "Reel": outputs/one.mp4 (2 s with sound),
 * outputs/still.png, shots/frame.png and rain.wav (2 s), with FFmpeg set up.
 */
export async function startDragStudio(screenshotPrefix) {
  const studio = await startSignedInStudio();
  const { driver } = studio;
  const folder = path.join(studio.home.root, "Documents", "Reel");
  const outputs = path.join(folder, "outputs");
  for (const dir of [outputs, path.join(folder, "inputs"), path.join(folder, "shots")]) mkdirSync(dir, { recursive: true });
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=24", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
    "-t", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path.join(outputs, "one.mp4"));
  ffmpeg("-f", "lavfi", "-i", "smptebars=size=320x180", "-frames:v", "1", path.join(outputs, "still.png"));
  ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x180", "-frames:v", "1", path.join(folder, "shots", "frame.png"));
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000", "-t", "2", path.join(folder, "rain.wav"));
  writeFileSync(
    path.join(folder, "Reel.zvw"),
    JSON.stringify({ graph: { defaults: {}, edges: [], nodes: [], schemaVersion: "1.0" }, assets: [], kind: "zuvi.workflow", schemaVersion: "1.0" }),
  );
  try {
    assert.equal((await invokeOkInPage(driver, "set_ffmpeg_path", { path: "/usr/bin/ffmpeg" })).source, "own");
    await chooseHybridMode(driver);
    await openPackageFromToolbar(driver, path.join(folder, "Reel.zvw"));
    await waitFor(() => driver.executeScript("return !!document.querySelector('.canvas-shell[data-canvas-ready]') && !!document.querySelector('.timeline-dock')"), {
      timeoutMs: 25000,
      message: "the canvas and the timeline",
    });
  } catch (error) {
    await studio.stop();
    throw error;
  }

  const run = (script, ...args) => driver.executeScript(script, ...args);
  const status = () => run(`return document.querySelector(".status-message")?.textContent ?? null`);
  const shoot = screenshotter(driver, screenshotPrefix);
  const tracks = async () => (await callFrontEnd(driver, "timeline.state")).timeline.tracks;

  return {
    ...studio,
    folder,
    run,
    status,
    shoot,
    graph: () => callFrontEnd(driver, "workflow.graph"),
    tracks,
    clipsOf: async (trackId) => (await tracks()).find((track) => track.id === trackId)?.clips ?? [],

    /** A point on the drawn canvas at fractions of its size, moved down past any node there. */
    async freePaneAt(fx, fy) {
      const point = await pointIn(driver, places.pane, fx, fy);
      return run(
        `const [point] = arguments;
         const boxes = [...document.querySelectorAll(".react-flow__node")].map((node) => node.getBoundingClientRect()).filter((box) => box.width > 0);
         const inside = (y) => boxes.some((box) => point.x >= box.left - 10 && point.x <= box.right + 10 && y >= box.top - 10 && y <= box.bottom + 10);
         let y = point.y;
         while (inside(y)) y += 20;
         return { x: point.x, y };`,
        point,
      );
    },

    /** A point on a track right of its last clip, so that a drop there lands in free time. */
    freePointOn: (trackId) =>
      run(
        `const lane = document.querySelector('.timeline-track[data-track-id="${trackId}"]').getBoundingClientRect();
         const grid = document.querySelector(".timeline-grid").getBoundingClientRect();
         const ends = [...document.querySelectorAll('.timeline-track[data-track-id="${trackId}"] .timeline-clip')].map((clip) => clip.getBoundingClientRect().right);
         return { x: Math.round(Math.min(grid.right - 20, Math.max(lane.left + 60, ...ends.map((end) => end + 60)))), y: Math.round(lane.top + lane.height / 2) };`,
      ),

    /**
     * Drags with the real pointer from `from` to `to` (page points, `to`
     * maybe a path), hovering over the target until it takes the drag when
     * `onto` (a script body answering the target) is given; waits for
     * `until` and, on a time-out, keeps a screenshot and says which drag
     * events the page saw.
     */
    async drag(from, to, { onto, until, message }) {
      await watchDrags(driver);
      await pointerDrag(from, to, onto === undefined ? {} : { until: dragTakenBy(driver, onto) });
      return waitFor(until, { timeoutMs: 15000, message }).catch(async (error) => {
        await saveScreenshot(driver, `${screenshotPrefix}-failed-${message.replace(/[^a-z0-9]+/gi, "-")}`);
        throw new Error(`${error.message}; drags seen: ${JSON.stringify(await dragsSeen(driver))}; status: ${await status()}`);
      });
    },
  };
}
