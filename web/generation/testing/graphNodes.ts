// Graph nodes as the canvas makes them, for tests of request resolution and
// task plans: a definition, its palette template and the stored values.

import type { OutputAsset } from "../../outputs";
import { templateForDefinition } from "../catalogue";
import type { RequestEdge, RequestNode } from "../request";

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
