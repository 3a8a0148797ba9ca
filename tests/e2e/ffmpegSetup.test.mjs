// Setting FFmpeg up in the real window, under a fresh home: the Storage page
// without FFmpeg, the setup dialog with the system's FFmpeg found on the
// search path, Studio's copy downloaded slowly over https from the local
// cloud stand-in, and a chosen file checked, first a text file, then the
// system's FFmpeg. The same views again in Traditional Chinese.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { makeFfmpegDownloadFixtures } from "../fake-cloud/ffmpegFixtures.mjs";
import {
  chooseLanguage,
  invokeInPage,
  invokeOkInPage,
  launchApp,
  makeHome,
  saveScreenshot,
  signIn,
  startFakeCloud,
  waitFor,
} from "./lib/harness.mjs";

const DOWNLOAD_NAME = "ffmpeg-8.1.1-linux64.gz";
// About five seconds for the 12 MiB file: the bar moves in many steps.
const SLOW = { pieceBytes: 256 * 1024, pauseMs: 100 };
// The search path is looked at while Studio's copy is in use too.
const foundOnPath = { term: "On This Computer", source: null, version: null, path: "/usr/bin/ffmpeg" };

describe("FFmpeg setup in the window", () => {
  let cloud;
  let fixturesDir;
  let fixtures;
  let home;
  let app;
  let driver;
  let toolsDir;
  let managedPath;

  const studioInUse = () => ({ term: "In Use", source: "Studio's Copy", version: "8.1.1", path: managedPath });

  /** The FFmpeg section of the Storage page: its caption, path text and button, or null. */
  const section = () =>
    driver.executeScript(`
      const field = document.querySelector(".ffmpeg-settings .settings-path-field");
      if (!field) return null;
      return {
        caption: field.querySelector(".settings-field-caption").textContent,
        value: field.querySelector("input").value,
        button: field.querySelector("button").textContent,
      };`);

  /** What the setup dialog shows, or null while it is closed. */
  const setupView = () =>
    driver.executeScript(`
      const dialog = document.querySelector(".ffmpeg-setup");
      if (!dialog) return null;
      const text = (element) => element ? element.textContent : null;
      return {
        rows: [...dialog.querySelectorAll("dt")].map((term) => {
          const row = term.nextElementSibling;
          return { term: term.textContent, source: text(row.querySelector("strong")), version: text(row.querySelector("small")), path: text(row.querySelector("code")) };
        }),
        buttons: [...dialog.querySelectorAll("footer button")].map((button) => button.textContent),
        notice: text(dialog.querySelector(".timeline-export-notice")),
        percent: dialog.querySelector("[role=progressbar]")?.getAttribute("aria-valuenow") ?? null,
      };`);

  const clickButton = async (scope, label) => {
    const button = await waitFor(
      () =>
        driver.executeScript(
          `return [...document.querySelectorAll(arguments[0] + " button")].find((button) => button.textContent === arguments[1] && !button.disabled) ?? null`,
          scope,
          label,
        ),
      { message: `the button ${label}` },
    );
    await button.click();
  };

  const shoot = async (name) => {
    await driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
    );
    await saveScreenshot(driver, name);
  };

  const openStorageTab = () =>
    driver.executeScript("window.dispatchEvent(new CustomEvent('zuvi-studio:settings-open', { detail: 'storage' }))");

  /**
   * Starts the download and follows the bar until the dialog shows Studio's
   * copy; saves the downloading view once the bar is past 10 %. The download
   * stops halfway until that view is saved, so it is there to be saved
   * however fast or slow the machine; the page notes every value the bar
   * takes, so that no step is missed between two looks of the test. Answers
   * the percentages seen and the view at the end.
   */
  const downloadWatching = async (downloadLabel, studioLabel, shotName) => {
    await cloud.control("/__control/media", {
      name: DOWNLOAD_NAME,
      path: fixtures.large.path,
      ...SLOW,
      holdAt: Math.floor(fixtures.large.size / 2),
    });
    await driver.executeScript(`window.__e2eBar = [];
      window.__e2eBarObserver?.disconnect();
      window.__e2eBarObserver = new MutationObserver(() => {
        const value = document.querySelector(".ffmpeg-setup [role=progressbar]")?.getAttribute("aria-valuenow");
        if (value !== null && value !== undefined) window.__e2eBar.push(Number(value));
      });
      window.__e2eBarObserver.observe(document.body, { subtree: true, attributes: true, childList: true });`);
    await clickButton(".ffmpeg-setup", downloadLabel);
    await waitFor(async () => Number((await setupView())?.percent ?? 0) >= 10, {
      timeoutMs: 90000,
      message: "the download past 10 %",
    });
    // The view is saved once the download waits at the hold, never on its way there.
    await waitFor(async () => (await cloud.control(`/__control/media/${DOWNLOAD_NAME}/held`)).waiting === 1, {
      timeoutMs: 90000,
      message: "the download at its hold",
    });
    await shoot(shotName);
    const held = await cloud.control(`/__control/media/${DOWNLOAD_NAME}/release`, {});
    assert.equal(held.waiting, 1, "the download waited at the hold while the view was saved");
    const done = await waitFor(
      async () => {
        const view = await setupView();
        return view.rows[0]?.source === studioLabel ? view : null;
      },
      { timeoutMs: 90000, message: "the downloaded copy in the dialog" },
    );
    const seen = await driver.executeScript("window.__e2eBarObserver.disconnect(); return window.__e2eBar;");
    return { seen, done };
  };

  before(async () => {
    cloud = await startFakeCloud({ https: true });
    assert.ok(cloud.https?.url.startsWith("https://127.0.0.1:"), "the stand-in listens over https");
    fixturesDir = mkdtempSync(path.join(tmpdir(), "zuvi-e2e-ffmpeg-"));
    fixtures = await makeFfmpegDownloadFixtures(fixturesDir);
    await cloud.control("/__control/media", { name: DOWNLOAD_NAME, path: fixtures.large.path, ...SLOW });
    home = makeHome();
    toolsDir = path.join(home.env.XDG_DATA_HOME, "studio.zuvi.desktop", "tools", "ffmpeg");
    managedPath = path.join(toolsDir, "8.1.1", "ffmpeg");
    app = await launchApp({
      home,
      env: {
        ZUVI_API_BASE: cloud.base,
        ZUVI_FFMPEG_BASE: cloud.https.url,
        ZUVI_FFMPEG_SHA256: fixtures.large.sha256,
        ZUVI_TEST_CA_FILE: cloud.https.caFile,
        // Only one folder of the search path holds an FFmpeg, so what is found is known.
        PATH: "/usr/local/bin:/usr/bin",
      },
    });
    driver = app.driver;
    await signIn(driver);
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    cloud?.stop();
    if (fixturesDir) rmSync(fixturesDir, { recursive: true, force: true });
  });

  it("shows on the Storage page that FFmpeg is not set up", async () => {
    await openStorageTab();
    const shown = await waitFor(section, { message: "the FFmpeg section" });
    assert.deepEqual(shown, { caption: "In Use", value: "Not set up", button: "Set Up…" });
    await shoot("ffmpeg-settings-none-en");
  });

  it("shows the FFmpeg found on this computer in the setup dialog", async () => {
    await clickButton(".ffmpeg-settings", "Set Up…");
    const view = await waitFor(async () => {
      const shown = await setupView();
      return shown?.rows.length === 2 ? shown : null;
    }, { message: "the setup dialog with its found FFmpeg" });
    assert.deepEqual(view, {
      rows: [
        { term: "In Use", source: "Not set up", version: null, path: null },
        foundOnPath,
      ],
      buttons: ["Not Now", "Choose ffmpeg…", "Download (35 MB)"],
      notice: null,
      percent: null,
    });
    assert.equal(await driver.executeScript("return document.activeElement?.textContent"), "Download (35 MB)");
    await shoot("ffmpeg-setup-idle-en");
  });

  it("downloads Studio's copy with a bar that moves, and stays open showing it", async () => {
    const { seen, done } = await downloadWatching("Download (35 MB)", "Studio's Copy", "ffmpeg-setup-downloading-en");
    const underWay = [...new Set(seen.filter((percent) => percent > 0 && percent < 100))];
    assert.ok(underWay.length >= 2, `the bar moved (seen: ${seen.join(" ")})`);
    assert.deepEqual(seen, [...seen].sort((a, b) => a - b), "the bar never moves back");
    assert.deepEqual(done.rows, [studioInUse(), foundOnPath]);
    assert.deepEqual(done.buttons, ["Close", "Choose ffmpeg…"]);
    assert.equal(statSync(managedPath).mode & 0o777, 0o755);
    await shoot("ffmpeg-setup-done-en");

    await clickButton(".ffmpeg-setup", "Close");
    await waitFor(async () => (await setupView()) === null, { message: "the dialog to close" });
    assert.deepEqual(await section(), { caption: "Studio's Copy · 8.1.1", value: managedPath, button: "Change…" });
    assert.equal(await driver.executeScript("return document.activeElement?.textContent"), "Change…", "focus back on the section");
  });

  it("refuses a chosen text file and takes the system's FFmpeg as the user's own", async () => {
    const notes = path.join(home.root, "Documents", "notes.txt");
    writeFileSync(notes, "not a program\n");
    await clickButton(".ffmpeg-settings", "Change…");
    await waitFor(setupView, { message: "the setup dialog" });

    await invokeOkInPage(driver, "__test_dialog_answers", { answers: [notes] });
    await clickButton(".ffmpeg-setup", "Choose ffmpeg…");
    const refused = await waitFor(async () => {
      const view = await setupView();
      return view.notice !== null ? view : null;
    }, { message: "the notice of the refused file" });
    assert.equal(refused.notice, "That file is not FFmpeg.");
    assert.deepEqual(refused.rows, [studioInUse(), foundOnPath]);
    const picker = (await invokeInPage(driver, "__test_dialogs_shown", {})).value.at(-1);
    assert.equal(picker.command, "plugin:dialog|open");
    assert.equal(picker.args.title, "Choose ffmpeg…");

    await invokeOkInPage(driver, "__test_dialog_answers", { answers: ["/usr/bin/ffmpeg"] });
    await clickButton(".ffmpeg-setup", "Choose ffmpeg…");
    const own = await waitFor(async () => {
      const view = await setupView();
      return view.rows[0]?.source === "Your Own" ? view : null;
    }, { message: "the user's own FFmpeg" });
    assert.equal(own.rows[0].path, "/usr/bin/ffmpeg");
    assert.equal(own.notice, null);
    assert.deepEqual(own.buttons, ["Close", "Choose ffmpeg…", "Use Studio's Copy"]);
    await shoot("ffmpeg-setup-own-en");

    await clickButton(".ffmpeg-setup", "Use Studio's Copy");
    await waitFor(async () => (await setupView()).rows[0]?.source === "Studio's Copy", { message: "Studio's copy in use again" });
    await clickButton(".ffmpeg-setup", "Close");
    await waitFor(async () => (await setupView()) === null, { message: "the dialog to close" });
  });

  it("shows the setup views in Traditional Chinese", async () => {
    // Without Studio's copy the dialog offers the download again.
    rmSync(path.join(toolsDir, "8.1.1"), { recursive: true, force: true });
    await chooseLanguage(driver, "zh-Hant", "通用設定");
    await openStorageTab();
    const shown = await waitFor(async () => {
      const value = await section();
      return value?.button === "設定…" ? value : null;
    }, { message: "the Chinese FFmpeg section" });
    assert.deepEqual(shown, { caption: "使用中", value: "尚未設定", button: "設定…" });

    await clickButton(".ffmpeg-settings", "設定…");
    const idle = await waitFor(async () => {
      const view = await setupView();
      return view?.rows.length === 2 ? view : null;
    }, { message: "the Chinese setup dialog" });
    assert.deepEqual(idle.buttons, ["先不要", "選擇 ffmpeg…", "下載（35 MB）"]);
    assert.deepEqual(idle.rows[1], { term: "這台電腦上的", source: null, version: null, path: "/usr/bin/ffmpeg" });
    await shoot("ffmpeg-setup-idle-zh-hant");

    const { done } = await downloadWatching("下載（35 MB）", "Studio 下載的", "ffmpeg-setup-downloading-zh-hant");
    assert.deepEqual(done.buttons, ["關閉", "選擇 ffmpeg…"]);
    await shoot("ffmpeg-setup-done-zh-hant");
    await clickButton(".ffmpeg-setup", "關閉");
    await chooseLanguage(driver, "en", "General Settings");
  });
});
