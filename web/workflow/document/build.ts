// Building the document that a save hands to the native side.

import { workflowFolderOf } from "../../bridge";
import type { OutputAsset } from "../../model";
import type { Timeline } from "../../timeline";
import { relocateAssetsIn, type PathDirection } from "./relocate";
import { putMember } from "../values";
import { timelineForDocument } from "./timeline";
import { WORKFLOW_DOCUMENT_KIND, WORKFLOW_SCHEMA_VERSION, type WorkflowDocument, type WorkflowGraph, type WorkflowNode } from "./types";

export interface BuildWorkflowDocumentOptions {
  /** The document path whose folder the media paths are made relative to. */
  workflowPath: string;
  /** The output records the graph refers to. */
  assets?: readonly OutputAsset[];
}

/** A node with its direct inputs relocated. */
export function relocateDirectInputs(node: WorkflowNode, folder: string | undefined, direction: PathDirection): WorkflowNode {
  if (node.directInputAssets === undefined || node.directInputAssets === null) return node;
  const ports: Record<string, OutputAsset[]> = {};
  for (const [port, assets] of Object.entries(node.directInputAssets)) {
    putMember(ports, port, Array.isArray(assets) ? relocateAssetsIn(assets, folder, direction) : assets);
  }
  return { ...node, directInputAssets: ports };
}

export function buildWorkflowDocument(
  graph: WorkflowGraph,
  timeline: Timeline | null | undefined,
  options: BuildWorkflowDocumentOptions,
): WorkflowDocument {
  const folder = workflowFolderOf(options.workflowPath);
  return {
    graph: {
      defaults: graph.defaults,
      edges: graph.edges,
      nodes: graph.nodes.map((node) => relocateDirectInputs(node, folder, "relative")),
      schemaVersion: WORKFLOW_SCHEMA_VERSION,
    },
    ...(options.assets === undefined ? {} : { assets: relocateAssetsIn(options.assets, folder, "relative") }),
    kind: WORKFLOW_DOCUMENT_KIND,
    savedAt: new Date().toISOString(),
    schemaVersion: WORKFLOW_SCHEMA_VERSION,
    ...(timeline ? { timeline: timelineForDocument(timeline, folder) } : {}),
  };
}

/** The text of a document as it is saved: two-space indentation, no final newline. */
export function workflowDocumentText(document: WorkflowDocument): string {
  return JSON.stringify(document, null, 2);
}
