// A Node Library entry dragged onto the canvas in the real window: the card
// that follows the drag over the library, the node landing at the pointer,
// and a prompt typed into it; and an output tile that follows a drag over its
// own panel. Drags are dispatched in the page: WebDriver's
// pointer actions start no HTML5 drag in WebKitGTK (see canvas.test.mjs).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { callFrontEnd, invokeInPage, launchApp, makeHome, saveScreenshot, signIn, startFakeCloud, waitFor } from "./lib/harness.mjs";

const CONVERTER_ENTRY = '[data-entry-key="zuvi.text.chinese_variant_convert:chinese.variant_convert"]';
// How long a drag's preview may take to be drawn; both waits fit in the
// driver's time for one script.
const PREVIEW_BOUND_MS = 12000;

describe("node library to canvas", () => {
  let cloud;
  let home;
  let app;
  let driver;
  const run = (script, ...args) => driver.executeScript(script, ...args);

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    driver = app.driver;
    await waitFor(() => run("return !!document.querySelector('input[type=email]')"), { timeoutMs: 25000, message: "the login screen" });
    await signIn(driver);
    await waitFor(() => run("return !!document.querySelector('.canvas-shell[data-canvas-ready]') && !!document.querySelector(arguments[0])", CONVERTER_ENTRY), {
      timeoutMs: 25000,
      message: "the canvas and the library",
    });
    await invokeInPage(driver, "__test_dialog_answers", { answers: [path.join(home.root, "Documents", "Library", "Library.zvw")] });
    await (await driver.findElement(By.xpath("//button[contains(@class,'toolbar-menu-trigger')][normalize-space(.)='Workflow']"))).click();
    await (await driver.findElement(By.xpath("//*[@role='menuitem'][contains(normalize-space(.), 'Save Workflow As')]"))).click();
    await waitFor(async () => (await callFrontEnd(driver, "workflow.getActiveWorkflowPath"))?.endsWith("Library.zvw"), { timeoutMs: 20000, message: "the saved workflow" });
  });

  after(async () => {
    await app?.quit();
    await cloud?.stop();
    home?.remove();
  });

  it("drops Chinese Variant Convert at the pointer and takes 汉字 into its prompt", async () => {
    const point = await run(`const r = document.querySelector(".canvas-shell .react-flow__pane").getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2 - 150), y: Math.round(r.top + r.height / 2 - 100) };`);
    // Start in the library, hover over it (the floating card), then over the canvas (the ghost), drop.
    const seen = await driver.executeAsyncScript(
      `const [selector, point, boundMs] = arguments;
       const done = arguments[arguments.length - 1];
       const entry = document.querySelector(selector);
       const transfer = new DataTransfer();
       const box = entry.getBoundingClientRect();
       const at = (target, kind, x, y) => target.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: transfer }));
       // Both previews are drawn through React state, which a busy machine may
       // commit seconds after the event: watch each frame for the state
       // awaited. The bound only ends a wait for a preview never drawn.
       const watch = (reached, then) => {
         const started = performance.now();
         const look = () => {
           if (!reached() && performance.now() - started < boundMs) { requestAnimationFrame(look); return; }
           then();
         };
         requestAnimationFrame(look);
       };
       const floatingCard = () => document.querySelector(".studio-floating-drag-preview");
       const ghost = () => document.querySelector(".graph-drop-node-preview");
       at(entry, "dragstart", box.left + 10, box.top + 10);
       at(entry, "dragover", box.left + 30, box.top + 20);
       watch(() => floatingCard() !== null, () => {
         const floating = floatingCard()?.className ?? null;
         const pane = document.elementFromPoint(point.x, point.y);
         at(pane, "dragover", point.x, point.y);
         // Over the canvas the ghost takes the floating card's place.
         watch(() => ghost() !== null && floatingCard() === null, () => {
           const seen = { floating, ghost: ghost()?.className ?? null, floatingOverCanvas: floatingCard() !== null };
           at(pane, "drop", point.x, point.y);
           at(entry, "dragend", point.x, point.y);
           done(seen);
         });
       });`,
      CONVERTER_ENTRY,
      point,
      PREVIEW_BOUND_MS,
    );
    assert.equal(seen.floating, "studio-floating-drag-preview node text", `the floating card over the library (drawn: ${seen.floating}, waited up to ${PREVIEW_BOUND_MS} ms)`);
    assert.equal(seen.ghost, "graph-drop-node-preview graph-node text", `the node's ghost over the canvas (drawn: ${seen.ghost}, waited up to ${PREVIEW_BOUND_MS} ms)`);
    assert.equal(seen.floatingOverCanvas, false, "the floating card stayed over the canvas beside the ghost");
    const node = await waitFor(async () => (await callFrontEnd(driver, "workflow.graph")).nodes[0] ?? null, { message: "the dropped node" });
    assert.equal(node.templateType, "chinese_variant_convert");
    const box = await run(`const r = document.querySelector('.react-flow__node[data-id="${node.id}"]').getBoundingClientRect(); return { x: r.left, y: r.top };`);
    assert.ok(Math.abs(box.x - point.x) <= 1 && Math.abs(box.y - point.y) <= 1, JSON.stringify({ box, point }));

    const prompt = await driver.findElement(By.css(`.react-flow__node[data-id="${node.id}"] textarea`));
    await prompt.click();
    await prompt.sendKeys("汉字");
    await waitFor(async () => (await prompt.getAttribute("value")) === "汉字", { message: "the typed prompt" });
    await driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
    const saved = await callFrontEnd(driver, "workflow.getActiveWorkflowPath");
    await waitFor(() => JSON.parse(readFileSync(saved, "utf8")).graph.nodes[0]?.parameters?.prompt === "汉字", {
      message: "the prompt in the saved document",
    });
    await saveScreenshot(driver, "canvas-library-drop");
  });

  it("draws a dragged output beside the pointer as the Outputs panel's own tile", async () => {
    const outputs = path.join(home.root, "Documents", "Library", "outputs");
    mkdirSync(outputs, { recursive: true });
    execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x180", "-frames:v", "1", path.join(outputs, "shot.png")]);
    await (await driver.findElement(By.xpath("//div[contains(@class,'flexlayout__tab_button')][.//*[normalize-space(.)='Outputs']]"))).click();
    await callFrontEnd(driver, "outputs.announceWritten", path.join(outputs, "shot.png"));
    const TILE = '.outputs-panel .output-tile[aria-label="shot.png"]';
    await waitFor(() => run(`return document.querySelector(arguments[0] + " .output-tile-face img")?.naturalWidth === 320`, TILE), {
      timeoutMs: 20000,
      message: "the tile's picture",
    });
    // Grabbed and held over the panel itself, so the canvas draws the floating tile.
    const seen = await driver.executeAsyncScript(
      `const [selector] = arguments;
       const done = arguments[arguments.length - 1];
       const tile = document.querySelector(selector);
       const transfer = new DataTransfer();
       const box = tile.getBoundingClientRect();
       const at = (kind, x, y) => tile.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: transfer }));
       window.__endOutputDrag = () => at("dragend", box.left + 60, box.top + 45);
       at("dragstart", box.left + 20, box.top + 15);
       at("dragover", box.left + 60, box.top + 45);
       const frames = (then) => requestAnimationFrame(() => requestAnimationFrame(then));
       const picture = (element) => element?.querySelector(".output-tile-face img");
       const started = Date.now();
       const look = () => {
         const floating = document.querySelector(".studio-floating-drag-preview");
         // The bound only ends a picture that never loads: a busy machine may
         // take seconds to decode it.
         if ((picture(floating)?.naturalWidth ?? 0) === 0 && Date.now() - started < 20000) return frames(look);
         const r = floating?.getBoundingClientRect();
         done({
           className: floating?.className ?? null,
           name: floating?.querySelector(".output-tile-name")?.textContent ?? null,
           sameFace: picture(floating)?.src === picture(tile)?.src && picture(floating)?.naturalWidth === 320,
           offset: r ? [Math.round(r.left - box.left), Math.round(r.top - box.top)] : null,
           size: r ? [Math.round(r.width - box.width), Math.round(r.height - box.height)] : null,
         });
       };
       frames(look);`,
      TILE,
    );
    await saveScreenshot(driver, "canvas-library-output-drag");
    await run("window.__endOutputDrag()");
    await waitFor(() => run(`return document.querySelector(".studio-floating-drag-preview") === null`), { message: "the floating tile gone" });
    assert.deepEqual(seen, {
      className: "studio-floating-drag-preview output-tile image",
      name: "shot.png",
      sameFace: true,
      offset: [40, 30],
      size: [0, 0],
    });
  });
});
