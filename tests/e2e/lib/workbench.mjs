// Workbench steps several end-to-end tests take as a person would: a node
// placed from the Node Library, a prompt typed and the node run, something
// dragged onto the timeline. WebKitGTK gives WebDriver's pointer no HTML5
// drag and drop, so drags run as the engine's events, with one transfer, in
// the page.
import { By } from "selenium-webdriver";
import { callFrontEnd, waitFor } from "./harness.mjs";

/** Drags a Node Library entry onto the canvas pane at an offset from its centre; answers the new node's id. */
export async function placeFromLibrary(driver, entry, offset) {
  const graph = () => callFrontEnd(driver, "workflow.graph");
  const before = (await graph()).nodes.length;
  await driver.executeAsyncScript(
    `const [selector, offset] = arguments;
     const done = arguments[arguments.length - 1];
     const entry = document.querySelector(selector);
     const pane = document.querySelector(".canvas-shell .react-flow__pane").getBoundingClientRect();
     const x = Math.round(pane.left + pane.width / 2 + offset.x), y = Math.round(pane.top + pane.height / 2 + offset.y);
     const transfer = new DataTransfer();
     const box = entry.getBoundingClientRect();
     const at = (target, kind, px, py) => target.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, clientX: px, clientY: py, dataTransfer: transfer }));
     at(entry, "dragstart", box.left + 10, box.top + 10);
     requestAnimationFrame(() => {
       const target = document.elementFromPoint(x, y);
       at(target, "dragover", x, y);
       requestAnimationFrame(() => {
         at(target, "drop", x, y);
         at(entry, "dragend", x, y);
         done();
       });
     });`,
    entry,
    offset,
  );
  const nodes = await waitFor(async () => {
    const { nodes: now } = await graph();
    return now.length === before + 1 ? now : null;
  }, { message: `the node of ${entry}` });
  return nodes[nodes.length - 1].id;
}

/** Turns on the settings dialog's toggles of these labels, on its page shown now, and waits until each shows on. */
export async function turnOnToggles(driver, labels) {
  for (const label of labels) {
    const toggle = await waitFor(
      async () => (await driver.findElements(By.xpath(`//button[contains(@class,'settings-toggle')][.//span[normalize-space(.)='${label}']]`)))[0],
      { message: label },
    );
    await toggle.click();
    await waitFor(async () => (await toggle.getAttribute("class")).split(" ").includes("active"), { message: `${label} on` });
  }
}

/** Types into the node's prompt box and waits until the box holds the text. */
export async function typePrompt(driver, nodeId, text) {
  const prompt = await driver.findElement(By.css(`.react-flow__node[data-id="${nodeId}"] textarea`));
  await prompt.click();
  await prompt.sendKeys(text);
  await waitFor(async () => (await prompt.getAttribute("value")) === text, { message: "the typed prompt" });
}

/** Presses the node's run button; answers the run's Task Log entry once it has ended. */
export async function runAndWait(driver, nodeId, timeoutMs = 30000) {
  const taskLog = () => callFrontEnd(driver, "taskLog.entries");
  const known = new Set((await taskLog()).map((entry) => entry.id));
  await (await driver.findElement(By.css(`.react-flow__node[data-id="${nodeId}"] button[aria-label^="Run "]`))).click();
  return waitFor(async () => {
    const entry = (await taskLog()).find((each) => each.nodeId === nodeId && !known.has(each.id));
    return entry && ["completed", "failed", "cancelled"].includes(entry.status) ? entry : null;
  }, { timeoutMs, intervalMs: 50, message: `the run of ${nodeId}` });
}

/**
 * Drags what `sourceScript` answers (a script body returning an element) onto
 * the element of `targetSelector`, at `fraction` of its width and half its
 * height; answers "dropped", "refused" (the target did not take the drag) or
 * what was missing.
 */
export function dragOnto(driver, sourceScript, targetSelector, fraction) {
  return driver.executeScript(
    `const [targetSelector, fraction] = arguments;
     const source = (() => { ${sourceScript} })();
     const target = document.querySelector(targetSelector);
     if (!source || !target) return "missing " + (source ? "target" : "source");
     const transfer = new DataTransfer();
     const box = target.getBoundingClientRect();
     const point = { clientX: box.left + box.width * fraction, clientY: box.top + box.height / 2 };
     const fire = (target, kind, extra = {}) => target.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: transfer, ...extra }));
     fire(source, "dragstart");
     fire(target, "dragenter", point);
     const accepted = !fire(target, "dragover", point);
     fire(target, "drop", point);
     fire(source, "dragend");
     return accepted ? "dropped" : "refused";`,
    targetSelector,
    fraction,
  );
}

/** dragOnto a timeline track by its id. */
export function dragOntoTrack(driver, sourceScript, trackId, fraction) {
  return dragOnto(driver, sourceScript, `.timeline-track[data-track-id="${trackId}"]`, fraction);
}
