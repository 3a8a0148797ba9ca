// Text outputs on disk as the desktop tests of their boxes need them: a
// workflow package whose nodes each show one text output under `outputs`,
// with its metadata document, and readers of where a studio keeps a text.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { completedNode } from "./documentNodes.mjs";
import { callFrontEnd, hangBoundMs, openPackageFromToolbar, waitFor } from "./harness.mjs";

/** The text of the one output of `openTextOutputBox`'s package. */
export const STORY = "Once upon a time, a lighthouse kept its light.";

/**
 * Writes the package `name`.zvw into `folder`: for each of `outputs`
 * ({ nodeId, id, name, text, metadata, x, y }) a completed text node at
 * (x, y) showing output `id`, whose file `name` holds `text` and whose
 * record carries `metadata` (by default the text as its output text).
 * Answers the package's file and each output's file and document by id.
 */
export function textOutputPackage(folder, name, outputs) {
  const outputsFolder = path.join(folder, "outputs");
  const documents = path.join(outputsFolder, ".zuvi", "metadata", "outputs");
  mkdirSync(path.join(folder, "inputs"), { recursive: true });
  mkdirSync(documents, { recursive: true });
  const files = {};
  for (const output of outputs) {
    const text = path.join(outputsFolder, output.name);
    writeFileSync(text, output.text);
    const metadata = path.join(documents, `${output.id}.json`);
    writeFileSync(metadata, JSON.stringify({ kind: "zuvi-studio.output-metadata", schemaVersion: "1.0", asset: { id: output.id } }));
    files[output.id] = { text, metadata };
  }
  const document = {
    graph: {
      defaults: {},
      edges: [],
      nodes: outputs.map((output) => completedNode(output.nodeId, "zuvi.text.gpt_5_5", "gpt.5_5.general", output.id, { x: output.x, y: output.y })),
      schemaVersion: "1.0",
    },
    assets: outputs.map((output) => ({
      id: output.id,
      kind: "text",
      name: output.name,
      path: `outputs/${output.name}`,
      metadataPath: `outputs/.zuvi/metadata/outputs/${output.id}.json`,
      metadata: output.metadata ?? { outputText: output.text },
    })),
    kind: "zuvi.workflow",
    savedAt: "2026-03-01T10:00:00.000Z",
    schemaVersion: "1.0",
  };
  const file = path.join(folder, `${name}.zvw`);
  writeFileSync(file, JSON.stringify(document, null, 2));
  return { file, outputs: files };
}

/** The workspace session file of a studio run in `home`. */
export const sessionFileOf = (home) => path.join(home.env.XDG_CONFIG_HOME, "studio.zuvi.desktop", "workspace-session.json");

/** The session's record of output `id` in `home`; null when the session holds none. */
export function sessionRecord(home, id) {
  const session = JSON.parse(readFileSync(sessionFileOf(home), "utf8"));
  return session.assets?.find((asset) => asset.id === id) ?? null;
}

/** The text the metadata document holds; null while it holds none. */
export function documentText(file) {
  try {
    const text = JSON.parse(readFileSync(file, "utf8")).asset?.metadata?.outputText;
    return typeof text === "string" ? text : null;
  } catch {
    return null;
  }
}

/**
 * Shows the canvas on which node `nodeId` is drawn at `viewport` ({x, y,
 * zoom}), and answers once the canvas draws it so. A canvas first shown with
 * nodes fits them into view once they are measured, on a render of its own:
 * a viewport set before that (or while the package's tab was not yet the one
 * on screen) is undone, and a box may then sit under the canvas's minimap.
 * So the viewport is set again until the canvas draws it.
 */
export async function placeCanvas(driver, nodeId, viewport) {
  let drawn = null;
  const placed = () =>
    drawn !== null &&
    Math.abs(drawn.x - viewport.x) < 0.5 &&
    Math.abs(drawn.y - viewport.y) < 0.5 &&
    Math.abs(drawn.zoom - viewport.zoom) < 0.001;
  await waitFor(
    async () => {
      // The canvas's transform once the node is drawn and measured (an unmeasured node is hidden).
      const transform = await driver.executeScript(
        `const node = [...document.querySelectorAll('.graph-node[data-node-id="' + arguments[0] + '"]')].find((each) => each.offsetParent !== null);
         const flowNode = node?.closest(".react-flow__node");
         if (!flowNode || getComputedStyle(flowNode).visibility === "hidden") return null;
         return flowNode.closest(".react-flow")?.querySelector(".react-flow__viewport")?.style.transform ?? null;`,
        nodeId,
      );
      const numbers = /translate\(([-\d.e]+)px, ([-\d.e]+)px\) scale\(([-\d.e]+)\)/.exec(transform ?? "");
      drawn = numbers ? { x: Number(numbers[1]), y: Number(numbers[2]), zoom: Number(numbers[3]) } : null;
      if (placed()) return true;
      if (drawn !== null) await callFrontEnd(driver, "workflow.setViewport", viewport);
      return false;
    },
    { timeoutMs: hangBoundMs(20000), message: `the canvas of node ${nodeId} drawn at ${JSON.stringify(viewport)}` },
  ).catch((error) => {
    throw new Error(`${error.message}; it is drawn at ${JSON.stringify(drawn)}`);
  });
}

/** A script answering the drawn box of node `nodeId`: a workflow tab in the background keeps its canvas (hidden) with the same nodes. */
export const shownTextBox = (nodeId) =>
  `return [...document.querySelectorAll('.graph-node[data-node-id="${nodeId}"] .graph-node-text-box')].find((box) => box.offsetParent !== null) ?? null;`;

/**
 * Makes in `folder` a package whose one node ("nt") shows a text output
 * ("out-text", STORY), opens it in the signed-in studio, and answers the
 * package (`file`, the output's `text` file and `metadata` document) with
 * the output's box once the box shows the story.
 */
export async function openTextOutputBox(driver, folder) {
  const made = textOutputPackage(folder, "Story", [{ nodeId: "nt", id: "out-text", name: "story.txt", text: STORY, x: 0, y: 0 }]);
  const fixture = { file: made.file, ...made.outputs["out-text"] };
  await waitFor(() => driver.executeScript("return !!document.querySelector('.canvas-shell[data-canvas-ready]')"), {
    timeoutMs: 25000,
    message: "the graph canvas",
  });
  await openPackageFromToolbar(driver, fixture.file);
  await placeCanvas(driver, "nt", { x: 40, y: 40, zoom: 1 });
  // The box takes the output's text from the outputs store, which may reach it after the node is drawn.
  let shown = null;
  const box = await waitFor(
    async () => {
      const found = await driver.executeScript(shownTextBox("nt"));
      shown = found === null ? null : await found.getAttribute("value");
      return shown === STORY ? found : null;
    },
    { timeoutMs: 20000, message: "the text output's box holding its text" },
  ).catch((error) => {
    throw new Error(`${error.message}; shown: ${JSON.stringify(shown)}`);
  });
  return { fixture, box };
}
