import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { ProjectFileEntry } from "../bridge";
import { setActiveWorkflowPath } from "../model";
import { installHostMock, MOCK_ASSET_ORIGIN, type HostMock } from "../test/hostMock";
import {
  isLocalPreviewUrl,
  keepNewerEdit,
  pathHash36,
  refreshWorkflowOutputs,
  useOutputsStore,
  type OutputAsset,
} from "./outputsStore";

const record = (id: string, extra: Partial<OutputAsset> = {}): OutputAsset => ({ id, kind: "image", name: `${id}.png`, ...extra });

const initial = useOutputsStore.getState();

beforeEach(() => {
  useOutputsStore.setState(initial, true);
});

afterEach(() => {
  setActiveWorkflowPath(null);
});

describe("outputs store actions", () => {
  it("moves a present id to the front on add, and the selection follows the new record", () => {
    const store = useOutputsStore.getState();
    store.addOutput(record("a"));
    store.addOutput(record("b"));
    store.selectOutput("a");
    const replacement = record("a", { name: "new.png" });
    useOutputsStore.getState().addOutput(replacement);
    const state = useOutputsStore.getState();
    expect(state.outputs.map((output) => output.id)).toEqual(["a", "b"]);
    expect(state.selectedOutput).toBe(replacement);
  });

  it("keeps an unknown selected id with no record", () => {
    useOutputsStore.getState().addOutput(record("a"));
    useOutputsStore.getState().selectOutput("ghost");
    expect(useOutputsStore.getState()).toMatchObject({ selectedOutputId: "ghost", selectedOutput: null });
  });

  it("prefers a given record on select and clears both on null", () => {
    const given = record("x");
    useOutputsStore.getState().selectOutput("x", given);
    expect(useOutputsStore.getState().selectedOutput).toBe(given);
    useOutputsStore.getState().selectOutput(null);
    expect(useOutputsStore.getState()).toMatchObject({ selectedOutputId: null, selectedOutput: null });
  });

  it("removes a record from outputs and local ids and clears its selection", () => {
    const store = useOutputsStore.getState();
    store.setLocalOutputs([record("a"), record("b")]);
    store.selectOutput("a");
    useOutputsStore.getState().removeOutput("a");
    expect(useOutputsStore.getState()).toMatchObject({
      localOutputIds: ["b"],
      selectedOutput: null,
      selectedOutputId: null,
    });
    expect(useOutputsStore.getState().outputs.map((output) => output.id)).toEqual(["b"]);
  });

  it("puts the local list first and keeps the rest in order", () => {
    const store = useOutputsStore.getState();
    store.addOutput(record("c"));
    store.addOutput(record("b"));
    store.addOutput(record("a"));
    useOutputsStore.getState().setLocalOutputs([record("c"), record("z")]);
    const state = useOutputsStore.getState();
    expect(state.outputs.map((output) => output.id)).toEqual(["c", "z", "a", "b"]);
    expect(state.localOutputIds).toEqual(["c", "z"]);
  });

  it("replaces a selected record by the listed one, and keeps a selected record that is nowhere as the old object", () => {
    const store = useOutputsStore.getState();
    store.addOutput(record("a"));
    store.selectOutput("a");
    const listed = record("a", { sizeBytes: 9 });
    useOutputsStore.getState().setLocalOutputs([listed]);
    expect(useOutputsStore.getState().selectedOutput).toBe(listed);

    const outside = record("outside");
    useOutputsStore.getState().selectOutput("outside", outside);
    useOutputsStore.getState().setLocalOutputs([record("b")]);
    expect(useOutputsStore.getState()).toMatchObject({ selectedOutputId: "outside" });
    expect(useOutputsStore.getState().selectedOutput).toBe(outside);

    useOutputsStore.getState().selectOutput("ghost");
    useOutputsStore.getState().setLocalOutputs([]);
    expect(useOutputsStore.getState()).toMatchObject({ selectedOutputId: null, selectedOutput: null });
  });

  it("lays a patch over one record and its selection, and ignores an unknown id", () => {
    const store = useOutputsStore.getState();
    store.addOutput(record("a", { status: "new" }));
    store.addOutput(record("b"));
    store.selectOutput("a");
    const before = useOutputsStore.getState().outputs;
    useOutputsStore.getState().updateOutput("a", { status: "saved" });
    const state = useOutputsStore.getState();
    expect(state.outputs[1]).toMatchObject({ id: "a", status: "saved", name: "a.png" });
    expect(state.outputs[0]).toBe(before[0]);
    expect(state.selectedOutput).toBe(state.outputs[1]);
    useOutputsStore.getState().updateOutput("nobody", { status: "used" });
    expect(useOutputsStore.getState().outputs).toBe(state.outputs);
  });
});

describe("pathHash36 and local preview URLs", () => {
  it.each([
    ["", "0"],
    ["a", "2p"],
    ["/w/Flow/outputs/a.png", "g123x7"],
  ])("hashes %j to %s", (text, hash) => {
    expect(pathHash36(text)).toBe(hash);
  });

  it.each([
    ["blob:zuvi://localhost/1c2d", true],
    ["asset://localhost/x.png", true],
    ["http://asset.localhost:41234/0123abcd/x.png", true],
    [`${MOCK_ASSET_ORIGIN}/%2Fw%2Fa.png`, true],
    ["http://127.0.0.1:8123/s/zuvi/outputs/a.png", false],
  ])("%s is local: %s", (url, local) => {
    expect(isLocalPreviewUrl(url)).toBe(local);
  });
});

describe("refreshWorkflowOutputs", () => {
  const WORKFLOW = "/w/Flow/Flow.zvw";
  const file = (name: string, sizeBytes = 10, kind = "image"): ProjectFileEntry => ({
    path: `/w/Flow/outputs/${name}`,
    name,
    kind,
    sizeBytes,
  });
  let host: HostMock;

  beforeEach(() => {
    host = installHostMock();
    host.reply("resolve_media_preview_path", (call) => call.wire?.path);
    setActiveWorkflowPath(WORKFLOW);
  });

  it("lists a new file as a saved local-only record with a path id and an asset preview URL", async () => {
    host.reply("list_workflow_output_files", [file("a.png")]);
    await refreshWorkflowOutputs();
    const [only] = useOutputsStore.getState().outputs;
    expect(only).toMatchObject({
      id: "workflow-output-g123x7",
      kind: "image",
      name: "a.png",
      path: "/w/Flow/outputs/a.png",
      sizeBytes: 10,
      status: "saved",
      remoteStatus: "local-only",
      meta: "Generated cache / local",
      tone: "image",
      url: `${MOCK_ASSET_ORIGIN}/${encodeURIComponent("/w/Flow/outputs/a.png")}`,
    });
    expect(useOutputsStore.getState().localOutputIds).toEqual(["workflow-output-g123x7"]);
  });

  it("keeps two records for names that differ only in case, and drops files of no media kind", async () => {
    host.reply("list_workflow_output_files", [file("a.png"), file("A.png"), file("notes.zvw", 3, "workflow")]);
    await refreshWorkflowOutputs();
    const outputs = useOutputsStore.getState().outputs;
    expect(outputs.map((output) => output.path)).toEqual(["/w/Flow/outputs/a.png", "/w/Flow/outputs/A.png"]);
    expect(new Set(outputs.map((output) => output.id)).size).toBe(2);
  });

  it("keeps a listed record's identity and reads its metadata again only when its size changed or it has none", async () => {
    const earlier = record("api-output-n1-t1", {
      name: "old.png",
      path: "/w/Flow/outputs/a.png",
      sizeBytes: 10,
      createdAt: "2026-01-01T00:00:00.000Z",
      status: "new",
      meta: "Flux / API saved locally",
      metadataPath: "/w/Flow/outputs/.zuvi/metadata/outputs/api-output-n1-t1.json",
      url: "https://cdn.example/a.png",
    });
    const noDocument = record("input-1", { path: "/w/Flow/outputs/b.png", sizeBytes: 5 });
    useOutputsStore.getState().addOutput(earlier);
    useOutputsStore.getState().addOutput(noDocument);
    host.reply("read_project_output_metadata_for_media", null);

    host.replyOnce("list_workflow_output_files", [file("a.png", 10), file("b.png", 5)]);
    await refreshWorkflowOutputs();
    expect(host.callsOf("read_project_output_metadata_for_media").map((call) => call.wire?.path)).toEqual([
      "/w/Flow/outputs/b.png",
    ]);
    expect(useOutputsStore.getState().outputs[0]).toMatchObject({
      id: "api-output-n1-t1",
      name: "a.png",
      createdAt: "2026-01-01T00:00:00.000Z",
      status: "new",
      meta: "Flux / API saved locally",
      url: "https://cdn.example/a.png",
    });

    host.replyOnce("list_workflow_output_files", [file("a.png", 12), file("b.png", 5)]);
    await refreshWorkflowOutputs();
    expect(host.callsOf("read_project_output_metadata_for_media").map((call) => call.wire?.path)).toEqual([
      "/w/Flow/outputs/b.png",
      "/w/Flow/outputs/a.png",
      "/w/Flow/outputs/b.png",
    ]);
    expect(useOutputsStore.getState().outputs[0]).toMatchObject({ id: "api-output-n1-t1", sizeBytes: 12 });
  });

  it("takes the model and keys of a found document", async () => {
    host.reply("list_workflow_output_files", [file("a.png")]);
    host.reply("read_project_output_metadata_for_media", {
      path: "/w/Flow/outputs/.zuvi/metadata/outputs/x.json",
      name: "x.json",
      content: JSON.stringify({ asset: { id: "x", modelName: "flux-pro", remote: { key: "u/1/a.png" } } }),
    });
    await refreshWorkflowOutputs();
    expect(useOutputsStore.getState().outputs[0]).toMatchObject({
      meta: "Generated cache / flux-pro",
      modelName: "flux-pro",
      key: "u/1/a.png",
      remoteStatus: "available",
      metadataPath: "/w/Flow/outputs/.zuvi/metadata/outputs/x.json",
    });
  });

  it("drops an answer that arrives after a newer refresh", async () => {
    let releaseSlow: (files: ProjectFileEntry[]) => void = () => undefined;
    host.replyOnce("list_workflow_output_files", () => new Promise((resolve) => (releaseSlow = resolve)));
    host.replyOnce("list_workflow_output_files", [file("new.png")]);
    const slow = refreshWorkflowOutputs();
    await refreshWorkflowOutputs();
    releaseSlow([file("stale.png")]);
    await slow;
    expect(useOutputsStore.getState().outputs.map((output) => output.name)).toEqual(["new.png"]);
  });

  it("drops an answer when the active workflow changed meanwhile", async () => {
    let release: (files: ProjectFileEntry[]) => void = () => undefined;
    host.replyOnce("list_workflow_output_files", () => new Promise((resolve) => (release = resolve)));
    const pending = refreshWorkflowOutputs();
    setActiveWorkflowPath("/w/Other/Other.zvw");
    release([file("a.png")]);
    await pending;
    expect(useOutputsStore.getState().outputs).toEqual([]);
  });

  it("rejects on a failed listing and leaves the store as it was", async () => {
    useOutputsStore.getState().setLocalOutputs([record("kept")]);
    const before = useOutputsStore.getState();
    host.fail("list_workflow_output_files", "Failed to read '/w/Flow/outputs': Permission denied (os error 13)");
    await expect(refreshWorkflowOutputs()).rejects.toBe("Failed to read '/w/Flow/outputs': Permission denied (os error 13)");
    expect(useOutputsStore.getState()).toBe(before);
  });

  it("empties the local list without an active workflow", async () => {
    useOutputsStore.getState().setLocalOutputs([record("a")]);
    setActiveWorkflowPath(null);
    await refreshWorkflowOutputs();
    expect(useOutputsStore.getState().localOutputIds).toEqual([]);
    expect(host.callsOf("list_workflow_output_files")).toEqual([]);
  });

  it("logs a failed preview URL and lists the file without one", async () => {
    // A path no earlier case resolved: the bridge keeps every URL it made.
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    host.fail("resolve_media_preview_path", "Path is outside the asset scope.");
    host.fail("read_media_preview_bytes", "No such file");
    host.reply("list_workflow_output_files", [file("unreachable.png")]);
    await refreshWorkflowOutputs();
    expect(useOutputsStore.getState().outputs[0]?.url).toBeUndefined();
    expect(warn).toHaveBeenCalledWith("[Outputs] Failed to resolve local output preview URL", "/w/Flow/outputs/unreachable.png", "No such file");
  });
});

describe("a record read back from disk over an edit of its text", () => {
  const text = (words: string, extra: Partial<OutputAsset> = {}): OutputAsset =>
    record("t", { kind: "text", path: "/w/Flow/outputs/t.txt", metadata: { text: words }, ...extra });
  const marked = { editUnwritten: true };

  it.each<[string, OutputAsset, OutputAsset | undefined, OutputAsset | undefined, string, boolean | undefined]>([
    ["an edit marked when the read began and written while it ran", text("Old", marked), text("Typed", marked), text("Typed"), "Typed", undefined],
    ["an edit typed while the read ran", text("Old"), text("Old"), text("Typed", marked), "Typed", true],
    ["an edit typed and written while the read ran", text("Old"), text("Old"), text("Typed"), "Typed", undefined],
    ["no edit: the disk's text", text("Changed outside", marked), text("Old"), text("Old"), "Changed outside", undefined],
    ["a record gone meanwhile: the disk's record", text("Old", marked), text("Old", marked), undefined, "Old", true],
    ["a blank typed at the end while the read ran", text("Old"), text("Old"), text("Old\n", marked), "Old\n", true],
    ["a blank typed at the start and written while the read ran", text("Old"), text("Old"), text(" Old"), " Old", undefined],
  ])("keeps the newer text for %s", (_name, listed, before, now, shown, mark) => {
    const kept = keepNewerEdit({ ...listed, sizeBytes: 42 }, before, now);
    expect(kept.metadata?.text).toBe(shown);
    expect(kept.editUnwritten).toBe(mark);
    // Whatever else the disk says is taken.
    expect(kept.sizeBytes).toBe(42);
  });
});
