// The Storage tab and the low-disk warning in the real window: the default
// folders, a folder chosen through the folder dialog and a typed cache limit
// written into settings.json, the same after a relaunch, and the warning
// dialog on entering the studio when the disks are made low.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  chooseLanguage as chooseLanguageOn,
  invokeInPage,
  launchSignedIn,
  makeHome,
  saveScreenshot,
  startFakeCloud,
  waitFor,
  windowsTitled,
} from "./lib/harness.mjs";

const ADVICE = "Studio needs at least 1 GB free. Free up space, or move the folder to another disk in Settings › Storage.";

/** The mount point of the file system that holds `folder`, as the system reports it. */
function mountPointOf(folder) {
  return execFileSync("df", ["--output=target", folder], { encoding: "utf8" }).trim().split("\n").at(-1).trim();
}

describe("storage settings", () => {
  let cloud;
  let home;
  let app;
  let driver;
  let tmp;
  let settingsFile;

  // A relaunch may keep the sign-in; the first launch never has one.
  const launch = async (env = {}) => {
    app = await launchSignedIn({ home, env: { ZUVI_API_BASE: cloud.base, TMPDIR: tmp, ...env } });
    driver = app.driver;
  };
  const relaunch = async (env) => {
    await app.quit();
    await launch(env);
  };
  const fieldValue = (caption) =>
    driver.executeScript(
      `const field = [...document.querySelectorAll(".storage-tab .settings-field")]
         .find((element) => element.querySelector(".settings-field-caption")?.textContent === arguments[0]);
       return field?.querySelector("input")?.value ?? null;`,
      caption,
    );
  const openStorageTab = async () => {
    await driver.executeScript("window.dispatchEvent(new CustomEvent('zuvi-studio:settings-open', { detail: 'storage' }))");
    await waitFor(async () => (await fieldValue("Default Workflow Folder")) !== null, { message: "the storage tab" });
  };
  const shoot = async (name) => {
    await driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
    );
    await saveScreenshot(driver, name);
  };
  const settingsText = () => readFileSync(settingsFile, "utf8");

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    tmp = path.join(home.root, "tmp");
    mkdirSync(tmp);
    settingsFile = path.join(home.env.XDG_CONFIG_HOME, "studio.zuvi.desktop", "settings.json");
    await launch();
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    cloud?.stop();
  });

  it("shows the three default folders and the settings file", async () => {
    await openStorageTab();
    assert.equal(await fieldValue("Default Workflow Folder"), path.join(home.root, "Documents", "ZUVI Studio", "Workflows"));
    assert.equal(await fieldValue("Cache Folder"), path.join(home.env.XDG_CACHE_HOME, "studio.zuvi.desktop"));
    assert.equal(await fieldValue("Temp Folder"), path.join(tmp, "ZUVI Studio"));
    assert.equal(await fieldValue("Settings File"), settingsFile);
    assert.equal(await fieldValue("Cache Size Limit (GB)"), "1");
    await shoot("storage-tab");
  });

  it("writes a folder chosen in the folder dialog into settings.json", async () => {
    const chosen = path.join(home.root, "Big Disk", "cache");
    await invokeInPage(driver, "__test_dialog_answers", { answers: [chosen] });
    const browse = await driver.findElements(By.xpath("//button[@class='storage-tab-browse' and .='Browse']"));
    assert.equal(browse.length, 3);
    await browse[1].click();
    await waitFor(async () => (await fieldValue("Cache Folder")) === chosen, { message: "the chosen cache folder" });
    const stored = JSON.parse(settingsText());
    assert.equal(stored.schemaVersion, "2.0");
    assert.equal(stored.storage.cacheDir, chosen);
    const shown = await invokeInPage(driver, "__test_dialogs_shown", {});
    const picker = shown.value.at(-1);
    assert.equal(picker.command, "plugin:dialog|open");
    assert.equal(picker.args.title, "Select Cache Folder");
  });

  it("rounds a typed cache limit to its step and stores it", async () => {
    const input = await driver.findElement(By.css(".storage-tab input[type=number]"));
    await input.clear();
    await input.sendKeys("2.345", Key.ENTER);
    await waitFor(async () => (await fieldValue("Cache Size Limit (GB)")) === "2.3", {
      message: `the rounded limit (shown: ${await fieldValue("Cache Size Limit (GB)")})`,
    });
    await waitFor(() => settingsText().includes('"cacheLimitGb": 2.3\n'), { message: "the stored limit" });
  });

  it("shows the tab in Traditional Chinese", async () => {
    const chooseLanguage = async (code, generalTitle) => {
      await chooseLanguageOn(driver, code, generalTitle);
      await driver.executeScript("window.dispatchEvent(new CustomEvent('zuvi-studio:settings-open', { detail: 'storage' }))");
    };
    await chooseLanguage("zh-Hant", "通用設定");
    await waitFor(
      () => driver.executeScript("return document.querySelector('.storage-tab .settings-section-title strong')?.textContent === '工作流程儲存'"),
      { message: "the Chinese storage tab" },
    );
    await shoot("storage-tab-zh-hant");
    await chooseLanguage("en", "General Settings");
  });

  it("shows the same settings after a relaunch", async () => {
    const before = settingsText();
    await relaunch();
    await openStorageTab();
    assert.equal(await fieldValue("Cache Folder"), path.join(home.root, "Big Disk", "cache"));
    assert.equal(await fieldValue("Cache Size Limit (GB)"), "2.3");
    assert.equal(settingsText(), before, "reading never rewrites the file");
  });

  it("warns once on entering the studio when the disks are low", async () => {
    await relaunch({ ZUVI_TEST_FREE_BYTES: String(1024 ** 3 / 2) });
    const warnings = async () =>
      (await invokeInPage(driver, "__test_dialogs_shown", {})).value.filter((dialog) => dialog.command === "plugin:dialog|message");
    const [warning] = await waitFor(async () => {
      const shown = await warnings();
      return shown.length > 0 ? shown : null;
    }, { message: "the low-disk warning" });
    // Both folders are still to be made: each is measured where HOME is.
    const disk = mountPointOf(home.root);
    assert.equal(warning.args.title, "Low Disk Space");
    assert.equal(
      warning.args.message,
      `${disk} has 0.50 GB left: nodes cannot run, and cloud media cannot be downloaded into the workflow.\n` +
        `${disk} has 0.50 GB left: cloud media is not kept in the cache.\n\n${ADVICE}`,
    );
    // The picture waits for the dialog on screen. While it is open, another
    // warning the page asks for joins it instead of opening a second dialog,
    // so the count read then holds what this entry showed.
    await waitFor(() => windowsTitled("Low Disk Space", { onlyVisible: true }).length > 0, { message: "the warning on screen" });
    await saveScreenshot(driver, "storage-low-disk-warning");
    assert.equal((await warnings()).length, 1, "one warning for one entry");
  });
});
