// The studio in a window at its minimum size, 960 x 640: everything the top
// bar and the Preview's control row hold is on screen, clear of everything
// else and reachable, in both interface languages and at the largest
// interface scale.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { chooseLanguage, saveScreenshot, startSignedInStudio, waitFor } from "./lib/harness.mjs";
import { withCleanup } from "./lib/cleanup.mjs";
import { countOf, goneAfter } from "./lib/nonEmpty.mjs";

const MIN_WIDTH = 960;
const MIN_HEIGHT = 640;

// The boxes of the controls of one bar, read in the page: each control's
// rectangle, whether the point at its centre reaches it (nothing lies over
// it), and the bar's own rectangle.
const MEASURE = `
  const [barSelector, controlSelector] = arguments;
  const bar = document.querySelector(barSelector);
  if (!bar) return null;
  const box = (element) => {
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };
  const name = (element) =>
    element.getAttribute("aria-label") || element.textContent.trim() || element.getAttribute("title") || element.className;
  const controls = [...document.querySelectorAll(controlSelector)]
    .filter((element) => getComputedStyle(element).display !== "none")
    .map((element) => {
      const b = box(element);
      const hit = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
      return { name: name(element), box: b, reached: element === hit || element.contains(hit) };
    });
  return { bar: box(bar), controls, viewport: { width: innerWidth, height: innerHeight } };
`;

const inside = (inner, outer) =>
  inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 && inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

/** Every failure of one bar's controls: off screen, outside the bar, covered, or overlapping another. */
function problemsOf(measured, { insideBar = true, expected = [] } = {}) {
  const problems = [];
  const screen = { left: 0, top: 0, right: measured.viewport.width, bottom: measured.viewport.height };
  const names = measured.controls.map((control) => control.name);
  for (const wanted of expected) if (!names.includes(wanted)) problems.push(`${wanted} is not shown`);
  for (const control of measured.controls) {
    if (control.box.width < 1 || control.box.height < 1) problems.push(`${control.name} has no size`);
    if (!inside(control.box, screen)) problems.push(`${control.name} leaves the window: ${JSON.stringify(control.box)}`);
    if (insideBar && !inside(control.box, measured.bar)) problems.push(`${control.name} leaves its bar: ${JSON.stringify(control.box)}`);
    if (!control.reached) problems.push(`${control.name} is covered`);
  }
  measured.controls.forEach((a, i) => {
    for (const b of measured.controls.slice(i + 1)) if (overlap(a.box, b.box)) problems.push(`${a.name} overlaps ${b.name}`);
  });
  return problems;
}

describe("the studio at the window's minimum size", () => {
  let studio;
  let driver;
  const run = (script, ...args) => driver.executeScript(script, ...args);

  const measure = (bar, controls) => run(MEASURE, bar, controls);

  /** The top bar's controls with the window buttons above its right end, and the texts it shows. */
  const topBar = () =>
    measure(
      ".top-bar",
      [
        ".top-bar .brand-name",
        ".top-bar button",
        ".top-bar .account-credits",
        ".top-bar .account-name",
        ".window-controls button",
      ].join(", "),
    );
  const previewControls = () => measure(".preview-panel", ".preview-controls > *");

  const chooseMode = async (label) => {
    const tab = await driver.findElement(By.xpath(`//nav[contains(@class,'mode-tabs')]/button[normalize-space(.)='${label}']`));
    await tab.click();
    await waitFor(async () => (await tab.getAttribute("class")).includes("active"), { message: `the ${label} mode` });
    await waitFor(() => run("return !!document.querySelector('.preview-panel .preview-controls')"), { message: "the Preview" });
  };

  /** What is wrong with both bars as measured; an empty list when nothing is. */
  const problemsOfBars = ({ top, preview }, topBarNames) => {
    if (top === null || preview === null) return [`${top === null ? "the top bar" : "the Preview"} is not shown`];
    // The window buttons sit above the bar's right end, inside its box too.
    const problems = [
      ...problemsOf(top, { expected: topBarNames }).map((text) => `top bar: ${text}`),
      ...problemsOf(preview).map((text) => `Preview: ${text}`),
    ];
    if (preview.controls.length !== 6) {
      problems.push(`the Preview shows ${JSON.stringify(preview.controls.map((c) => c.name))}, not its timecode, four buttons and the aspect menu`);
    }
    return [...new Set(problems)];
  };

  /**
   * Checks both bars in the modes that show the Preview; saves a screenshot of
   * each. The workbench lays a mode out over the renders after its switch, so
   * the bars count once they are drawn without a fault, and drawn the same on
   * two looks in a row: a layout still on its way is never taken for the last.
   */
  const checkBars = async (variant, { modes, topBarNames }) => {
    for (const [mode, label] of modes) {
      await chooseMode(label);
      let problems = [];
      let drawnBefore = null;
      await withCleanup(async () => {
        await waitFor(
          async () => {
            const bars = { top: await topBar(), preview: await previewControls() };
            problems = problemsOfBars(bars, topBarNames);
            const drawn = JSON.stringify(bars);
            const still = drawn === drawnBefore;
            drawnBefore = drawn;
            return problems.length === 0 && still;
          },
          { message: `every control of both bars in view and apart, ${variant}, ${mode} mode` },
        ).catch((error) => {
          throw new Error(`${error.message}: ${problems.length > 0 ? problems.join("; ") : "drawn without a fault, but never the same on two looks"}`);
        });
      }, () => saveScreenshot(driver, `small-window-${variant}-${mode}`));
    }
  };

  const setScale = async (percent) => {
    const button = percent > 100 ? ".status-scale-button:last-of-type" : ".status-scale-button:first-of-type";
    const scale = () => run("return document.querySelector('.status-scale-value').textContent");
    for (let step = 0; step < 20; step += 1) {
      const shown = await scale();
      if (shown === `${percent}%`) return;
      await (await driver.findElement(By.css(button))).click();
      // Each click moves the scale one step; the next is clicked only once the
      // page shows this one, so a late render never takes a step twice.
      await waitFor(async () => (await scale()) !== shown, { message: `the scale to move on from ${shown}` });
    }
    assert.equal(await scale(), `${percent}%`);
  };

  before(async () => {
    studio = await startSignedInStudio();
    driver = studio.driver;
    await driver.manage().window().setRect({ width: MIN_WIDTH, height: MIN_HEIGHT });
    await waitFor(() => run(`return innerWidth === ${MIN_WIDTH} && innerHeight === ${MIN_HEIGHT}`), { message: "the window at its minimum size" });
  });

  after(async () => {
    await studio?.stop();
  });

  const MODES_EN = [
    ["hybrid", "Hybrid"],
    ["edit", "Edit"],
  ];
  const MODES_ZH = [
    ["hybrid", "混合"],
    ["edit", "剪輯"],
  ];
  const EN_NAMES = ["ZUVI Studio", "Workflow", "Layout", "Hybrid", "Node", "Edit", "Account menu", "Minimize", "Maximize", "Close"];
  const ZH_NAMES = ["ZUVI Studio", "工作流程", "版面", "混合", "節點", "剪輯", "帳號選單", "最小化", "最大化", "關閉"];

  it("keeps every control of the top bar and the Preview in view and apart, in English", async () => {
    await checkBars("en", { modes: MODES_EN, topBarNames: EN_NAMES });
  });

  it("does so at the largest interface scale", async () => {
    await setScale(150);
    await withCleanup(
      () => checkBars("en-150", { modes: MODES_EN, topBarNames: EN_NAMES }),
      () => setScale(100),
    );
  });

  it("does so in Traditional Chinese, at both ends of the scale", async () => {
    await chooseLanguage(driver, "zh-Hant", "通用設定");
    await goneAfter(() => countOf(driver, ".settings-dialog"), "the settings dialog", async () => (await driver.findElement(By.css(".settings-close"))).click(), {
      message: "the settings closed",
    });
    await withCleanup(
      async () => {
        await checkBars("zh-hant", { modes: MODES_ZH, topBarNames: ZH_NAMES });
        await setScale(150);
        await checkBars("zh-hant-150", { modes: MODES_ZH, topBarNames: ZH_NAMES });
        await setScale(100);
      },
      async () => {
        await chooseLanguage(driver, "en", "General Settings");
        await (await driver.findElement(By.css(".settings-close"))).click();
      },
    );
  });
});
