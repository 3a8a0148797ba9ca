// The Timeline panel's Export in the real window: a package opened from the
// toolbar renders through the export dialog into its exports folder (listed by
// the Files panel at once, and playable), again into a chosen folder at
// another resolution, and a third time cancelled midway; the chosen
// resolution is in the session after the window closes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import {
  chooseHybridMode,
  gatedFfmpeg,
  invokeInPage,
  invokeOkInPage,
  nextFrame,
  playOnward,
  playToMiddle,
  probeMedia,
  saveScreenshot,
  startSignedInStudio,
  waitFor,
  windowsTitled,
} from "./lib/harness.mjs";
import { goneAfter, nonEmpty } from "./lib/nonEmpty.mjs";
import { renderFolders } from "./lib/renderFolders.mjs";

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", ...args]);
describe("timeline export", () => {
  let studio;
  let driver;
  let folder;
  let exportsFolder;
  let chosenFolder;
  let sessionFile;

  const run = (script, ...args) => driver.executeScript(script, ...args);
  const shoot = async (name) => {
    await nextFrame(driver);
    await saveScreenshot(driver, `timeline-export-${name}`);
  };
  const statusLine = () => run(`return document.querySelector(".status-message")?.textContent ?? null`);
  const waitForStatus = (text) =>
    waitFor(async () => (await statusLine()) === text, { timeoutMs: 20000, message: `the status "${text}"` });
  const headerText = () => run(`return document.querySelector(".timeline-dock > header")?.textContent ?? ""`);
  const dialogStep = () => run(`return document.querySelector(".timeline-export")?.dataset.step ?? null`);
  const dialogText = () => run(`return document.querySelector(".timeline-export")?.textContent ?? ""`);
  const dialogButton = (label) =>
    waitFor(async () => (await driver.findElements(By.xpath(`//section[contains(@class,'timeline-export')]//button[normalize-space(.)='${label}']`)))[0], {
      message: `the dialog's ${label} button`,
    });
  const openExportDialog = async () => {
    await (await driver.findElement(By.css(".timeline-dock .timeline-export-button"))).click();
    await waitFor(async () => (await dialogStep()) === "setup", { message: "the export dialog" });
  };
  // The bar's values are collected in the page: the driver runs one script at a time.
  const watchBar = () =>
    run(`window.__e2eBar = [];
      const observer = new MutationObserver(() => {
        const bar = document.querySelector(".timeline-export [role=progressbar]");
        if (bar) window.__e2eBar.push(Number(bar.getAttribute("aria-valuenow")));
      });
      observer.observe(document.body, { subtree: true, attributes: true, childList: true });
      window.__e2eBarObserver?.disconnect();
      window.__e2eBarObserver = observer;`);
  const barValues = () => run("return window.__e2eBar ?? []");
  const waitForDone = () => waitFor(async () => (await dialogStep()) === "done", { timeoutMs: 180000, message: "the done step" });
  const doneFile = async () => {
    const shown = await run(`return document.querySelector(".timeline-export code")?.textContent ?? null`);
    assert.ok(shown, "the done step names the file");
    return shown;
  };

  before(async () => {
    studio = await startSignedInStudio();
    driver = studio.driver;
    const { home } = studio;
    folder = path.join(home.root, "Documents", "Cut");
    exportsFolder = path.join(folder, "outputs", "exports");
    chosenFolder = path.join(home.root, "Renders");
    sessionFile = path.join(home.env.XDG_CONFIG_HOME, "studio.zuvi.desktop", "workspace-session.json");
    mkdirSync(path.join(folder, "inputs"), { recursive: true });
    mkdirSync(path.join(folder, "outputs"), { recursive: true });
    mkdirSync(chosenFolder);
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=640x360:rate=24", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
      "-t", "20", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path.join(folder, "inputs", "film.mp4"));
    ffmpeg("-f", "lavfi", "-i", "smptebars=size=640x360", "-frames:v", "1", path.join(folder, "inputs", "still.png"));
    const clip = (id, kind, file, startSeconds, durationSeconds) => ({
      id,
      kind,
      name: file,
      asset: { kind, name: file, path: `inputs/${file}` },
      startSeconds,
      durationSeconds,
    });
    const document = {
      kind: "zuvi.workflow",
      schemaVersion: "1.0",
      graph: { schemaVersion: "1.0", nodes: [], edges: [] },
      timeline: {
        id: "timeline",
        name: "My Cut",
        aspectRatio: "16:9",
        resolution: "720p",
        fps: 24,
        durationSeconds: 22,
        playheadSeconds: 0,
        tracks: [
          { id: "V1", kind: "video", name: "Video 1", clips: [clip("clip-film", "video", "film.mp4", 0, 20), clip("clip-still", "image", "still.png", 20, 2)] },
          { id: "A1", kind: "audio", name: "Audio 1", clips: [] },
        ],
        directorClips: [],
      },
    };
    writeFileSync(path.join(folder, "Cut.zvw"), JSON.stringify(document, null, 2));

    assert.equal((await invokeOkInPage(driver, "set_ffmpeg_path", { path: "/usr/bin/ffmpeg" })).source, "own");
    await chooseHybridMode(driver);

    await invokeInPage(driver, "__test_dialog_answers", { answers: [path.join(folder, "Cut.zvw")] });
    await (await driver.findElement(By.xpath("//button[contains(@class,'toolbar-menu-trigger')][normalize-space(.)='Workflow']"))).click();
    await (await driver.findElement(By.xpath("//*[@role='menuitem'][contains(normalize-space(.), 'Open Workflow')]"))).click();
    await waitForStatus("Project workflow opened in new tab");
  });

  after(async () => {
    await studio?.stop();
  });

  it("shows the opened timeline in the header", async () => {
    await waitFor(async () => (await headerText()).includes("My Cut"), { message: "the timeline's name in the header" });
    const header = await headerText();
    assert.match(header, /00:00:00:00/);
    assert.match(header, /0000 \/ 528/);
    assert.match(header, /24 fps/);
    await shoot("header");
  });

  it("exports into the workflow's exports folder, which the Files panel lists at once, and the file plays", async () => {
    await openExportDialog();
    assert.match(await dialogText(), /1280 × 720/);
    assert.match(await dialogText(), /The exports folder beside the workflow/);
    await shoot("setup");

    await watchBar();
    await (await dialogButton("Export")).click();
    await waitFor(async () => (await barValues()).some((value) => value > 0), { timeoutMs: 60000, message: "the bar to move" });
    await shoot("running");
    await waitForDone();
    const bar = await barValues();
    assert.ok(bar.some((value) => value > 0 && value < 100), `the bar moved: ${JSON.stringify(bar)}`);
    assert.ok(bar.every((value, index) => index === 0 || value >= bar[index - 1]), `the bar never went back: ${JSON.stringify(bar)}`);
    const shown = await doneFile();
    const name = path.basename(shown);
    assert.match(name, /^My Cut_\d+\.mp4$/);
    assert.match(await dialogText(), new RegExp(`Exported ${name.replace(".", "\\.")}`));
    await shoot("done");

    assert.equal(path.dirname(shown), exportsFolder);
    assert.deepEqual(readdirSync(exportsFolder), [name]);
    const media = probeMedia(shown);
    const video = media.streams.find((stream) => stream.codec_type === "video");
    const audio = media.streams.find((stream) => stream.codec_type === "audio");
    assert.equal(video.codec_name, "h264");
    assert.equal(`${video.width}x${video.height}`, "1280x720");
    assert.equal(audio.codec_name, "aac");
    assert.ok(Math.abs(Number(media.format.duration) - 22) <= 1 / 24 + 1e-6, media.format.duration);

    await (await dialogButton("Done")).click();
    await waitFor(async () => (await dialogStep()) === null, { message: "the dialog to close" });
    assert.match(await headerText(), new RegExp(`Exported ${name.replace(".", "\\.")}`));

    // The Files panel lists the new file without a refresh.
    await waitFor(
      async () =>
        (await driver.findElements(By.xpath(`//div[contains(@class,'project-tree-row')][.//span[@class='project-tree-name'][normalize-space(.)='${name}']]`)))[0],
      { message: `the Files row ${name}` },
    );
    await shoot("files");

    const played = await playToMiddle(driver, shown);
    assert.equal(played.error, undefined, JSON.stringify(played));
    assert.deepEqual(await playOnward(driver), { advanced: true });
  });

  it("exports into a chosen folder at 1080p", async () => {
    await openExportDialog();
    await invokeInPage(driver, "__test_dialog_answers", { answers: [chosenFolder] });
    await (await dialogButton("Choose Folder...")).click();
    await waitFor(async () => (await dialogText()).includes(chosenFolder), { message: "the chosen folder" });
    await (await driver.findElement(By.css(".timeline-export select option[value='1080p']"))).click();
    await waitFor(async () => /1920 × 1080/.test(await dialogText()), { message: "the 1080p size" });
    await shoot("chosen-folder");
    const before = readdirSync(exportsFolder);

    await (await dialogButton("Export")).click();
    await waitForDone();
    const shown = await doneFile();
    assert.equal(path.dirname(shown), chosenFolder);
    assert.deepEqual(readdirSync(chosenFolder), [path.basename(shown)]);
    assert.deepEqual(readdirSync(exportsFolder), before);
    const video = probeMedia(shown).streams.find((stream) => stream.codec_type === "video");
    assert.equal(`${video.width}x${video.height}`, "1920x1080");
    await (await dialogButton("Done")).click();
    await waitFor(async () => (await dialogStep()) === null, { message: "the dialog to close" });
  });

  it("cancels an export midway and keeps nothing of it", async () => {
    // The pictures encode as ever, with their progress, but the step that
    // writes the export (the timeline has sound, so FFmpeg puts it beside the
    // pictures) waits at a gate: however fast the machine, the export is
    // still running when the test cancels it.
    const gated = gatedFfmpeg(path.join(studio.home.root, "gated-ffmpeg"), `*" ${exportsFolder}/"*|*" ${chosenFolder}/"*`);
    assert.equal((await invokeOkInPage(driver, "set_ffmpeg_path", { path: gated.executable })).source, "own");
    const exportsBefore = readdirSync(exportsFolder);
    const chosenBefore = readdirSync(chosenFolder);
    await openExportDialog();
    await watchBar();
    await (await dialogButton("Export")).click();
    // Cancels once the render has reported progress.
    await waitFor(async () => (await barValues()).some((value) => value > 0), { timeoutMs: 60000, message: "the render's first progress" });
    assert.equal(await dialogStep(), "running");
    // Its work folder is there while it runs: the look for leftovers below looks where the render works.
    nonEmpty(renderFolders(folder), `the running render's work folder below ${folder}`);
    await (await dialogButton("Cancel Export")).click();
    await waitFor(async () => (await dialogStep()) === "setup", { timeoutMs: 60000, message: "the setup step again" });
    assert.equal(await run(`return document.querySelector(".timeline-export-notice")?.textContent ?? null`), "Export cancelled.");
    await shoot("cancelled");
    assert.deepEqual(readdirSync(exportsFolder), exportsBefore);
    assert.deepEqual(readdirSync(chosenFolder), chosenBefore);
    assert.deepEqual(renderFolders(folder), []);
    await (await dialogButton("Cancel")).click();
    await waitFor(async () => (await dialogStep()) === null, { message: "the dialog to close" });
  });

  it("keeps the chosen resolution in the session after the window closes", async () => {
    await goneAfter(
      () => windowsTitled("ZUVI Studio"),
      "the studio's window",
      () => run(`setTimeout(() => window.__ZUVI_HOST__.invoke("plugin:window|close").catch(() => undefined), 100); return null;`),
      { message: "the window to close" },
    );
    // The session is written as the studio exits; stopping the studio again later is harmless.
    await studio.app.quit();
    const session = JSON.parse(readFileSync(sessionFile, "utf8"));
    const cut = session.workflows.find((workflow) => workflow.path === path.join(folder, "Cut.zvw"));
    assert.ok(cut, JSON.stringify(session.workflows.map((workflow) => workflow.title)));
    assert.equal(cut.timeline.resolution, "1080p");
    assert.equal(cut.timeline.name, "My Cut");
  });
});
