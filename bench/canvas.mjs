// Panning the graph canvas in the real window: the median frame time while
// the view is dragged across a graph of 400 nodes against one of 40, measured
// in one run with the two taking turns. Both graphs hold the same two rows
// of nodes along the pan, so the figure is what the 360 nodes out of view
// cost. Target: 400 within 1.5x of 40.
import { callFrontEnd, startSignedInStudio, waitFor } from "../tests/e2e/lib/harness.mjs";
import { median, panFrames } from "./lib/panFrames.mjs";
import { loadAverage, ratioLine } from "./lib/verdict.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const FRAMES = Number(process.env.FRAMES ?? 120);
const COLUMNS = 20;

function graphOf(count) {
  const nodes = Array.from({ length: count }, (_, index) => ({
    definitionId: "zuvi.image.qwen_image_2_1",
    definitionVersion: "1.0.0",
    id: `node-${index}`,
    parameters: { prompt: `a lighthouse at dusk, shot ${index}`, resolution: "1080p" },
    position: { x: (index % COLUMNS) * 380, y: Math.floor(index / COLUMNS) * 420 },
    run: { status: "idle" },
    ui: { previewHeight: 180, promptHeight: 76, promptHidden: false, width: 268 },
    variantId: "qwen.image_2_1.nsfw",
  }));
  const edges = nodes.slice(1).map((node, index) => ({
    id: `edge-${index}`,
    sourceNodeId: `node-${index}`,
    sourcePortId: "image",
    targetNodeId: node.id,
    targetPortId: "sourceImages",
  }));
  return { defaults: {}, edges, nodes, schemaVersion: "1.0" };
}

console.log(`${ROUNDS} alternating rounds of ${FRAMES} frames; load at start ${loadAverage()}`);
const studio = await startSignedInStudio();
try {
  const { driver } = studio;
  // On a busy machine 120 frames can outlast the harness's 30 s script limit.
  await driver.manage().setTimeouts({ script: 300000 });
  await waitFor(() => driver.executeScript("return !!document.querySelector('.canvas-shell[data-canvas-ready]')"), {
    timeoutMs: 25000,
    message: "the canvas",
  });
  const intervals = { 40: [], 400: [] };
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const count of [40, 400]) {
      await callFrontEnd(driver, "workflow.loadGraph", graphOf(count));
      // Let the nodes draw and measure themselves before the pan starts.
      await driver.executeAsyncScript("const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => done()), 500);");
      intervals[count].push(...(await panFrames(driver, FRAMES)));
    }
  }
  const small = median(intervals[40]);
  const large = median(intervals[400]);
  console.log(`median frame while panning:  40 nodes ${small.toFixed(2)} ms   400 nodes ${large.toFixed(2)} ms`);
  console.log(ratioLine("400 / 40", large / small, 1.5));
} finally {
  await studio.stop();
}
