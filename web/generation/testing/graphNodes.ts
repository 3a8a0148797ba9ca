// Graph nodes as the canvas makes them, for tests of request resolution and
// task plans: a definition, its palette template and the stored values, and
// the remote assets a run would hand the plan builder.

import type { OutputAsset } from "../../model";
import { templateForDefinition } from "../catalogue";
import { buildTaskPlan, type PlanAsset, type TaskPlan } from "../plans";
import { resolveExecutionRequest, type ExecutionRequest, type RequestEdge, type RequestNode } from "../request";

export interface TestNodeOptions {
  variantId?: string;
  title?: string;
  parameters?: Record<string, unknown>;
  outputAssetIds?: string[];
  outputAssetPorts?: Record<string, string>;
  directInputAssets?: Record<string, OutputAsset[]>;
}

export function graphNode(id: string, definitionId: string, options: TestNodeOptions = {}): RequestNode {
  const template = templateForDefinition(definitionId, options.variantId);
  return {
    id,
    data: {
      templateType: template?.templateType ?? "",
      definitionId,
      ...(options.variantId === undefined ? {} : { variantId: options.variantId }),
      title: options.title ?? id,
      parameters: options.parameters ?? {},
      ...(options.directInputAssets === undefined ? {} : { directInputAssets: options.directInputAssets }),
      run: {
        ...(options.outputAssetIds === undefined ? {} : { outputAssetIds: options.outputAssetIds }),
        ...(options.outputAssetPorts === undefined ? {} : { outputAssetPorts: options.outputAssetPorts }),
      },
    },
  };
}

export function graphEdge(source: string, sourceHandle: string, target: string, targetHandle: string): RequestEdge {
  return { source, sourceHandle, target, targetHandle };
}

/** A gallery picture as the remote runner describes it once it is remote. */
export function remoteImage(id: string): PlanAsset {
  return { id, kind: "image", key: `gallery/${id}.png`, url: `https://media.example.test/gallery/${id}.png` };
}

export function remoteMedia(id: string, kind: "video" | "audio", fields: Partial<PlanAsset> = {}): PlanAsset {
  return { id, kind, url: `https://media.example.test/${kind}/${id}.${kind === "video" ? "mp4" : "mp3"}`, ...fields };
}

export interface PlannedGraph {
  node: RequestNode;
  sources?: RequestNode[];
  edges?: RequestEdge[];
  assets?: Record<string, PlanAsset>;
}

/** The graph resolved as a run would resolve it, then planned with the given remote assets. */
export function planGraph(graph: PlannedGraph, requestId = "node-request-test", tweak: (request: ExecutionRequest) => ExecutionRequest = (request) => request): TaskPlan {
  const request = resolveExecutionRequest(graph.node, [graph.node, ...(graph.sources ?? [])], graph.edges ?? []);
  const assets = graph.assets ?? {};
  return buildTaskPlan(tweak({ ...request, id: requestId }), { resolveAsset: (assetId) => assets[assetId] });
}
