// The graph canvas in the real window, in a saved workflow: a node template
// dropped from a graph drag, a wire drawn between two handles with the mouse,
// a node copied and pasted three times, three pictures dropped from the file
// manager; then the canvas in each skin.
//
// WebDriver's pointer actions reach the page as mouse events only: WebKitGTK
// starts no HTML5 drag from them (see the first case), so drags that carry
// data are dispatched in the page with a DataTransfer, as the browser would
// hand them to the canvas.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  callFrontEnd,
  invokeInPage,
  launchApp,
  makeHome,
  saveScreenshot,
  signIn,
  startFakeCloud,
  waitFor,
} from "./lib/harness.mjs";
import { goneAfter } from "./lib/nonEmpty.mjs";

const GRAPH_DRAG_TYPE = "application/x-zuvi-studio-graph-drag";

describe("graph canvas", () => {
  let cloud;
  let home;
  let app;
  let driver;
  let saved;

  const run = (script, ...args) => driver.executeScript(script, ...args);
  const graph = () => callFrontEnd(driver, "workflow.graph");
  const settle = () =>
    driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
    );
  const shoot = async (name) => {
    await settle();
    await saveScreenshot(driver, `canvas-${name}`);
  };
  const chooseWorkflowCommand = async (label) => {
    await (await driver.findElement(By.xpath("//button[contains(@class,'toolbar-menu-trigger')][normalize-space(.)='Workflow']"))).click();
    await (await driver.findElement(By.xpath(`//*[@role='menuitem'][contains(normalize-space(.), '${label}')]`))).click();
  };
  /** The centre of the canvas's pane on screen, in page coordinates. */
  const paneCentre = () =>
    run(`const r = document.querySelector(".canvas-shell .react-flow__pane").getBoundingClientRect();
         return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
  /** Drops on the pane at a page point: node-template payloads or PNG files made in the page. */
  const dropOnPane = (point, { payload = null, pngNames = [] }) =>
    driver.executeAsyncScript(
      `const [point, payload, names, type] = arguments;
       const done = arguments[arguments.length - 1];
       const png = (name, index) => new Promise((resolve) => {
         const canvas = document.createElement("canvas");
         canvas.width = 64; canvas.height = 36;
         const context = canvas.getContext("2d");
         context.fillStyle = "hsl(" + index * 120 + ", 60%, 50%)"; context.fillRect(0, 0, 64, 36);
         canvas.toBlob((blob) => resolve(new File([blob], name, { type: "image/png" })), "image/png");
       });
       Promise.all(names.map(png)).then((files) => {
         const transfer = new DataTransfer();
         if (payload !== null) {
           transfer.setData(type, JSON.stringify(payload));
           transfer.setData("text/plain", "node");
         }
         for (const file of files) transfer.items.add(file);
         const target = document.elementFromPoint(point.x, point.y);
         const fire = (kind) => target.dispatchEvent(new DragEvent(kind, {
           bubbles: true, cancelable: true, clientX: point.x, clientY: point.y, dataTransfer: transfer,
         }));
         fire("dragenter");
         fire("dragover");
         // The ghost is drawn once the page has rendered the hover, which a
         // busy machine may put off for seconds: watch each frame for it, then
         // drop as a real drag would. The bound only ends a hover that never
         // draws one, well inside the driver's time for a script.
         const started = performance.now();
         const watch = () => {
           const ghost = document.querySelector(".graph-drop-node-preview:not(.importing)")?.className ?? null;
           if (ghost === null && performance.now() - started < 20000) { requestAnimationFrame(watch); return; }
           fire("drop");
           done(ghost);
         };
         requestAnimationFrame(watch);
       });`,
      point,
      payload,
      pngNames,
      GRAPH_DRAG_TYPE,
    );

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    driver = app.driver;
    await waitFor(() => run("return !!document.querySelector('input[type=email]')"), { timeoutMs: 25000, message: "the login screen" });
    await signIn(driver);
    await waitFor(() => run("return !!document.querySelector('.canvas-shell[data-canvas-ready]')"), {
      timeoutMs: 25000,
      message: "the graph canvas",
    });
    // A saved workflow, so that dropped files land in its own folder.
    saved = path.join(home.root, "Documents", "Canvas", "Canvas.zvw");
    await invokeInPage(driver, "__test_dialog_answers", { answers: [saved] });
    await chooseWorkflowCommand("Save Workflow As");
    await waitFor(async () => (await callFrontEnd(driver, "workflow.getActiveWorkflowPath"))?.endsWith("Canvas.zvw"), {
      timeoutMs: 20000,
      message: "the saved workflow",
    });
    saved = await callFrontEnd(driver, "workflow.getActiveWorkflowPath");
  });

  after(async () => {
    await app?.quit();
    await cloud?.stop();
    home?.remove();
  });

  it("gets no HTML5 drag from WebDriver's pointer actions", async () => {
    await run(`
      const source = document.body.appendChild(document.createElement("div"));
      const target = document.body.appendChild(document.createElement("div"));
      source.id = "probe-source"; target.id = "probe-target";
      source.draggable = true; source.textContent = "drag me";
      Object.assign(source.style, { position: "fixed", left: "300px", top: "300px", width: "80px", height: "40px", background: "#555", zIndex: 99999 });
      Object.assign(target.style, { position: "fixed", left: "600px", top: "300px", width: "120px", height: "80px", background: "#335", zIndex: 99999 });
      window.__probe = [];
      source.addEventListener("dragstart", (event) => { event.dataTransfer.setData("text/plain", "probe"); window.__probe.push("dragstart"); });
      target.addEventListener("dragover", (event) => { event.preventDefault(); window.__probe.push("dragover"); });
      target.addEventListener("drop", (event) => { event.preventDefault(); window.__probe.push("drop:" + event.dataTransfer.getData("text/plain")); });
      source.addEventListener("mousedown", () => window.__probe.push("mousedown"));
      target.addEventListener("mouseup", () => window.__probe.push("mouseup"));`);
    const takeProbe = () =>
      run("const seen = window.__probe; document.getElementById('probe-source').remove(); document.getElementById('probe-target').remove(); return seen;");
    const source = await driver.findElement(By.id("probe-source"));
    const target = await driver.findElement(By.id("probe-target"));
    await driver.actions().move({ origin: source }).press().move({ origin: source, x: 10, y: 0 }).move({ origin: target, duration: 300 }).move({ origin: target, x: 5, y: 5 }).release().perform();
    // The gesture has ended in the page once its release arrives there, as a
    // mouseup or, had the pointer driven a drag, as its drop: only then does
    // the absence of a drag over or a drop tell anything.
    await waitFor(() => run(`return window.__probe.some((event) => event === "mouseup" || event.startsWith("drop:"))`), {
      message: "the release in the page",
    }).catch(async (error) => {
      throw new Error(`${error.message}; events seen: ${JSON.stringify(await takeProbe())}`);
    });
    const seen = await takeProbe();
    console.log(`pointer actions gave: ${JSON.stringify(seen)}`);
    // The drag starts, but the synthetic pointer never drives it: no drag over, no drop.
    assert.ok(seen.includes("mousedown"), "the press reaches the page");
    assert.ok(!seen.includes("dragover") && !seen.some((event) => event.startsWith("drop:")), "no HTML5 drop with data");
  });

  it("adds an Image Input and an Image Output node from graph drags and wires them with the mouse", async () => {
    const centre = await paneCentre();
    const inputAt = { x: centre.x - 260, y: centre.y - 120 };
    const ghost = await dropOnPane(inputAt, { payload: { kind: "node-template", templateType: "image_input" } });
    assert.equal(ghost, "graph-drop-node-preview graph-node image", "the ghost follows the drag");
    await dropOnPane({ x: centre.x + 100, y: centre.y - 120 }, { payload: { kind: "node-template", templateType: "image_output" } });
    await waitFor(async () => (await graph()).nodes.length === 2, { message: "two nodes" });
    const { nodes } = await graph();
    assert.deepEqual(nodes.map((node) => node.templateType), ["image_input", "image_output"]);
    // Each lands at the pointer: the first node's top-left corner is under it.
    const inputBox = await run(`const r = document.querySelector('.react-flow__node[data-id="${nodes[0].id}"]').getBoundingClientRect(); return { x: r.left, y: r.top };`);
    assert.ok(Math.abs(inputBox.x - inputAt.x) <= 1 && Math.abs(inputBox.y - inputAt.y) <= 1, JSON.stringify({ inputBox, inputAt }));

    const output = await driver.findElement(By.css(`.react-flow__handle.source[data-nodeid="${nodes[0].id}"][data-handleid="image"]`));
    const input = await driver.findElement(By.css(`.react-flow__handle.target[data-nodeid="${nodes[1].id}"][data-handleid="image"]`));
    await driver.actions().move({ origin: output }).press().move({ origin: output, x: 30, y: 10, duration: 100 }).move({ origin: input, duration: 300 }).release().perform();
    await waitFor(async () => (await graph()).edges.length === 1, { message: "the wire" });
    assert.deepEqual((await graph()).edges, [{ source: nodes[0].id, sourceHandle: "image", target: nodes[1].id, targetHandle: "image" }]);
    assert.equal(await run("return document.body.classList.contains('studio-wire-drag-active')"), false);
    await shoot("wired");
  });

  it("pastes a copied node three times, 24 px further each time", async () => {
    const { nodes } = await graph();
    const title = await driver.findElement(By.css(`.react-flow__node[data-id="${nodes[1].id}"]`));
    await driver.actions().move({ origin: title, x: 0, y: -10 }).press().release().perform();
    await waitFor(async () => (await graph()).nodes.find((node) => node.id === nodes[1].id)?.selected, { message: "the selected node" });
    const ctrl = (key) => driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
    await ctrl("c");
    for (let paste = 1; paste <= 3; paste += 1) {
      await ctrl("v");
      await waitFor(async () => (await graph()).nodes.length === 2 + paste, { message: `paste ${paste}` });
    }
    const copies = (await graph()).nodes.slice(2);
    assert.deepEqual(copies.map((node) => node.templateType), ["image_output", "image_output", "image_output"]);
    const offsets = copies.map((node) => [node.x - copies[0].x, node.y - copies[0].y]);
    assert.deepEqual(offsets, [[0, 0], [24, 24], [48, 48]]);
    await shoot("pasted");
  });

  it("makes three image input nodes from three dropped PNG files and keeps the files in inputs", async () => {
    const before = (await graph()).nodes.length;
    const centre = await paneCentre();
    const ghost = await dropOnPane({ x: centre.x - 300, y: centre.y + 80 }, { pngNames: ["one.png", "two.png", "three.png"] });
    assert.equal(ghost, "graph-drop-node-preview graph-node image");
    await waitFor(async () => (await graph()).nodes.length === before + 3, { timeoutMs: 20000, message: "three input nodes" });
    const added = (await graph()).nodes.slice(before);
    assert.deepEqual(added.map((node) => node.templateType), ["image_input", "image_input", "image_input"]);
    assert.deepEqual(added.map((node) => [node.x - added[0].x, node.y - added[0].y]), [[0, 0], [36, 36], [72, 72]]);
    // The workflow keeps inputs under names of their content: three pictures, three files.
    const folder = path.join(path.dirname(saved), "inputs");
    const stored = readdirSync(folder).filter((name) => name.endsWith(".png"));
    assert.equal(stored.length, 3, stored.join(", "));
    for (const name of stored) {
      assert.deepEqual([...readFileSync(path.join(folder, name)).subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
    }
    await shoot("dropped-files");
  });

  it("draws the canvas in each skin", async () => {
    for (const skin of ["neutral-graphite", "neutral-light", "studio-dark"]) {
      await run("window.dispatchEvent(new CustomEvent('zuvi-studio:settings-open', { detail: 'appearance' }))");
      await waitFor(async () => (await driver.findElements(By.css(".settings-skin-button"))).length === 3, { message: "the appearance page" });
      await (await driver.findElement(By.css(`.settings-skin-button:has(.settings-skin-swatch[data-skin='${skin}'])`))).click();
      await waitFor(() => run(`return document.querySelector('.studio-shell.theme-${skin}') !== null`), { message: `the ${skin} skin` });
      await goneAfter(() => driver.findElements(By.css("[aria-modal='true']")), "the settings dialog", () => driver.actions().sendKeys(Key.ESCAPE).perform(), {
        message: "the dialog closed",
      });
      await shoot(`skin-${skin}`);
    }
    assert.ok(existsSync(saved));
  });
});
