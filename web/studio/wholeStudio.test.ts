// A whole studio built by the composition root over a fake host: a node's
// result travels from the run flow through generation into the output
// records, and from there onto the timeline that the workflow's tab holds;
// a run whose tab was left ends in that tab, and a node's wire released over
// the timeline reaches the lanes on screen.
// The test sets no module slot and posts no window event; every store it
// reaches, it reaches through what the studio was built with, so a
// collaborator left unwired breaks one of the steps.

import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { deferred } from "../test/deferred";
import { installHostMock } from "../test/hostMock";
import { useOutputsStore } from "../outputs";
import { type Timeline, useTimelineStore } from "../timeline";
import { dropPayloadOnTrack } from "../timeline/editor/payloadDrop";
import { useWireDrops } from "../timeline/editor/wireDrop";
import {
  buildWorkflowDocument,
  serializeWorkflowNode,
  workflowDocumentText,
  WORKFLOW_SCHEMA_VERSION,
  type WorkflowGraph,
} from "../workflow/document";
import { useWorkflowGraphStore } from "../workflow";
import { sendWireToTimeline } from "../workflow/canvas/wireDrags";
import { resetOpenWorkflows } from "../workflow/openWorkflows/testing";
import { graphNode } from "../workflow/testing/graph";
import { composeStudio, type ComposedStudio } from "./composeStudio";

const FLOW = "/w/Trip/Trip.zvw";
const PICKED = "/home/me/harbour.png";
const IMPORTED = "/w/Trip/inputs/harbour.png";
/** An earlier result the workflow's document keeps. */
const KEPT = { id: "kept-1", kind: "image" as const, name: "kept.png", path: "/w/Trip/outputs/kept.png" };

let studio: ComposedStudio | null = null;

afterEach(() => {
  studio?.dispose();
  studio = null;
  resetOpenWorkflows();
});

/** The fake host: a saved workflow of one image input node and one kept result, whose picker answers a picture. */
function fakeHost() {
  const host = installHostMock();
  const graph: WorkflowGraph = {
    defaults: {},
    edges: [],
    nodes: [serializeWorkflowNode(graphNode("pick", "image_input"))],
    schemaVersion: WORKFLOW_SCHEMA_VERSION,
  };
  const document = buildWorkflowDocument(graph, null, { workflowPath: FLOW, assets: [KEPT] });
  host.reply("open_workflow_package", { path: FLOW, name: "Trip.zvw", content: workflowDocumentText(document) });
  host.reply("resolve_media_preview_path", (call) => call.wire?.path);
  host.reply("read_project_output_metadata_for_media", null);
  // An import names the file in the workflow's inputs folder; the same file imported again keeps its name.
  host.reply("import_workflow_dependency", (call) => `/w/Trip/inputs/${String(call.wire?.name)}`);
  return host;
}

describe("a studio composed over a fake host", () => {
  it("carries a node's result into the output records, and the timeline the tab holds takes it as a clip", async () => {
    const host = fakeHost();
    studio = composeStudio({});
    const { workflow, outputs, session } = studio.services;
    if (workflow === null) throw new Error("the studio has no workflow service");

    host.answerDialog("open", FLOW);
    await workflow.openWorkflowFromDisk();
    const active = () => session.collectOpenWorkflows().find((tab) => tab.path === FLOW);
    expect(active()?.title).toBe("Trip");
    expect(outputs.records.getSnapshot()).toEqual([expect.objectContaining(KEPT)]);

    host.answerDialog("open", PICKED);
    workflow.runNodePreview("pick");
    await vi.waitFor(() => expect(outputs.records.getSnapshot()).toHaveLength(2));
    const [record] = outputs.records.getSnapshot();
    expect(record).toMatchObject({ kind: "image", name: "harbour.png" });
    expect(host.callsOf("import_workflow_dependency")[0]?.wire).toMatchObject({ workflowPath: FLOW, path: PICKED });
    const node = active()?.graph?.nodes?.find((candidate) => candidate.id === "pick");
    expect(node?.run).toMatchObject({ status: "completed", outputAssetIds: [record?.id] });

    await dropPayloadOnTrack({ kind: "output", outputId: record?.id ?? "" }, null, 2, { checkFfmpeg: false });
    const clips = (active()?.timeline as Timeline | undefined)?.tracks.flatMap((track) => track.clips);
    expect(clips).toEqual([
      expect.objectContaining({
        kind: "image",
        source: { type: "output", outputId: record?.id },
        asset: expect.objectContaining({ outputId: record?.id, path: IMPORTED }),
      }),
    ]);
  });

  it("lays the result of a run whose tab was left onto that tab, not onto the graph now shown", async () => {
    const host = fakeHost();
    const imported = deferred<string>();
    host.reply("import_workflow_dependency", () => imported.promise);
    studio = composeStudio({});
    const { workflow, session } = studio.services;
    if (workflow === null) throw new Error("the studio has no workflow service");
    host.answerDialog("open", FLOW);
    await workflow.openWorkflowFromDisk();
    const trip = () => session.collectOpenWorkflows().find((tab) => tab.path === FLOW);
    const tripId = trip()?.id;

    host.answerDialog("open", PICKED);
    workflow.runNodePreview("pick");
    await vi.waitFor(() => expect(host.callsOf("import_workflow_dependency")).toHaveLength(1));
    await workflow.newWorkflowTab();
    expect(session.collectOpenWorkflows().find((tab) => tab.id !== tripId)?.graph?.nodes).toEqual([]);
    imported.resolve(IMPORTED);

    const pick = () => trip()?.graph?.nodes?.find((candidate) => candidate.id === "pick");
    await vi.waitFor(() => expect(pick()?.run?.status).toBe("completed"));
    expect(useWorkflowGraphStore.getState().nodes).toEqual([]);
  });

  it("puts a node's output on the lanes shown when its wire is released over the timeline", async () => {
    const host = fakeHost();
    studio = composeStudio({});
    const { workflow, outputs } = studio.services;
    if (workflow === null) throw new Error("the studio has no workflow service");
    host.answerDialog("open", FLOW);
    await workflow.openWorkflowFromDisk();
    host.answerDialog("open", PICKED);
    workflow.runNodePreview("pick");
    await vi.waitFor(() => expect(outputs.records.getSnapshot()).toHaveLength(2));
    const lanes = renderHook(() => useWireDrops({ rowAt: () => 0, secondsAt: (clientX) => clientX / 100 }, (seconds) => seconds));
    const dock = document.body.appendChild(document.createElement("div"));
    dock.className = "timeline-dock";
    try {
      const release = new MouseEvent("mouseup", { clientX: 300, clientY: 40 });
      Object.defineProperty(release, "target", { value: dock });
      const pick = useWorkflowGraphStore.getState().nodes.find((node) => node.id === "pick");
      expect(sendWireToTimeline(release, pick, "image", useOutputsStore.getState().outputs)).toBe(true);
      const [record] = outputs.records.getSnapshot();
      await vi.waitFor(() =>
        expect(useTimelineStore.getState().timeline.tracks.flatMap((track) => track.clips)).toEqual([
          expect.objectContaining({ kind: "image", source: { type: "output", outputId: record?.id }, asset: expect.objectContaining({ path: IMPORTED }) }),
        ]),
      );
    } finally {
      lanes.unmount();
      dock.remove();
    }
  });

  it("leaves the output records and the timeline alone once disposed", async () => {
    const host = fakeHost();
    studio = composeStudio({});
    const { workflow, outputs } = studio.services;
    host.answerDialog("open", FLOW);
    await workflow?.openWorkflowFromDisk();
    const before = outputs.records.getSnapshot();
    studio.dispose();
    studio = null;
    await dropPayloadOnTrack({ kind: "output", outputId: "anything" }, null, 0, { checkFfmpeg: false });
    expect(outputs.records.getSnapshot()).toBe(before);
    expect(host.callsOf("import_workflow_dependency")).toHaveLength(0);
  });
});
