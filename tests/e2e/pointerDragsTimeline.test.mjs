// Drags onto the timeline with the real X pointer (press, moves in steps,
// release), so that the engine's own HTML5 drag and drop runs through GTK's
// drag machinery as under a person's hand: an Outputs tile and a Files row
// become clips, a Node Library entry a director shot, and clips move between
// tracks.
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { showPanelTab, waitFor } from "./lib/harness.mjs";
import { places, startDragStudio } from "./lib/dragStudio.mjs";
import { pointIn } from "./lib/pointer.mjs";

describe("real pointer drags onto the timeline", () => {
  let studio;
  const point = (script, fx, fy) => pointIn(studio.driver, script, fx, fy);
  /** The clips of a track once it holds `count` of them. */
  const clipsWhen = (trackId, count) => async () => {
    const clips = await studio.clipsOf(trackId);
    return clips.length === count ? clips : null;
  };

  before(async () => {
    studio = await startDragStudio("pointer-timeline");
  });

  after(async () => {
    await studio?.stop();
  });

  it("drops an output tile from Outputs on V1", async () => {
    await showPanelTab(studio.driver, "Outputs");
    await waitFor(() => studio.run(places.tile("one.mp4")), { message: "the video's tile" });
    const [video] = await studio.drag(await point(places.tile("one.mp4")), await studio.freePointOn("V1"), {
      onto: places.track("V1"),
      until: clipsWhen("V1", 1),
      message: "the video's clip on V1",
    });
    assert.deepEqual([video.kind, video.name], ["video", "one.mp4"]);
    await studio.drag(await point(places.tile("still.png")), await studio.freePointOn("V1"), {
      onto: places.track("V1"),
      until: clipsWhen("V1", 2),
      message: "the still's clip on V1",
    });
    await studio.shoot("outputs");
  });

  it("drops a sound row from Files on A1, copied into the workflow's inputs", async () => {
    await showPanelTab(studio.driver, "Files");
    await waitFor(() => studio.run(places.row("rain.wav")), { message: "the rain.wav row" });
    const [sound] = await studio.drag(await point(places.row("rain.wav"), 0.3), await studio.freePointOn("A1"), {
      onto: places.track("A1"),
      until: clipsWhen("A1", 1),
      message: "the sound's clip on A1",
    });
    assert.equal(sound.kind, "audio");
    assert.ok(readdirSync(path.join(studio.folder, "inputs")).some((name) => /^[0-9a-f]{64}\.wav$/.test(name)), "the sound copied into inputs");
    await studio.shoot("file");
  });

  it("drops a Node Library entry on the director lane as a shot", async () => {
    // A template whose node makes media: the first of the library that is no input.
    const entry = `return [...document.querySelectorAll(".node-library-entry")].find((each) => !each.dataset.entryKey.includes(".input:"));`;
    await studio.drag(await point(entry), await point(places.directorLane, 0.3, 0.5), {
      onto: places.directorLane,
      until: () => studio.run(`return document.querySelector(".director-shot strong")?.textContent === "AI 01"`),
      message: "the shot",
    });
    await studio.shoot("director");
  });

  // Pressed right after the drop above: GTK takes the release that ends a
  // drop, and unless the window hands it on, the engine sends the page no
  // pointerdown for the next press.
  it("moves a clip, pressed right after a drop, onto a new track above V1 and back down onto V1", async () => {
    const still = (await studio.clipsOf("V1")).find((clip) => clip.kind === "image");
    const grab = await point(places.clip(still.id), 0.5, 0.35);
    const top = await studio.run(`return Math.round(document.querySelector(".timeline-tracks").getBoundingClientRect().top)`);
    const moved = await studio.drag(grab, { x: grab.x, y: top - 6 }, {
      until: async () => {
        const tracks = await studio.tracks();
        return tracks.length === 3 && tracks[0].clips.some((clip) => clip.id === still.id) ? tracks : null;
      },
      message: "the still on a new track",
    });
    assert.equal(moved[0].kind, "video");
    assert.deepEqual(moved.slice(1).map((track) => [track.id, track.clips.map((clip) => clip.name)]), [["V1", ["one.mp4"]], ["A1", ["rain.wav"]]]);
    await studio.shoot("clip-on-new-track");

    await studio.drag(await point(places.clip(still.id), 0.5, 0.35), await studio.freePointOn("V1"), {
      until: async () => (await studio.clipsOf("V1")).some((clip) => clip.id === still.id),
      message: "the still back on V1",
    });
    await studio.shoot("clip-back-on-v1");
  });
});
