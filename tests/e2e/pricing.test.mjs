// Node prices in the real window: the price list asked for on entering the
// studio, the Seedance entry's range and a placed node's estimate once
// third-party models are on, and a new price list taken in on window focus.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";

import { nextFrame, saveScreenshot, startSignedInStudio, waitFor } from "./lib/harness.mjs";
import { countOf, goneAfter } from "./lib/nonEmpty.mjs";

const SEEDANCE_ENTRY = '[data-entry-key="zuvi.video.seedance:seedance.2_0.standard"]';

describe("node pricing", () => {
  let studio;
  let cloud;
  let driver;

  const run = (script, ...args) => driver.executeScript(script, ...args);
  const shoot = async (name) => {
    await nextFrame(driver);
    await saveScreenshot(driver, name);
  };
  const pricingRequests = async () =>
    (await cloud.control("/__control/requests?path=%2Fpricing")).filter((entry) => entry.method === "GET");
  const entryPrice = () => run(`return document.querySelector(arguments[0] + " .node-library-entry-price")?.textContent ?? null`, SEEDANCE_ENTRY);

  before(async () => {
    studio = await startSignedInStudio();
    ({ cloud, driver } = studio);
  });

  after(() => studio?.stop());

  it("asks for the studio's price list on entering the studio", async () => {
    const [first] = await waitFor(async () => {
      const requests = await pricingRequests();
      return requests.length > 0 ? requests : null;
    }, { message: "the pricing request" });
    assert.equal(first.query, "?productCode=studio&includeFallbacks=true");
    assert.match(first.headers.authorization, /^Bearer fake-jwt-\d+$/);
  });

  it("prices the Seedance entry and a placed Seedance node once third-party models are on", async () => {
    assert.equal((await driver.findElements(By.css(SEEDANCE_ENTRY))).length, 0);
    await run("window.dispatchEvent(new CustomEvent('zuvi-studio:settings-open', { detail: 'general' }))");
    const toggle = await waitFor(
      async () =>
        (await driver.findElements(By.xpath("//button[contains(@class,'settings-toggle')][.//span[normalize-space(.)='Use Third-Party Models']]")))[0],
      { message: "the third-party toggle" },
    );
    await toggle.click();
    await goneAfter(() => countOf(driver, ".settings-dialog"), "the settings dialog", () => driver.actions().sendKeys(Key.ESCAPE).perform(), {
      message: "the dialog closed",
    });

    assert.equal(await waitFor(entryPrice, { message: "the Seedance entry's price" }), "8-240 credits");
    const entry = await driver.findElement(By.css(SEEDANCE_ENTRY));
    await run(`arguments[0].scrollIntoView({ block: "center" })`, entry);
    await shoot("pricing-node-library");

    await entry.click();
    const header = await waitFor(
      () =>
        run(`const prices = [...document.querySelectorAll(".graph-node-price")].map((price) => price.textContent);
             return prices.length > 0 ? prices : null;`),
      { message: "the placed node's price" },
    );
    assert.deepEqual(header, ["Est. 20 credits"]);
    await shoot("pricing-seedance-node");
  });

  it("takes a new price list in on window focus", async () => {
    const before = (await pricingRequests()).length;
    await cloud.control("/__control/knobs", { pricing: [{ workflowName: "seedance.2_0.standard", resolution: "4k", cost: 20 }] });
    await run(`window.dispatchEvent(new Event("focus"))`);
    assert.equal(await waitFor(async () => ((await entryPrice()) === "8-300 credits" ? "8-300 credits" : null), { message: "the new range" }), "8-300 credits");
    assert.ok((await pricingRequests()).length > before);
    // The placed node at 720p is priced by the built-in cell still.
    assert.deepEqual(await run(`return [...document.querySelectorAll(".graph-node-price")].map((price) => price.textContent)`), ["Est. 20 credits"]);
    await shoot("pricing-node-library-focus");
  });
});
