import { render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { useTaskLogStore, type NodeRunSummary } from "../generation";
import { setActiveWorkflowPath } from "../model";
import { useOutputsStore } from "../outputs";
import { StatusBar } from "../shell/chrome/StatusBar";
import { localGenerationStats } from "../shell/statistics/generationStats";
import { connectNodeRunFlow, nodeRunFlow, useWorkflowGraphStore } from "../workflow";
import { graphNode } from "../workflow/testing/graph";
import { composeStudio, type ComposedStudio } from "./composeStudio";

const summary: NodeRunSummary = { nodeId: "n1", nodeTitle: "Text", outputKind: "text" };
let studio: ComposedStudio | undefined;

afterEach(() => {
  studio?.dispose();
  studio = undefined;
  useTaskLogStore.getState().clearAll();
  useOutputsStore.setState({ outputs: [] });
  setActiveWorkflowPath(null);
});

describe("the run log in the composed studio", () => {
  it("is what the graph store records into and what the status bar counts", () => {
    studio = composeStudio({});
    const flow = nodeRunFlow();
    flow.recordStart?.(summary, { status: "queued", taskId: "run-1" });
    flow.recordUpdate?.(summary, { run: { status: "processing", taskId: "run-1" } });
    flow.recordUpdate?.(summary, { run: { status: "processing", taskId: "run-2" } });
    flow.recordUpdate?.(summary, { run: { status: "completed", taskId: "run-3" } });
    const { container } = render(
      <StatusBar message="Ready" service={{ state: "available", detail: "" }} runLog={studio.services.runLog} uiScale={1} onDecreaseUiScale={() => {}} onIncreaseUiScale={() => {}} />,
    );
    expect(container.querySelector(".status-tasks")?.textContent).toBe("2 tasks running");
    studio.dispose();
    expect(nodeRunFlow().recordUpdate).toBeUndefined();
  });

  it("gives the device count a completed text run's output once, though both list it", () => {
    studio = composeStudio({});
    const finishedAt = "2026-03-01T10:00:00.000Z";
    useOutputsStore.getState().addOutput({ id: "cloud-text", kind: "text", name: "answer.txt", createdAt: finishedAt });
    nodeRunFlow().recordUpdate?.(summary, { run: { status: "completed", taskId: "run-1", outputAssetIds: ["cloud-text"], finishedAt } });
    const { runLog } = studio.services;
    const stats = localGenerationStats(studio.services.outputs.records.getSnapshot(), runLog.getSnapshot(), new Date(finishedAt));
    expect(stats.totals.text).toBe(1);
  });

  it("starts a re-attached run's clock at the start its log entry kept", () => {
    studio = composeStudio({});
    const startedAt = "2026-03-01T09:58:00.000Z";
    nodeRunFlow().recordStart?.(summary, { status: "processing", taskId: "node-run-old", startedAt, remoteTaskId: "remote-7" });
    const disconnect = connectNodeRunFlow({ syncNodeTask: () => "node-run-new" });
    try {
      setActiveWorkflowPath("/w/Flow/Flow.zvw");
      const run = { status: "processing" as const, taskId: "node-run-old", remoteTaskId: "remote-7" };
      useWorkflowGraphStore.setState({ nodes: [graphNode("n1", "veo3_generate_video", { run })], edges: [], selectedNodeId: null });
      useWorkflowGraphStore.getState().syncNodeTask("n1");
      const node = useWorkflowGraphStore.getState().nodes.find((candidate) => candidate.id === "n1");
      expect(node?.data.run).toMatchObject({ taskId: "node-run-new", startedAt });
      expect(useTaskLogStore.getState().entries[0]).toMatchObject({ id: "node-run-new", startedAt, remoteStatus: "SYNCING" });
    } finally {
      disconnect();
    }
  });
});
