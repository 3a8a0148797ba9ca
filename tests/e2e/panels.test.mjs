// The Outputs and Files panels in the real window, on a package opened from
// the toolbar: tiles that show the files of its outputs folder, a clip that
// plays in the preview dialog, the cloud list with cached thumbnails, and the
// project tree making, copying, deleting and importing files on disk.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  callFrontEnd,
  doubleClick,
  invokeInPage,
  launchApp,
  makeHome,
  openPackageFromToolbar,
  saveScreenshot,
  showPanelTab,
  screenshotDir,
  signIn,
  startFakeCloud,
  waitFor,
} from "./lib/harness.mjs";
import { seekPaused } from "./lib/pageSeek.mjs";
import { windowGeometry, xdotool } from "./lib/pointer.mjs";
import { withCleanup } from "./lib/cleanup.mjs";
import { NOTE, noteForRunner } from "./lib/runNotes.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const NOTES = "Storyboard notes:\n  the lighthouse at dusk, waves breaking on the rocks below, gulls circling the lamp room while the keeper climbs.";

describe("outputs and files panels", () => {
  let cloud;
  let home;
  let app;
  let driver;
  let project;
  const run = (script, ...args) => driver.executeScript(script, ...args);
  const shoot = async (name) => {
    await driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
    );
    await saveScreenshot(driver, `panels-${name}`);
  };
  const statusOfTree = () => run(`return document.querySelector(".project-import-status")?.textContent ?? null`);
  const waitForTreeStatus = (text) =>
    waitFor(async () => (await statusOfTree()) === text, { timeoutMs: 20000, message: `the Files status "${text}"` }).catch(async (error) => {
      throw new Error(`${error.message}; shown: "${await statusOfTree()}"`);
    });
  const showTab = (title) => showPanelTab(driver, title);
  const rowXPath = (name) => `//div[contains(@class,'project-tree-row')][.//span[@class='project-tree-name'][normalize-space(.)='${name}']]`;
  const treeRow = (name) => waitFor(async () => (await driver.findElements(By.xpath(rowXPath(name))))[0], { message: `the row ${name}` });
  const menuCommand = async (name, entry) => {
    await driver.actions().contextClick(await treeRow(name)).perform();
    await (await waitFor(async () => (await driver.findElements(By.xpath(`//div[contains(@class,'files-context-menu')]/button[normalize-space(.)='${entry}']`)))[0], {
      message: `the menu entry ${entry}`,
    })).click();
  };
  const tile = (name) => driver.findElement(By.css(`.outputs-panel .output-tile[aria-label="${name}"]`));

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    project = path.join(home.root, "Shared", "Reel");
    const outputs = path.join(project, "outputs");
    mkdirSync(path.join(project, "shots"), { recursive: true });
    mkdirSync(path.join(project, "inputs"), { recursive: true });
    mkdirSync(outputs, { recursive: true });
    writeFileSync(path.join(project, "shots", "take.txt"), "take one\n");
    writeFileSync(
      path.join(project, "Reel.zvw"),
      JSON.stringify({ graph: { defaults: {}, edges: [], nodes: [], schemaVersion: "1.0" }, assets: [], kind: "zuvi.workflow", savedAt: "2026-03-01T10:00:00.000Z", schemaVersion: "1.0" }),
    );
    const ffmpeg = (...args) => execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", ...args]);
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180", "-frames:v", "1", path.join(outputs, "a.png"));
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
      "-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", path.join(outputs, "clip.mp4"));
    writeFileSync(path.join(outputs, "notes.txt"), NOTES);

    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    driver = app.driver;
    await signIn(driver);
    await openPackageFromToolbar(driver, path.join(project, "Reel.zvw"));
  });

  after(async () => {
    await app?.quit();
    cloud?.stop();
    home?.remove();
  });

  it("shows this workflow's outputs and plays a clip in the preview dialog", async () => {
    await showTab("Outputs");
    // The tiles load only once on screen: the panels' group takes the whole work area.
    // Its menu button is the one on the tab's own header row.
    await run(`const tab = [...document.querySelectorAll(".flexlayout__tab_button")].find((element) => element.textContent.trim() === "Outputs").getBoundingClientRect();
      const [button] = [...document.querySelectorAll(".workspace-layout .panel-menu-button")]
        .filter((element) => Math.abs(element.getBoundingClientRect().top - tab.top) < tab.height && element.getBoundingClientRect().left > tab.left)
        .sort((a, b) => a.getBoundingClientRect().left - b.getBoundingClientRect().left);
      button.click();`);
    await (await waitFor(async () => (await driver.findElements(By.css(".panel-menu-maximize")))[0], { message: "the maximize entry" })).click();
    const faces = () =>
      run(`return [...document.querySelectorAll(".outputs-panel .output-tile")].map((tile) => {
        const img = tile.querySelector(".output-tile-face img");
        return {
          name: tile.getAttribute("aria-label"),
          picture: img ? { src: img.src, width: img.naturalWidth } : null,
          excerpt: tile.querySelector(".output-tile-excerpt")?.textContent ?? null,
          duration: tile.querySelector(".output-tile-duration")?.textContent ?? null,
          video: [...tile.querySelectorAll("video")].map((video) => ({ src: video.src, ready: video.readyState, error: video.error?.code ?? null, duration: video.duration })),
        };
      }).sort((a, b) => a.name.localeCompare(b.name))`);
    const shown = await waitFor(
      async () => {
        const list = await faces();
        const [png, clip, notes] = list;
        return list.length === 3 && png?.picture?.width === 320 && clip?.duration === "00:04" && notes?.excerpt ? list : null;
      },
      { timeoutMs: 20000, message: "three tiles with their picture, duration and excerpt" },
    ).catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await faces())}`);
    });
    assert.deepEqual(shown.map((face) => face.name), ["a.png", "clip.mp4", "notes.txt"]);
    assert.match(shown[0].picture.src, /^http:\/\/asset\.localhost:\d+\//);
    // The first 80 characters, then each run of white space made one space.
    assert.equal(shown[2].excerpt, NOTES.slice(0, 80).replace(/\s+/g, " "));
    // The grid sizes its rows from the tile width without measuring a tile: each tile's
    // face and name must fill its row exactly, or rows out of view would be sized wrong.
    const slack = await run(`return [...document.querySelectorAll(".outputs-panel .output-tile")].map((tile) => {
      const box = tile.getBoundingClientRect();
      return box.bottom - tile.querySelector(".output-tile-name").getBoundingClientRect().bottom;
    })`);
    assert.equal(slack.length, shown.length, `the tiles measured: ${JSON.stringify(slack)}`);
    for (const gap of slack) assert.ok(gap >= 4 && gap <= 6.5, `space below a tile's name: ${JSON.stringify(slack)}`);
    await shoot("outputs-workflow-en");

    await doubleClick(driver, () => tile("clip.mp4"));
    // The dialog is modal: it closes even when a check fails, or every later test in this
    // file would fail behind it.
    await withCleanup(async () => {
      // Page work that outlasts a script's time limit: it leaves its outcome on window, polled.
      await run(`
        window.__previewPlayed = undefined;
        const done = (outcome) => { window.__previewPlayed = outcome; };
        const started = Date.now();
        const wait = () => {
          const dialog = document.querySelector("dialog.output-preview-dialog[open]");
          const video = dialog?.querySelector("video");
          if (!video || video.readyState < 1) {
            if (Date.now() - started > 20000) done({ error: "no video loaded", dialog: !!dialog, code: video?.error?.code });
            else setTimeout(wait, 100);
            return;
          }
          if (video.paused) dialog.querySelector('button[aria-label="Play"]')?.click();
          const advanced = () => {
            if (video.currentTime > 0.2) {
              // Paused first, as seekPaused does: on a busy machine a playing clip runs on between the seek and its event.
              (${seekPaused.toString()})(video, video.duration / 2, 20000).then(
                ({ hung }) => done({ duration: video.duration, time: video.currentTime, modal: dialog.getAttribute("aria-modal"), hung }),
                (error) => done({ error: String(error) }),
              );
            } else if (Date.now() - started > 20000) done({ error: "did not play", time: video.currentTime, paused: video.paused });
            else setTimeout(advanced, 100);
          };
          advanced();
        };
        wait();
      `);
      const played = await waitFor(() => run("return window.__previewPlayed ?? null"), {
        timeoutMs: 110000,
        message: "the preview played and sought",
      });
      assert.equal(played.error, undefined, JSON.stringify(played));
      if (played.hung) noteForRunner(NOTE.seekAgain, `the preview dialog's video, at ${played.time.toFixed(2)} s: ${JSON.stringify(played.hung)}`);
      assert.equal(played.modal, "true");
      assert.ok(Math.abs(played.duration - 4) < 0.3, `duration ${played.duration}`);
      assert.ok(Math.abs(played.time - 2) < 0.6, `seeked to ${played.time}`);
      await shoot("outputs-preview-en");
    }, async () => {
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await waitFor(async () => (await run(`return document.querySelector("dialog.output-preview-dialog")`)) === null, {
        message: "the preview dialog closed",
      });
    });
  });

  it("lists the account's cloud media with thumbnails from the cache", async () => {
    await (await driver.findElement(By.xpath("//div[contains(@class,'outputs-views')]/button[normalize-space(.)='Cloud']"))).click();
    const cached = await waitFor(
      async () => {
        const pictures = await run(`return [...document.querySelectorAll(".outputs-panel .output-tile.image .output-tile-face img")]
          .map((img) => ({ src: decodeURIComponent(img.src), width: img.naturalWidth }))`);
        return pictures.length > 0 && pictures.every((picture) => picture.width > 0) ? pictures : null;
      },
      { timeoutMs: 20000, message: "the cloud tiles' cached pictures" },
    ).catch(async (error) => {
      const tiles = await run(`return [...document.querySelectorAll(".outputs-panel .output-tile")].map((tile) => tile.getAttribute("aria-label") + " " + tile.className + " " + [...tile.querySelectorAll("img")].map((img) => img.src + " " + img.naturalWidth).join(","))`);
      throw new Error(`${error.message}: ${JSON.stringify(tiles)}`);
    });
    const cacheFolder = path.join(home.env.XDG_CACHE_HOME, "studio.zuvi.desktop", "cloud-media");
    for (const picture of cached) assert.ok(picture.src.includes(cacheFolder), picture.src);
    const names = await run(`return [...document.querySelectorAll(".outputs-panel .output-tile")].map((tile) => tile.getAttribute("aria-label"))`);
    assert.ok(names.includes("cat.png") && names.includes("clip.mp4"), JSON.stringify(names));
    await shoot("outputs-cloud-en");
    await (await driver.findElement(By.xpath("//div[contains(@class,'outputs-views')]/button[normalize-space(.)='This Workflow']"))).click();
  });

  it("makes, copies, deletes and imports project items on disk", async () => {
    await showTab("Files");
    await treeRow("outputs");

    await menuCommand("Reel", "New Folder");
    await waitForTreeStatus("Folder created. Rename it inline.");
    // The field has the focus with the folder's whole name selected: typing replaces it.
    assert.equal(await run(`const field = document.activeElement;
      return field.classList.contains("project-tree-rename") && field.selectionStart === 0 && field.selectionEnd === field.value.length`), true);
    await driver.actions().sendKeys("scenes", Key.ENTER).perform();
    await waitForTreeStatus("folder renamed.");
    assert.ok(existsSync(path.join(project, "scenes")), `the typed folder exists: ${readdirSync(project)}`);
    assert.ok(!existsSync(path.join(project, "New Folder")));

    await menuCommand("a.png", "Copy");
    await waitForTreeStatus("Copied 1 item to clipboard.");
    for (const expected of ["a_2.png", "a_3.png"]) {
      await menuCommand("outputs", "Paste Item");
      await treeRow(expected);
    }
    assert.ok(existsSync(path.join(project, "outputs", "a_2.png")) && existsSync(path.join(project, "outputs", "a_3.png")));

    await menuCommand("shots", "Copy");
    for (const expected of ["shots 2", "shots 3"]) {
      await menuCommand("Reel", "Paste Item");
      await treeRow(expected);
    }
    assert.equal(readFileSync(path.join(project, "shots 3", "take.txt"), "utf8"), "take one\n");

    await invokeInPage(driver, "__test_dialog_answers", { answers: ["Delete"] });
    await menuCommand("shots 3", "Delete");
    await waitForTreeStatus("Deleted 1 item.");
    assert.ok(!existsSync(path.join(project, "shots 3")));

    const png = [...readFileSync(path.join(project, "outputs", "a.png"))];
    await run(
      `const [bytes, name] = arguments;
       const row = [...document.querySelectorAll(".project-tree-row")].find((element) => element.querySelector(".project-tree-name")?.textContent === name);
       const transfer = new DataTransfer();
       transfer.items.add(new File([new Uint8Array(bytes)], "dropped.png", { type: "image/png" }));
       for (const type of ["dragenter", "dragover", "drop"]) {
         row.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
       }`,
      png,
      "scenes",
    );
    await waitForTreeStatus("Copied 1 file.");
    assert.deepEqual([...readFileSync(path.join(project, "scenes", "dropped.png"))], png);
    const selected = await run(`return [...document.querySelectorAll(".project-tree-row.active .project-tree-name")].map((element) => element.textContent)`);
    assert.deepEqual(selected, ["dropped.png"]);
    await shoot("files-en");
  });

  it("starts a graph drag of a media row under a real pointer", async () => {
    await run(`window.__dragProbe = null;
      window.addEventListener("dragstart", (event) => {
        window.__dragProbe = { classes: [...document.body.classList], types: [...event.dataTransfer.types], allowed: event.dataTransfer.effectAllowed };
      }, { once: true });`);
    const rect = await run(
      `const row = [...document.querySelectorAll(".project-tree-row")].find((element) => element.querySelector(".project-tree-name")?.textContent === "a.png");
       const r = row.getBoundingClientRect();
       return { x: r.x + 40, y: r.y + r.height / 2 };`,
    );
    const origin = windowGeometry();
    const start = { x: Math.round(origin.x + rect.x), y: Math.round(origin.y + rect.y) };
    xdotool("mousemove", start.x, start.y);
    await sleep(150);
    xdotool("mousedown", 1);
    await sleep(200);
    for (let step = 1; step <= 8; step += 1) {
      xdotool("mousemove", start.x + step * 40, start.y + step * 12);
      await sleep(80);
    }
    // The screen mid-drag shows whether the window draws a drag picture beside the pointer.
    mkdirSync(screenshotDir, { recursive: true });
    execFileSync("import", ["-window", "root", path.join(screenshotDir, "panels-files-drag-screen.png")], { stdio: "ignore" });
    xdotool("mouseup", 1);
    const probe = await waitFor(() => run("return window.__dragProbe"), { message: "the drag start" });
    assert.ok(probe.classes.includes("studio-graph-drag-active") && probe.classes.includes("studio-graph-drag-output"), JSON.stringify(probe));
    assert.ok(probe.types.includes("application/x-zuvi-studio-graph-drag"), JSON.stringify(probe));
    // The timeline takes the same drag as a copy, the canvas as a move.
    assert.equal(probe.allowed, "copyMove");
    assert.ok(probe.types.includes("application/x-zuvi-studio-timeline-media"), JSON.stringify(probe));
  });

  it("draws both panels in Traditional Chinese", async () => {
    await callFrontEnd(driver, "settings.setLanguage", "zh-Hant");
    await waitFor(async () => (await run(`return document.querySelector(".files-refresh")?.getAttribute("aria-label")`)) === "重新整理專案樹", {
      message: "the Files panel in Chinese",
    });
    await shoot("files-zh-hant");
    await showTab("輸出");
    await waitFor(async () => (await run(`return document.querySelector(".outputs-view.active")?.textContent`)) === "此工作流程", {
      message: "the Outputs panel in Chinese",
    });
    await shoot("outputs-workflow-zh-hant");
    await callFrontEnd(driver, "settings.setLanguage", "en");
  });
});
