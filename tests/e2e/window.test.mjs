// The window as a person first meets it: size, frame, page, and two launches.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import {
  invokeInPage,
  launchApp,
  makeHome,
  saveScreenshot,
  startApp,
  waitFor,
  windowProperty,
  windowsTitled,
} from "./lib/harness.mjs";

describe("main window", () => {
  let home;
  let app;

  before(async () => {
    home = makeHome();
    app = await launchApp({ home });
  });

  after(async () => {
    await app?.quit();
    home?.remove();
  });

  it("opens titled ZUVI Studio at 1440x960 with the page in #root", async () => {
    const { driver } = app;
    await waitFor(async () => (await driver.executeScript("return document.getElementById('root')?.textContent ?? ''")).includes("ZUVI Studio"), {
      message: "the page in #root",
    });
    assert.equal(await driver.getTitle(), "ZUVI Studio");
    const ids = await waitFor(() => {
      const found = windowsTitled("ZUVI Studio");
      return found.length ? found : null;
    }, { message: "the X11 window" });
    assert.equal(ids.length, 1);
    const rect = await driver.manage().window().getRect();
    assert.deepEqual([rect.width, rect.height], [1440, 960]);
    await saveScreenshot(driver, "window-first-start");
  });

  it("has no system title bar", () => {
    const [id] = windowsTitled("ZUVI Studio");
    const hints = windowProperty(id, "_MOTIF_WM_HINTS");
    // flags, functions, decorations...: the decorations field is 0.
    const fields = hints.split("=")[1].split(",").map((value) => Number(value.trim()));
    assert.equal(fields[2], 0, `decorations in ${hints}`);
  });

  it("refuses to become smaller than 960x640", async () => {
    const { driver } = app;
    await driver.manage().window().setRect({ width: 500, height: 400 });
    await sleep(300);
    const rect = await driver.manage().window().getRect();
    assert.ok(rect.width >= 960 && rect.height >= 640, `got ${rect.width}x${rect.height}`);
    await driver.manage().window().setRect({ width: 1440, height: 960 });
  });

  it("runs a second launch beside the first, sharing browser storage", async () => {
    const { driver } = app;
    await driver.executeScript("localStorage.setItem('zuvi-e2e-shared', 'from-first')");
    const second = startApp({ home });
    try {
      await waitFor(() => windowsTitled("ZUVI Studio").length === 2, { message: "a second window" });
      await sleep(1500);
      assert.equal(second.child.exitCode, null, "the second launch is still running");
      // The first window keeps working while the second runs.
      const reply = await invokeInPage(driver, "plugin:window|is_maximized");
      assert.deepEqual(reply, { ok: true, value: false });
      assert.equal(await driver.executeScript("return localStorage.getItem('zuvi-e2e-shared')"), "from-first");
      await saveScreenshot(driver, "window-two-launches");
    } finally {
      await second.stop();
    }
  });
});
