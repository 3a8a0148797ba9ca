import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";

import { useCloudOutputsStore } from "../cloudOutputs";
import { useLocalOutputsStore } from "../localOutputs";
import { useOutputsStore, type OutputAsset } from "../outputsStore";
import { shownOutputs, type KindFilter, type SortOrder } from "./shownOutputs";
import { useViewOutputs } from "./useViewOutputs";

const at = (id: string, kind: OutputAsset["kind"], createdAt: string | undefined): OutputAsset => ({ id, kind, name: id, createdAt });

// Out of order on purpose, with a tie (b, d), a missing and an unreadable time (both count as 0).
const RECORDS: OutputAsset[] = [
  at("a", "image", "2026-01-02T00:00:00.000Z"),
  at("b", "video", "2026-01-03T00:00:00.000Z"),
  at("c", "audio", undefined),
  at("d", "image", "2026-01-03T00:00:00.000Z"),
  at("e", "text", "not a time"),
  at("f", "video", "2026-01-01T00:00:00.000Z"),
];

describe("the shown list", () => {
  const cases: [KindFilter, SortOrder, string[]][] = [
    ["all", "newest", ["b", "d", "a", "f", "c", "e"]],
    ["all", "oldest", ["c", "e", "f", "a", "b", "d"]],
    ["image", "newest", ["d", "a"]],
    ["image", "oldest", ["a", "d"]],
    ["video", "newest", ["b", "f"]],
    ["audio", "oldest", ["c"]],
    ["text", "newest", ["e"]],
  ];
  it.each(cases)("with filter %s sorted %s is %j, equal times in their listed order", (filter, sort, ids) => {
    const before = RECORDS.map((record) => record.id);
    expect(shownOutputs(RECORDS, filter, sort).map((record) => record.id)).toEqual(ids);
    expect(RECORDS.map((record) => record.id)).toEqual(before);
  });
});

describe("the view's lists", () => {
  beforeEach(() => {
    useOutputsStore.setState({ outputs: RECORDS, localOutputIds: ["a", "b", "cloud-cache-x", "f"], selectedOutput: null, selectedOutputId: null });
    useLocalOutputsStore.setState({ local: RECORDS, byKey: new Map() });
    useCloudOutputsStore.setState({ owner: null, lists: {}, keptDays: null, loading: false, error: null });
  });

  it("sorts again only when its records, the filter or the order change", () => {
    const { result, rerender } = renderHook(({ filter, sort }: { filter: KindFilter; sort: SortOrder }) => useViewOutputs("local", filter, sort), {
      initialProps: { filter: "all", sort: "newest" },
    });
    const first = result.current.shown;
    expect(first.map((record) => record.id)).toEqual(["b", "d", "a", "f", "c", "e"]);

    // A selection and a cloud list change nothing the local view shows.
    act(() => useOutputsStore.getState().selectOutput("a", RECORDS[0]!));
    act(() => useCloudOutputsStore.setState({ lists: { all: { items: [at("z", "image", undefined)], loadedAt: 1 } }, loading: true }));
    rerender({ filter: "all", sort: "newest" });
    expect(result.current.shown).toBe(first);

    rerender({ filter: "video", sort: "newest" });
    expect(result.current.shown.map((record) => record.id)).toEqual(["b", "f"]);
    act(() => useLocalOutputsStore.setState({ local: [...RECORDS, at("g", "video", "2026-02-01T00:00:00.000Z")] }));
    expect(result.current.shown.map((record) => record.id)).toEqual(["g", "b", "f"]);
  });

  it("gives the workflow's outputs and those to repair whatever the view, without cached cloud copies", () => {
    useOutputsStore.setState({
      outputs: [...RECORDS, { ...at("cloud-cache-x", "image", undefined), path: "/c/x.png", remoteStatus: "missing" }],
    });
    useOutputsStore.getState().updateOutput("a", { path: "/w/a.png", remoteStatus: "missing" });
    const { result } = renderHook(() => useViewOutputs("cloud", "image", "oldest"));
    expect(result.current.workflowOutputs.map((record) => record.id)).toEqual(["a", "b", "f"]);
    expect(result.current.toRepair.map((record) => record.id)).toEqual(["a"]);
    expect(result.current.shown).toEqual([]);
  });
});
