// The Outputs panel's All Local view with 600 outputs (the listing's cap)
// against the same view with 60, each in a fresh window of one run: the time
// from choosing the view to a painted grid whose visible pictures have
// loaded, and the median frame time of a scripted scroll to the bottom.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, utimesSync, writeFileSync } from "node:fs";
import path from "node:path";
import { By } from "selenium-webdriver";
import { launchApp, makeHome, signIn, startFakeCloud, waitFor } from "../tests/e2e/lib/harness.mjs";
import { ratioLine } from "./lib/verdict.mjs";

const PER_WORKFLOW = 20;
const ROUNDS = 3;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function fillHome(home, count, picture) {
  const workflows = path.join(home.root, "Documents", "ZUVI Studio", "Workflows");
  for (let index = 0; index < count; index += 1) {
    const name = `Shot ${Math.floor(index / PER_WORKFLOW)}`;
    const folder = path.join(workflows, name);
    const outputs = path.join(folder, "outputs");
    if (index % PER_WORKFLOW === 0) {
      mkdirSync(outputs, { recursive: true });
      mkdirSync(path.join(folder, "inputs"), { recursive: true });
      writeFileSync(path.join(folder, `${name}.zvw`), JSON.stringify({ graph: { defaults: {}, edges: [], nodes: [], schemaVersion: "1.0" }, assets: [], kind: "zuvi.workflow", savedAt: "2026-03-01T10:00:00.000Z", schemaVersion: "1.0" }));
    }
    const file = path.join(outputs, `frame-${index}.png`);
    copyFileSync(picture, file);
    const time = new Date(Date.UTC(2026, 0, 1) + index * 1000);
    utimesSync(file, time, time);
  }
}

async function measure(cloud, picture, count) {
  const home = makeHome();
  fillHome(home, count, picture);
  const app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
  try {
    const driver = app.driver;
    await signIn(driver);
    await (await driver.findElement(By.xpath("//div[contains(@class,'flexlayout__tab_button')][.//*[normalize-space(.)='Outputs']]"))).click();
    await waitFor(() => driver.executeScript("return !!document.querySelector('.outputs-panel .outputs-grid')"), { message: "the Outputs panel" });
    await driver.manage().setTimeouts({ script: 120000 });
    // The listing of every workflow's outputs is read once before timing.
    await driver.executeScript(`[...document.querySelectorAll(".outputs-panel .outputs-view")].find((button) => button.textContent === "All Local").click();`);
    await waitFor(() => driver.executeScript("return document.querySelector('.outputs-panel .outputs-grid')?.dataset.outputCount === String(arguments[0])", count), {
      timeoutMs: 60000,
      message: `${count} tiles in the All Local view`,
    });
    const paints = [];
    const frames = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      const result = await driver.executeAsyncScript(`
        const [count, done] = arguments;
        const panel = document.querySelector(".outputs-panel");
        const tab = (label) => [...panel.querySelectorAll(".outputs-view")].find((button) => button.textContent === label);
        tab("This Workflow").click();
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const grid = panel.querySelector(".outputs-grid");
          grid.scrollTop = 0;
          const start = performance.now();
          tab("All Local").click();
          const painted = () => {
            // The grid mounts only the tiles near the view; it tells how many it holds.
            const tiles = Number(grid.dataset.outputCount);
            const box = grid.getBoundingClientRect();
            const shown = [...grid.querySelectorAll(".output-tile-face img")].filter((img) => {
              const rect = img.getBoundingClientRect();
              return rect.bottom > box.top && rect.top < box.bottom;
            });
            if (tiles === count && shown.length > 0 && shown.every((img) => img.complete && img.naturalWidth > 0)) {
              requestAnimationFrame(() => scroll(performance.now() - start));
            } else if (performance.now() - start > 90000) {
              done({ error: "no painted grid", tiles });
            } else {
              requestAnimationFrame(painted);
            }
          };
          const scroll = (paint) => {
            const FRAMES = 200;
            const STRIDE = 40;
            let direction = 1;
            const times = [];
            let last = performance.now();
            const step = () => {
              const now = performance.now();
              times.push(now - last);
              last = now;
              if (times.length > FRAMES) {
                done({ paint, frames: times.slice(1) });
                return;
              }
              // The same speed in both galleries: down, and back up at the bottom.
              const range = grid.scrollHeight - grid.clientHeight;
              if (grid.scrollTop >= range - 1) direction = -1;
              if (grid.scrollTop <= 0) direction = 1;
              grid.scrollTop += direction * STRIDE;
              requestAnimationFrame(step);
            };
            requestAnimationFrame(step);
          };
          requestAnimationFrame(painted);
        }));
      `, count);
      if (result.error) throw new Error(`${count} outputs: ${result.error} (${result.tiles} tiles)`);
      paints.push(result.paint);
      frames.push(median(result.frames));
    }
    return { paint: median(paints), frame: median(frames) };
  } finally {
    await app.quit();
    home.remove();
  }
}

const cloud = await startFakeCloud();
const scratch = makeHome();
try {
  const picture = path.join(scratch.root, "frame.png");
  execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=640x360", "-frames:v", "1", picture]);
  const small = await measure(cloud, picture, 60);
  const large = await measure(cloud, picture, 600);
  console.log(`All Local view, median of ${ROUNDS} rounds each`);
  console.log(`  60 outputs:  first paint ${small.paint.toFixed(1)} ms, median scroll frame ${small.frame.toFixed(1)} ms`);
  console.log(`  600 outputs: first paint ${large.paint.toFixed(1)} ms, median scroll frame ${large.frame.toFixed(1)} ms`);
  console.log(`  ${ratioLine("first paint 600 / 60", large.paint / small.paint, 1.5)}`);
  console.log(`  ${ratioLine("scroll frame 600 / 60", large.frame / small.frame, 1.5)}`);
} finally {
  cloud.stop();
  scratch.remove();
}
