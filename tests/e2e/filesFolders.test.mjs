// Sub-folders of a package in the real window's Files panel: opened and
// closed by a click, by the keyboard and by a double-click, inside outputs,
// and after they were made on disk once the panel had listed the package.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { doubleClick, nextFrame, openPackageFromToolbar, saveScreenshot, showPanelTab, startSignedInStudio, waitFor } from "./lib/harness.mjs";

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", ...args]);

describe("files panel folders", () => {
  let studio;
  let driver;
  let folder;
  const run = (script, ...args) => driver.executeScript(script, ...args);

  /** The shown rows as "name@depth", the open folders marked with "+". */
  const shownRows = () =>
    run(`return [...document.querySelectorAll(".files-panel .project-tree-row")].map((row) =>
      row.querySelector(".project-tree-name").textContent + "@" + ((parseInt(row.style.paddingLeft, 10) - 6) / 14)
        + (row.getAttribute("aria-expanded") === "true" ? "+" : ""))`);
  const waitForRows = (check, message) =>
    waitFor(async () => {
      const shown = await shownRows();
      return check(shown) ? shown : null;
    }, { message }).catch(async (error) => {
      throw new Error(`${error.message}; rows ${JSON.stringify(await shownRows())}`);
    });
  const row = (name) => driver.findElement(By.xpath(`//div[contains(@class,'project-tree-row')][.//span[@class='project-tree-name'][normalize-space(.)='${name}']]`));

  before(async () => {
    studio = await startSignedInStudio();
    driver = studio.driver;
    folder = path.join(studio.home.root, "Documents", "Deck");
    for (const sub of ["inputs", "outputs/clips", "sounds/deep/more", "audio"]) mkdirSync(path.join(folder, sub), { recursive: true });
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "0.5", path.join(folder, "sounds", "a.wav"));
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000", "-t", "0.5", path.join(folder, "sounds", "deep", "more", "b.wav"));
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000", "-t", "0.5", path.join(folder, "audio", "x.wav"));
    ffmpeg("-f", "lavfi", "-i", "smptebars=size=160x90", "-frames:v", "1", path.join(folder, "outputs", "clips", "c.png"));
    writeFileSync(
      path.join(folder, "Deck.zvw"),
      JSON.stringify({ graph: { defaults: {}, edges: [], nodes: [], schemaVersion: "1.0" }, assets: [], kind: "zuvi.workflow", schemaVersion: "1.0" }),
    );
    await openPackageFromToolbar(driver, path.join(folder, "Deck.zvw"));
    await showPanelTab(driver, "Files");
  });

  after(async () => {
    await studio?.stop();
  });

  it("opens with the top-level folders showing their files and deeper folders closed", async () => {
    const rows = await waitForRows((shown) => shown.includes("a.wav@2"), "the first listing");
    assert.deepEqual(rows, [
      "Deck@0+",
      "audio@1+",
      "x.wav@2",
      "inputs@1",
      "outputs@1+",
      "clips@2",
      "sounds@1+",
      "deep@2",
      "a.wav@2",
      "Deck.zvw@1",
    ]);
  });

  it("opens a nested folder by a click and the one inside it by Enter, and closes a folder by a click", async () => {
    await row("deep").click();
    await waitForRows((shown) => shown.includes("more@3"), "more inside deep");
    await row("more").sendKeys(Key.ENTER);
    await waitForRows((shown) => shown.includes("b.wav@4"), "b.wav inside more");
    await nextFrame(driver);
    await saveScreenshot(driver, "files-folders-nested");

    await row("sounds").click();
    const closed = await waitForRows((shown) => !shown.includes("a.wav@2"), "sounds closed");
    assert.ok(closed.includes("sounds@1") && !closed.includes("more@3"), JSON.stringify(closed));
    // Closing keeps what was opened inside, as a person would expect when opening it again.
    await row("sounds").sendKeys(" ");
    await waitForRows((shown) => shown.includes("a.wav@2") && shown.includes("b.wav@4"), "sounds open again with its sub-folders");
  });

  it("opens a folder inside outputs with a double-click and keeps it open", async () => {
    // Both clicks have been handled once the double-click arrives, so the open state they leave is the
    // lasting one; the rows it shows are drawn from the panel's state, which a busy page may render later.
    await doubleClick(driver, () => row("clips"));
    await waitForRows((shown) => shown.includes("clips@2+") && shown.includes("c.png@3"), "clips open with c.png inside");
  });

  it("lets a sound dragged from a sub-folder be let go over its own panel, like the other source panels", async () => {
    const over = await run(`const name = (element) => element.querySelector(".project-tree-name")?.textContent;
      const rows = [...document.querySelectorAll(".files-panel .project-tree-row")];
      const source = rows.find((element) => name(element) === "a.wav");
      const target = rows.find((element) => name(element) === "sounds");
      const transfer = new DataTransfer();
      const fire = (element, kind) => element.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: transfer }));
      fire(source, "dragstart");
      const accepted = !fire(target, "dragover");
      fire(target, "drop");
      fire(source, "dragend");
      return { accepted, types: [...transfer.types], dragging: document.body.classList.contains("studio-graph-drag-active") };`);
    // A script's own transfer keeps no drop effect in this engine: the accepted dragover is what shows.
    assert.ok(over.types.includes("application/x-zuvi-studio-graph-drag"), JSON.stringify(over));
    assert.deepEqual({ accepted: over.accepted, dragging: over.dragging }, { accepted: true, dragging: false });
  });

  it("opens a folder made on disk after the first listing once the tree is refreshed", async () => {
    mkdirSync(path.join(folder, "sounds", "late"));
    writeFileSync(path.join(folder, "sounds", "late", "note.txt"), "later\n");
    await (await driver.findElement(By.css(".files-panel .files-refresh"))).click();
    const listed = await waitForRows((shown) => shown.includes("late@2"), "the late folder");
    // It was never opened: it arrives closed while the folders opened before stay open.
    assert.ok(listed.includes("sounds@1+") && listed.includes("deep@2+") && !listed.includes("note.txt@3"), JSON.stringify(listed));
    await row("late").click();
    await waitForRows((shown) => shown.includes("note.txt@3"), "note.txt inside late");
  });
});
