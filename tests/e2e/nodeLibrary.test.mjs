// The Node Library in the real window: what the model-access settings hide
// and show as they are switched in Settings › General, a click that adds a
// node to the active workflow's graph, a tile's clip played from an object
// URL while the pointer is over it, and the panel in each skin.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";

import { callFrontEnd, launchApp, makeHome, nextFrame, saveScreenshot, signIn, startFakeCloud, waitFor } from "./lib/harness.mjs";
import { countOf, goneAfter } from "./lib/nonEmpty.mjs";

const SETTINGS_KEY = "zuvi-studio-settings";
const SKINS = ["neutral-graphite", "studio-dark", "neutral-light"];
const NSFW_KEY = "zuvi.image.qwen_image_2_1:qwen.image_2_1.nsfw";
const CONVERTER_KEY = "zuvi.text.chinese_variant_convert:chinese.variant_convert";
const entry = (key) => `[data-entry-key="${key}"]`;
const CONVERTER_ENTRY = entry(CONVERTER_KEY);
const SEEDANCE_ENTRY = entry("zuvi.video.seedance:seedance.2_0.standard");

describe("node library", () => {
  let cloud;
  let home;
  let app;
  let driver;

  const run = (script, ...args) => driver.executeScript(script, ...args);
  const shoot = async (name) => {
    await nextFrame(driver);
    await saveScreenshot(driver, name);
  };
  const library = () =>
    run(`const panel = document.querySelector(".node-library-panel");
         if (!panel) return null;
         return {
           notice: panel.querySelector(".node-library-hidden")?.textContent ?? null,
           keys: [...panel.querySelectorAll(".node-library-entry")].map((entry) => entry.dataset.entryKey),
         };`);
  const waitForLibrary = (test, message) =>
    waitFor(async () => {
      const shown = await library();
      return shown !== null && test(shown) ? shown : null;
    }, { message });
  const nsfwToggle = () =>
    driver.findElement(By.xpath("//button[contains(@class,'settings-toggle')][.//span[normalize-space(.)='Enable NSFW Nodes']]"));
  /** Rewrites the stored settings, then loads the page again. */
  const restartWith = async (state) => {
    await run(
      `const [key, state] = arguments;
       const record = JSON.parse(localStorage.getItem(key) ?? "null") ?? { state: {}, version: 1 };
       Object.assign(record.state, state);
       localStorage.setItem(key, JSON.stringify(record));`,
      SETTINGS_KEY,
      state,
    );
    await driver.navigate().refresh();
    await waitForLibrary((shown) => shown.keys.length > 0, "the library after the reload");
  };

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    driver = app.driver;
    await signIn(driver);
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    cloud?.stop();
  });

  it("lists the catalogue and counts what the settings hide", async () => {
    const shown = await waitForLibrary((each) => each.keys.length > 0, "the node library panel");
    assert.equal(shown.notice, 'Nodes not shown: 26Turn on "Enable NSFW Nodes" or "Use Third-Party Models" to list them.Open settings');
    assert.equal(shown.keys.length, 39 - 26);
    assert.ok(shown.keys.includes(CONVERTER_KEY));
    assert.ok(!shown.keys.includes(NSFW_KEY));
    await shoot("node-library");
  });

  it("shows the NSFW entries while Enable NSFW Nodes is on in Settings › General, and hides them again", async () => {
    await (await driver.findElement(By.css(".node-library-open-settings"))).click();
    await waitFor(() => run(`return document.querySelector(".settings-tab.active")?.dataset.tabId === "general"`), {
      message: "the general settings",
    });
    await (await nsfwToggle()).click();
    const on = await waitForLibrary((each) => each.keys.includes(NSFW_KEY), "the NSFW entries");
    assert.equal(on.notice, 'Nodes not shown: 18Turn on "Use Third-Party Models" to list them.Open settings');
    assert.equal(on.keys.length, 39 - 18);
    await shoot("node-library-nsfw-on-settings");
    await (await nsfwToggle()).click();
    const off = await waitForLibrary((each) => !each.keys.includes(NSFW_KEY), "the NSFW entries gone");
    assert.equal(off.keys.length, 39 - 26);
    assert.match(off.notice, /^Nodes not shown: 26Turn on "Enable NSFW Nodes" or "Use Third-Party Models"/);
    await goneAfter(() => countOf(driver, ".settings-dialog"), "the settings dialog", () => driver.actions().sendKeys(Key.ESCAPE).perform(), {
      message: "the dialog closed",
    });
  });

  it("adds a clicked entry to the active workflow's graph at (120, 120)", async () => {
    const graphNodes = async () => (await callFrontEnd(driver, "workflow.graph")).nodes;
    const before = await graphNodes();
    await (await driver.findElement(By.css(CONVERTER_ENTRY))).click();
    const after = await waitFor(async () => {
      const nodes = await graphNodes();
      return nodes.length === before.length + 1 ? nodes : null;
    }, { message: "the added node" });
    const added = after.find((node) => !before.some((known) => known.id === node.id));
    assert.deepEqual(
      { definitionId: added.definitionId, variantId: added.variantId, x: added.x, y: added.y },
      { definitionId: "zuvi.text.chinese_variant_convert", variantId: "chinese.variant_convert", x: 120, y: 120 },
    );
  });

  it("hands a dragged entry to the canvas as a template drag", async () => {
    const drag = await run(
      `const entry = document.querySelector(arguments[0]);
       const transfer = new DataTransfer();
       entry.dispatchEvent(new DragEvent("dragstart", { bubbles: true, cancelable: true, dataTransfer: transfer }));
       const during = {
         payload: transfer.getData("application/x-zuvi-studio-graph-drag"),
         text: transfer.getData("text/plain"),
         active: document.body.classList.contains("studio-graph-drag-node-template"),
       };
       entry.dispatchEvent(new DragEvent("dragend", { bubbles: true, dataTransfer: transfer }));
       return { ...during, after: document.body.classList.contains("studio-graph-drag-active") };`,
      CONVERTER_ENTRY,
    );
    assert.deepEqual(JSON.parse(drag.payload), {
      kind: "node-template",
      templateType: "chinese_variant_convert",
      variantId: "chinese.variant_convert",
    });
    assert.deepEqual([drag.text, drag.active, drag.after], ["Chinese Variant Convert", true, false]);
  });

  it("plays a tile's clip from an object URL while the pointer is over it", async () => {
    await restartWith({ enableThirdPartyModels: true, nodeLibraryTiles: true });
    const tile = await driver.findElement(By.css(SEEDANCE_ENTRY));
    await run(`arguments[0].scrollIntoView({ block: "center" })`, tile);
    await driver.actions().move({ origin: tile }).perform();
    const played = await waitFor(
      () =>
        run(`const video = document.querySelector(arguments[0] + " video");
             return video && video.readyState >= 2 && !video.paused
               ? { src: video.src, muted: video.muted, loop: video.loop, width: video.videoWidth }
               : null;`, SEEDANCE_ENTRY),
      { timeoutMs: 20000, message: "the tile's clip playing" },
    );
    assert.match(played.src, /^blob:/);
    assert.deepEqual([played.muted, played.loop, played.width], [true, true, 640]);
    await shoot("node-library-tile-clip");
    await driver.actions().move({ origin: await driver.findElement(By.css(".node-library-search")) }).perform();
    await waitFor(() => run(`return document.querySelector(arguments[0] + " video") === null`, SEEDANCE_ENTRY), {
      message: "the clip gone with the pointer",
    });
  });

  it("draws the library in each skin", async () => {
    for (const skin of SKINS) {
      await restartWith({ skin, enableNsfwNodes: true, enableThirdPartyModels: true });
      assert.ok(await run(`return document.querySelector(".studio-shell")?.classList.contains(arguments[0])`, `theme-${skin}`));
      // The reloaded page may draw the library before it has taken the stored settings in.
      let shown = null;
      await waitForLibrary((each) => {
        shown = each;
        return each.notice === null && each.keys.length === 39;
      }, "the whole catalogue with nothing hidden").catch((error) => {
        throw new Error(`${error.message}; shown ${shown?.keys.length} entries, notice ${JSON.stringify(shown?.notice)}`);
      });
      // Four at least: the catalogue has more tiles with pictures, and none drawn would pass an every over nothing.
      await waitFor(
        () => run(`const first = [...document.querySelectorAll(".node-library-tile img")].slice(0, 4);
          return first.length === 4 && first.every((img) => img.complete && img.naturalWidth > 0)`),
        { message: "the first four tile pictures" },
      );
      await shoot(`node-library-${skin}`);
    }
  });
});
