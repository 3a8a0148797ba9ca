import { afterEach, describe, expect, it } from "vitest";

import { generationPorts } from "../generation/ports";
import { setActiveWorkflowPath } from "../model";
import { outputsPorts } from "../outputs/ports";
import { registeredPanel } from "../shell/workbench/panelRegistry";
import { copyAssetIntoWorkflow, useOutputsStore } from "../outputs";
import { installHostMock } from "../test/hostMock";
import { useTimelineStore } from "../timeline";
import { timelinePorts } from "../timeline/ports";
import { useWorkflowGraphStore } from "../workflow";
import { graphNode } from "../workflow/testing/graph";
import { composeStudio } from "./composeStudio";

afterEach(() => setActiveWorkflowPath(null));

describe("composeStudio", () => {
  it("puts the views of its panel table in the workbench, and takes them out again", () => {
    const Timeline = () => <p>timeline</p>;
    const Outputs = () => <p>outputs</p>;
    const studio = composeStudio({ timeline: Timeline, outputs: Outputs });
    expect([registeredPanel("timeline"), registeredPanel("outputs"), registeredPanel("preview")]).toEqual([
      Timeline,
      Outputs,
      undefined,
    ]);
    studio.dispose();
    expect([registeredPanel("timeline"), registeredPanel("outputs")]).toEqual([undefined, undefined]);
  });

  it("connects a selection in one panel to the stores of the others, until disposed", () => {
    useWorkflowGraphStore.setState({ nodes: [graphNode("n1", "veo3_generate_video")], edges: [], selectedNodeId: null });
    useTimelineStore.setState({ selectedClipId: "clip-1", selectedClipIds: ["clip-1"] });
    const studio = composeStudio({});
    expect(generationPorts.current().selectGraphNode("gone")).toBe(false);
    expect(generationPorts.current().selectGraphNode("n1")).toBe(true);
    expect(useWorkflowGraphStore.getState().selectedNodeId).toBe("n1");
    timelinePorts.current().clearGraphSelection();
    expect(useWorkflowGraphStore.getState().selectedNodeId).toBeNull();
    outputsPorts.current().clearClipSelection();
    expect(useTimelineStore.getState().selectedClipId).toBeNull();
    studio.dispose();
    expect(generationPorts.current().selectGraphNode("n1")).toBe(false);
    expect(useWorkflowGraphStore.getState().selectedNodeId).toBeNull();
  });

  it("restores a session's outputs into the outputs store and follows changes of its records only", () => {
    const { outputs } = composeStudio({}).services;
    let changes = 0;
    const stop = outputs.records.subscribe(() => (changes += 1));
    outputs.addRestoredOutputs([
      { id: "out-1", name: "one.png", kind: "image", path: "/w/Flow/outputs/one.png" },
      { id: "out-2", name: "two.mp4", kind: "video" },
    ]);
    expect(outputs.records.getSnapshot()).toBe(useOutputsStore.getState().outputs);
    expect(useOutputsStore.getState().outputs.map((output) => [output.id, output.path])).toEqual([
      ["out-2", undefined],
      ["out-1", "/w/Flow/outputs/one.png"],
    ]);
    expect(changes).toBe(2);
    useOutputsStore.getState().selectOutput("out-1");
    expect(changes).toBe(2);
    stop();
  });

  it("checks the disk of the active workflow's folder for the low-disk warning", async () => {
    const host = installHostMock();
    host.reply("storage_space", {
      workflow: { disk: "/", freeBytes: 2 * 1024 ** 3, low: false },
      cache: { disk: "/", freeBytes: 2 * 1024 ** 3, low: false },
    });
    const { storage } = composeStudio({}).services;
    setActiveWorkflowPath("/flows/Trip/Trip.zvw");
    await storage?.warnIfLowDisk();
    expect(host.lastCall("storage_space").wire).toEqual({ workflowPath: "/flows/Trip/Trip.zvw" });
  });

  it("refuses a media download on a low disk through the studio's warnings", async () => {
    const host = installHostMock();
    host.reply("storage_space", {
      workflow: { disk: "/", freeBytes: 1024, low: true },
      cache: { disk: "/", freeBytes: 1024, low: true },
    });
    host.answerDialog("message", true);
    host.fail("cache_cloud_media", "DISK_SPACE_LOW: / has 1 KB free");
    host.fail("download_workflow_dependency", "DISK_SPACE_LOW: / has 1 KB free");
    composeStudio({});
    const remote = { id: "r1", kind: "image" as const, name: "r.png", key: "u/r.png", url: "https://cdn.example/r.png" };
    await expect(copyAssetIntoWorkflow(remote, "/flows/Trip/Trip.zvw")).rejects.toThrow("Not downloaded: the disk has less than 1 GB free.");
  });
});
