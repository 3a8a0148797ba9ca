import { describe, expect, it } from "vitest";

import { axisFrames, centreViewAt, dragPanThumb, fitViewToMaximum, frameAtOffset, maximumZoom, mediaWindow, panBy, zoomAt, zoomPercent } from "./axis";
import { rulerSteps, rulerTicks, tickLabel } from "./ruler";

const WIDTH = 1200;
const FRAMES_12S = axisFrames(12, 24);

describe("the time axis", () => {
  it.each([
    // offset, zoom, panX, frame
    [0, 1, 0, 0],
    [600, 1, 0, 144],
    [1200, 1, 0, 288],
    [600, 4, 0, 36],
    [600, 4, -600, 72],
    [0, 4, -600, 36],
    [-50, 1, 0, 0],
    [1500, 1, 0, 288],
    [1500, 4, -600, 108],
  ])("puts a pointer at %d px (zoom %d, panX %d) on frame %d", (offset, zoom, panX, frame) => {
    expect(frameAtOffset(offset, WIDTH, { zoom, panX }, FRAMES_12S)).toBe(frame);
  });

  it.each([
    [12, 3.84],
    [1, 1],
    [0, 1],
  ])("lets %d s in 1200 px zoom to %d at most", (seconds, maximum) => {
    expect(maximumZoom(axisFrames(seconds, 24), WIDTH)).toBe(maximum);
  });

  it("keeps the frame under the pointer through a zoom in and back out", () => {
    const start = { zoom: 2, panX: -400 };
    const before = frameAtOffset(300, WIDTH, start, FRAMES_12S);
    const zoomedIn = zoomAt(start, 1.14, 300, WIDTH, 3.84);
    expect(zoomedIn.zoom).toBe(2.28);
    expect(Math.abs(frameAtOffset(300, WIDTH, zoomedIn, FRAMES_12S) - before)).toBeLessThanOrEqual(1);
    const back = zoomAt(zoomedIn, 0.88, 300, WIDTH, 3.84);
    expect(Math.abs(frameAtOffset(300, WIDTH, back, FRAMES_12S) - before)).toBeLessThanOrEqual(1);
  });

  it("never zooms past its limits nor pans past the ends", () => {
    expect(zoomAt({ zoom: 3.8, panX: -3360 }, 1.14, 1200, WIDTH, 3.84)).toEqual({ zoom: 3.84, panX: -3408 });
    expect(zoomAt({ zoom: 1.1, panX: -100 }, 0.88, 0, WIDTH, 3.84)).toEqual({ zoom: 1, panX: 0 });
    expect(panBy({ zoom: 2, panX: -1100 }, 500, WIDTH)).toEqual({ zoom: 2, panX: -1200 });
    expect(panBy({ zoom: 2, panX: -100 }, -500, WIDTH)).toEqual({ zoom: 2, panX: 0 });
  });

  it("drops the zoom to a maximum that fell, at the centre", () => {
    const view = fitViewToMaximum({ zoom: 3.84, panX: -2000 }, WIDTH, 1);
    expect(view).toEqual({ zoom: 1, panX: 0 });
    const kept = { zoom: 2, panX: -300 };
    expect(fitViewToMaximum(kept, WIDTH, 3.84)).toBe(kept);
  });

  it("centres the view where the pan bar is pressed and follows the thumb by the zoom", () => {
    expect(centreViewAt({ zoom: 2, panX: 0 }, 900, WIDTH)).toEqual({ zoom: 2, panX: -1200 });
    expect(centreViewAt({ zoom: 2, panX: -1000 }, 100, WIDTH)).toEqual({ zoom: 2, panX: 0 });
    expect(dragPanThumb({ zoom: 2, panX: -200 }, 100, WIDTH)).toEqual({ zoom: 2, panX: -400 });
  });

  it("shows the zoom as a whole percentage", () => {
    expect(zoomPercent(2.284)).toBe("228%");
  });
});

describe("the window of drawn media", () => {
  // 1000 px showing 1000 frames at zoom 1.
  it.each([
    ["the whole axis at zoom 1", { panX: 0, zoom: 1 }, { from: 0, to: 1000 }],
    ["a tenth at the start, and a tenth after it", { panX: 0, zoom: 10 }, { from: 0, to: 200 }],
    ["a tenth in the middle, and a tenth on either side", { panX: -5000, zoom: 10 }, { from: 400, to: 700 }],
    ["a tenth at the end, and a tenth before it", { panX: -9000, zoom: 10 }, { from: 800, to: 1000 }],
  ])("covers %s", (_name, view, expected) => {
    expect(mediaWindow(1000, view, 1000)).toEqual(expected);
  });
});

describe("the ruler", () => {
  it.each([
    // seconds, zoom, major, minor
    [12, 1, 24, 2],
    [12, 3.84, 4, 1],
  ])("for %d s in 1200 px at zoom %d steps %d frames, minor %d", (seconds, zoom, major, minor) => {
    expect(rulerSteps(axisFrames(seconds, 24), 24, WIDTH, zoom)).toEqual({ major, minor });
  });

  it("falls back to the longest step when even that is too narrow", () => {
    expect(rulerSteps(axisFrames(400_000, 24), 24, WIDTH, 1).major).toBe(3600 * 24);
  });

  it("labels whole seconds by time and frames within a second by number", () => {
    const ticks = rulerTicks(0, 288, rulerSteps(FRAMES_12S, 24, WIDTH, 1), 24);
    expect(ticks.find((tick) => tick.frame === 120)).toEqual({ frame: 120, major: true, label: "00:05" });
    expect(ticks.find((tick) => tick.frame === 122)).toEqual({ frame: 122, major: false });
    const close = rulerTicks(24, 48, rulerSteps(FRAMES_12S, 24, WIDTH, 3.84), 24);
    expect(close.filter((tick) => tick.major).map((tick) => tick.label)).toEqual(["00:01", "4f", "8f", "12f", "16f", "20f", "00:02"]);
    expect(tickLabel(3600 * 24, 24)).toBe("1:00:00");
  });
});
