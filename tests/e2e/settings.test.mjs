// The settings dialog in the real window against the local cloud stand-in:
// opened from the account menu, the user tab with the account's statistics,
// the other pages, and the language switch redrawing the whole studio.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { DEMO_EMAIL, launchApp, makeHome, saveScreenshot, signIn, startFakeCloud, waitFor } from "./lib/harness.mjs";


function localDayKey(date) {
  const pad = (value) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

describe("settings dialog", () => {
  let cloud;
  let home;
  let app;
  let driver;

  const text = (css) => driver.executeScript("return document.querySelector(arguments[0])?.textContent ?? null", css);
  const count = (css) => driver.executeScript("return document.querySelectorAll(arguments[0]).length", css);
  const click = async (css) => (await driver.findElement(By.css(css))).click();
  const clickTab = (id) => click(`.settings-tab[data-tab-id="${id}"]`);
  // Figures are grouped as the webview's own locale does it (none under the C locale).
  const grouped = (value) => driver.executeScript("return arguments[0].toLocaleString()", value);
  // The page paints a frame after its DOM changes; screenshots wait for it.
  const shoot = async (name) => {
    await driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
    );
    await saveScreenshot(driver, name);
  };
  const activeTabId = () => driver.executeScript("return document.querySelector('.settings-tab.active')?.dataset.tabId ?? null");

  before(async () => {
    cloud = await startFakeCloud();
    const today = new Date();
    const daysAgo = (days) => localDayKey(new Date(today.getFullYear(), today.getMonth(), today.getDate() - days));
    await cloud.control("/__control/knobs", {
      generationStats: {
        totals: { image: 1280, video: 36, audio: 14, text: 52 },
        today: { image: 7, video: 2, audio: 0, text: 3 },
        activity: [
          { date: daysAgo(0), count: 12 },
          { date: daysAgo(1), count: 4 },
          { date: daysAgo(3), count: 7 },
          { date: daysAgo(9), count: 1 },
          { date: daysAgo(40), count: 10 },
          { date: daysAgo(200), count: 3 },
        ],
      },
    });
    home = makeHome();
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    driver = app.driver;
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    cloud?.stop();
  });

  it("signs in to the studio", async () => {
    await signIn(driver);
    await shoot("settings-studio-signed-in");
  });

  it("opens from the account menu on the user tab", async () => {
    await click(".account-avatar");
    await waitFor(async () => (await count(".account-menu .account-settings")) === 1, { message: "the account menu" });
    await click(".account-menu .account-settings");
    await waitFor(async () => (await count(".settings-dialog[role=dialog]")) === 1, { message: "the settings dialog" });
    assert.equal(await count(".account-menu"), 0, "the account menu closed");
    assert.equal(await activeTabId(), "user");
    assert.equal(await text(".settings-header-title"), "User Settings");
    const rect = await driver.executeScript(
      "const r = document.querySelector('.settings-dialog').getBoundingClientRect(); return [r.width, r.height];",
    );
    assert.deepEqual(rect, [910, 680]);
  });

  it("shows the account's statistics from the service", async () => {
    const images = await grouped(1280);
    await waitFor(async () => (await text(".settings-stat-card[data-kind=image] .settings-stat-card-value")) === images, {
      message: "the account's image total",
    });
    assert.equal(await text(".settings-profile-name"), "Demo Creator");
    assert.equal(await text(".settings-profile-email"), DEMO_EMAIL);
    assert.equal(await text(".settings-credit-amount"), `${await grouped(2480)} credits`);
    assert.equal(await text(".settings-stat-card[data-kind=video] .settings-stat-card-value"), "36");
    assert.equal(await text(".settings-stat-card[data-kind=image] .settings-stat-card-detail"), "7 today");
    assert.equal(await text(".settings-generated-count"), `${await grouped(1382)} generated this period`);
    assert.equal(await text(".settings-source-button.active"), "Account");
    assert.equal(await count(".settings-heat-cell"), 364);
    const levels = await driver.executeScript(
      "return Array.from(document.querySelectorAll('.settings-heat-cell')).filter((c) => c.dataset.level !== '0').map((c) => c.dataset.level)",
    );
    // Oldest first: 3 (200 days ago), 10, 1, 7, 4, 12 (today), against a maximum of 12.
    assert.deepEqual(levels, ["1", "4", "1", "3", "2", "4"]);
    await shoot("settings-user");
  });

  it("shows the general, appearance and controls pages", async () => {
    await clickTab("general");
    assert.equal(await text(".settings-header-title"), "General Settings");
    await shoot("settings-general");
    await clickTab("appearance");
    assert.equal(await count(".settings-skin-button"), 3);
    await shoot("settings-appearance");
    // A skin applies to the whole studio at once; the default one comes last.
    for (const skin of ["studio-dark", "neutral-light", "neutral-graphite"]) {
      await click(`.settings-skin-swatch[data-skin="${skin}"]`);
      const themed = await driver.executeScript(
        "return document.querySelector('.studio-shell').classList.contains(arguments[0])",
        `theme-${skin}`,
      );
      assert.equal(themed, true, `the studio wears ${skin}`);
      await clickTab("user");
      await waitFor(async () => (await count(".settings-heat-cell")) === 364, { message: "the user tab" });
      await shoot(`settings-user-${skin}`);
      await clickTab("appearance");
    }
    await clickTab("controls");
    assert.equal(await count(".settings-shortcut-row"), 8);
    await click('.settings-shortcut-row[data-shortcut-id="runWorkflow"] .settings-shortcut-edit');
    await driver.actions().keyDown("\uE009").sendKeys("s").keyUp("\uE009").perform();
    await waitFor(async () => (await text(".settings-shortcut-error")) === "Ctrl S is already assigned to Save workflow.", {
      message: "the conflict message",
    });
    await shoot("settings-controls-conflict");
    assert.equal(await count(".settings-shortcut-row.recording"), 1, "the row records its shortcut before Escape");
    await driver.actions().sendKeys("\uE00C").perform();
    assert.equal(await count(".settings-shortcut-row.recording"), 0, "Escape ended the recording");
    assert.equal(await count(".settings-dialog"), 1, "and left the dialog open");
  });

  it("switches the studio to Traditional Chinese at once", async () => {
    await clickTab("general");
    const language = await driver.findElement(By.css(".settings-field-select"));
    await language.findElement(By.css('option[value="zh-Hant"]')).click();
    await waitFor(async () => (await text(".settings-header-title")) === "通用設定", { message: "the dialog in Chinese" });
    const captions = await driver.executeScript(
      "return Array.from(document.querySelector('.settings-field-select').options, (o) => o.text)",
    );
    assert.deepEqual(captions, ["英文", "繁體中文"]);
    assert.equal(await text(".studio-shell .account-credits"), `${await grouped(2480)} 點`);
    await shoot("settings-general-zh-hant");

    await clickTab("user");
    assert.equal(await text(".settings-source-button.active"), "帳號");
    await shoot("settings-user-zh-hant");

    await driver.actions().sendKeys("\uE00C").perform();
    await waitFor(async () => (await count(".settings-dialog")) === 0, { message: "the dialog closed by Escape" });
    const avatarLabel = await driver.executeScript("return document.querySelector('.account-avatar').getAttribute('aria-label')");
    assert.equal(avatarLabel, "帳號選單");
    const stored = await driver.executeScript("return JSON.parse(localStorage.getItem('zuvi-studio-settings')).state.language");
    assert.equal(stored, "zh-Hant");
    await shoot("studio-zh-hant");
  });
});
