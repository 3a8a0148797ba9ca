// What the studio hands to the desktop: native open dialogs that a person
// answers by typing a path, which must leave no GTK critical behind, and a
// reveal on a desktop where no file manager answers and the opener fails,
// which must say why nothing opened.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, realpathSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import {
  callFrontEnd,
  ffmpeg,
  invokeInPage,
  launchApp,
  makeHome,
  saveScreenshot,
  showPanelTab,
  signIn,
  startFakeCloud,
  waitFor,
  windowsTitled,
} from "./lib/harness.mjs";
import { placeFromLibrary } from "./lib/workbench.mjs";

const VIDEO_INPUT_ENTRY = '[data-entry-key="zuvi.video.input:base"]';
// A GTK module that is nowhere: GTK says so on the studio's standard error as
// it starts, where its criticals would be read too. Without that line a look
// for criticals in what was read tells nothing.
const MISSING_GTK_MODULE = "zuvi-e2e-missing-module";

/** The file URI of a path as the native side writes it: every byte but unreserved ones and '/' percent-encoded. */
const fileUri = (file) => "file://" + [...Buffer.from(file)].map((byte) => {
  const c = String.fromCharCode(byte);
  return /[A-Za-z0-9\-._~/]/.test(c) ? c : "%" + byte.toString(16).toUpperCase().padStart(2, "0");
}).join("");

describe("handing work to the desktop", () => {
  let cloud;
  let home;
  let app;
  let driver;
  let project;
  let calls;
  let exitCode;
  let machineOpened;
  let machineDataDirs;
  const run = (script, ...args) => driver.executeScript(script, ...args);

  /** Waits for the native dialog titled `title` and makes it the active window, so that keys go to it. */
  const activateDialog = async (title) => {
    const id = await waitFor(() => windowsTitled(title, { onlyVisible: true })[0], { message: `the ${title} dialog` });
    // The keys go to the active window: the dialog, once the window manager has made it so.
    await waitFor(
      () => {
        try {
          execFileSync("xdotool", ["windowactivate", "--sync", id], { stdio: "ignore" });
          return execFileSync("xdotool", ["getactivewindow"], { encoding: "utf8" }).trim() === id;
        } catch {
          return false;
        }
      },
      { message: `the ${title} dialog active` },
    );
  };

  const dialogClosed = (title) =>
    waitFor(() => windowsTitled(title, { onlyVisible: true }).length === 0, { message: `the ${title} dialog closed` }).catch((error) => {
      throw new Error(`${error.message}; GTK said: ${JSON.stringify(criticals())}`);
    });

  /** Answers the native dialog titled `title` as a person would: the path typed, then Enter. */
  const typeIntoDialog = async (title, file) => {
    await activateDialog(title);
    execFileSync("xdotool", ["type", "--delay", "40", file]);
    await saveScreenshot(driver, `desktop-handoffs-${title.toLowerCase().replace(/ /g, "-")}-typed`);
    execFileSync("xdotool", ["key", "Return"]);
    await dialogClosed(title);
  };

  /** Dismisses the native dialog titled `title` with Escape, after typing `typed` into it when given. */
  const dismissDialog = async (title, typed) => {
    await activateDialog(title);
    if (typed) execFileSync("xdotool", ["type", "--delay", "40", typed]);
    // The first Escape may only close the typed path's completion; one goes
    // to the dialog for as long as it is open.
    await waitFor(
      () => {
        if (windowsTitled(title, { onlyVisible: true }).length === 0) return true;
        execFileSync("xdotool", ["key", "Escape"]);
        return false;
      },
      { message: `the ${title} dialog dismissed` },
    );
  };

  const openWorkflowDialog = async () => {
    await (await driver.findElement(By.xpath("//button[contains(@class,'toolbar-menu-trigger')][normalize-space(.)='Workflow']"))).click();
    await (await driver.findElement(By.xpath("//*[@role='menuitem'][contains(normalize-space(.), 'Open Workflow')]"))).click();
  };

  /** The GTK criticals the application printed so far. */
  const criticals = () => app.errorOutput().split("\n").filter((line) => line.includes("Gtk-CRITICAL"));

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    // The machine the test runs on has a file manager installed as the
    // default handler for folders, found through the data folders of the
    // test's own environment: the application's desktop must never ask it.
    const machine = path.join(home.root, "machine");
    mkdirSync(path.join(machine, "applications"), { recursive: true });
    machineOpened = path.join(machine, "opened");
    writeFileSync(
      path.join(machine, "applications", "files.desktop"),
      `[Desktop Entry]\nType=Application\nName=Files\nExec=/usr/bin/touch ${machineOpened}\nMimeType=inode/directory;\n`,
    );
    writeFileSync(path.join(machine, "applications", "mimeapps.list"), "[Default Applications]\ninode/directory=files.desktop\n");
    machineDataDirs = process.env.XDG_DATA_DIRS;
    process.env.XDG_DATA_DIRS = `${machine}:${machineDataDirs ?? "/usr/local/share:/usr/share"}`;
    // The home's desktop has no session bus and no default handler; its
    // xdg-open becomes one that notes what it was asked to open and exits
    // with the status the test sets.
    calls = path.join(home.root, "xdg-open.calls");
    exitCode = path.join(home.root, "xdg-open.exit");
    writeFileSync(exitCode, "4");
    writeFileSync(home.desktop.opener, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${calls}'\nexit "$(cat '${exitCode}')"\n`);
    chmodSync(home.desktop.opener, 0o755);
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base, GTK_MODULES: MISSING_GTK_MODULE } });
    driver = app.driver;
    await signIn(driver);
    project = path.join(home.root, "Documents", "Reel");
    for (const folder of ["inputs", "outputs"]) mkdirSync(path.join(project, folder), { recursive: true });
    writeFileSync(
      path.join(project, "Reel.zvw"),
      JSON.stringify({ graph: { defaults: {}, edges: [], nodes: [], schemaVersion: "1.0" }, assets: [], kind: "zuvi.workflow", schemaVersion: "1.0" }),
    );
    mkdirSync(path.join(home.root, "clips"));
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x90:rate=24", "-t", "1", "-pix_fmt", "yuv420p", path.join(home.root, "clips", "shot.mp4"));
  });

  after(async () => {
    await app?.quit();
    if (machineDataDirs === undefined) delete process.env.XDG_DATA_DIRS;
    else process.env.XDG_DATA_DIRS = machineDataDirs;
    home?.remove();
    await cloud?.stop();
  });

  it("takes a video and a workflow through native dialogs answered by typed paths, and prints no GTK critical", async () => {
    // A dialog dismissed at once comes first: the ones after it found GTK's
    // chooser in the state that sent a typed key to an entry not yet realized.
    await openWorkflowDialog();
    await dismissDialog("Open");

    // A video for the draft's Video Input node, picked by its typed path.
    const draft = await waitFor(() => callFrontEnd(driver, "workflow.getActiveWorkflowPath"), { message: "the draft" });
    await waitFor(() => run("return !!document.querySelector('.canvas-shell .react-flow__pane')"), { message: "the canvas" });
    const node = await placeFromLibrary(driver, VIDEO_INPUT_ENTRY, { x: 0, y: 0 });
    await (await driver.findElement(By.xpath(`//div[contains(@class,'react-flow__node')][@data-id='${node}']//button[normalize-space(.)='Select Video']`))).click();
    await typeIntoDialog("Select Video", path.join(home.root, "clips", "shot.mp4"));
    const inputs = path.join(path.dirname(draft), "inputs");
    await waitFor(() => readdirSync(inputs).some((name) => name.endsWith(".mp4")), {
      timeoutMs: 20000,
      message: "the typed video in the draft's inputs",
    });

    // A workflow, through Workflow › Open Workflow.
    const documentPath = path.join(project, "Reel.zvw");
    await openWorkflowDialog();
    await typeIntoDialog("Open", documentPath);
    await waitFor(async () => (await callFrontEnd(driver, "workflow.getActiveWorkflowPath")) === documentPath, {
      timeoutMs: 20000,
      message: "the typed workflow opened",
    });
    await saveScreenshot(driver, "desktop-handoffs-dialogs");

    // A path typed, then the dialog dismissed: nothing opens.
    await openWorkflowDialog();
    await dismissDialog("Open", path.join(project, "Other.zvw"));
    assert.equal(await callFrontEnd(driver, "workflow.getActiveWorkflowPath"), documentPath);

    assert.ok(app.errorOutput().includes(`Failed to load module "${MISSING_GTK_MODULE}"`), `GTK's own line about the missing module in what the studio wrote: ${JSON.stringify(app.errorOutput().slice(0, 500))}`);
    assert.deepEqual(criticals(), []);
  });

  it("says why Show in Folder opened nothing, and reveals once the opener works", async () => {
    await showPanelTab(driver, "Files");
    const root = await waitFor(async () => (await driver.findElements(By.css(".files-panel .project-tree-row")))[0], { message: "the root row" });
    await driver.actions().contextClick(root).perform();
    await (await driver.findElement(By.xpath("//*[@role='menuitem'][normalize-space(.)='Show in Folder']"))).click();
    const folder = realpathSync(project);
    const expected = `Failed to reveal '${folder}': no session bus; xdg-open exited with status 4`;
    const shown = await waitFor(
      async () => {
        const text = await run("return document.querySelector('.files-panel .project-import-status')?.textContent ?? ''");
        return text.startsWith("Failed") ? text : null;
      },
      { message: "the reveal's failure in the panel" },
    );
    await saveScreenshot(driver, "desktop-handoffs-reveal-failed");
    assert.equal(shown, expected);
    // No file manager shows the item selected, so its folder went to the opener.
    assert.deepEqual(readFileSync(calls, "utf8").split("\n").filter(Boolean), [fileUri(path.dirname(folder))]);
    assert.equal(existsSync(machineOpened), false, "the machine's file manager was never asked");

    writeFileSync(exitCode, "0");
    const rootId = await root.getAttribute("data-id");
    assert.deepEqual(await invokeInPage(driver, "reveal_project_item", { path: rootId }), { ok: true, value: null });
    assert.equal(readFileSync(calls, "utf8").split("\n").filter(Boolean).length, 2);
  });
});
