// Dragging a timeline clip in the real window, two figures measured in one
// run with the compared cases taking turns:
// - the median frame time while the first clip of the main track is dragged
//   along it among 400 clips on four tracks against 40. Every pointer move
//   writes the store and packs the track, so the figure is what drawing and
//   packing the other clips costs. Target: 400 within 1.5x of 40.
// - the same drag among 200 video clips that show thumbnail strips and
//   waveforms (made by the media cache from real files) against the same 200
//   clips without media, zoomed in so that clips draw several strip cells.
//   Target: within 1.25x.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { callFrontEnd, chooseHybridMode, invokeOkInPage, startSignedInStudio, waitFor } from "../tests/e2e/lib/harness.mjs";
import { median } from "./lib/panFrames.mjs";
import { loadAverage, ratioLine } from "./lib/verdict.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const FRAMES = Number(process.env.FRAMES ?? 120);
const TRACKS = [
  ["V2", "video"],
  ["V1", "video"],
  ["A1", "audio"],
  ["A2", "audio"],
];

function timelineOf(count) {
  const perTrack = count / TRACKS.length;
  const tracks = TRACKS.map(([id, kind]) => ({
    id,
    kind,
    name: id,
    clips: Array.from({ length: perTrack }, (_, index) => ({
      id: `${id}-${index}`,
      kind,
      name: `${id} ${index}`,
      asset: { kind, path: `/media/${id}-${index}.${kind === "audio" ? "wav" : "mp4"}` },
      startSeconds: index,
      durationSeconds: 1,
    })),
  }));
  return { id: "timeline", name: "Bench", aspectRatio: "16:9", resolution: "720p", fps: 24, durationSeconds: perTrack, playheadSeconds: 0, tracks, directorClips: [] };
}

// Runs in the page: a press on V1's first clip, then a move of a few pixels every frame; answers the frame intervals.
const DRAG_SCRIPT = `
  const [frames, done] = [arguments[0], arguments[arguments.length - 1]];
  const clip = document.querySelector('.timeline-track[data-track-id="V1"] .timeline-clip');
  const box = clip.getBoundingClientRect();
  const start = { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  const pointer = (type, target, x) => target.dispatchEvent(new PointerEvent(type, {
    bubbles: true, cancelable: true, clientX: x, clientY: start.y, button: 0, buttons: type === "pointerup" ? 0 : 1, pointerId: 1, isPrimary: true,
  }));
  pointer("pointerdown", clip, start.x);
  const times = [];
  let step = 0;
  const tick = (now) => {
    times.push(now);
    if (step === frames) {
      pointer("pointerup", window, start.x + step * 3);
      const first = document.querySelector('.timeline-track[data-track-id="V1"] .timeline-clip').dataset.clipId;
      done({ intervals: times.slice(1).map((time, index) => time - times[index]), moved: first !== clip.dataset.clipId });
      return;
    }
    step += 1;
    pointer("pointermove", window, start.x + step * 3);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
`;

const MEDIA_CLIPS = 200;
const MEDIA_FILES = 20;
const MEDIA_TRACKS = ["V4", "V3", "V2", "V1"];
const MEDIA_SECONDS = 2;
// Ctrl+wheel steps of 1.14 each: about 8x, so a 2 s clip draws three strip cells.
const ZOOM_STEPS = 16;

/** Short H.264/AAC files of their own, so that each asks the media cache for a strip and peaks. */
function makeMediaFiles(folder) {
  mkdirSync(folder, { recursive: true });
  return Array.from({ length: MEDIA_FILES }, (_, index) => {
    const file = path.join(folder, `clip-${index}.mp4`);
    execFileSync("ffmpeg", [
      "-y", "-hide_banner", "-loglevel", "error",
      "-f", "lavfi", "-i", `testsrc=size=320x180:rate=24,hue=h=${index * 18}`,
      "-f", "lavfi", "-i", `aevalsrc=0.6*sin(2*PI*${220 + index * 30}*t)*sin(PI*t):s=22050`,
      "-t", String(MEDIA_SECONDS), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", file,
    ]);
    return file;
  });
}

function mediaTimelineOf(files) {
  const perTrack = MEDIA_CLIPS / MEDIA_TRACKS.length;
  const tracks = MEDIA_TRACKS.map((id, trackIndex) => ({
    id,
    kind: "video",
    name: id,
    clips: Array.from({ length: perTrack }, (_, index) => {
      const clip = { id: `${id}-${index}`, kind: "video", name: `${id} ${index}`, startSeconds: index * MEDIA_SECONDS, durationSeconds: MEDIA_SECONDS };
      if (files !== null) clip.asset = { kind: "video", path: files[(trackIndex * perTrack + index) % files.length] };
      return clip;
    }),
  }));
  return { id: "timeline", name: "Bench", aspectRatio: "16:9", resolution: "720p", fps: 24, durationSeconds: perTrack * MEDIA_SECONDS, playheadSeconds: 0, tracks, directorClips: [] };
}

// Runs in the page: Ctrl+wheel up over the lanes, one step a frame.
const ZOOM_SCRIPT = `
  const [steps, done] = [arguments[0], arguments[arguments.length - 1]];
  const grid = document.querySelector('.timeline-dock .timeline-grid');
  const box = grid.getBoundingClientRect();
  let step = 0;
  const tick = () => {
    if (step === steps) return done(grid.querySelector('.timeline-content').style.width);
    step += 1;
    grid.dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true, ctrlKey: true, deltaY: -100, clientX: box.left + 1, clientY: box.top + 10 }));
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
`;

// Answers how many clips the lanes show, and of those how many show strip
// cells and how many a drawn waveform. Clips far off the view draw neither.
const MEDIA_SHOWN_SCRIPT = `
  const view = document.querySelector('.timeline-dock .timeline-grid').getBoundingClientRect();
  const clips = [...document.querySelectorAll('.timeline-dock .timeline-clip')].filter((clip) => {
    const box = clip.getBoundingClientRect();
    return box.right > view.left && box.left < view.right;
  });
  return {
    inView: clips.length,
    strips: clips.filter((clip) => clip.querySelector('.clip-strip-cell')).length,
    waveforms: clips.filter((clip) => clip.querySelector('.clip-waveform path')).length,
    cells: clips.reduce((sum, clip) => sum + clip.querySelectorAll('.clip-strip-cell').length, 0),
  };
`;

// The editor asks the media cache about every clip's file; those answers
// (failures, for the made-up paths of the first run) must not land mid-drag.
async function settledFrame(driver) {
  await waitFor(() => driver.executeScript("return document.querySelectorAll('.timeline-dock .clip-media-preparing').length === 0"), {
    timeoutMs: 180000,
    message: "the media cache answers",
  });
  await driver.executeAsyncScript("const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => done()), 500);");
}

async function dragIntervals(driver) {
  const result = await driver.executeAsyncScript(DRAG_SCRIPT, FRAMES);
  if (!result.moved) throw new Error("the drag did not move the clip past its neighbours");
  return result.intervals;
}

console.log(`${ROUNDS} alternating rounds of ${FRAMES} frames; load at start ${loadAverage()}`);
const studio = await startSignedInStudio();
try {
  const { driver } = studio;
  // On a busy machine 120 frames can outlast the harness's 30 s script limit.
  await driver.manage().setTimeouts({ script: 300000 });
  const files = makeMediaFiles(path.join(studio.home.root, "bench-media"));
  // Known before the editor first asks for the status, so no setup dialog interrupts.
  await invokeOkInPage(driver, "set_ffmpeg_path", { path: "/usr/bin/ffmpeg" });
  await chooseHybridMode(driver);
  await waitFor(() => driver.executeScript("return !!document.querySelector('.timeline-dock .timeline-grid')"), { message: "the timeline" });

  const intervals = { 40: [], 400: [] };
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const count of [40, 400]) {
      await callFrontEnd(driver, "timeline.loadTimeline", timelineOf(count));
      await settledFrame(driver);
      intervals[count].push(...(await dragIntervals(driver)));
    }
  }
  const small = median(intervals[40]);
  const large = median(intervals[400]);
  console.log(`median frame while dragging a clip:  40 clips ${small.toFixed(2)} ms   400 clips ${large.toFixed(2)} ms`);
  console.log(ratioLine("400 / 40", large / small, 1.5));

  const media = { bare: [], shown: [] };
  let shown = null;
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const variant of ["bare", "shown"]) {
      await callFrontEnd(driver, "timeline.loadTimeline", mediaTimelineOf(variant === "shown" ? files : null));
      // The view outlives a load of a timeline as long; zoomed once, it stays.
      if (round === 0 && variant === "bare") await driver.executeAsyncScript(ZOOM_SCRIPT, ZOOM_STEPS);
      if (variant === "shown") {
        shown = await waitFor(async () => {
          const counts = await driver.executeScript(MEDIA_SHOWN_SCRIPT);
          return counts.inView > 0 && counts.strips === counts.inView && counts.waveforms === counts.inView ? counts : null;
        }, { timeoutMs: 180000, message: "strips and waveforms on every clip in view" });
      }
      await settledFrame(driver);
      media[variant].push(...(await dragIntervals(driver)));
    }
  }
  const bare = median(media.bare);
  const drawn = median(media.shown);
  console.log(`median frame while dragging among ${MEDIA_CLIPS} video clips (${shown.inView} in view, ${shown.cells} strip cells there):  without media ${bare.toFixed(2)} ms   with strips and waveforms ${drawn.toFixed(2)} ms`);
  console.log(ratioLine("with / without media", drawn / bare, 1.25));
} finally {
  await studio.stop();
}
