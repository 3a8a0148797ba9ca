import { beforeEach, describe, expect, it, vi } from "vitest";

import { getActiveWorkflowPath } from "../../model";
import { useOutputsStore } from "../../outputs";
import { DEFAULT_STORAGE_SETTINGS } from "../../session/testing/storageSettings";
import { installHostMock, type HostMock } from "../../test/hostMock";
import { useTimelineStore } from "../../timeline";
import { useWorkflowGraphStore } from "../graphStore";
import { connectNodeRunFlow } from "../runFlow";
import { graphNode } from "../testing/graph";
import { prepareActiveWorkflowFolder, reopenLastWorkflow } from "./controller";
import { openWorkflowsSession } from "./service";
import { activeTitle, openState, resetOpenWorkflows, titles } from "./testing";
import { connectWorkflowCollaboratorsPerTest } from "../testing/collaborators";

connectWorkflowCollaboratorsPerTest();

const DRAFT = "/w/.runtime/Two 2/Two 2.zvw";
let host: HostMock;

beforeEach(() => {
  host = installHostMock();
  host.reply("ensure_workflow_draft", (call) => call.wire?.path);
  resetOpenWorkflows();
});

/** The session text of two tabs; the second, active one is a draft with one run waiting on the service and one without a remote task. */
function sessionText(kind = "zuvi-studio.workspace-session") {
  useWorkflowGraphStore.setState({
    nodes: [
      graphNode("remote", "qwen_image_2_1", { run: { status: "processing", taskId: "t1", remoteTaskId: "r-1", progress: 30 } }),
      graphNode("local", "qwen_image_2_1", { run: { status: "queued", taskId: "t2" } }),
      graphNode("done", "qwen_image_2_1", { run: { status: "completed", taskId: "t3", remoteTaskId: "r-3" } }),
    ],
    edges: [],
  });
  const waiting = useWorkflowGraphStore.getState().exportWorkflowGraph();
  useWorkflowGraphStore.setState({ nodes: [] });
  return JSON.stringify({
    kind,
    schemaVersion: "1.0",
    activeWorkflowId: "workflow-2",
    workflows: [
      { id: "workflow-1", title: "One", path: "/w/One/One.zvw", graph: { defaults: {}, edges: [], nodes: [], schemaVersion: "1.0" }, timeline: null },
      { id: "workflow-2", title: "Two", path: null, graph: waiting, timeline: null, storagePath: DRAFT },
      { id: "workflow-3", title: "Broken", path: null, graph: { schemaVersion: "1.0", nodes: "x", edges: [] }, timeline: null },
    ],
    assets: [],
  });
}

describe("the restored session", () => {
  it("activates the restored tab, resets runs without a remote task and re-attaches the others once the draft is known", async () => {
    const synced: string[] = [];
    const disconnect = connectNodeRunFlow({ syncNodeTask: (target) => (synced.push(target.node.id), `sync-${target.node.id}`) });
    try {
      host.reply("read_workspace_session", sessionText());
      const session = openWorkflowsSession();
      const restored = await session.restoreWorkspaceSession();
      expect(restored?.workflows.map((workflow) => workflow.id)).toEqual(["workflow-1", "workflow-2"]);
      session.applySession(restored!);

      expect(titles()).toEqual(["One", "Two"]);
      expect(activeTitle()).toBe("Two");
      expect(openState().draftPaths).toEqual({ "workflow-2": DRAFT });
      const runs = () => Object.fromEntries(useWorkflowGraphStore.getState().nodes.map((node) => [node.id, node.data.run?.status]));
      expect(runs()).toEqual({ remote: "processing", local: "idle", done: "completed" });
      expect(synced).toEqual([]);

      await prepareActiveWorkflowFolder(DEFAULT_STORAGE_SETTINGS);
      expect(host.lastCall("ensure_workflow_draft").wire).toEqual({ path: DRAFT });
      expect(getActiveWorkflowPath()).toBe(DRAFT);
      expect(synced).toEqual(["remote"]);
      expect(session.collectOpenWorkflows().map((workflow) => workflow.storagePath)).toEqual([undefined, DRAFT]);

      await prepareActiveWorkflowFolder(DEFAULT_STORAGE_SETTINGS);
      expect(synced).toEqual(["remote"]);
    } finally {
      disconnect();
    }
  });

  it("calls back on changes of the graph and the timeline", () => {
    const listener = vi.fn();
    const stop = openWorkflowsSession().subscribeWorkspaceChanges(listener);
    useWorkflowGraphStore.setState({ nodes: [graphNode("a", "text_input")] });
    expect(listener).toHaveBeenCalledTimes(1);
    useTimelineStore.getState().loadTimeline(null);
    expect(listener).toHaveBeenCalledTimes(2);
    useTimelineStore.getState().selectClip("clip");
    expect(listener).toHaveBeenCalledTimes(2);
    stop();
    useWorkflowGraphStore.setState({ nodes: [] });
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it("has no session for a file of another kind, and then reopens the remembered workflow file in the one tab", async () => {
    host.reply("read_workspace_session", sessionText("another.kind"));
    expect(await openWorkflowsSession().restoreWorkspaceSession()).toBeNull();

    window.localStorage.setItem("zuvi-studio.activeProjectWorkflowPath", "/w/Flow/Flow.zvw");
    useWorkflowGraphStore.setState({ nodes: [graphNode("kept", "text_input")] });
    const graph = useWorkflowGraphStore.getState().exportWorkflowGraph();
    const content = JSON.stringify({
      kind: "zuvi.workflow",
      schemaVersion: "1.0",
      savedAt: "2026-01-01T00:00:00.000Z",
      graph,
      assets: [{ id: "out-1", kind: "image", name: "out-1.png", path: "outputs/out-1.png" }],
    });
    host.reply("open_workflow_package", { path: "/w/Flow/Flow.zvw", name: "Flow.zvw", content });
    const id = openState().activeWorkflowId;

    await reopenLastWorkflow(() => true);

    expect(openState().workflows).toMatchObject([{ id, title: "Flow", path: "/w/Flow/Flow.zvw" }]);
    expect(getActiveWorkflowPath()).toBe("/w/Flow/Flow.zvw");
    expect(useOutputsStore.getState().outputs.map((output) => output.path)).toEqual(["/w/Flow/outputs/out-1.png"]);
  });

  it("keeps the first tab when the remembered file cannot be opened or the screen moved on", async () => {
    window.localStorage.setItem("zuvi-studio.activeProjectWorkflowPath", "/w/Gone/Gone.zvw");
    host.fail("open_workflow_package", "Workflow file does not exist.");
    await expect(reopenLastWorkflow(() => true)).rejects.toBe("Workflow file does not exist.");
    host.reply("open_workflow_package", { path: "/w/Gone/Gone.zvw", name: "Gone.zvw", content: "{\"kind\":\"zuvi.workflow\",\"schemaVersion\":\"1.0\",\"graph\":{\"schemaVersion\":\"1.0\",\"nodes\":[],\"edges\":[]}}" });
    await reopenLastWorkflow(() => false);
    expect(titles()).toEqual(["Untitled Workflow"]);
    expect(openState().workflows[0]?.path).toBeNull();
  });
});
