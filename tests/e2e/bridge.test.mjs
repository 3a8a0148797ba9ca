// The front end's command wrappers reaching the native side, and the stored
// settings outliving the process: what a person does, in the real window.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { invokeInPage, launchApp, makeHome, saveScreenshot, signIn, startFakeCloud, waitFor } from "./lib/harness.mjs";

describe("bridge wrappers and stored settings", () => {
  let cloud;
  let home;
  let app;

  const launch = async () => {
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    return app.driver;
  };
  const click = async (driver, css) => (await driver.findElement(By.css(css))).click();
  const studioShown = (driver) =>
    waitFor(() => driver.executeScript("return !!document.querySelector('.studio-shell .account-avatar')"), {
      timeoutMs: 20000,
      message: "the studio",
    });

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    cloud?.stop();
  });

  it("exports the layout through the save dialog and the text-file wrapper", async () => {
    const driver = await launch();
    await signIn(driver);

    const target = path.join(home.root, "Documents", "layouts", "My Layout.zuvilayout");
    await invokeInPage(driver, "__test_dialog_answers", { answers: [target] });
    const layoutMenu = await driver.findElement(
      By.xpath("//button[contains(@class,'toolbar-menu-trigger')][.//span[text()='Layout']]"),
    );
    await layoutMenu.click();
    await (await driver.findElement(By.xpath("//button[contains(@class,'toolbar-menu-command')][.//strong[text()='Export Layout']]"))).click();
    await waitFor(() => existsSync(target), { message: "the exported layout file" });
    const text = readFileSync(target, "utf8");
    const exported = JSON.parse(text);
    assert.equal(exported.kind, "zuvi-studio.layout");
    assert.ok(text.startsWith('{\n  "'), "written with two-space indentation");
    const shown = await invokeInPage(driver, "__test_dialogs_shown", {});
    const save = shown.value.at(-1);
    assert.equal(save.command, "plugin:dialog|save");
    assert.equal(save.args.title, "Export Layout");
  });

  it("keeps the chosen skin across a restart", async () => {
    let driver = app.driver;
    await driver.executeScript(
      "window.dispatchEvent(new CustomEvent('zuvi-studio:settings-open', { detail: 'appearance' }))",
    );
    await waitFor(async () => (await driver.findElements(By.css(".settings-skin-button"))).length === 3, {
      message: "the appearance page",
    });
    await click(driver, ".settings-skin-button:has(.settings-skin-swatch[data-skin='neutral-light'])");
    await waitFor(() => driver.executeScript("return document.querySelector('.studio-shell.theme-neutral-light') !== null"), {
      message: "the light skin",
    });
    const stored = JSON.parse(await driver.executeScript("return localStorage.getItem('zuvi-studio-settings')"));
    assert.equal(stored.state.skin, "neutral-light");

    await app.quit();
    driver = await launch();
    await studioShown(driver);
    assert.ok(await driver.executeScript("return document.querySelector('.studio-shell.theme-neutral-light') !== null"));
    const again = JSON.parse(await driver.executeScript("return localStorage.getItem('zuvi-studio-settings')"));
    assert.equal(again.state.skin, "neutral-light");
    await saveScreenshot(driver, "bridge-light-skin-after-restart");
  });
});
