import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { NodeRun } from "../../model";
import { collectSessionAssets, encodeWorkspaceSession, parseWorkspaceSession } from "../../session";
import { DEFAULT_STORAGE_SETTINGS } from "../../session/testing/storageSettings";
import { installHostMock, type HostMock } from "../../test/hostMock";
import { useTimelineStore } from "../../timeline";
import { buildWorkflowDocument, workflowDocumentText } from "../document";
import { useWorkflowGraphStore } from "../graphStore";
import { nodeTypeFor } from "../nodeTypes";
import { graphNode } from "../testing/graph";
import { hasUnsavedChanges, trackUnsavedChanges, UNSAVED_MARK_DELAY_MS } from "./changes";
import {
  applyRestoredSession,
  collectOpenWorkflows,
  newWorkflowTab,
  openWorkflowFile,
  prepareActiveWorkflowFolder,
  saveActiveWorkflow,
  saveWorkflowTab,
  switchWorkflow,
  workflowHasUnsavedChanges,
} from "./controller";
import { openState, resetOpenWorkflows, statusLine } from "./testing";
import { connectWorkflowCollaboratorsPerTest } from "../testing/collaborators";

connectWorkflowCollaboratorsPerTest();

const FLOW = "/w/Flow/Flow.zvw";
const SETTINGS = { ...DEFAULT_STORAGE_SETTINGS, defaultWorkflowDir: "/w" };

let host: HostMock;

const graphs = () => useWorkflowGraphStore.getState();
const activeId = () => openState().activeWorkflowId;
const changed = () => workflowHasUnsavedChanges(activeId());

function addNode(templateType = "image_input"): string {
  const nodeType = nodeTypeFor(templateType);
  if (nodeType === undefined) throw new Error(templateType);
  graphs().addNodeFromTemplate(nodeType, { x: 400, y: 80 });
  return graphs().nodes.at(-1)?.id ?? "";
}

function removeNode(id: string): void {
  graphs().selectNode(id);
  graphs().removeSelectedElements();
}

/** A saved document of one generation node, as the native side hands it to the page. */
function serveFlow(): void {
  const graph = { defaults: {}, edges: [], nodes: [], schemaVersion: "1.0" as const };
  useWorkflowGraphStore.getState().loadWorkflowGraph(graph);
  useWorkflowGraphStore.setState({ nodes: [graphNode("gen", "qwen_image_2_1", {}, { x: 10, y: 20 })] });
  const document = buildWorkflowDocument(graphs().exportWorkflowGraph(), null, { workflowPath: FLOW });
  host.reply("open_workflow_package", { path: FLOW, name: "Flow.zvw", content: workflowDocumentText(document) });
  host.reply("save_workflow_package", (call) => call.wire?.destination);
}

async function openFlow(): Promise<string> {
  serveFlow();
  resetOpenWorkflows();
  expect(await openWorkflowFile(FLOW, "Flow.zvw")).toBe(true);
  await prepareActiveWorkflowFolder(SETTINGS);
  return activeId();
}

beforeEach(() => {
  host = installHostMock();
  host.reply("ensure_workflow_draft", (call) => call.wire?.path);
  resetOpenWorkflows();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("unsaved changes of a saved workflow", () => {
  it("are none once opened, appear with an edit, and go when the edit is taken back", async () => {
    await openFlow();
    expect(changed()).toBe(false);
    const added = addNode();
    expect(changed()).toBe(true);
    removeNode(added);
    expect(changed()).toBe(false);
    // Moving the playhead or picking nodes is no change of the document.
    useTimelineStore.getState().setPlayheadSeconds(3);
    graphs().selectNode("gen");
    expect(changed()).toBe(false);
    graphs().updateNodePrompt("gen", "a fox in the snow");
    expect(changed()).toBe(true);
  });

  it("are none after a save, and appear again when a run writes its result into the graph", async () => {
    await openFlow();
    addNode();
    addNode("video_input");
    await saveActiveWorkflow();
    expect(statusLine()).toBe("Workflow saved");
    expect(changed()).toBe(false);

    // Progress of a download shows only on the screen; the document never holds it.
    const runOf = (run: NodeRun) =>
      useWorkflowGraphStore.setState({ nodes: graphs().nodes.map((node) => (node.id === "gen" ? { ...node, data: { ...node.data, run } } : node)) });
    runOf({ status: "idle", download: { receivedBytes: 10, totalBytes: 100 } });
    expect(changed()).toBe(false);
    runOf({ status: "completed", progress: 100, taskId: "node-run-1", outputAssetIds: ["out-1"] });
    expect(changed()).toBe(true);
  });

  it("survive a switch of tabs and a restart through the session file", async () => {
    const flow = await openFlow();
    newWorkflowTab();
    const blank = activeId();
    expect([workflowHasUnsavedChanges(flow), workflowHasUnsavedChanges(blank)]).toEqual([false, false]);
    switchWorkflow(flow);
    addNode();
    switchWorkflow(blank);
    expect(workflowHasUnsavedChanges(flow)).toBe(true);

    // What the window close writes, read back at the next start.
    const text = encodeWorkspaceSession(collectSessionAssets(collectOpenWorkflows(), flow, []));
    resetOpenWorkflows();
    const session = parseWorkspaceSession(text);
    if (session === null) throw new Error("no session");
    applyRestoredSession(session);
    expect(activeId()).toBe(flow);
    expect([workflowHasUnsavedChanges(flow), workflowHasUnsavedChanges(blank)]).toEqual([true, false]);

    await saveActiveWorkflow();
    const again = parseWorkspaceSession(encodeWorkspaceSession(collectSessionAssets(collectOpenWorkflows(), flow, [])));
    resetOpenWorkflows();
    applyRestoredSession(again!);
    expect(workflowHasUnsavedChanges(flow)).toBe(false);
  });
});

describe("unsaved changes of a draft", () => {
  it("are its content: a node or a clip", async () => {
    await prepareActiveWorkflowFolder(SETTINGS);
    expect(changed()).toBe(false);
    const node = addNode();
    expect(changed()).toBe(true);
    removeNode(node);
    expect(changed()).toBe(false);
    const clipId = useTimelineStore.getState().addClip({
      asset: { kind: "image", name: "a.png", path: "/w/a.png" },
      durationSeconds: 2,
      kind: "image",
      name: "a.png",
      startSeconds: 0,
      trackId: "V1",
    });
    expect(clipId).not.toBeNull();
    expect(changed()).toBe(true);
  });
});

describe("saving one tab", () => {
  it("saves a tab that is not active and goes back to the one that was, unless the save was cancelled", async () => {
    await prepareActiveWorkflowFolder(SETTINGS);
    const draft = activeId();
    addNode();
    newWorkflowTab();
    const other = activeId();

    host.answerDialog("save", null);
    expect(await saveWorkflowTab(draft)).toBe(false);
    // The tab asked about stays in view while its question is open.
    expect(activeId()).toBe(draft);
    expect(openState().workflows.find((workflow) => workflow.id === draft)?.path).toBeNull();

    switchWorkflow(other);
    host.answerDialog("save", "/w/Kept.zvw");
    host.reply("save_workflow_package", "/w/Kept/Kept.zvw");
    expect(await saveWorkflowTab(draft)).toBe(true);
    expect(activeId()).toBe(other);
    expect(workflowHasUnsavedChanges(draft)).toBe(false);
    expect(openState().workflows.find((workflow) => workflow.id === draft)).toMatchObject({ path: "/w/Kept/Kept.zvw", title: "Kept" });
  });

  it("reports a failed save and keeps the tab's changes", async () => {
    const flow = await openFlow();
    addNode();
    host.fail("save_workflow_package", "Failed to write '/w/Flow/Flow.zvw': No space left on device (os error 28)");
    expect(await saveWorkflowTab(flow)).toBe(false);
    expect(statusLine()).toBe("Workflow save failed: Failed to write '/w/Flow/Flow.zvw': No space left on device (os error 28)");
    expect(workflowHasUnsavedChanges(flow)).toBe(true);
  });
});

describe("the marks of the tabs", () => {
  it("follow edits, saves and tab changes a moment after a burst of them", async () => {
    const flow = await openFlow();
    vi.useFakeTimers();
    const stop = trackUnsavedChanges(collectOpenWorkflows);
    const marks = () => openState().modifiedWorkflowIds;
    vi.advanceTimersByTime(UNSAVED_MARK_DELAY_MS);
    expect(marks()).toEqual([]);

    addNode();
    addNode();
    expect(marks()).toEqual([]);
    vi.advanceTimersByTime(UNSAVED_MARK_DELAY_MS);
    expect(marks()).toEqual([flow]);

    newWorkflowTab();
    const blank = activeId();
    addNode();
    vi.advanceTimersByTime(UNSAVED_MARK_DELAY_MS);
    expect(marks()).toEqual([flow, blank]);

    switchWorkflow(flow);
    await saveActiveWorkflow();
    expect(statusLine()).toBe("Workflow saved");
    vi.advanceTimersByTime(UNSAVED_MARK_DELAY_MS);
    expect(marks()).toEqual([blank]);
    stop();
    addNode();
    vi.advanceTimersByTime(UNSAVED_MARK_DELAY_MS);
    expect(marks()).toEqual([blank]);
  });

  it("count a saved tab whose state when opened is unknown as unchanged", () => {
    expect(hasUnsavedChanges({ id: "w", title: "Old", path: FLOW, graph: { nodes: [{ id: "n" }] }, timeline: null })).toBe(false);
  });
});
