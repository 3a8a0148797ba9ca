// Panels of a studio composed over a fake host follow what other features
// store: a node's result written into the workflow's folder shows up
// selected in the Files panel, with no window event between them.

import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { WORKFLOW_OUTPUT_HEADER, type ProjectTreeNode } from "../bridge";
import { destinationOf, installHostMock } from "../test/hostMock";
import { buildWorkflowDocument, serializeWorkflowGraph, workflowDocumentText } from "../workflow/document";
import { FilesPanel } from "../workflow/FilesPanel/FilesPanel";
import { graphNode } from "../workflow/testing/graph";
import { composeStudio, type ComposedStudio } from "./composeStudio";

const ROOT = "/w/Trip";
const FLOW = `${ROOT}/Trip.zvw`;
const entry = (relative: string, kind: string, children?: ProjectTreeNode[]): ProjectTreeNode => ({
  id: `project|${ROOT}|${relative}`,
  name: relative.split("/").at(-1) ?? relative,
  kind,
  ...(children === undefined ? {} : { children }),
});

let studio: ComposedStudio | null = null;

afterEach(() => {
  studio?.dispose();
  studio = null;
});

describe("the Files panel of a composed studio", () => {
  it("selects the file a node's run stored into the workflow", async () => {
    const host = installHostMock();
    const graph = serializeWorkflowGraph(
      [graphNode("words", "text_input", { parameters: { prompt: "harbour at dusk" } }), graphNode("shown", "text_output")],
      [{ id: "w", source: "words", sourceHandle: "text", target: "shown", targetHandle: "text" }],
    );
    const document = buildWorkflowDocument(graph, null, { workflowPath: FLOW, assets: [] });
    host.reply("open_workflow_package", { path: FLOW, name: "Trip.zvw", content: workflowDocumentText(document) });
    host.reply("resolve_media_preview_path", (call) => call.wire?.path);
    host.reply("read_project_output_metadata_for_media", null);
    const stored = (name: string, folder: string, kind: string) => ({ path: `${folder}/${name}`, name, kind, sizeBytes: 15 });
    host.reply("write_workflow_output_binary_file", (call) => stored(destinationOf(call, WORKFLOW_OUTPUT_HEADER)[1], `${ROOT}/outputs`, "text"));
    host.reply("write_workflow_asset_metadata_file", (call) => stored(String(call.wire?.name), `${ROOT}/outputs/.zuvi/metadata/outputs`, "document"));
    // The folder as it stands once the run stored its text.
    host.reply("get_workflow_tree", (call) => ({
      root: ROOT,
      projectName: "Trip",
      items: [
        entry("outputs", "folder", host.callsOf("write_workflow_output_binary_file").map((write) => entry(`outputs/${destinationOf(write, WORKFLOW_OUTPUT_HEADER)[1]}`, "text"))),
        entry("Trip.zvw", "workflow"),
      ],
    }));
    studio = composeStudio({});
    const { workflow } = studio.services;
    if (workflow === null) throw new Error("the studio has no workflow service");
    host.answerDialog("open", FLOW);
    await workflow.openWorkflowFromDisk();
    render(
      <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
        <FilesPanel />
      </QueryClientProvider>,
    );
    await screen.findByText("Trip.zvw", { selector: ".project-tree-name" });

    workflow.runNodePreview("shown");
    expect(await screen.findByText("Output saved to Outputs.")).toBeTruthy();
    const [write] = host.callsOf("write_workflow_output_binary_file");
    if (write === undefined) throw new Error("the run stored no file");
    const name = destinationOf(write, WORKFLOW_OUTPUT_HEADER)[1];
    const row = screen.getByText(name, { selector: ".project-tree-name" }).closest(".project-tree-row");
    expect(row?.classList.contains("active")).toBe(true);
  });
});
