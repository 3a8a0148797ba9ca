// @vitest-environment node
import { describe, expect, it } from "vitest";

import { builtInLayout, type LayoutModel, type LayoutTabsetJson } from "./layoutModel";
import {
  isLayoutModel,
  normalizeLayoutModel,
  parseLayoutExport,
  readLayoutProfiles,
  uniqueLayoutName,
  UNSUPPORTED_LAYOUT_MESSAGE,
} from "./layoutProfiles";

const wf = (id: string) => ({ type: "tab" as const, id, name: id, component: "workflow" });
const panel = (id: string) => ({ type: "tab" as const, id, component: id });
const placeholderId = "workflow-profile-placeholder";

describe("normalizeLayoutModel", () => {
  it("keeps one placeholder where the first workflow tab was met and drops the rest", () => {
    const model: LayoutModel = {
      borders: [{ location: "left", children: [wf("w9"), panel("logs")] }],
      layout: {
        type: "row",
        children: [
          { type: "tabset", id: "one", selected: 2, children: [panel("versions"), wf("w1"), wf("w2"), panel("inspector")] },
          { type: "row", children: [{ type: "tabset", id: "two", children: [wf("w3"), panel("queue")] }] },
        ],
      },
    };
    const normalized = normalizeLayoutModel(model);
    const one = normalized.layout.children[0] as LayoutTabsetJson;
    expect(one.children.map((tab) => tab.id)).toEqual(["versions", placeholderId, "inspector"]);
    expect(one.children[1]).toMatchObject({ component: "workflow", name: "Workflow Graph", enableClose: true });
    expect(one.selected).toBe(2);
    const two = (normalized.layout.children[1] as { children: LayoutTabsetJson[] }).children[0];
    expect(two?.children.map((tab) => tab.id)).toEqual(["queue"]);
    expect(normalized.borders?.[0]?.children?.map((tab) => tab.id)).toEqual(["logs"]);
    // The original is not touched.
    expect((model.layout.children[0] as LayoutTabsetJson).children).toHaveLength(4);
  });

  it("puts the placeholder first into the first group when every workflow tab sat in a border", () => {
    const normalized = normalizeLayoutModel({
      borders: [{ location: "bottom", children: [wf("w1")] }],
      layout: { type: "row", children: [{ type: "tabset", selected: 0, children: [panel("logs")] }] },
    });
    const group = normalized.layout.children[0] as LayoutTabsetJson;
    expect(group.children.map((tab) => tab.id)).toEqual([placeholderId, "logs"]);
    expect(group.selected).toBe(1);
    expect(normalized.borders?.[0]?.children).toEqual([]);
  });

  it("adds no placeholder to a layout without groups and is stable on a second pass", () => {
    expect(normalizeLayoutModel({ layout: { type: "row", children: [] } })).toEqual({ layout: { type: "row", children: [] } });
    const once = normalizeLayoutModel(builtInLayout("hybrid", [{ id: "a", title: "A" }, { id: "b", title: "B" }], "b"));
    expect(normalizeLayoutModel(once)).toEqual(once);
  });
});

describe("readLayoutProfiles", () => {
  const good = { createdAt: "x", id: "layout-1", name: "Mine", model: { layout: { type: "row", children: [] } }, extra: 7 };

  it.each([
    ["nothing stored", null, []],
    ["broken text", "[{", []],
    ["an object", JSON.stringify({ id: "x" }), []],
  ])("reads %s as no profiles", (_label, text, expected) => {
    expect(readLayoutProfiles(text)).toEqual(expected);
  });

  it("keeps well-formed records, members included, and drops the others", () => {
    const text = JSON.stringify([
      good,
      { ...good, id: 4 },
      { ...good, name: undefined },
      { ...good, model: { layout: { type: "tabset" } } },
      "junk",
    ]);
    const profiles = readLayoutProfiles(text);
    expect(profiles.map((profile) => profile.id)).toEqual(["layout-1"]);
    expect(profiles[0]?.extra).toBe(7);
  });
});

describe("uniqueLayoutName", () => {
  const named = (...names: string[]) => names.map((name) => ({ name }));

  it.each([
    ["a free name as it is", [], " Node Layout ", "Node Layout"],
    ["the next free number", ["Node Layout", "Node Layout 2"], "Node Layout", "Node Layout 3"],
    ["a gap first", ["Node Layout", "Node Layout 3"], "Node Layout", "Node Layout 2"],
    ["blanks as Custom Layout", ["Custom Layout"], "   ", "Custom Layout 2"],
    ["names compared exactly", ["node layout"], "Node Layout", "Node Layout"],
  ])("gives %s", (_label, names, wanted, expected) => {
    expect(uniqueLayoutName(named(...names), wanted)).toBe(expected);
  });

  it("falls back to the time in base 36 when every number is taken", () => {
    const taken = named("X", ...Array.from({ length: 9998 }, (_, index) => `X ${index + 2}`));
    expect(uniqueLayoutName(taken, "X", () => 36 ** 3)).toBe("X 1000");
  });
});

describe("parseLayoutExport", () => {
  const model = { global: {}, layout: { type: "row", children: [{ type: "tabset", children: [panel("logs")] }] } };

  it("reads an export record and a bare model", () => {
    const fromExport = parseLayoutExport(JSON.stringify({ kind: "zuvi-studio.layout", name: "", model }));
    expect(fromExport.name).toBe("");
    expect(isLayoutModel(fromExport.model)).toBe(true);
    expect(JSON.stringify(fromExport.model)).toContain(placeholderId);

    expect(parseLayoutExport(JSON.stringify({ kind: "zuvi-studio.layout", name: 5, model })).name).toBe("Imported Layout");
    expect(parseLayoutExport(JSON.stringify(model)).name).toBe("Imported Layout");
  });

  it.each([
    ["a model whose layout is not a row", JSON.stringify({ kind: "zuvi-studio.layout", name: "N", model: { layout: { type: "tabset" } } })],
    ["an array", "[]"],
    ["null", "null"],
  ])("refuses %s", (_label, text) => {
    expect(() => parseLayoutExport(text)).toThrow(UNSUPPORTED_LAYOUT_MESSAGE);
  });

  it("fails on text that is not JSON", () => {
    expect(() => parseLayoutExport("{")).toThrow(SyntaxError);
  });
});
