// A large workspace session for the autosave benchmarks: 10 workflows of 200
// completed image nodes in a chain, and the 2,000 outputs they refer to.

export const WORKFLOWS = 10;
export const NODES = 200;

function node(workflow, index) {
  return {
    definitionId: "zuvi.image.qwen_image_2_1",
    definitionVersion: "1.0.0",
    id: `node-${workflow}-${index}`,
    parameters: { prompt: `a lighthouse at dusk, shot ${index} of workflow ${workflow}, long lens, soft light`, resolution: "1080p" },
    position: { x: (index % 20) * 380, y: Math.floor(index / 20) * 420 },
    run: { status: "completed", progress: 100, taskId: `node-run-${workflow}-${index}`, outputAssetIds: [`out-${workflow}-${index}`] },
    ui: { previewHeight: 180, promptHeight: 120, promptHidden: false, width: 342 },
    variantId: "qwen.image_2_1.nsfw",
  };
}

/** What a stored output of a finished cloud run records besides its file. */
function cloudRecord(w, index, root) {
  const stem = `out-${w}-${index}`;
  return {
    url: `https://cdn.zuvi.studio/outputs/2024/06/${stem}.png`,
    key: `outputs/2024/06/${stem}.png`,
    sizeBytes: 2_400_000 + index,
    createdAt: "2024-06-12T18:04:31.512Z",
    status: "completed",
    thumbnailUrl: `https://cdn.zuvi.studio/outputs/2024/06/${stem}_thumbnail.webp`,
    thumbnailKey: `outputs/2024/06/${stem}_thumbnail.webp`,
    thumbnailPath: `${root}/Workflow ${w}/outputs/${stem}_thumbnail.webp`,
    remoteTaskId: `node-run-${w}-${index}`,
    modelName: "Qwen Image 2.1",
    metadataPath: `${root}/Workflow ${w}/outputs/${stem}.json`,
    metadata: { prompt: `a lighthouse at dusk, shot ${index} of workflow ${w}, long lens, soft light`, width: 1920, height: 1080, seed: 7_700_000 + index },
  };
}

/**
 * The session document; `root` is the folder its workflows' paths lie in.
 * With `cloudOutputs` each output also carries what a cloud run records of
 * it, as a studio that ran the workflows holds (about 2.6 MB of text).
 */
export function largeWorkspace(root = "/home/ana/Documents/ZUVI Studio/Workflows", { cloudOutputs = false } = {}) {
  const workflows = Array.from({ length: WORKFLOWS }, (_, workflow) => ({
    id: `workflow-${workflow}`,
    title: `Workflow ${workflow}`,
    path: `${root}/Workflow ${workflow}/Workflow ${workflow}.zvw`,
    graph: {
      defaults: {},
      edges: Array.from({ length: NODES - 1 }, (_, index) => ({
        id: `edge-${workflow}-${index}`,
        sourceNodeId: `node-${workflow}-${index}`,
        sourcePortId: "image",
        targetNodeId: `node-${workflow}-${index + 1}`,
        targetPortId: "sourceImages",
      })),
      nodes: Array.from({ length: NODES }, (_, index) => node(workflow, index)),
      schemaVersion: "1.0",
    },
    timeline: null,
  }));
  const assets = workflows.flatMap((workflow, w) =>
    workflow.graph.nodes.map((_, index) => ({
      id: `out-${w}-${index}`,
      kind: "image",
      name: `out-${w}-${index}.png`,
      path: `${root}/Workflow ${w}/outputs/out-${w}-${index}.png`,
      ...(cloudOutputs ? cloudRecord(w, index, root) : {}),
    })),
  );
  return { kind: "zuvi-studio.workspace-session", schemaVersion: "1.0", activeWorkflowId: "workflow-0", workflows, assets };
}
