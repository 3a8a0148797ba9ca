// The web engine's page process crashing under a studio while the page has
// long work running and native dialogs open: the export the dead page
// started ends with it (its FFmpeg, its work folder, no file of it), its
// dialogs close unanswered, the reloaded page names what was stopped, and
// its own export is admitted at once and finishes.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import {
  PAGE_END,
  chooseHybridMode,
  ffmpeg,
  gatedFfmpeg,
  invokeOkInPage,
  launchApp,
  liveProcesses,
  makeHome,
  openPackageFromToolbar,
  saveScreenshot,
  screenshotDir,
  signIn,
  startFakeCloud,
  treeOf,
  waitFor,
  windowsTitled,
} from "./lib/harness.mjs";
import { nonEmpty } from "./lib/nonEmpty.mjs";
import { renderFolders } from "./lib/renderFolders.mjs";
import { RELOADED, RESTORED, crashPages, pageEndsLogged } from "./lib/pageCrash.mjs";
import { isLive } from "./lib/processes.mjs";

/** The FFmpeg processes running below the studio `studio`. */
function ffmpegsBelow(studio) {
  const below = new Set(treeOf(studio));
  return liveProcesses().filter((p) => below.has(p.pid) && p.name === "ffmpeg");
}

describe("a page that crashes while it exports, with native dialogs open", () => {
  let cloud;
  let home;
  let app;
  let folder;
  let exportsFolder;
  let gated;
  let sessionFile;

  const run = (script, ...args) => app.driver.executeScript(script, ...args);
  const dialogStep = () => run(`return document.querySelector(".timeline-export")?.dataset.step ?? null`);
  const dialogNotice = () => run(`return document.querySelector(".timeline-export-notice")?.textContent ?? null`);
  const dialogButton = (label) =>
    waitFor(async () => (await app.driver.findElements(By.xpath(`//section[contains(@class,'timeline-export')]//button[normalize-space(.)='${label}']`)))[0], {
      message: `the export dialog's ${label} button`,
    });
  /** Opens the export dialog in the Timeline panel and starts the export. */
  const startExport = async () => {
    await chooseHybridMode(app.driver);
    await waitFor(async () => (await app.driver.findElements(By.css(".timeline-dock .timeline-export-button")))[0], { message: "the Export button" });
    await (await app.driver.findElement(By.css(".timeline-dock .timeline-export-button"))).click();
    await waitFor(async () => (await dialogStep()) === "setup", { message: "the export dialog" });
    await (await dialogButton("Export")).click();
  };

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    sessionFile = path.join(home.env.XDG_CONFIG_HOME, "studio.zuvi.desktop", "workspace-session.json");
    folder = path.join(home.root, "Documents", "Cut");
    exportsFolder = path.join(folder, "outputs", "exports");
    mkdirSync(path.join(folder, "inputs"), { recursive: true });
    mkdirSync(path.join(folder, "outputs"), { recursive: true });
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=640x360:rate=24", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
      "-t", "8", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path.join(folder, "inputs", "film.mp4"));
    const film = { id: "clip-film", kind: "video", name: "film.mp4", asset: { kind: "video", name: "film.mp4", path: "inputs/film.mp4" }, startSeconds: 0, durationSeconds: 8 };
    writeFileSync(
      path.join(folder, "Cut.zvw"),
      JSON.stringify({
        kind: "zuvi.workflow",
        schemaVersion: "1.0",
        graph: { schemaVersion: "1.0", nodes: [], edges: [] },
        timeline: {
          id: "timeline", name: "Crash Cut", aspectRatio: "16:9", resolution: "480p", fps: 24, durationSeconds: 8, playheadSeconds: 0,
          tracks: [{ id: "V1", kind: "video", name: "Video 1", clips: [film] }],
          directorClips: [],
        },
      }, null, 2),
    );
    // Every step of a render runs as ever but the one that writes the export
    // (beside the pictures, since the timeline has sound), which waits at a
    // gate: however fast the machine, the export still runs when its page
    // crashes. Only a stop of the render ends the waiting run.
    gated = gatedFfmpeg(path.join(home.root, "gated-ffmpeg"), `*" ${exportsFolder}/"*`);
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base }, expectPageEnds: true });
    await signIn(app.driver);
    assert.equal((await invokeOkInPage(app.driver, "set_ffmpeg_path", { path: gated.executable })).source, "own");
    await openPackageFromToolbar(app.driver, path.join(folder, "Cut.zvw"));
    await waitFor(() => existsSync(sessionFile) && readFileSync(sessionFile, "utf8").includes("Crash Cut"), {
      message: "the workspace session holding the opened workflow",
    });
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    await cloud?.stop();
  });

  it("ends the export with the page and closes its dialogs; the reloaded page exports at once", async () => {
    const studio = app.appPid();
    await startExport();
    await waitFor(() => existsSync(gated.reached), { timeoutMs: 120000, message: "the export at its last step" });
    assert.equal(await dialogStep(), "running");
    const first = nonEmpty(ffmpegsBelow(studio), "the first export's FFmpeg below the studio").map((p) => p.pid);
    const [firstWork] = nonEmpty(renderFolders(folder), `the running export's work folder below ${folder}`);

    // Two native dialogs the page asks for and never sees answered.
    await run(`window.__ZUVI_HOST__.invoke("plugin:dialog|message", { title: "Left Open", message: "Nobody answers this.", buttons: ["Fine"] }).catch(() => undefined);
      window.__ZUVI_HOST__.invoke("plugin:dialog|open", { title: "Pick Left Open" }).catch(() => undefined);
      return null;`);
    await waitFor(() => windowsTitled("Left Open", { onlyVisible: true }).length > 0 && windowsTitled("Pick Left Open", { onlyVisible: true }).length > 0, {
      message: "both dialogs on screen",
    });
    execFileSync("import", ["-window", "root", path.join(screenshotDir, "page-crash-export-and-dialogs.png")]);

    await crashPages(studio);
    const [line] = await pageEndsLogged(app, 1);
    assert.equal(line, `${PAGE_END} (the web engine's page process crashed); it is loaded again`);
    rmSync(gated.reached);
    const driver = await app.reattach();
    await waitFor(() => driver.executeScript("return !!document.querySelector('.studio-shell .account-avatar')"), {
      timeoutMs: 30000,
      message: "the studio shown again, signed in",
    });

    const status = await waitFor(() => run(`return document.querySelector(".status-message")?.textContent || null`), { message: "the status line" });
    assert.equal(status, `${RELOADED}; the timeline export was stopped. ${RESTORED}`);
    await saveScreenshot(driver, "page-crash-export-stopped");

    // The new page asks for its export at once: the render slot is its.
    await startExport();
    await waitFor(async () => (await dialogStep()) === "running", { timeoutMs: 30000, message: "the second export admitted" });
    assert.equal(await dialogNotice(), null, "no refusal");

    await waitFor(() => windowsTitled("Left Open").length === 0 && windowsTitled("Pick Left Open").length === 0, {
      message: "the dialogs closed with their page",
    });
    await waitFor(() => first.every((pid) => !isLive(pid)), { timeoutMs: 15000, message: `the first export's FFmpeg ${first} ending` });
    // Nothing of the first export: its work folder gone, and no file, whole
    // or partial, in the exports folder (the second writes there only past the gate).
    assert.equal(existsSync(firstWork), false, `${firstWork} left behind`);
    assert.deepEqual(existsSync(exportsFolder) ? readdirSync(exportsFolder) : [], []);
    await saveScreenshot(driver, "page-crash-export-again");

    // The second export comes to its last step and is let through.
    await waitFor(() => existsSync(gated.reached), { timeoutMs: 120000, message: "the second export at its last step" });
    writeFileSync(path.join(home.root, "gated-ffmpeg", "gate"), "go\n");
    await waitFor(async () => (await dialogStep()) === "done", { timeoutMs: 120000, message: "the second export done" });
    const shown = await run(`return document.querySelector(".timeline-export code")?.textContent ?? null`);
    assert.match(path.basename(shown), /^Crash Cut_\d+\.mp4$/);
    assert.deepEqual(readdirSync(exportsFolder), [path.basename(shown)]);
    assert.deepEqual(renderFolders(folder), []);
  });
});
