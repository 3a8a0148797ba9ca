// Graph nodes as a workflow document stores them, for fixtures made at test start.

/** A node whose run completed with one output; its media area shows that output. */
export function completedNode(id, definitionId, variantId, outputId, { x, y, width = 320, previewHeight = 200 }) {
  return {
    definitionId,
    definitionVersion: "1.0.0",
    id,
    parameters: { prompt: `${id} prompt` },
    position: { x, y },
    run: { outputAssetIds: [outputId], progress: 100, status: "completed", taskId: `node-run-${id}` },
    ui: { previewHeight, promptHeight: 76, promptHidden: true, width },
    variantId,
  };
}
