// The Inspector in the real window, on a package opened from the toolbar: the
// card of a node whose run failed (copying its error code), and the card of
// an output whose metadata document holds its prompt (copying the prompt),
// each read back from the page's clipboard, in both languages; and a press on
// an output's tile that its face's redraw does not lose.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import {
  callFrontEnd,
  chooseLanguage,
  launchApp,
  makeHome,
  openPackageFromToolbar,
  nextFrame,
  saveScreenshot,
  showPanelTab,
  signIn,
  startFakeCloud,
  waitFor,
} from "./lib/harness.mjs";
import { withCleanup } from "./lib/cleanup.mjs";

const PROMPT = "A harbour at dawn, fishing boats coming in through the mist, gulls over the breakwater";

function packageDocument() {
  const node = (id, definitionId, variantId, x, fields) => ({
    definitionId,
    definitionVersion: "1.0.1",
    id,
    position: { x, y: 40 },
    ui: { previewHeight: 180, promptHeight: 120, promptHidden: false, width: 342 },
    variantId,
    ...fields,
  });
  return {
    graph: {
      defaults: {},
      edges: [],
      nodes: [
        node("still", "zuvi.image.qwen_image_2_1", "qwen.image_2_1.nsfw", 0, {
          parameters: { prompt: PROMPT, resolution: "1080p", aspectRatio: "16:9" },
          run: { status: "completed", taskId: "node-run-still", outputAssetIds: ["out-harbour"], progress: 100 },
        }),
        node("motion", "zuvi.video.minimax_h3", "minimax.h3.nsfw", 420, {
          note: "Second take after the timeout",
          parameters: { prompt: "The boats drift towards the pier", seed: 4242 },
          run: {
            status: "failed",
            taskId: "node-run-motion",
            remoteTaskId: "remote-task-77",
            error: "The generation engine did not answer in time.",
            errorCode: "GENERATION_TIMEOUT",
            startedAt: "2026-03-01T09:00:00.000Z",
            finishedAt: "2026-03-01T09:00:42.500Z",
          },
        }),
      ],
      schemaVersion: "1.0",
    },
    assets: [{ id: "out-harbour", kind: "image", name: "harbour.png", path: "outputs/harbour.png" }],
    kind: "zuvi.workflow",
    savedAt: "2026-03-01T10:00:00.000Z",
    schemaVersion: "1.0",
  };
}

describe("inspector", () => {
  let cloud;
  let home;
  let app;
  let driver;
  let project;
  const run = (script, ...args) => driver.executeScript(script, ...args);
  const shoot = async (name) => {
    await run(`document.querySelector(".inspector-scroll")?.scrollTo(0, 0)`);
    await nextFrame(driver);
    await saveScreenshot(driver, `inspector-${name}`);
  };
  const showTab = (title) => showPanelTab(driver, title);
  const inspectorText = () => run(`return document.querySelector(".inspector-panel")?.innerText ?? ""`);
  const waitForCard = (text, message) =>
    waitFor(async () => (await inspectorText()).includes(text), { timeoutMs: 20000, message }).catch(async (error) => {
      throw new Error(`${error.message}; the Inspector shows: ${JSON.stringify(await inspectorText())}`);
    });
  // The read is asynchronous; its answer waits on the page for the next poll, so the session is never held.
  // Copy buttons show an icon; their state is in their accessible name.
  const waitForButton = (name) =>
    waitFor(() => run(`return !!document.querySelector('.inspector-panel button[aria-label="${name}"]')`), {
      message: `the button "${name}"`,
    });
  const clipboardText = async () => {
    await run(`window.__inspectorClipboard = null;
      navigator.clipboard.readText().then((text) => { window.__inspectorClipboard = { text }; },
        (error) => { window.__inspectorClipboard = { error: String(error) }; });`);
    const read = await waitFor(() => run("return window.__inspectorClipboard"), { message: "the clipboard's text" });
    if (read.error) throw new Error(`reading the clipboard failed: ${read.error}`);
    return read.text;
  };
  // Every open tab keeps its canvas; only the active tab's is on screen.
  const shownNodeTitle = async (id) => {
    for (const title of await driver.findElements(By.css(`.react-flow__node[data-id="${id}"] .graph-node-title`))) {
      if (await title.isDisplayed()) return title;
    }
    return null;
  };
  const clickNode = async (id) => {
    await (await waitFor(() => shownNodeTitle(id), { message: `the node ${id} on screen` })).click();
  };
  const clickTile = async (name) => {
    await (await waitFor(async () => (await driver.findElements(By.css(`.outputs-panel .output-tile[aria-label="${name}"]`)))[0], {
      timeoutMs: 20000,
      message: `the tile ${name}`,
    })).click();
  };

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    project = path.join(home.root, "Shared", "Harbour");
    const outputs = path.join(project, "outputs");
    const documents = path.join(outputs, ".zuvi", "metadata", "outputs");
    mkdirSync(documents, { recursive: true });
    mkdirSync(path.join(project, "inputs"), { recursive: true });
    execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=640x360",
      "-frames:v", "1", path.join(outputs, "harbour.png")]);
    // As the studio writes it after a cloud run: the request's payload beside the picture.
    writeFileSync(path.join(documents, "out-harbour.json"), JSON.stringify({
      kind: "zuvi-studio.output-metadata",
      asset: { id: "out-harbour", kind: "image", name: "harbour.png", localPath: "outputs/harbour.png", modelName: "Qwen Image 2.1" },
      task: { taskId: "remote-task-12", requestPayload: { prompt: PROMPT, resolution: "1080p", aspect_ratio: "16:9" } },
    }));
    writeFileSync(path.join(project, "Harbour.zvw"), JSON.stringify(packageDocument()));

    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    driver = app.driver;
    await signIn(driver);
    // The studio resets a run that failed for want of workers, as the one of
    // "motion" did, whenever the list of available workers changes: its first
    // answer included. The package opens once that list is known, as it does
    // for a person who opens it after the studio has come up.
    await waitFor(() => run(`return !!document.querySelector(".status-service.available")`), {
      timeoutMs: 20000,
      message: "the generation service's status",
    });
    await openPackageFromToolbar(driver, path.join(project, "Harbour.zvw"));
    await waitFor(async () => (await shownNodeTitle("still")) !== null && (await shownNodeTitle("motion")) !== null, {
      message: "the two nodes",
    });
  });

  after(async () => {
    await app?.quit();
    cloud?.stop();
    home?.remove();
  });

  it("shows a failed node's card and copies its error code", async () => {
    await showTab("Inspector");
    await clickNode("motion");
    await waitForCard("The generation engine did not answer in time.", "the node card");
    assert.equal(await run(`return document.querySelector(".inspector-error-code-field")?.value`), "GENERATION_TIMEOUT");
    await (await driver.findElement(By.xpath("//*[contains(@class,'inspector-details')]/summary[normalize-space(.)='Details']"))).click();
    const card = await inspectorText();
    for (const text of ["MiniMax H3", "Status", "Failed", "Generation Time", "42.5 s", "Error Code", "remote-task-77"]) {
      assert.ok(card.includes(text), `the card shows "${text}": ${card}`);
    }
    assert.equal(await run(`return document.querySelector(".inspector-number-field")?.value`), "4242");

    await (await driver.findElement(By.css('.inspector-panel button[aria-label="Copy error code"]'))).click();
    await waitForButton("Error code copied");
    assert.equal(await clipboardText(), "GENERATION_TIMEOUT");
    await shoot("node-en");
  });

  it("copies the prompt of an output read from its metadata document", async () => {
    await showTab("Outputs");
    await clickTile("harbour.png");
    const button = await waitFor(async () => (await driver.findElements(By.xpath("//*[contains(@class,'inspector-panel')]//button[normalize-space(.)='Copy prompt' or @aria-label='Copy prompt']")))[0], {
      timeoutMs: 20000,
      message: "the output card's copy button",
    }).catch(async (error) => {
      const state = await callFrontEnd(driver, "outputs.state");
      const tile = await run(`const tile = document.querySelector('.outputs-panel .output-tile[aria-label="harbour.png"]');
        if (!tile) return null;
        const r = tile.getBoundingClientRect();
        return { pressed: tile.getAttribute("aria-pressed"), box: [r.left, r.top, r.width, r.height],
          atCentre: document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest(".output-tile") === tile };`);
      const selected = state.selectedOutput;
      throw new Error(`${error.message}; tile ${JSON.stringify(tile)}, selected ${JSON.stringify(state.selectedOutputId)} ` +
        `${JSON.stringify(selected && { id: selected.id, metadata: selected.metadata !== undefined })}, ` +
        `the Inspector shows ${JSON.stringify(await inspectorText())}`);
    });
    assert.equal(await run(`return document.querySelector(".inspector-panel .output-details-card textarea")?.value`), PROMPT);
    await run("return navigator.clipboard.writeText('')");
    await button.click();
    await waitForButton("Prompt copied");
    assert.equal(await clipboardText(), PROMPT);
    await shoot("output-en");

    // Selecting on the canvas brings the node card back.
    await clickNode("still");
    await waitForCard("1920 × 1088", "the Qwen node's card");
  });

  it("selects an output whose tile is drawn again while it is pressed", async () => {
    // A tile's face is drawn again as it comes into view: an empty frame, then
    // its picture. A press that lands on that frame and a release after the
    // picture came must still make a click, as a person's click on a tile that
    // has just scrolled in does. Hiding and showing the panel redraws it.
    const TILE = '.outputs-panel .output-tile[aria-label="harbour.png"]';
    const picture = () => run(`return !!document.querySelector(arguments[0] + " .output-tile-face img")`, TILE);
    const showTabInPage = (title) =>
      run(`[...document.querySelectorAll(".flexlayout__tab_button")].find((button) => button.textContent.trim() === arguments[0]).click();`, title);
    assert.equal(await run(`return document.querySelector(arguments[0])?.getAttribute("aria-pressed")`, TILE), "false");
    await waitFor(picture, { message: "the tile's picture" });
    await driver.actions().move({ origin: await driver.findElement(By.css(TILE)) }).press().perform();
    await withCleanup(async () => {
      await showTabInPage("Files");
      // The tile itself stays: a tile gone would have no picture either.
      await waitFor(() => run(`const tile = document.querySelector(arguments[0]); return !!tile && !tile.querySelector(".output-tile-face img")`, TILE), {
        message: "the tile's face emptied while its panel is hidden",
      });
      await showTabInPage("Outputs");
      await waitFor(picture, { message: "the tile's picture drawn again" });
    }, () => driver.actions().release().perform());
    await waitFor(() => run(`return document.querySelector(arguments[0])?.getAttribute("aria-pressed") === "true"`, TILE), {
      message: "the pressed tile selected",
    });
    await waitForButton("Copy prompt");
  });

  it("shows both cards in Traditional Chinese", async () => {
    await chooseLanguage(driver, "zh-Hant", "通用設定");
    await (await driver.findElement(By.css(".settings-close"))).click();
    await clickNode("motion");
    await waitForCard("錯誤代碼", "the Chinese node card");
    await shoot("node-zh-hant");

    await clickTile("harbour.png");
    await waitForButton("複製提示詞");
    await shoot("output-zh-hant");
    await chooseLanguage(driver, "en", "General Settings");
    await (await driver.findElement(By.css(".settings-close"))).click();
  });
});
