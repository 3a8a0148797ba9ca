import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { getActiveWorkflowPath, type GraphNode, type NodeRun, resolveActiveWorkflowPath } from "../../model";
import { DEFAULT_STORAGE_SETTINGS } from "../../session/testing/storageSettings";
import { useOpenWorkflowsStore, type OpenWorkflow } from "../../shell";
import { installHostMock, type HostMock } from "../../test/hostMock";
import { deferred } from "../../test/deferred";
import type { WorkflowGraph } from "../document";
import { useWorkflowGraphStore } from "../graphStore";
import { graphNode } from "../testing/graph";
import { closeWorkflowTab, newWorkflowTab, openWorkflowFile, prepareActiveWorkflowFolder, switchWorkflow } from "./controller";
import { draftWorkflowPath, emptyWorkflowGraph, openWorkflowRecord, titleFromWorkflowFile } from "./records";
import { listenForOpenWorkflowEvents, updateInactiveWorkflowRun } from "./service";
import { activeTitle, openState, openTabs, resetOpenWorkflows, statusLine, titles } from "./testing";

let host: HostMock;
beforeEach(() => {
  host = installHostMock();
  resetOpenWorkflows();
});

/** A stored graph of the given nodes, as the graph store exports it. */
function storedGraph(...nodes: GraphNode[]): WorkflowGraph {
  useWorkflowGraphStore.setState({ nodes, edges: [], selectedNodeId: null, workflowDefaults: {} });
  return useWorkflowGraphStore.getState().exportWorkflowGraph();
}

const tab = (id: string, title: string, path: string | null = null, graph: WorkflowGraph = emptyWorkflowGraph()): OpenWorkflow =>
  openWorkflowRecord(id, title, path, graph);

describe("draft paths and titles", () => {
  const long = "x".repeat(80);
  it.each([
    ["a title and an id", "/w", "My Flow", "workflow-abc", "/w/.runtime/My Flow abc/My Flow abc.zvw"],
    ["a title of dots", "/w", "...", "workflow-abc", "/w/.runtime/Untitled Workflow abc/Untitled Workflow abc.zvw"],
    ["56 of 80 title characters", "/w", long, "workflow-abc", `/w/.runtime/${"x".repeat(56)} abc/${"x".repeat(56)} abc.zvw`],
    ["a backslash as a name character", "/w/a\\b", "Flow", "workflow-1", "/w/a\\b/.runtime/Flow 1/Flow 1.zvw"],
    ["a folder ending in slashes", " /w// ", "Flow", "workflow-1", "/w/.runtime/Flow 1/Flow 1.zvw"],
    ["forbidden characters", "/w", 'a/b:c*"d', "workflow-x/y", "/w/.runtime/a-b-c-d x-y/a-b-c-d x-y.zvw"],
  ])("joins %s", (_label, folder, title, id, expected) => {
    expect(draftWorkflowPath(folder, title, id)).toBe(expected);
  });

  it("has none without a folder", () => {
    expect(draftWorkflowPath("   ", "Flow", "workflow-1")).toBeNull();
    expect(draftWorkflowPath(null, "Flow", "workflow-1")).toBeNull();
  });

  it.each([
    ["Flow.zvw", "Flow"],
    ["Flow.ZVW", "Flow"],
    ["Flow.zvw.zvw", "Flow.zvw"],
    [".zvw", "Untitled Workflow"],
    ["Notes.txt", "Notes.txt"],
  ])("titles the file %s as %s", (name, title) => {
    expect(titleFromWorkflowFile(name)).toBe(title);
  });

  it("keeps the draft path first computed for a tab when it is retitled", async () => {
    host.reply("ensure_workflow_draft", (call) => call.wire?.path);
    openTabs([tab("workflow-abc", "My Flow")]);
    await prepareActiveWorkflowFolder(DEFAULT_STORAGE_SETTINGS);
    const first = `${DEFAULT_STORAGE_SETTINGS.defaultWorkflowDir}/.runtime/My Flow abc/My Flow abc.zvw`;
    expect(getActiveWorkflowPath()).toBe(first);

    useOpenWorkflowsStore.setState({ workflows: [tab("workflow-abc", "Renamed")] });
    await prepareActiveWorkflowFolder(DEFAULT_STORAGE_SETTINGS);
    expect(host.callsOf("ensure_workflow_draft").map((call) => call.wire?.path)).toEqual([first, first]);
    expect(openState().draftPaths).toEqual({ "workflow-abc": first });
  });

  it("forgets a draft still being made when another workflow becomes active", async () => {
    const made = deferred<string>();
    host.reply("ensure_workflow_draft", () => made.promise);
    openTabs([tab("workflow-abc", "My Flow"), tab("w2", "Saved", "/w/Saved/Saved.zvw")]);
    const preparing = prepareActiveWorkflowFolder(DEFAULT_STORAGE_SETTINGS);
    await expect.poll(() => host.callsOf("ensure_workflow_draft").length).toBe(1);
    switchWorkflow("w2");
    await expect(resolveActiveWorkflowPath()).resolves.toBe("/w/Saved/Saved.zvw");
    made.resolve(host.lastCall("ensure_workflow_draft").wire?.path as string);
    await preparing;
    expect(getActiveWorkflowPath()).toBe("/w/Saved/Saved.zvw");
  });

  it("reads the storage settings itself when none are loaded, and fails without a workflow folder", async () => {
    host.reply("ensure_workflow_draft", (call) => call.wire?.path);
    host.replyOnce("get_app_storage_settings", { ...DEFAULT_STORAGE_SETTINGS, defaultWorkflowDir: "" });
    await expect(prepareActiveWorkflowFolder(undefined)).rejects.toThrow("Missing workflow directory.");
    expect(host.callsOf("ensure_workflow_draft")).toHaveLength(0);

    host.replyOnce("get_app_storage_settings", DEFAULT_STORAGE_SETTINGS);
    await prepareActiveWorkflowFolder(undefined);
    expect(getActiveWorkflowPath()).toMatch(/\/\.runtime\/Untitled Workflow first\/Untitled Workflow first\.zvw$/);
  });
});

describe("tabs", () => {
  it("numbers new tabs after an open Untitled Workflow, each with an empty graph", () => {
    useWorkflowGraphStore.setState({ nodes: [graphNode("a", "text_input")] });
    newWorkflowTab();
    newWorkflowTab();
    expect(titles()).toEqual(["Untitled Workflow", "Untitled Workflow 2", "Untitled Workflow 3"]);
    expect(activeTitle()).toBe("Untitled Workflow 3");
    expect(statusLine()).toBe("New workflow tab opened");
    expect(useWorkflowGraphStore.getState().nodes).toEqual([]);
    // The first tab took its graph along when it stopped being active.
    expect(openState().workflows[0]?.graph?.nodes?.map((node) => node.id)).toEqual(["a"]);
    expect(window.localStorage.getItem("zuvi-studio.workflowTitle")).toBe("Untitled Workflow 3");
  });

  it("replaces the only tab with a blank one", () => {
    openTabs([tab("workflow-only", "Flow", "/w/Flow/Flow.zvw", storedGraph(graphNode("a", "text_input")))]);
    closeWorkflowTab("workflow-only");
    const [blank] = openState().workflows;
    expect(openState().workflows).toHaveLength(1);
    expect(blank).toMatchObject({ title: "Untitled Workflow", path: null });
    expect(blank?.id).not.toBe("workflow-only");
    expect(openState().activeWorkflowId).toBe(blank?.id);
    expect(useWorkflowGraphStore.getState().nodes).toEqual([]);
    expect(getActiveWorkflowPath()).toBeNull();
    expect(window.localStorage.getItem("zuvi-studio.activeProjectWorkflowPath")).toBeNull();
    expect(statusLine()).toBe("Last workflow replaced with a blank tab");
  });

  it("activates the tab that takes the closed active tab's place, and only drops an inactive one", () => {
    const third = storedGraph(graphNode("c", "text_input"));
    openTabs([tab("w1", "One"), tab("w2", "Two"), tab("w3", "Three", "/w/Three/Three.zvw", third)], "w2");
    closeWorkflowTab("w2");
    expect(titles()).toEqual(["One", "Three"]);
    expect(openState().activeWorkflowId).toBe("w3");
    expect(getActiveWorkflowPath()).toBe("/w/Three/Three.zvw");
    expect(useWorkflowGraphStore.getState().nodes.map((node) => node.id)).toEqual(["c"]);
    expect(statusLine()).toBe("Workflow closed: Three active");

    closeWorkflowTab("w1");
    expect(titles()).toEqual(["Three"]);
    expect(openState().activeWorkflowId).toBe("w3");
    expect(statusLine()).toBe("Workflow tab closed");

    closeWorkflowTab("missing");
    expect(titles()).toEqual(["Three"]);
  });

  it("switches graphs and timelines between the stores and the tabs", () => {
    openTabs([tab("w1", "One", null, storedGraph(graphNode("a", "text_input"))), tab("w2", "Two", "/w/Two/Two.zvw")]);
    switchWorkflow("w2");
    expect(statusLine()).toBe("Workflow switched: Two");
    expect(getActiveWorkflowPath()).toBe("/w/Two/Two.zvw");
    useWorkflowGraphStore.setState({ nodes: [graphNode("b", "text_input")] });
    switchWorkflow("w1");
    expect(useWorkflowGraphStore.getState().nodes.map((node) => node.id)).toEqual(["a"]);
    expect(openState().workflows[1]?.graph?.nodes?.map((node) => node.id)).toEqual(["b"]);

    const before = openState();
    switchWorkflow("w1");
    switchWorkflow("missing");
    expect(openState().workflows).toBe(before.workflows);
  });
});

describe("opening a workflow file", () => {
  const documentText = (title: string) =>
    JSON.stringify({ kind: "zuvi.workflow", schemaVersion: "1.0", savedAt: "2026-01-01T00:00:00.000Z", graph: storedGraph(graphNode(title, "text_input")) });

  it("switches to a tab whose path is the same text, and opens a path that differs only in case", async () => {
    openTabs([tab("w1", "Flow", "/w/Flow/Flow.zvw"), tab("w2", "Other")], "w2");
    expect(await openWorkflowFile("/w/Flow/Flow.zvw", "Flow.zvw")).toBe(true);
    expect(openState().activeWorkflowId).toBe("w1");
    expect(statusLine()).toBe("Project workflow already open");
    expect(host.callsOf("open_workflow_package")).toHaveLength(0);

    host.reply("open_workflow_package", { path: "/w/flow/Flow.zvw", name: "Flow.zvw", content: documentText("lower") });
    expect(await openWorkflowFile("/w/flow/Flow.zvw", "Flow.zvw")).toBe(true);
    expect(titles()).toEqual(["Flow", "Other", "Flow"]);
    expect(getActiveWorkflowPath()).toBe("/w/flow/Flow.zvw");
    expect(useWorkflowGraphStore.getState().nodes.map((node) => node.id)).toEqual(["lower"]);
    expect(statusLine()).toBe("Project workflow opened in new tab");
  });

  it("switches when the native answer names an open document", async () => {
    openTabs([tab("w1", "Flow", "/w/Flow/Flow.zvw"), tab("w2", "Other")], "w2");
    host.reply("open_workflow_package", { path: "/w/Flow/Flow.zvw", name: "Flow.zvw", content: documentText("x") });
    expect(await openWorkflowFile("/w/Flow/../Flow/Flow.zvw", "Flow.zvw")).toBe(true);
    expect(openState().activeWorkflowId).toBe("w1");
    expect(titles()).toEqual(["Flow", "Other"]);
  });

  it.each([
    ["a native refusal", () => host.fail("open_workflow_package", "Workflow file does not exist.")],
    ["text that is not JSON", () => host.reply("open_workflow_package", { path: "/w/B/B.zvw", name: "B.zvw", content: "{" })],
    ["a document of another kind", () => host.reply("open_workflow_package", { path: "/w/B/B.zvw", name: "B.zvw", content: "{\"kind\":\"x\"}" })],
  ])("reports %s and keeps the tabs", async (_label, script) => {
    script();
    const before = useWorkflowGraphStore.getState().nodes;
    expect(await openWorkflowFile("/w/B/B.zvw", "B.zvw")).toBe(false);
    expect(statusLine()).toBe("Project workflow load failed");
    expect(titles()).toEqual(["Untitled Workflow"]);
    expect(useWorkflowGraphStore.getState().nodes).toBe(before);
  });

  it("opens the path of a project-workflow-open event", async () => {
    const stop = listenForOpenWorkflowEvents();
    try {
      host.reply("open_workflow_package", { path: "/w/P/P.zvw", name: "P.zvw", content: documentText("p") });
      window.dispatchEvent(new CustomEvent("zuvi-studio:project-workflow-open", { detail: { path: "/w/P/P.zvw", name: "P.zvw" } }));
      await expect.poll(() => activeTitle()).toBe("P");
    } finally {
      stop();
    }
  });
});

describe("runs of inactive workflows", () => {
  const running: NodeRun = { status: "processing", taskId: "task-1", progress: 10, remoteTaskId: "remote-1" };
  const update = (path: string, run: NodeRun, nodeId = "gen") => updateInactiveWorkflowRun({ path, nodeId, run });

  it("lays the update onto the matching tab's stored node and leaves the active graph alone", () => {
    const stored = storedGraph(graphNode("gen", "qwen_image_2_1", { run: running }));
    openTabs([tab("w1", "Active", "/w/A/A.zvw", stored), tab("w2", "Saved", "/w/B/B.zvw", stored), tab("w3", "Draft", null, stored)]);
    useOpenWorkflowsStore.setState({ draftPaths: { w3: "/w/.runtime/Draft 3/Draft 3.zvw" } });
    const activeNodes = useWorkflowGraphStore.getState().nodes;

    update("/w/B/B.zvw", { status: "completed", taskId: "task-1", progress: 100, outputAssetIds: ["out-1"], download: { receivedBytes: 1 } } as NodeRun);
    update("/w/.runtime/Draft 3/Draft 3.zvw", { status: "failed", taskId: "task-1", error: "boom" });
    update("/w/A/A.zvw", { status: "failed", taskId: "task-1" });
    update("/w/B/B.zvw", { status: "failed", taskId: "task-other" });
    update("/w/B/B.zvw", { status: "failed", taskId: "task-1" }, "missing-node");

    const runOf = (index: number) => openState().workflows[index]?.graph?.nodes?.[0]?.run;
    expect(runOf(1)).toEqual({ ...running, status: "completed", progress: 100, outputAssetIds: ["out-1"] });
    expect(runOf(2)).toMatchObject({ status: "failed", error: "boom", remoteTaskId: "remote-1" });
    expect(runOf(0)).toMatchObject({ status: "processing" });
    expect(useWorkflowGraphStore.getState().nodes).toBe(activeNodes);
  });
});
