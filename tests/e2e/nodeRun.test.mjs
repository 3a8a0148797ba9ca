// Node runs end to end in the real window against the fake cloud, as a
// person makes them: settings turned on, nodes placed from the Node Library,
// a picture chosen, a wire drawn with the mouse and the run button pressed;
// then what lands on disk, what the service received and what the Task Log
// shows. Library drags are dispatched in the page: WebDriver's pointer
// actions start no HTML5 drag in WebKitGTK (see canvas.test.mjs).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { callFrontEnd, invokeInPage, launchApp, makeHome, saveScreenshot, showPanelTab, signIn, startFakeCloud, waitFor } from "./lib/harness.mjs";
import { countOf, goneAfter } from "./lib/nonEmpty.mjs";
import { placeFromLibrary, runAndWait, turnOnToggles, typePrompt } from "./lib/workbench.mjs";

const IMAGE_INPUT_ENTRY = '[data-entry-key="zuvi.image.input:base"]';
const SEEDANCE_ENTRY = '[data-entry-key="zuvi.video.seedance:seedance.2_0.standard"]';
const TEXT_TO_IMAGE_ENTRY = '[data-entry-key="zuvi.image.text_to_image:t2i.general.natural_b"]';
const CONVERTER_ENTRY = '[data-entry-key="zuvi.text.chinese_variant_convert:chinese.variant_convert"]';

describe("node runs", () => {
  let cloud;
  let home;
  let app;
  let driver;
  let draft;
  let picture;
  const nodeIds = {};

  const run = (script, ...args) => driver.executeScript(script, ...args);
  const graph = () => callFrontEnd(driver, "workflow.graph");
  const shoot = async (name) => {
    await driver.executeAsyncScript("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
    await saveScreenshot(driver, `node-run-${name}`);
  };
  const requests = () => cloud.control("/__control/requests");
  const taskLog = () => callFrontEnd(driver, "taskLog.entries");
  const outputs = async () => (await callFrontEnd(driver, "outputs.state")).outputs;

  /** The statuses the Task Log recorded for a node, in order, without repeats. */
  async function loggedStatuses(nodeId) {
    const entries = (await taskLog()).filter((entry) => entry.nodeId === nodeId);
    return entries.map((entry) => entry.status);
  }

  /** Selects a node by a press on its header, so that the Inspector shows it. */
  async function selectNode(nodeId) {
    const title = await driver.findElement(By.css(`.react-flow__node[data-id="${nodeId}"] .graph-node-title`));
    await driver.actions().move({ origin: title }).press().release().perform();
    await showPanelTab(driver, "Inspector");
  }

  /** Every file under a folder whose text names the remote task as a run's remote task. */
  function filesNaming(folder, remoteTaskId) {
    const pattern = new RegExp(`"remoteTaskId":\\s*"${remoteTaskId}"`);
    const found = [];
    const walk = (dir) => {
      for (const name of readdirSync(dir)) {
        const full = path.join(dir, name);
        const info = statSync(full, { throwIfNoEntry: false });
        if (info?.isDirectory()) walk(full);
        else if (info?.isFile() && info.size < 4_000_000 && /\.(json|zvw)$/.test(name) && pattern.test(readFileSync(full, "utf8"))) found.push(full);
      }
    };
    walk(folder);
    return found;
  }

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    picture = path.join(home.root, "harbour.png");
    execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x180", "-frames:v", "1", picture]);
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    driver = app.driver;
  });

  after(async () => {
    await app?.quit();
    await cloud?.stop();
    home?.remove();
  });

  it("signs in to a blank draft and turns on third-party and NSFW nodes", async () => {
    await signIn(driver);
    await waitFor(() => run("return !!document.querySelector('.canvas-shell[data-canvas-ready]') && !!document.querySelector(arguments[0])", IMAGE_INPUT_ENTRY), {
      timeoutMs: 25000,
      message: "the canvas and the library",
    });
    // The tab's draft path is known before its folder is made on disk.
    const state = await waitFor(async () => {
      const now = await callFrontEnd(driver, "workflow.openState");
      const tab = now.tabs.find((each) => each.id === now.activeWorkflowId);
      const known = tab && now.draftPaths[tab.id];
      return known && existsSync(path.dirname(known)) ? { tab, path: known } : null;
    }, { timeoutMs: 20000, message: "the draft folder of the blank tab, on disk" });
    assert.equal(state.tab.title, "Untitled Workflow");
    draft = state.path;

    await run("window.dispatchEvent(new CustomEvent('zuvi-studio:settings-open', { detail: 'general' }))");
    await turnOnToggles(driver, ["Use Third-Party Models", "Enable NSFW Nodes"]);
    await shoot("settings");
    await goneAfter(() => countOf(driver, ".settings-dialog"), "the settings dialog", () => driver.actions().sendKeys(Key.ESCAPE).perform(), {
      message: "the dialog closed",
    });
    await waitFor(() => run("return !!document.querySelector(arguments[0])", SEEDANCE_ENTRY), { message: "the Seedance entry listed" });
  });

  it("places an Image Input and a Seedance node and loads a picture into the draft's inputs", async () => {
    nodeIds.image = await placeFromLibrary(driver, IMAGE_INPUT_ENTRY, { x: -380, y: -120 });
    nodeIds.seedance = await placeFromLibrary(driver, SEEDANCE_ENTRY, { x: 40, y: -160 });
    await invokeInPage(driver, "__test_dialog_answers", { answers: [picture] });
    const select = await driver.findElement(By.xpath(`//div[contains(@class,'react-flow__node')][@data-id='${nodeIds.image}']//button[normalize-space(.)='Select Image']`));
    await select.click();
    const inputs = path.join(path.dirname(draft), "inputs");
    const stored = await waitFor(() => existsSync(inputs) && readdirSync(inputs).find((name) => name.endsWith(".png")), {
      timeoutMs: 20000,
      message: "the picture in the draft's inputs",
    });
    assert.deepEqual(readFileSync(path.join(inputs, stored)), readFileSync(picture));
    const record = await waitFor(async () => (await outputs()).find((output) => output.kind === "image" && output.path?.startsWith(inputs)), {
      message: "the picture's record",
    });
    assert.equal(record.name, "harbour.png");
    await waitFor(async () => (await loggedStatuses(nodeIds.image)).includes("completed"), { message: "the image input completed" });
    await shoot("image-input");
  });

  it("runs Seedance on the wired picture to a stored MP4 with its document, and logs it", async () => {
    const handles = await run(
      `return [...document.querySelectorAll('.react-flow__handle.target[data-nodeid="' + arguments[0] + '"]')].map((h) => h.dataset.handleid);`,
      nodeIds.seedance,
    );
    const targetHandle = handles.find((id) => /reference|sourceImage/i.test(id));
    assert.ok(targetHandle, handles.join(", "));
    const output = await driver.findElement(By.css(`.react-flow__handle.source[data-nodeid="${nodeIds.image}"][data-handleid="image"]`));
    const input = await driver.findElement(By.css(`.react-flow__handle.target[data-nodeid="${nodeIds.seedance}"][data-handleid="${targetHandle}"]`));
    await driver.actions().move({ origin: output }).press().move({ origin: output, x: 30, y: 10, duration: 100 }).move({ origin: input, duration: 300 }).release().perform();
    await waitFor(async () => (await graph()).edges.length === 1, { message: "the wire" });
    await shoot("wired");

    await (await driver.findElement(By.css(`.react-flow__node[data-id="${nodeIds.seedance}"] button[aria-label^="Run "]`))).click();
    const seen = new Set();
    const done = await waitFor(async () => {
      const entries = (await taskLog()).filter((entry) => entry.nodeId === nodeIds.seedance);
      for (const entry of entries) seen.add(entry.status);
      return entries.find((entry) => entry.status === "completed" || entry.status === "failed") ?? null;
    }, { timeoutMs: 30000, intervalMs: 50, message: "the Seedance run's end" });
    assert.equal(done.status, "completed", JSON.stringify(done));
    await shoot("seedance-completed");

    const folder = path.join(path.dirname(draft), "outputs");
    const mp4 = readdirSync(folder).find((name) => name.endsWith(".mp4"));
    assert.ok(mp4, readdirSync(folder).join(", "));
    const codecs = execFileSync("ffprobe", ["-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", path.join(folder, mp4)], { encoding: "utf8" })
      .split("\n")
      .filter(Boolean)
      .sort();
    assert.deepEqual(codecs, ["aac", "h264"]);
    const record = (await outputs()).find((each) => each.path === path.join(folder, mp4));
    assert.ok(record, "the MP4's record");
    const documentPath = path.join(folder, ".zuvi", "metadata", "outputs", `${record.id}.json`);
    const document = await waitFor(() => {
      const parsed = JSON.parse(readFileSync(documentPath, "utf8"));
      return parsed.asset?.metadata?.clientTiming ? parsed : null;
    }, { message: "the document with its client timing" });
    assert.equal(document.kind, "zuvi-studio.output-metadata");
    assert.match(document.request.id, /^node-request-/);
    assert.equal(document.taskPlan.create.path, "/v2/ai/videos/generations");
    assert.ok(document.task.taskId);

    const log = await requests();
    const upload = log.find((entry) => entry.method === "POST" && entry.path === "/assets/upload");
    assert.ok(upload, log.map((entry) => entry.path).join(", "));
    assert.equal(upload.headers["x-zuvi-node-request"], document.request.id);
    const creation = log.find((entry) => entry.method === "POST" && entry.path === "/v2/ai/videos/generations");
    // The service got the picture's uploaded copy: the key the upload answered is in the image inputs.
    const uploadedKey = (await outputs()).find((each) => each.kind === "image" && each.key?.startsWith("uploads/"))?.key;
    assert.ok(uploadedKey, "the picture's upload key on its record");
    assert.ok(JSON.stringify(creation.body.imageInputs).includes(uploadedKey), JSON.stringify(creation.body));
    assert.ok(log.some((entry) => entry.method === "POST" && entry.path === `/ai/tasks/${document.task.taskId}/client-timing`), "the client-timing POST");

    await showPanelTab(driver, "Outputs");
    await shoot("outputs-panel");
    const title = await driver.findElement(By.css(`.react-flow__node[data-id="${nodeIds.seedance}"] .graph-node-title, .react-flow__node[data-id="${nodeIds.seedance}"]`));
    await driver.actions().move({ origin: title, x: 0, y: -60 }).press().release().perform();
    await waitFor(() => run("return document.querySelector('.inspector-summary')?.textContent.includes('Completed')"), { message: "Completed in the Inspector" });
    await shoot("inspector-completed");
    await showPanelTab(driver, "Task Log");
    const row = await waitFor(
      () => run(`return [...document.querySelectorAll(".queue-dock .task-item")].map((item) => item.querySelector(".task-item-detail")?.textContent ?? "").find((text) => text.startsWith("Completed")) ?? null`),
      { message: "the completed row in the Task Log" },
    );
    // The row names the run's duration beside its state.
    assert.match(row, /^Completed \/ .*\d/);
    await shoot("task-log");
    // The task spends a poll interval processing, long enough to be seen on the way.
    assert.ok(seen.has("processing"), [...seen].join(", "));
  });

  it("runs Text to Image as an own GPU task to a stored PNG", async () => {
    nodeIds.textToImage = await placeFromLibrary(driver, TEXT_TO_IMAGE_ENTRY, { x: -380, y: 160 });
    await typePrompt(driver, nodeIds.textToImage, "a lighthouse at dusk");
    const done = await runAndWait(driver, nodeIds.textToImage);
    assert.equal(done.status, "completed", JSON.stringify(done));
    const creation = (await requests()).find((entry) => entry.method === "POST" && entry.path === "/ai/tasks");
    assert.equal(creation?.body?.workflow, "t2i_general_base_nsfw_b");
    const [id] = done.outputAssetIds ?? [];
    const record = (await outputs()).find((each) => each.id === id);
    assert.ok(record?.path?.endsWith(".png"), JSON.stringify(record));
    assert.deepEqual([...readFileSync(record.path).subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
    await shoot("text-to-image");
  });

  it("converts 汉字 to 漢字 in the window and shows it as a text output", async () => {
    nodeIds.converter = await placeFromLibrary(driver, CONVERTER_ENTRY, { x: -100, y: -400 });
    await typePrompt(driver, nodeIds.converter, "汉字");
    const done = await runAndWait(driver, nodeIds.converter);
    assert.equal(done.status, "completed", JSON.stringify(done));
    const record = (await outputs()).find((each) => each.id === done.outputAssetIds?.[0]);
    assert.equal(readFileSync(record.path, "utf8"), "漢字");
    await showPanelTab(driver, "Outputs");
    await waitFor(() => run(`return [...document.querySelectorAll(".outputs-panel .output-tile")].some((tile) => tile.textContent.includes("漢字"))`), {
      message: "the text tile reading 漢字",
    });
    await shoot("chinese-variant");
  });

  it("shows a task the service refuses for want of credits on the node and in the Task Log", async () => {
    await cloud.control("/__control/knobs", { tasks: [{ failure: { errorCode: "INSUFFICIENT_CREDITS", errorMessage: "Insufficient credits" } }] });
    const done = await runAndWait(driver, nodeIds.textToImage);
    assert.equal(done.status, "failed");
    assert.equal(done.errorCode, "INSUFFICIENT_CREDITS");
    await selectNode(nodeIds.textToImage);
    await shoot("insufficient-credits-selected");
    const card = await waitFor(() => run("return document.querySelector('.inspector-node-card')?.textContent ?? null"), { message: "the node's Inspector card" });
    assert.match(card, /Your balance is too low to run this node\. Add credits and try again\./);
    assert.match(card, /Status\s*Insufficient credits/);
    await shoot("insufficient-credits-inspector");
    await showPanelTab(driver, "Task Log");
    const row = await waitFor(
      () => run(`return [...document.querySelectorAll(".queue-dock .task-item")].map((item) => item.textContent + " | " + (item.title ?? "")).find((text) => text.includes("INSUFFICIENT_CREDITS")) ?? null`),
      { message: "the refused run in the Task Log" },
    );
    assert.match(row, /Insufficient credits/);
    await shoot("task-log-failed");
  });

  it("re-attaches a held Seedance run after the window is closed and opened again, and finishes it", async () => {
    await cloud.control("/__control/knobs", { tasks: [{ hold: true }] });
    const known = new Set((await taskLog()).map((entry) => entry.id));
    const videosBefore = readdirSync(path.join(path.dirname(draft), "outputs")).filter((name) => name.endsWith(".mp4")).length;
    await (await driver.findElement(By.css(`.react-flow__node[data-id="${nodeIds.seedance}"] button[aria-label^="Run "]`))).click();
    const first = await waitFor(async () => (await taskLog()).find((entry) => entry.nodeId === nodeIds.seedance && !known.has(entry.id) && entry.remoteTaskId), {
      timeoutMs: 20000,
      message: "the held task's remote id",
    });
    const { remoteTaskId } = first;
    // The stored session names the running task before the window goes.
    await waitFor(() => filesNaming(home.root, remoteTaskId).length > 0, { message: "the running task in the stored session" });
    await shoot("held-before-close");
    await app.quit();

    await fetch(`${cloud.base}/__control/requests`, { method: "DELETE" });
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    driver = app.driver;
    await waitFor(() => run("return !!document.querySelector('input[type=email]') || !!document.querySelector('.canvas-shell[data-canvas-ready]')"), {
      timeoutMs: 25000,
      message: "the window again",
    });
    if (await run("return !!document.querySelector('input[type=email]')")) await signIn(driver);
    const reattached = await waitFor(
      async () => (await taskLog()).find((entry) => entry.nodeId === nodeIds.seedance && entry.remoteTaskId === remoteTaskId && entry.id !== first.id && entry.status === "processing"),
      { timeoutMs: 25000, intervalMs: 50, message: "the node re-attached to its task" },
    );
    await waitFor(async () => (await requests()).some((entry) => entry.method === "GET" && entry.path.includes(`/${remoteTaskId}/status`)), {
      message: "the re-attached run following its task",
    });
    await shoot("reattached");
    await cloud.control(`/__control/tasks/${remoteTaskId}/release`, {});
    const done = await waitFor(async () => {
      const entry = (await taskLog()).find((each) => each.id === reattached.id);
      return entry && entry.status !== "processing" && entry.status !== "queued" ? entry : null;
    }, { timeoutMs: 30000, message: "the re-attached run's end" });
    assert.equal(done.status, "completed", JSON.stringify(done));
    const videos = readdirSync(path.join(path.dirname(draft), "outputs")).filter((name) => name.endsWith(".mp4"));
    assert.equal(videos.length, videosBefore + 1, videos.join(", "));
    // Nothing was created twice: the restart only followed the task.
    assert.deepEqual((await requests()).filter((entry) => entry.method === "POST" && entry.path === "/v2/ai/videos/generations"), []);
    await showPanelTab(driver, "Task Log");
    await shoot("reattached-completed");
  });
});
