// Where the playhead stands.

import { describe, expect, it } from "vitest";

import { STORED, store, storedTimelinePerTest } from "../testing/timelineStore";

storedTimelinePerTest();

describe("the playhead", () => {
  it("moves the playhead without an undo step or a new updatedAt", () => {
    store().setPlayheadSeconds(2.51);
    expect(store().timeline).toMatchObject({ playheadFrame: 60, playheadSeconds: 2.5, updatedAt: STORED.updatedAt });
    store().setPlayheadSeconds(999);
    expect(store().timeline.playheadFrame).toBe(288);
    expect(store().undoStack).toEqual([]);
  });
});
