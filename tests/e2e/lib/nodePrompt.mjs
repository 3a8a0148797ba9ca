// A text input node's prompt box on the canvas, found and focused as a person would.
import assert from "node:assert/strict";
import { callFrontEnd, waitFor } from "./harness.mjs";

/** A script answering the node's prompt box on the canvas that is drawn: each workflow tab keeps a canvas of its own. */
export const drawnPrompt = (nodeId) =>
  `return [...document.querySelectorAll("#prompt-${nodeId}")].find((element) => element.getClientRects().length > 0) ?? null;`;

/** Adds a text input node to the active workflow; answers its id. */
export async function addTextInputNode(driver) {
  await callFrontEnd(driver, "workflow.addNode", "text_input");
  const { nodes } = await callFrontEnd(driver, "workflow.graph");
  const nodeId = nodes.find((node) => node.templateType === "text_input")?.id;
  assert.ok(nodeId, `a text input node among ${JSON.stringify(nodes)}`);
  return nodeId;
}

/** Clicks the node's prompt box once it is drawn and nothing covers it, until the keys go there. */
export async function focusDrawnPrompt(driver, nodeId) {
  await waitFor(
    async () => {
      const box = await driver.executeScript(drawnPrompt(nodeId));
      if (box === null) return false;
      await box.click();
      return driver.executeScript("return document.activeElement?.id === arguments[0]", `prompt-${nodeId}`);
    },
    { timeoutMs: 20000, message: "the node's prompt box drawn and focused" },
  );
}
