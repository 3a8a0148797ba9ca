// The studio's workbench and chrome in the real window: the three modes in
// the three skins, the interface scale, a splitter edit that outlives a
// restart, and the top bar as the frameless window's title bar (driven with
// real X pointer input, since moving and maximising are the window manager's).
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";

import { launchApp, makeHome, saveScreenshot, signIn, startFakeCloud, waitFor } from "./lib/harness.mjs";
import { windowGeometry, xdotool } from "./lib/pointer.mjs";

const SETTINGS_KEY = "zuvi-studio-settings";
const MODES = ["hybrid", "node", "edit"];
const SKINS = ["neutral-graphite", "studio-dark", "neutral-light"];

describe("workbench and studio chrome", () => {
  let cloud;
  let home;
  let app;
  let driver;

  const run = (script, ...args) => driver.executeScript(script, ...args);
  const nextFrame = () =>
    driver.executeAsyncScript("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
  const shoot = async (name) => {
    await nextFrame();
    await saveScreenshot(driver, name);
  };
  const rectOf = (css) =>
    run(
      `const element = document.querySelector(arguments[0]);
       if (!element) return null;
       const r = element.getBoundingClientRect();
       return { x: r.x, y: r.y, width: r.width, height: r.height };`,
      css,
    );
  const studioShown = () => run(`return !!document.querySelector(".studio-shell .workspace-layout .flexlayout__tab_button")`);
  const waitForStudio = () => waitFor(studioShown, { timeoutMs: 25000, message: "the studio with its workbench" });
  const chooseMode = async (mode) => {
    const label = { hybrid: "Hybrid", node: "Node", edit: "Edit" }[mode];
    const tab = await driver.findElement(By.xpath(`//nav[contains(@class,'mode-tabs')]/button[normalize-space(.)='${label}']`));
    await tab.click();
    await waitFor(async () => (await tab.getAttribute("class")).includes("active"), { message: `the ${mode} tab` });
  };
  /** Rewrites the stored settings and interface scale, then loads the page again. */
  const restartPage = async ({ skin, compactPanels, uiScale }) => {
    await run(
      `const [key, skin, compact, scale] = arguments;
       const record = JSON.parse(localStorage.getItem(key) ?? "null") ?? { state: {}, version: 1 };
       if (skin !== null) record.state.skin = skin;
       if (compact !== null) record.state.compactPanels = compact;
       localStorage.setItem(key, JSON.stringify(record));
       if (scale !== null) localStorage.setItem("zuvi-studio.uiScale", scale);`,
      SETTINGS_KEY,
      skin ?? null,
      compactPanels ?? null,
      uiScale ?? null,
    );
    await driver.navigate().refresh();
    await waitForStudio();
  };
  /** Screen point of an element's centre (the window has no frame, so page and window origins agree). */
  const screenPoint = async (css) => {
    const rect = await rectOf(css);
    assert.ok(rect, `no element ${css}`);
    const origin = windowGeometry();
    return { x: Math.round(origin.x + rect.x + rect.width / 2), y: Math.round(origin.y + rect.y + rect.height / 2) };
  };
  const pressAndDrag = async (point, dx, dy) => {
    xdotool("mousemove", point.x, point.y);
    await sleep(150);
    xdotool("mousedown", 1);
    await sleep(200);
    for (let step = 1; step <= 6; step += 1) {
      xdotool("mousemove", point.x + Math.round((dx * step) / 6), point.y + Math.round((dy * step) / 6));
      await sleep(60);
    }
    xdotool("mouseup", 1);
  };
  /** Watches for the page's next mouseup: the press of a drag has ended there once it comes. */
  const watchRelease = () =>
    run(`window.__released = false;
      window.addEventListener("mouseup", () => { window.__released = true; }, { capture: true, once: true });`);
  const released = () => waitFor(() => run("return window.__released"), { message: "the release in the page" });

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    driver = app.driver;
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    cloud?.stop();
  });

  it("signs in to the studio, which starts in the node mode", async () => {
    await signIn(driver);
    await waitForStudio();
    assert.equal(await run(`return document.querySelector(".mode-tab.active")?.textContent`), "Node");
    assert.equal(await run(`return document.querySelector(".top-bar")?.getAttribute("data-zuvi-drag-region")`), "deep");
  });

  it("draws each mode in each skin with the skin's tokens", async () => {
    for (const skin of SKINS) {
      await restartPage({ skin, compactPanels: true, uiScale: "1" });
      const shell = await run(`return document.querySelector(".studio-shell").className`);
      assert.match(shell, new RegExp(`\\btheme-${skin}\\b`));
      for (const mode of MODES) {
        await chooseMode(mode);
        await shoot(`workbench-${mode}-${skin}`);
      }
      // The menus of the chrome, which live above the workbench or in the page body.
      await (await driver.findElement(By.xpath("//button[contains(@class,'toolbar-menu-trigger')][normalize-space(.)='Layout']"))).click();
      await waitFor(() => run(`return !!document.querySelector(".toolbar-menu-panel")`), { message: "the Layout menu" });
      await shoot(`workbench-layout-menu-${skin}`);
      await (await driver.findElement(By.css(".top-bar .brand-name"))).click();
      await (await driver.findElements(By.css(".workspace-layout .panel-menu-button")))[0].click();
      const menuBg = await waitFor(() => run(`const menu = document.querySelector(".project-context-menu.panel-menu"); return menu && getComputedStyle(menu).backgroundColor`), { message: "the panel menu" });
      assert.ok(menuBg, "the panel menu is drawn");
      await shoot(`workbench-panel-menu-${skin}`);
      await driver.actions().sendKeys("\uE00C").perform();
      await waitFor(async () => !(await run(`return !!document.querySelector(".panel-menu")`)), { message: "the panel menu to close" });
      const bg = await run(`return getComputedStyle(document.querySelector(".studio-shell")).getPropertyValue("--bg").trim()`);
      const expected = { "neutral-graphite": "#282828", "neutral-light": "#a5a5a5", "studio-dark": "#050505" }[skin];
      assert.equal(bg, expected, `--bg under ${skin}`);
      // The window controls carry the same skin.
      assert.match(await run(`return document.querySelector(".window-controls")?.className ?? ""`), new RegExp(`theme-${skin}`));
    }
  });

  it("grows the status bar to 36 px at a scale of 1.5 with normal density", async () => {
    await restartPage({ skin: "neutral-graphite", compactPanels: false, uiScale: "1.5" });
    await chooseMode("hybrid");
    assert.equal(await run(`return document.querySelector(".status-scale-value")?.textContent`), "150%");
    assert.equal(await run(`return getComputedStyle(document.documentElement).getPropertyValue("--studio-ui-scale").trim()`), "1.5");
    assert.equal((await rectOf(".status-bar")).height, 36);
    assert.equal((await rectOf(".status-scale-button")).height, 27);
    assert.equal((await rectOf(".top-bar")).height, 44);
    assert.equal((await rectOf(".window-controls")).height, 43);
    await shoot("workbench-scale-150-normal-density");

    // At 0.8 the bars keep their least heights: 22 px (normal) and 20 px (compact).
    await restartPage({ uiScale: "0.8" });
    assert.equal((await rectOf(".status-bar")).height, 22);
    assert.equal((await rectOf(".status-scale-button")).height, 18);
    await restartPage({ compactPanels: true });
    assert.equal((await rectOf(".status-bar")).height, 20);
    assert.equal((await rectOf(".top-bar")).height, 40);
    assert.equal((await rectOf(".window-controls")).height, 39);
    await restartPage({ uiScale: "1" });
  });

  it("keeps a splitter edit of the hybrid layout across a restart", async () => {
    await chooseMode("hybrid");
    // The splitter between the left column and the work area spans the whole workbench.
    const splitterX = () =>
      run(`
        const area = document.querySelector(".workspace-layout").getBoundingClientRect();
        const bars = [...document.querySelectorAll(".workspace-layout .flexlayout__splitter")]
          .map((bar) => bar.getBoundingClientRect())
          .filter((r) => r.height > area.height * 0.9 && r.width < 20)
          .sort((a, b) => a.x - b.x);
        return bars.length ? bars[0].x + bars[0].width / 2 : null;`);
    // The workbench draws its splitters once it has measured the area the mode's layout fills,
    // and may move them on the renders after: the start is where one stays on two looks in a row.
    let lastLook = null;
    const before = await waitFor(async () => {
      const now = await splitterX();
      const still = now !== null && now === lastLook;
      lastLook = now;
      return still ? now : null;
    }, { message: "the left splitter in its place" }).catch((error) => {
      throw new Error(`${error.message}: last at ${lastLook}`);
    });
    const barWidth = await run(`
      const area = document.querySelector(".workspace-layout").getBoundingClientRect();
      return [...document.querySelectorAll(".workspace-layout .flexlayout__splitter")]
        .map((bar) => bar.getBoundingClientRect())
        .find((r) => r.height > area.height * 0.9 && r.width < 20).width;`);
    const top = await rectOf(".workspace-layout");
    const origin = windowGeometry();
    await pressAndDrag({ x: Math.round(origin.x + before), y: Math.round(origin.y + top.y + top.height / 2) }, 140, 0);
    let moved = before;
    await waitFor(async () => {
      moved = await splitterX();
      return Math.abs(moved - (before + 140)) <= 3;
    }, { message: "the splitter to move by 140 px" }).catch((error) => {
      throw new Error(`${error.message}: splitter moved from ${before} to ${moved}`);
    });
    // The layout is stored a moment after its last change, and the drag may
    // change it more than once: what is stored must put the splitter where
    // it is now (the left column's share of the row's width without its
    // splitters), not merely away from the preset.
    const stored = () =>
      run(`
        const weights = JSON.parse(localStorage.getItem("zuvi-studio.builtinLayouts") ?? "{}").hybrid?.layout?.children?.map((c) => c.weight) ?? null;
        if (!Array.isArray(weights) || weights.length < 2) return { weights };
        const area = document.querySelector(".workspace-layout").getBoundingClientRect();
        const splitters = (weights.length - 1) * arguments[0];
        const share = weights[0] / weights.reduce((sum, weight) => sum + weight, 0);
        return { weights, splitterAt: area.x + share * (area.width - splitters) };`,
        barWidth,
      );
    let kept = null;
    await waitFor(async () => {
      kept = await stored();
      return kept.splitterAt !== undefined && Math.abs(kept.splitterAt + barWidth / 2 - moved) <= 1;
    }, { message: "the moved splitter in the stored layout" }).catch((error) => {
      throw new Error(`${error.message}; splitter at ${moved}, stored ${JSON.stringify(kept)}`);
    });

    await app.quit();
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    driver = app.driver;
    await waitForStudio();
    await chooseMode("hybrid");
    let after = null;
    await waitFor(async () => {
      after = await splitterX();
      return after !== null && Math.abs(after - moved) <= 1;
    }, { message: `the splitter at ${moved} after the restart` }).catch((error) => {
      throw new Error(`${error.message}: it is at ${after}`);
    });
    await shoot("workbench-hybrid-after-restart");

    // Reset Built-in Layout brings the preset back.
    await (await driver.findElement(By.xpath("//button[contains(@class,'toolbar-menu-trigger')][normalize-space(.)='Layout']"))).click();
    await (await driver.findElement(By.xpath("//button[@role='menuitem'][.//strong[normalize-space(.)='Reset Built-in Layout']]"))).click();
    await waitFor(async () => Math.abs((await splitterX()) - before) <= 1, { message: "the preset splitter position" });
  });

  it("maximises on a double press on the top bar, and the middle window button then shows Restore", async () => {
    const middle = () => run(`return document.querySelector(".window-controls .window-maximize")?.getAttribute("aria-label")`);
    await waitFor(async () => (await middle()) === "Maximize", { message: "the Maximize button" });
    // The pointer of the automation: the page's own double press reaches the
    // host's drag-region script, which asks the window to toggle maximising.
    await driver.actions({ async: true }).doubleClick(await driver.findElement(By.css(".top-bar .brand-name"))).perform();
    await waitFor(async () => (await middle()) === "Restore", { message: "Restore after the double press" });
    const restorePath = await run(`return document.querySelector(".window-controls .window-maximize path")?.getAttribute("d")`);
    assert.equal(restorePath, "M2.5 2.5v-2h7v7h-2M0.5 2.5h7v7h-7z");
    await shoot("workbench-maximized");

    await (await driver.findElement(By.css(".window-controls .window-maximize"))).click();
    await waitFor(async () => (await middle()) === "Maximize", { message: "Maximize after restoring" });
    await waitFor(() => windowGeometry().width === 1440, { message: "the restored width" });
  });

  it("moves the window from the product name but never from a mode tab", async () => {
    const start = windowGeometry();
    // A move the press began would take the release away from the page:
    // once the page has the release, the window has stayed where it was.
    await watchRelease();
    await pressAndDrag(await screenPoint(".mode-tabs .mode-tab:not(.active)"), 120, 70);
    await released();
    const afterTab = windowGeometry();
    assert.deepEqual([afterTab.x, afterTab.y], [start.x, start.y], "a press on a mode tab leaves the window");

    await pressAndDrag(await screenPoint(".top-bar .brand-name"), 120, 70);
    const afterName = await waitFor(() => {
      const now = windowGeometry();
      return now.x !== start.x || now.y !== start.y ? now : null;
    }, { message: "the window to move" });
    assert.ok(Math.abs(afterName.x - start.x - 120) <= 4 && Math.abs(afterName.y - start.y - 70) <= 4, `moved to ${JSON.stringify(afterName)}`);
  });
});
