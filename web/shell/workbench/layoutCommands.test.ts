import { Actions } from "flexlayout-react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { translate } from "../../i18n/i18n";
import { installHostMock } from "../../test/hostMock";
import {
  chooseLayoutProfile,
  exportLayout,
  importLayout,
  resetLayout,
  saveLayout,
  saveLayoutAs,
  type LayoutCommandContext,
  type LayoutHost,
} from "./layoutCommands";
import type { LayoutModel, WorkbenchMode } from "./layoutModel";
import { useLayoutProfileStore } from "./layoutProfileStore";
import {
  ACTIVE_LAYOUT_PROFILE_KEY,
  createLayoutProfile,
  LAYOUT_PROFILES_KEY,
  normalizeLayoutModel,
  type LayoutProfile,
} from "./layoutProfiles";
import { recordStatusLines, type StatusLineRecord } from "../app/testing/statusLines";
import { WorkbenchController } from "./workbenchController";

const A = { id: "workflow-a", title: "Alpha" };

let statusLines: StatusLineRecord;
let statuses: string[] = [];

beforeEach(() => {
  statusLines = recordStatusLines();
  statuses = statusLines.lines;
  useLayoutProfileStore.getState().load();
});

afterEach(() => {
  statusLines.stop();
});

function workbench(mode: WorkbenchMode = "node") {
  const controller = new WorkbenchController(
    { workflows: [A], activeWorkflowId: A.id, mode },
    { onCloseWorkflow: () => undefined, onSelectWorkflow: () => undefined },
  );
  const context = (extra: Partial<LayoutCommandContext> = {}): LayoutCommandContext => ({
    getWorkbench: () => controller,
    getMode: () => mode,
    ...extra,
  });
  return { controller, context };
}

function seedProfiles(...names: string[]): LayoutProfile[] {
  const { controller } = workbench();
  const profiles = names.map((name) => ({ ...createLayoutProfile(name, normalizeLayoutModel(controller.getLayoutModel())), note: "kept" }));
  window.localStorage.setItem(LAYOUT_PROFILES_KEY, JSON.stringify(profiles));
  useLayoutProfileStore.getState().load();
  return profiles;
}

const lastStatus = () => statuses.at(-1);
const storedProfiles = (): LayoutProfile[] => JSON.parse(window.localStorage.getItem(LAYOUT_PROFILES_KEY) ?? "[]") as LayoutProfile[];

describe("save layout as", () => {
  it("proposes the next free mode name and stores the answer under a free name", () => {
    seedProfiles("Node Layout", "Node Layout 2");
    const { context } = workbench();
    const prompt = vi.fn(() => "Node Layout");
    saveLayoutAs(context({ prompt }), "Node Layout");

    expect(prompt).toHaveBeenCalledWith("Save custom layout as", "Node Layout 3");
    const stored = storedProfiles();
    expect(stored.map((profile) => profile.name)).toEqual(["Node Layout", "Node Layout 2", "Node Layout 3"]);
    const created = stored[2] as LayoutProfile;
    expect(Object.keys(created)).toEqual(["createdAt", "id", "model", "name", "schemaVersion", "updatedAt"]);
    expect(created.id).toMatch(/^layout-[0-9a-f-]{36}$/);
    expect(created.createdAt).toBe(created.updatedAt);
    expect(created.schemaVersion).toBe("1.0");
    expect(JSON.stringify(created.model)).toContain("workflow-profile-placeholder");
    expect(JSON.stringify(created.model)).not.toContain(A.id);
    expect(window.localStorage.getItem(ACTIVE_LAYOUT_PROFILE_KEY)).toBe(created.id);
    expect(lastStatus()).toBe("Custom layout saved: Node Layout 3");
  });

  it.each([
    ["a cancelled prompt", null],
    ["an empty answer", ""],
  ])("reports %s as cancelled", (_label, answer) => {
    const { context } = workbench();
    saveLayoutAs(context({ prompt: () => answer }));
    expect(storedProfiles()).toEqual([]);
    expect(lastStatus()).toBe("Layout save cancelled");
  });

  it("fails without a workbench and says so", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    saveLayoutAs({ getWorkbench: () => null, getMode: () => "node", prompt: () => "Mine" });
    expect(storedProfiles()).toEqual([]);
    expect(lastStatus()).toBe("Layout save failed");
    expect(error).toHaveBeenCalledWith("[Layout] Save as failed", expect.any(Error));
  });
});

describe("save layout", () => {
  it("updates the profile in use and keeps its other members", () => {
    const [profile] = seedProfiles("Mine");
    const { controller, context } = workbench();
    chooseLayoutProfile(context(), profile!.id);
    controller.doAction(Actions.adjustWeights("node-root", [10, 80, 10]));

    saveLayout(context({ prompt: () => "never asked" }));
    const [stored] = storedProfiles();
    expect(stored?.note).toBe("kept");
    expect(stored?.createdAt).toBe(profile!.createdAt);
    expect(stored?.model.layout.children.map((child) => child.weight)).toEqual([10, 80, 10]);
    expect(lastStatus()).toBe("Custom layout updated: Mine");
  });

  it("asks for a name under the mode's layout name when no profile is in use", () => {
    const { context } = workbench("edit");
    const prompt = vi.fn(() => null);
    saveLayout(context({ prompt }));
    expect(prompt).toHaveBeenCalledWith("Save custom layout as", "Edit Layout");
  });
});

describe("export layout", () => {
  it("writes a two-space-indented layout file to the chosen path", async () => {
    const host = installHostMock();
    host.answerDialog("save", "/home/me/Edit Layout.zuvilayout");
    const { controller, context } = workbench("edit");
    await exportLayout(context());

    expect(host.lastCall("plugin:dialog|save").wire).toMatchObject({
      defaultPath: "Edit Layout.zuvilayout",
      title: "Export Layout",
    });
    const write = host.lastCall("write_text_file").wire as { path: string; content: string };
    expect(write.path).toBe("/home/me/Edit Layout.zuvilayout");
    const parsed = JSON.parse(write.content) as Record<string, unknown>;
    expect(Object.keys(parsed)).toEqual(["exportedAt", "kind", "model", "name", "schemaVersion"]);
    expect(parsed).toMatchObject({ kind: "zuvi-studio.layout", name: "Edit Layout", schemaVersion: "1.0" });
    expect(parsed.exportedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(parsed.model).toEqual(normalizeLayoutModel(controller.getLayoutModel()));
    expect(write.content).toBe(JSON.stringify(parsed, null, 2));
    expect(lastStatus()).toBe("Layout exported: Edit Layout");
  });

  it("ends as cancelled without a path, also outside the desktop application", async () => {
    const { context } = workbench();
    await exportLayout(context());
    expect(lastStatus()).toBe("Layout export cancelled");

    const host = installHostMock();
    host.answerDialog("save", null);
    await exportLayout(context());
    expect(host.callsOf("write_text_file")).toEqual([]);
    expect(lastStatus()).toBe("Layout export cancelled");
  });

  it("reports a failed write without its text", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const host = installHostMock();
    host.answerDialog("save", "/nope/x.zuvilayout");
    host.fail("write_text_file", "No such file or directory (os error 2)");
    const { context } = workbench();
    await exportLayout(context());
    expect(lastStatus()).toBe("Layout export failed");
    expect(error).toHaveBeenCalledWith("[Layout] Export failed", "No such file or directory (os error 2)");
  });
});

describe("import layout", () => {
  const bareModel: LayoutModel = {
    layout: { type: "row", children: [{ type: "tabset", id: "solo", children: [{ type: "tab", id: "logs", component: "logs" }] }] },
  };

  it("imports a bare model as Imported Layout, numbered when taken, and applies it", async () => {
    seedProfiles("Imported Layout");
    const { controller, context } = workbench();
    const pickTextFile = vi.fn(() => Promise.resolve(JSON.stringify(bareModel)));
    await importLayout(context({ pickTextFile }));

    expect(pickTextFile).toHaveBeenCalledWith(".zuvilayout,.json,application/json");
    expect(statuses[0]).toBe("Selecting layout file");
    const created = storedProfiles()[1] as LayoutProfile;
    expect(created.name).toBe("Imported Layout 2");
    expect(useLayoutProfileStore.getState().activeProfileId).toBe(created.id);
    expect(controller.model.getNodeById("solo")).toBeDefined();
    expect(controller.model.getNodeById(A.id)?.getParent()?.getId()).toBe("solo");
    expect(lastStatus()).toBe("Layout imported: Imported Layout 2");
  });

  it.each([
    ["a model that is not a row", JSON.stringify({ kind: "zuvi-studio.layout", name: "X", model: { layout: { type: "tabset" } } })],
    ["text that is not JSON", "{"],
  ])("refuses %s", async (_label, text) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { context } = workbench();
    await importLayout(context({ pickTextFile: () => Promise.resolve(text) }));
    expect(storedProfiles()).toEqual([]);
    expect(lastStatus()).toBe("Layout import failed");
  });

  it("keeps a profile the workbench cannot show in the list, not in use", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const host: LayoutHost = {
      showModeLayout: () => undefined,
      resetToModePreset: () => undefined,
      getLayoutModel: () => bareModel,
      applyLayoutModel: () => {
        throw new Error("cannot show");
      },
    };
    await importLayout({
      getWorkbench: () => host,
      getMode: () => "node",
      pickTextFile: () => Promise.resolve(JSON.stringify({ kind: "zuvi-studio.layout", name: "Broken", model: bareModel })),
    });
    expect(storedProfiles().map((profile) => profile.name)).toEqual(["Broken"]);
    expect(useLayoutProfileStore.getState().activeProfileId).toBeNull();
    expect(lastStatus()).toBe("Layout import failed");
  });

  it("reports a cancelled chooser", async () => {
    const { context } = workbench();
    await importLayout(context({ pickTextFile: () => Promise.resolve(null) }));
    expect(statuses).toEqual(["Selecting layout file", "Layout import cancelled"]);
  });
});

describe("choose and reset", () => {
  it("applies a profile, marks it in use, and a reset returns to the mode's preset", () => {
    const [profile] = seedProfiles("Mine");
    const { controller, context } = workbench();
    chooseLayoutProfile(context(), "layout-missing");
    expect(lastStatus()).toBe("Layout profile not found");

    chooseLayoutProfile(context(), profile!.id);
    expect(useLayoutProfileStore.getState().activeProfileId).toBe(profile!.id);
    expect(controller.isPersisting).toBe(false);
    expect(lastStatus()).toBe("Custom layout loaded: Mine");

    resetLayout(context());
    expect(useLayoutProfileStore.getState().activeProfileId).toBeNull();
    expect(window.localStorage.getItem(ACTIVE_LAYOUT_PROFILE_KEY)).toBeNull();
    expect(controller.isPersisting).toBe(true);
    expect(controller.model.getNodeById("node-center")).toBeDefined();
    expect(lastStatus()).toBe("Built-in layout loaded: Node");
  });

  it("drops malformed stored profiles and a stale id at start", () => {
    window.localStorage.setItem(
      LAYOUT_PROFILES_KEY,
      JSON.stringify([{ id: "layout-x", model: { layout: { type: "row", children: [] } } }]),
    );
    window.localStorage.setItem(ACTIVE_LAYOUT_PROFILE_KEY, "layout-x");
    useLayoutProfileStore.getState().load();
    expect(window.localStorage.getItem(LAYOUT_PROFILES_KEY)).toBe("[]");
    expect(window.localStorage.getItem(ACTIVE_LAYOUT_PROFILE_KEY)).toBeNull();
  });
});

describe("first entry of the run", () => {
  it("applies the profile in use once, and never again", async () => {
    const [profile] = seedProfiles("Mine");
    window.localStorage.setItem(ACTIVE_LAYOUT_PROFILE_KEY, profile!.id);
    vi.resetModules();
    const commands = await import("./layoutCommands");
    // The fresh module copy writes to its own status line.
    const { statusLineText, useStatusLineStore } = await import("../app/statusLineStore");
    const { controller, context } = workbench();
    const apply = vi.spyOn(controller, "applyLayoutModel");
    // The fresh module copy has its own, unstarted string table; lend it ours.
    const strings = context({ translate: (key, options) => translate(key, options) });
    commands.applyLayoutProfileOnFirstEntry(strings);
    commands.applyLayoutProfileOnFirstEntry(strings);
    expect(apply).toHaveBeenCalledTimes(1);
    expect(statusLineText(useStatusLineStore.getState().message, translate)).toBe("Custom layout loaded: Mine");
  });
});
