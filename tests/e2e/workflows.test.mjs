// Open workflows in the real window, as a new user would meet them: a draft
// folder for the first tab, new tabs from the keyboard, a package opened from
// the toolbar, Save As into a folder of its own, Save in place, and the tabs
// coming back after the window is closed and the studio started again.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  callFrontEnd,
  invokeInPage,
  launchApp,
  makeHome,
  openPackageFromToolbar,
  saveScreenshot,
  signIn,
  startFakeCloud,
  waitFor,
  windowsTitled,
} from "./lib/harness.mjs";
import { goneAfter, nonEmpty } from "./lib/nonEmpty.mjs";
import { copyCompletePackage } from "./lib/packages.mjs";

describe("open workflows", () => {
  let cloud;
  let home;
  let workflows;
  let sessionFile;
  const apps = [];
  let driver;

  const launch = async () => {
    const app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    apps.push(app);
    driver = app.driver;
  };
  const run = (script, ...args) => driver.executeScript(script, ...args);
  const statusLine = () => run(`return document.querySelector(".status-message")?.textContent ?? null`);
  const waitForStatus = (text) =>
    waitFor(async () => (await statusLine()) === text, { timeoutMs: 20000, message: `the status "${text}"` }).catch(async (error) => {
      throw new Error(`${error.message}; shown: "${await statusLine()}"`);
    });
  const openState = () => callFrontEnd(driver, "workflow.openState");
  const activeTab = async () => {
    const state = await openState();
    return state.tabs.find((tab) => tab.id === state.activeWorkflowId);
  };
  const tabTitles = () =>
    run(`return [...document.querySelectorAll(".workspace-layout .flexlayout__tab_button_content")].map((element) => element.textContent)`);
  const shoot = async (name) => {
    await driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
    );
    await saveScreenshot(driver, `workflows-${name}`);
  };
  const press = (...keys) => driver.actions().keyDown(Key.CONTROL).sendKeys(...keys).keyUp(Key.CONTROL).perform();
  const chooseWorkflowCommand = async (label) => {
    await (await driver.findElement(By.xpath("//button[contains(@class,'toolbar-menu-trigger')][normalize-space(.)='Workflow']"))).click();
    await (await driver.findElement(By.xpath(`//*[@role='menuitem'][contains(normalize-space(.), '${label}')]`))).click();
  };
  const dialogsShown = async () => (await invokeInPage(driver, "__test_dialogs_shown", {})).value;

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    workflows = path.join(home.root, "Documents", "ZUVI Studio", "Workflows");
    sessionFile = path.join(home.env.XDG_CONFIG_HOME, "studio.zuvi.desktop", "workspace-session.json");
    // A saved package with a picture, a clip and a timeline, as another user would hand it over.
    const fixture = path.join(home.root, "Shared", "Lighthouse");
    copyCompletePackage(fixture, "Lighthouse");
    execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x180",
      "-frames:v", "1", "-f", "image2", "-c:v", "png", path.join(fixture, "outputs", "a.png")]);
    await launch();
    await waitFor(() => run("return !!document.querySelector('input[type=email]')"), { timeoutMs: 25000, message: "the login screen" });
    await signIn(driver);
  });

  after(async () => {
    for (const app of apps) await app.quit();
    cloud?.stop();
    home?.remove();
  });

  it("gives the first tab a draft folder with the empty document", async () => {
    await waitForStatus("Workspace loaded");
    // The draft is made once the storage settings have been read, after the studio shows.
    await waitFor(async () => (await callFrontEnd(driver, "workflow.getActiveWorkflowPath")) !== null, { message: "the draft path" });
    const state = await openState();
    assert.equal(state.tabs.length, 1);
    assert.equal(state.tabs[0].title, "Untitled Workflow");
    const draft = state.draftPaths[state.activeWorkflowId];
    const suffix = state.activeWorkflowId.replace(/^workflow-/, "");
    assert.equal(draft, path.join(workflows, ".runtime", `Untitled Workflow ${suffix}`, `Untitled Workflow ${suffix}.zvw`));
    await waitFor(() => existsSync(draft), { message: "the draft document" });
    assert.equal(statSync(draft).size, 100);
    for (const folder of ["inputs", "outputs"]) assert.ok(statSync(path.join(path.dirname(draft), folder)).isDirectory(), folder);
    assert.equal(await callFrontEnd(driver, "workflow.getActiveWorkflowPath"), draft);
    await shoot("first-tab");
  });

  it("adds a tab with Ctrl+N and opens a package from the toolbar in a tab of its own", async () => {
    await press("n");
    await waitForStatus("New workflow tab opened");
    assert.deepEqual((await openState()).tabs.map((tab) => tab.title), ["Untitled Workflow", "Untitled Workflow 2"]);
    await waitFor(async () => (await tabTitles()).includes("Untitled Workflow 2"), { message: "the second tab" });
    await shoot("second-tab");
    // On the empty tab: a run of the package's nodes would replace their stored runs.
    await press("r");
    await waitForStatus("Running workflow");

    const fixture = path.join(home.root, "Shared", "Lighthouse", "Lighthouse.zvw");
    await invokeInPage(driver, "__test_dialog_answers", { answers: [fixture] });
    await chooseWorkflowCommand("Open Workflow");
    await waitForStatus("Project workflow opened in new tab");
    const opened = await activeTab();
    assert.deepEqual({ title: opened.title, path: opened.path }, { title: "Lighthouse", path: fixture });
    assert.deepEqual((await openState()).nodeIds, ["n1", "n2"]);
    assert.equal((await dialogsShown()).at(-1).command, "plugin:dialog|open");
    await waitFor(async () => (await tabTitles()).includes("Lighthouse"), { message: "the Lighthouse tab" });
    await shoot("opened-package");
  });

  it("saves the opened package as a copy in a folder of its own, then in place", async () => {
    assert.equal(await callFrontEnd(driver, "workflow.addNode", "text_input"), 3);
    const chosen = path.join(workflows, "Harbour.zvw");
    await invokeInPage(driver, "__test_dialog_answers", { answers: [chosen] });
    await chooseWorkflowCommand("Save Workflow As");
    await waitForStatus("Workflow saved");
    const saved = path.join(workflows, "Harbour", "Harbour.zvw");
    const tab = await activeTab();
    assert.deepEqual({ title: tab.title, path: tab.path }, { title: "Harbour", path: saved });
    assert.equal(await callFrontEnd(driver, "workflow.getActiveWorkflowPath"), saved);

    const document = JSON.parse(readFileSync(saved, "utf8"));
    assert.equal(document.graph.nodes.length, 3);
    assert.deepEqual(document.assets.map((asset) => asset.path), ["outputs/a.png"]);
    assert.equal(document.graph.nodes[0].directInputAssets.sourceImages[0].path.startsWith("inputs/"), true);
    assert.deepEqual(document.timeline.tracks.map((track) => track.clips.map((clip) => clip.asset.path)), [["outputs/clip.mp4"], ["outputs/voice.wav"]]);
    const folder = path.dirname(saved);
    assert.ok(readdirSync(path.join(folder, "inputs")).length > 0, "the inputs are copied");
    for (const file of ["a.png", "clip.mp4", "voice.wav"]) assert.ok(existsSync(path.join(folder, "outputs", file)), file);
    await waitFor(async () => (await tabTitles()).includes("Harbour"), { message: "the retitled tab" });
    await shoot("saved-as");

    const dialogs = (await dialogsShown()).length;
    await callFrontEnd(driver, "workflow.addNode", "text_input");
    await press("s");
    await waitFor(() => JSON.parse(readFileSync(saved, "utf8")).graph.nodes.length === 4, { message: "the document saved in place" });
    await waitForStatus("Workflow saved");
    assert.equal((await dialogsShown()).length, dialogs, "no dialog for a save in place");
  });

  it("writes the tabs into the session on close and brings them back on the next start", async () => {
    const before = await openState();
    await goneAfter(
      () => windowsTitled("ZUVI Studio"),
      "the studio's window",
      () => run(`setTimeout(() => window.__ZUVI_HOST__.invoke("plugin:window|close").catch(() => undefined), 100); return null;`),
      { message: "the window to close" },
    );
    await apps.at(-1).quit();

    const session = JSON.parse(readFileSync(sessionFile, "utf8"));
    assert.deepEqual(session.workflows.map((workflow) => workflow.title), ["Untitled Workflow", "Untitled Workflow 2", "Harbour"]);
    assert.equal(session.activeWorkflowId, before.activeWorkflowId);
    assert.equal(session.workflows[0].storagePath, before.draftPaths[session.workflows[0].id]);
    assert.equal(session.workflows[2].storagePath, undefined);
    assert.equal(session.workflows[2].graph.nodes.length, 4);

    await launch();
    await waitForStatus("Previous workspace restored");
    const after = await openState();
    assert.deepEqual(after.tabs, before.tabs);
    assert.equal(after.activeWorkflowId, before.activeWorkflowId);
    assert.equal(after.nodeIds.length, 4);
    assert.equal(await callFrontEnd(driver, "workflow.getActiveWorkflowPath"), path.join(workflows, "Harbour", "Harbour.zvw"));
    await waitFor(async () => (await tabTitles()).includes("Harbour"), { message: "the restored tabs" });
    await shoot("restored");
  });

  // The tab of a workflow: its mark of unsaved changes, its close button, and the question closing it asks.
  const tabButton = (title) =>
    `//div[contains(@class,'flexlayout__tab_button ')][.//*[contains(@class,'flexlayout__tab_button_content')][normalize-space(.)='${title}']]`;
  /** Whether the tab titled `title` carries the mark; the tab must be there, or no mark would be found on it either. */
  const marked = async (title) => {
    nonEmpty(await driver.findElements(By.xpath(tabButton(title))), `the tab ${title}`);
    return (await driver.findElements(By.xpath(`${tabButton(title)}//*[contains(@class,'workflow-tab-modified')]`))).length > 0;
  };
  const closeTab = async (title) => {
    await (await driver.findElement(By.xpath(tabButton(title)))).click();
    await (await driver.findElement(By.xpath(`${tabButton(title)}//*[contains(@data-layout-path,'/button/close')]`))).click();
  };
  const question = () => run(`return document.querySelector("[role=alertdialog]")?.textContent ?? null`);
  const answer = async (label) => {
    await (await driver.findElement(By.xpath(`//*[@role='alertdialog']//button[normalize-space(.)="${label}"]`))).click();
    await waitFor(async () => (await question()) === null, { message: "the question to go" });
  };
  const harbour = () => path.join(workflows, "Harbour", "Harbour.zvw");
  const savedNodes = () => JSON.parse(readFileSync(harbour(), "utf8")).graph.nodes.length;

  it("asks before closing a tab with unsaved changes: Cancel keeps it, Don't Save drops the edits, Save writes them", async () => {
    assert.equal(await marked("Harbour"), false, "a restored tab as saved carries no mark");
    await callFrontEnd(driver, "workflow.addNode", "text_input");
    await callFrontEnd(driver, "workflow.addNode", "image_input");
    await waitFor(() => marked("Harbour"), { message: "the mark of unsaved changes" });
    await shoot("unsaved-mark");

    await closeTab("Harbour");
    await waitFor(async () => (await question()) !== null, { message: "the question" });
    assert.match(await question(), /^Save changes to "Harbour" before closing\?/);
    await shoot("close-question");
    await answer("Cancel");
    assert.deepEqual((await openState()).tabs.map((tab) => tab.title), ["Untitled Workflow", "Untitled Workflow 2", "Harbour"]);
    assert.equal((await openState()).nodeIds.length, 6);

    await closeTab("Harbour");
    await answer("Don't Save");
    await waitForStatus("Workflow closed: Untitled Workflow 2 active");
    assert.equal(savedNodes(), 4, "nothing written");
    await openPackageFromToolbar(driver, harbour());
    assert.equal((await openState()).nodeIds.length, 4);
    await waitFor(async () => (await tabTitles()).includes("Harbour"), { message: "the reopened tab" });
    assert.equal(await marked("Harbour"), false);

    await callFrontEnd(driver, "workflow.addNode", "text_input");
    await callFrontEnd(driver, "workflow.addNode", "text_input");
    await waitFor(() => marked("Harbour"), { message: "the mark again" });
    await closeTab("Harbour");
    await answer("Save");
    await waitForStatus("Workflow closed: Untitled Workflow 2 active");
    assert.equal(savedNodes(), 6, "the edits written before the tab closed");
    await openPackageFromToolbar(driver, harbour());
    assert.equal((await openState()).nodeIds.length, 6);
    await shoot("saved-on-close");
  });

  it("offers to close the window when the workspace session cannot be written", async () => {
    // A folder where the session file goes: every write of it fails.
    rmSync(sessionFile, { force: true });
    mkdirSync(sessionFile);
    await callFrontEnd(driver, "workflow.addNode", "text_input");
    await waitForStatus("Could not save the workspace recovery file. Please save your workflow manually.");

    const closeWindow = () => run(`setTimeout(() => window.__ZUVI_HOST__.invoke("plugin:window|close").catch(() => undefined), 50); return null;`);
    await closeWindow();
    await waitFor(async () => (await question()) !== null, { message: "the question" });
    assert.match(await question(), /^The workspace could not be saved/);
    await shoot("session-unwritable");
    await answer("Keep Open");
    assert.equal(windowsTitled("ZUVI Studio").length, 1);

    await closeWindow();
    await waitFor(async () => (await question()) !== null, { message: "the question again" });
    await answer("Close Anyway").catch(() => undefined);
    await waitFor(() => windowsTitled("ZUVI Studio").length === 0, { message: "the window to close" });
    await apps.at(-1).quit();
    assert.ok(statSync(sessionFile).isDirectory(), "nothing written in place of the folder");
  });
});
