// The timeline editor in the real window: outputs and a Files sound dragged
// onto the tracks are copied into the workflow and arranged there; the main
// track packs a moved clip, a split undoes as one step, Ctrl+wheel over the
// grid zooms the timeline rather than the interface, a trimmed start stops
// where the media begins, a Node Library template becomes a director shot,
// and the export lasts the arranged length.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import {
  chooseHybridMode,
  invokeOkInPage,
  playToMiddle,
  nextFrame,
  openPackageFromToolbar,
  saveScreenshot,
  showPanelTab,
  startSignedInStudio,
  waitFor,
} from "./lib/harness.mjs";
import { dragOnto, dragOntoTrack } from "./lib/workbench.mjs";

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", ...args]);

describe("timeline editor", () => {
  let studio;
  let driver;
  let folder;

  const run = (script, ...args) => driver.executeScript(script, ...args);
  const shoot = async (name) => {
    await nextFrame(driver);
    await saveScreenshot(driver, `timeline-editor-${name}`);
  };
  const layout = () =>
    run(`return Object.fromEntries([...document.querySelectorAll(".timeline-track")].map((track) => [track.dataset.trackId,
      [...track.querySelectorAll(".timeline-clip")].map((clip) => clip.querySelector(".clip-name").textContent)]))`);
  const clipCount = async () => Object.values(await layout()).flat().length;

  const tileSource = (name) => `return document.querySelector('.outputs-panel .output-tile[aria-label="${name}"]');`;

  before(async () => {
    studio = await startSignedInStudio();
    driver = studio.driver;
    folder = path.join(studio.home.root, "Documents", "Reel");
    const outputs = path.join(folder, "outputs");
    mkdirSync(outputs, { recursive: true });
    mkdirSync(path.join(folder, "inputs"), { recursive: true });
    for (const [name, seconds] of [["one.mp4", 3], ["two.mp4", 2]]) {
      ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=24", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
        "-t", String(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path.join(outputs, name));
    }
    ffmpeg("-f", "lavfi", "-i", "smptebars=size=320x180", "-frames:v", "1", path.join(outputs, "still.png"));
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000", "-t", "2", path.join(folder, "rain.wav"));
    writeFileSync(
      path.join(folder, "Reel.zvw"),
      JSON.stringify({ graph: { defaults: {}, edges: [], nodes: [], schemaVersion: "1.0" }, assets: [], kind: "zuvi.workflow", schemaVersion: "1.0" }),
    );

    assert.equal((await invokeOkInPage(driver, "set_ffmpeg_path", { path: "/usr/bin/ffmpeg" })).source, "own");
    await chooseHybridMode(driver);
    await openPackageFromToolbar(driver, path.join(folder, "Reel.zvw"));
  });

  after(async () => {
    await studio?.stop();
  });

  it("takes two videos and a picture from Outputs onto V1 and a sound of the package from Files onto A1", async () => {
    await showPanelTab(driver, "Outputs");
    await waitFor(async () => (await run(`return document.querySelectorAll(".outputs-panel .output-tile").length`)) >= 3, { message: "the three output tiles" });
    for (const [index, name] of ["one.mp4", "still.png", "two.mp4"].entries()) {
      assert.equal(await dragOntoTrack(driver, tileSource(name), "V1", 0.9), "dropped");
      await waitFor(async () => (await layout()).V1?.length === index + 1, { timeoutMs: 20000, message: `${name} on V1` });
    }
    assert.deepEqual((await layout()).V1, ["one.mp4", "still.png", "two.mp4"]);

    await showPanelTab(driver, "Files");
    const row = (name) => `//div[contains(@class,'project-tree-row')][.//span[@class='project-tree-name'][normalize-space(.)='${name}']]`;
    await waitFor(async () => (await driver.findElements(By.xpath(row("rain.wav"))))[0], { message: "the rain.wav row" }).catch(async (error) => {
      const rows = await run(`return [...document.querySelectorAll(".project-tree-row")].map((element) => element.textContent + ":" + element.getAttribute("aria-expanded"))`);
      throw new Error(`${error.message}; rows ${JSON.stringify(rows)}`);
    });
    const rowSource = `return [...document.querySelectorAll(".project-tree-row")].find((element) => element.querySelector(".project-tree-name")?.textContent === "rain.wav");`;
    assert.equal(await dragOntoTrack(driver, rowSource, "A1", 0.2), "dropped");
    await waitFor(async () => (await layout()).A1?.length === 1, { timeoutMs: 20000, message: "the sound on A1" });
    const wavs = readdirSync(path.join(folder, "inputs")).filter((name) => name.endsWith(".wav"));
    assert.equal(wavs.length, 1);
    assert.match(wavs[0], /^[0-9a-f]{64}\.wav$/);
    await shoot("dropped");
  });

  it("packs V1 when the picture moves between the videos, and undoes a split as one step", async () => {
    // The picture goes to the end of the track, past the second video: V1 reorders by the clip's centre.
    const box = await run(`const clip = [...document.querySelectorAll('.timeline-track[data-track-id="V1"] .timeline-clip')][1].getBoundingClientRect();
      const grid = document.querySelector(".timeline-grid").getBoundingClientRect();
      return { x: clip.left + clip.width / 2, y: clip.top + clip.height / 2, right: grid.right - 4 };`);
    await driver.actions().move({ x: Math.round(box.x), y: Math.round(box.y) }).press().move({ x: Math.round(box.x + 10), y: Math.round(box.y) })
      .move({ x: Math.round(box.right), y: Math.round(box.y) }).release().perform();
    await waitFor(async () => JSON.stringify((await layout()).V1) === JSON.stringify(["one.mp4", "two.mp4", "still.png"]), { message: "the packed V1" });

    const ruler = await run(`const ruler = document.querySelector(".timeline-ruler").getBoundingClientRect();
      const first = document.querySelector('.timeline-track[data-track-id="V1"] .timeline-clip').getBoundingClientRect();
      return { x: first.left + first.width / 2, y: ruler.top + ruler.height / 2 };`);
    await driver.actions().move({ x: Math.round(ruler.x), y: Math.round(ruler.y) }).click().perform();
    const before = await clipCount();
    await driver.actions().keyDown("\uE009").sendKeys("b").keyUp("\uE009").perform();
    await waitFor(async () => (await clipCount()) === before + 1, { message: "the split" });
    await driver.actions().keyDown("\uE009").sendKeys("z").keyUp("\uE009").perform();
    await waitFor(async () => (await clipCount()) === before, { message: "the undone split" });
  });

  it("zooms the timeline with Ctrl+wheel over the grid and leaves the interface scale", async () => {
    const scale = () => run(`return getComputedStyle(document.documentElement).getPropertyValue("--studio-ui-scale")`);
    const zoom = () => run(`return document.querySelector(".timeline-zoom-value").textContent`);
    const scaleBefore = await scale();
    assert.equal(await zoom(), "100%");
    await shoot("zoom-100");
    await run(`const grid = document.querySelector(".timeline-grid"); const box = grid.getBoundingClientRect();
      for (let step = 0; step < 3; step += 1) grid.dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true, ctrlKey: true, deltaY: -100, clientX: box.left + 200, clientY: box.top + 40 }));`);
    await waitFor(async () => (await zoom()) === "148%", { message: "the zoomed timeline" });
    assert.equal(await scale(), scaleBefore);
    await shoot("zoom-148");
  });

  /** A clip's length in seconds, read from its share of the drawn length. */
  const clipSeconds = (name) =>
    run(
      `const [name] = arguments;
       const clip = [...document.querySelectorAll(".timeline-clip")].find((element) => element.querySelector(".clip-name").textContent === name);
       const content = document.querySelector(".timeline-content").getBoundingClientRect();
       const total = Number(document.querySelector(".timeline-frames").textContent.split(" / ")[1]);
       return Math.round((clip.getBoundingClientRect().width / content.width) * total) / 24;`,
      name,
    );

  it("trims the second video's start on the main track and stops it where its media begins", async () => {
    const handle = async () =>
      run(`const clip = [...document.querySelectorAll(".timeline-clip")].find((element) => element.querySelector(".clip-name").textContent === "two.mp4");
        const box = clip.querySelector(".clip-handle-start").getBoundingClientRect();
        const content = document.querySelector(".timeline-content").getBoundingClientRect();
        const total = Number(document.querySelector(".timeline-frames").textContent.split(" / ")[1]);
        return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2), perSecond: (content.width / total) * 24 };`);
    const before = await clipSeconds("two.mp4");
    const right = await handle();
    await driver.actions().move({ x: right.x, y: right.y }).press().move({ x: Math.round(right.x + right.perSecond / 2), y: right.y })
      .move({ x: Math.round(right.x + right.perSecond), y: right.y }).release().perform();
    await waitFor(async () => Math.abs((await clipSeconds("two.mp4")) - (before - 1)) < 0.1, { message: "the start trimmed 1 s right" });
    const left = await handle();
    await driver.actions().move({ x: left.x, y: left.y }).press().move({ x: Math.round(left.x - left.perSecond), y: left.y })
      .move({ x: Math.round(left.x - 3 * left.perSecond), y: left.y }).release().perform();
    await waitFor(async () => Math.abs((await clipSeconds("two.mp4")) - before) < 0.1, { message: "the start back where the media begins" });
  });

  it("places a director shot from the Node Library", async () => {
    const entry = `return document.querySelector('.node-library-entry[title="Text to Image"]') ?? document.querySelector(".node-library-entry");`;
    assert.equal(await dragOnto(driver, entry, ".timeline-director-lane", 0.3), "dropped");
    await waitFor(async () => (await run(`return document.querySelector(".director-shot strong")?.textContent ?? null`)) === "AI 01", { message: "the shot" });
    await shoot("director");
  });

  it("exports the arranged length as an MP4 that plays", async () => {
    // The arranged length: where the last clip ends.
    const arranged = await run(`const content = document.querySelector(".timeline-content").getBoundingClientRect();
      const total = Number(document.querySelector(".timeline-frames").textContent.split(" / ")[1]);
      const end = Math.max(...[...document.querySelectorAll(".timeline-clip")].map((clip) => clip.getBoundingClientRect().right));
      return Math.round(((end - content.left) / content.width) * total) / 24;`);
    await (await driver.findElement(By.css(".timeline-dock .timeline-export-button"))).click();
    const step = () => run(`return document.querySelector(".timeline-export")?.dataset.step ?? null`);
    await waitFor(async () => (await step()) === "setup", { message: "the export dialog" });
    const button = (label) => driver.findElement(By.xpath(`//section[contains(@class,'timeline-export')]//button[normalize-space(.)='${label}']`));
    await (await button("Export")).click();
    await waitFor(async () => (await step()) === "done", { timeoutMs: 180000, message: "the done step" });
    await shoot("exported");
    const shown = await run(`return document.querySelector(".timeline-export code")?.textContent ?? null`);
    assert.equal(path.dirname(shown), path.join(folder, "outputs", "exports"));
    const duration = Number(execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", shown], { encoding: "utf8" }));
    assert.ok(Math.abs(duration - arranged) <= 1 / 24 + 1e-6, `${duration} s for ${arranged} s arranged`);
    await (await button("Done")).click();
    const played = await playToMiddle(driver, shown);
    assert.equal(played.error, undefined, JSON.stringify(played));
  });
});
