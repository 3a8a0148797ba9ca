// Dragging a timeline clip in the real window: the median frame time while
// the first clip of the main track is dragged along it among 400 clips on
// four tracks against 40, measured in one run with the two taking turns.
// Every pointer move writes the store and packs the track, so the figure is
// what drawing and packing the other clips costs. Target: 400 within 1.5x of 40.
import { By } from "selenium-webdriver";
import { callFrontEnd, startSignedInStudio, waitFor } from "../tests/e2e/lib/harness.mjs";
import { median } from "./lib/panFrames.mjs";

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

const studio = await startSignedInStudio();
try {
  const { driver } = studio;
  const hybrid = await driver.findElement(By.xpath("//nav[contains(@class,'mode-tabs')]/button[normalize-space(.)='Hybrid']"));
  await hybrid.click();
  await waitFor(() => driver.executeScript("return !!document.querySelector('.timeline-dock .timeline-grid')"), { message: "the timeline" });
  const intervals = { 40: [], 400: [] };
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const count of [40, 400]) {
      await callFrontEnd(driver, "timeline.loadTimeline", timelineOf(count));
      await driver.executeAsyncScript("const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => done()), 500);");
      const result = await driver.executeAsyncScript(DRAG_SCRIPT, FRAMES);
      if (!result.moved) throw new Error("the drag did not move the clip past its neighbours");
      intervals[count].push(...result.intervals);
    }
  }
  const small = median(intervals[40]);
  const large = median(intervals[400]);
  console.log(`median frame while dragging a clip:  40 clips ${small.toFixed(2)} ms   400 clips ${large.toFixed(2)} ms`);
  console.log(`400 / 40: ${(large / small).toFixed(2)}x (target <= 1.5x)`);
} finally {
  await studio.stop();
}
