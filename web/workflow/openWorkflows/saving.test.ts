import { beforeEach, describe, expect, it } from "vitest";

import { getActiveWorkflowPath, type NodeRun, type OutputAsset, resolveActiveWorkflowPath } from "../../model";
import { useOutputsStore } from "../../outputs";
import { DEFAULT_STORAGE_SETTINGS } from "../../session/testing/storageSettings";
import { deferred } from "../../test/deferred";
import { installHostMock, type HostMock } from "../../test/hostMock";
import { useTimelineStore } from "../../timeline";
import { useWorkflowGraphStore } from "../graphStore";
import { connectNodeRunFlow, type RunTarget } from "../runFlow";
import { graphNode } from "../testing/graph";
import { prepareActiveWorkflowFolder, saveActiveWorkflow, saveActiveWorkflowAs } from "./controller";
import { openWorkflowRecord } from "./records";
import { openState, openTabs, resetOpenWorkflows, statusLine, titles } from "./testing";
import { connectWorkflowCollaboratorsPerTest } from "../testing/collaborators";

connectWorkflowCollaboratorsPerTest();

const DRAFT = "/w/.runtime/Untitled Workflow first/Untitled Workflow first.zvw";
const DRAFT_OUTPUT = "/w/.runtime/Untitled Workflow first/outputs/out-1.png";
const SETTINGS = { ...DEFAULT_STORAGE_SETTINGS, defaultWorkflowDir: "/w" };

let host: HostMock;

const completed: NodeRun = { status: "completed", progress: 100, taskId: "t1", outputAssetIds: ["out-1"] };
const output: OutputAsset = { id: "out-1", kind: "image", name: "out-1.png", path: DRAFT_OUTPUT };

/** A draft whose one node made a picture in the draft folder. */
async function draftWithOutput(run: NodeRun = completed) {
  useOutputsStore.setState({ outputs: [output] });
  useWorkflowGraphStore.setState({ nodes: [graphNode("gen", "qwen_image_2_1", { run, previewReady: true })], edges: [] });
  await prepareActiveWorkflowFolder(SETTINGS);
  expect(getActiveWorkflowPath()).toBe(DRAFT);
}

beforeEach(() => {
  host = installHostMock();
  host.reply("ensure_workflow_draft", (call) => call.wire?.path);
  resetOpenWorkflows();
});

describe("saving", () => {
  it("asks where to save a draft, then follows the native answer into the new folder", async () => {
    await draftWithOutput();
    host.answerDialog("save", "/w/Flow.zvw");
    host.reply("save_workflow_package", "/w/Flow/Flow.zvw");

    await saveActiveWorkflow();

    expect(host.callsOf("plugin:dialog|save")).toHaveLength(1);
    const save = host.lastCall("save_workflow_package").wire as { source: string; destination: string; content: string };
    expect(save).toMatchObject({ source: DRAFT, destination: "/w/Flow.zvw" });
    const document = JSON.parse(save.content) as { assets: OutputAsset[] };
    expect(document.assets.map((asset) => asset.path)).toEqual(["outputs/out-1.png"]);

    expect(statusLine()).toBe("Workflow saved");
    expect(titles()).toEqual(["Flow"]);
    expect(openState().workflows[0]).toMatchObject({ path: "/w/Flow/Flow.zvw", title: "Flow" });
    expect(openState().workflows[0]).not.toHaveProperty("storagePath");
    expect(openState().draftPaths).toEqual({});
    expect(useOutputsStore.getState().outputs.find((record) => record.id === "out-1")?.path).toBe("/w/Flow/outputs/out-1.png");
    expect(getActiveWorkflowPath()).toBe("/w/Flow/Flow.zvw");
    await expect(resolveActiveWorkflowPath()).resolves.toBe("/w/Flow/Flow.zvw");
    expect(window.localStorage.getItem("zuvi-studio.activeProjectWorkflowPath")).toBe("/w/Flow/Flow.zvw");
    expect(openState().savingWorkflow).toBe(false);
  });

  it("saves a saved workflow in place without a dialog, also while a node runs", async () => {
    openTabs([openWorkflowRecord("w1", "Flow", "/w/Flow/Flow.zvw")]);
    useWorkflowGraphStore.setState({ nodes: [graphNode("gen", "qwen_image_2_1", { run: { status: "processing", taskId: "t1" } })] });
    await prepareActiveWorkflowFolder(SETTINGS);
    host.reply("save_workflow_package", "/w/Flow/Flow.zvw");

    await saveActiveWorkflow();

    expect(host.callsOf("plugin:dialog|save")).toHaveLength(0);
    expect(host.lastCall("save_workflow_package").wire).toMatchObject({ source: "/w/Flow/Flow.zvw", destination: "/w/Flow/Flow.zvw" });
    expect(statusLine()).toBe("Workflow saved");
    expect(useWorkflowGraphStore.getState().nodes[0]?.data.run?.status).toBe("processing");
  });

  it.each(["queued", "processing"] as const)("refuses a separate copy while a node is %s", async (status) => {
    await draftWithOutput({ status, taskId: "t1" });
    host.answerDialog("save", "/w/Copy.zvw");
    await saveActiveWorkflowAs();
    expect(statusLine()).toBe("Workflow save failed: Wait for this workflow's tasks to finish before saving a separate copy.");
    expect(host.callsOf("save_workflow_package")).toHaveLength(0);
    expect(openState().workflows[0]?.path).toBeNull();
    expect(openState().savingWorkflow).toBe(false);
  });

  it("shows a native refusal as it comes and changes nothing", async () => {
    await draftWithOutput();
    const before = { nodes: useWorkflowGraphStore.getState().nodes, timeline: useTimelineStore.getState().timeline };
    host.answerDialog("save", "/w/Flow.zvw");
    host.fail("save_workflow_package", "Workflow destination already exists: /w/Flow");
    await saveActiveWorkflowAs();
    expect(statusLine()).toBe("Workflow save failed: Workflow destination already exists: /w/Flow");
    expect(openState().workflows[0]).toMatchObject({ path: null, title: "Untitled Workflow" });
    expect(openState().draftPaths).toEqual({ "workflow-first": DRAFT });
    expect(useWorkflowGraphStore.getState().nodes).toBe(before.nodes);
    expect(useTimelineStore.getState().timeline).toBe(before.timeline);
    expect(useOutputsStore.getState().outputs).toEqual([output]);
    expect(getActiveWorkflowPath()).toBe(DRAFT);
  });

  it("does nothing for a cancelled dialog and reports a dialog that fails", async () => {
    await draftWithOutput();
    host.answerDialog("save", null);
    await saveActiveWorkflowAs();
    expect(host.callsOf("save_workflow_package")).toHaveLength(0);
    host.fail("plugin:dialog|save", "Dialog unavailable");
    await saveActiveWorkflowAs();
    expect(statusLine()).toBe("Dialog unavailable");
  });

  it("fails with the save text twice over when the draft has no folder", async () => {
    await expect(prepareActiveWorkflowFolder({ ...SETTINGS, defaultWorkflowDir: "" })).rejects.toThrow("Missing workflow directory.");
    host.answerDialog("save", "/w/Flow.zvw");
    await saveActiveWorkflowAs();
    expect(statusLine()).toBe("Workflow save failed: Workflow save failed");
    expect(host.callsOf("save_workflow_package")).toHaveLength(0);
  });

  it("ignores a second save while one runs", async () => {
    openTabs([openWorkflowRecord("w1", "Flow", "/w/Flow/Flow.zvw")]);
    await prepareActiveWorkflowFolder(SETTINGS);
    const answer = deferred<string>();
    host.reply("save_workflow_package", () => answer.promise);
    const first = saveActiveWorkflow();
    await expect.poll(() => host.callsOf("save_workflow_package").length).toBe(1);
    expect(openState().savingWorkflow).toBe(true);
    await saveActiveWorkflow();
    await saveActiveWorkflowAs();
    answer.resolve("/w/Flow/Flow.zvw");
    await first;
    expect(host.callsOf("save_workflow_package")).toHaveLength(1);
    expect(host.callsOf("plugin:dialog|save")).toHaveLength(0);
    expect(openState().savingWorkflow).toBe(false);
  });
});

describe("runs and the draft", () => {
  function recordRuns() {
    const targets: RunTarget[] = [];
    const disconnect = connectNodeRunFlow({ runNode: (target) => (targets.push(target), `task-${targets.length}`) });
    return { targets, disconnect };
  }

  it("makes a run started while the draft is being made wait for it", async () => {
    const made = deferred<string>();
    host.reply("ensure_workflow_draft", () => made.promise);
    useWorkflowGraphStore.setState({ nodes: [graphNode("a", "text_input")] });
    const runs = recordRuns();
    try {
      const preparing = prepareActiveWorkflowFolder(SETTINGS);
      useWorkflowGraphStore.getState().runNodePreview("a");
      await Promise.resolve();
      expect(runs.targets).toHaveLength(0);
      made.resolve(DRAFT);
      await preparing;
      await expect.poll(() => runs.targets.length).toBe(1);
      expect(runs.targets[0]?.workflowPath).toBe(DRAFT);
    } finally {
      runs.disconnect();
    }
  });

  it("starts nothing when the draft cannot be made", async () => {
    host.fail("ensure_workflow_draft", "Invalid draft path");
    useWorkflowGraphStore.setState({ nodes: [graphNode("a", "text_input")] });
    const runs = recordRuns();
    try {
      const preparing = prepareActiveWorkflowFolder(SETTINGS);
      useWorkflowGraphStore.getState().runNodePreview("a");
      await expect(preparing).rejects.toBe("Invalid draft path");
      await expect(resolveActiveWorkflowPath()).resolves.toBeNull();
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(runs.targets).toHaveLength(0);
    } finally {
      runs.disconnect();
    }
  });
});
