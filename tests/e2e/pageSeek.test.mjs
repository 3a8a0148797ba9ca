// The page's seek on a stand-in media element that behaves as each row
// plans: a seek that ends, the engine's hang that a load ends, and the
// failures that must stand (an error, an element not seeking or gone, a
// hang that outlasts the load).
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { seekPaused } from "./lib/pageSeek.mjs";

const WAIT_MS = 40;

/** A video element whose seeks end or hang as `plan` says, one word per seek: "ends" or "hangs". */
class PlannedVideo extends EventTarget {
  constructor(plan, { error = null, connected = true, seekingWhenHung = true } = {}) {
    super();
    this.plan = [...plan];
    this.calls = [];
    this.seeking = false;
    this.paused = false;
    this.readyState = 4;
    this.networkState = 1;
    this.error = error;
    this.isConnected = connected;
    this.currentSrc = "http://asset.localhost:1/clip.mp4";
    this.time = 0;
    this.seekingWhenHung = seekingWhenHung;
  }
  get currentTime() {
    return this.time;
  }
  set currentTime(value) {
    this.calls.push(`seek ${value}`);
    this.time = value;
    const step = this.plan.shift();
    this.seeking = step !== "ends" && this.seekingWhenHung;
    if (step === "ends") setTimeout(() => this.dispatchEvent(new Event("seeked")), 1);
  }
  pause() {
    this.calls.push("pause");
    this.paused = true;
  }
  load() {
    this.calls.push("load");
    this.seeking = false;
    setTimeout(() => this.dispatchEvent(new Event("loadedmetadata")), 1);
  }
}

describe("a seek in the page", () => {
  it("seeks a paused clip once when the seek ends", async () => {
    const video = new PlannedVideo(["ends"]);
    assert.deepEqual(await seekPaused(video, 2, WAIT_MS), { hung: null });
    assert.deepEqual(video.calls, ["pause", "seek 2"]);
  });

  it("loads the clip again and seeks once more when the engine's seek hangs, and tells what it saw", async () => {
    const video = new PlannedVideo(["hangs", "ends"]);
    const { hung } = await seekPaused(video, 2, WAIT_MS);
    assert.equal(hung.seeking, true);
    assert.equal(hung.error, null);
    assert.equal(hung.time, 2);
    assert.deepEqual(video.calls, ["pause", "seek 2", "load", "pause", "seek 2"]);
  });

  const failures = [
    { name: "an element with an error", video: () => new PlannedVideo(["hangs", "ends"], { error: { code: 2, message: "network" } }), calls: ["pause", "seek 2"], message: /no seeked event in 40 ms: .*"error":"2 network"/ },
    { name: "an element no longer seeking", video: () => new PlannedVideo(["hangs", "ends"], { seekingWhenHung: false }), calls: ["pause", "seek 2"], message: /no seeked event in 40 ms: .*"seeking":false/ },
    { name: "an element gone from the page", video: () => new PlannedVideo(["hangs", "ends"], { connected: false }), calls: ["pause", "seek 2"], message: /no seeked event in 40 ms: .*"connected":false/ },
    { name: "a hang that outlasts the load", video: () => new PlannedVideo(["hangs", "hangs", "ends"]), calls: ["pause", "seek 2", "load", "pause", "seek 2"], message: /once more after loading again/ },
  ];
  for (const { name, video: make, calls, message } of failures) {
    it(`fails without seeking again on ${name}`, async () => {
      const video = make();
      await assert.rejects(seekPaused(video, 2, WAIT_MS), message);
      assert.deepEqual(video.calls, calls);
    });
  }

  it("fails when the clip gives no metadata after the load", async () => {
    const video = new PlannedVideo(["hangs", "ends"]);
    video.load = () => video.calls.push("load");
    await assert.rejects(seekPaused(video, 2, WAIT_MS), /no metadata in 40 ms after loading again/);
    assert.deepEqual(video.calls, ["pause", "seek 2", "load"]);
  });

  it("runs from its own text, as the page gets it", async () => {
    const inPage = new Function(`return (${seekPaused.toString()});`)();
    const video = new PlannedVideo(["hangs", "ends"]);
    const { hung } = await inPage(video, 1.5, WAIT_MS);
    assert.equal(hung.time, 1.5);
  });
});
