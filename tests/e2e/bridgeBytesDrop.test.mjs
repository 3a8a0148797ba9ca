// A 200 MiB file dropped on the Files panel in the real window, signed in
// against the fake cloud. It goes as the raw body of the import (the engine
// streams the File to the loopback asset server, where the host writes it as
// it arrives), never as JSON numbers. The resident memory of the application
// and of its web process must grow by less than twice the file; the figures
// are printed. One file per large transfer keeps each within the harness's
// time for a file on a loaded machine.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { saveScreenshot, showPanelTab, waitFor } from "./lib/harness.mjs";
import { SIZE, appProcesses, report, residentGrowth, startStudioOnDraft, writeLargeFile } from "./lib/residentMemory.mjs";

describe("a large dropped file", () => {
  let studio;
  let home;
  let app;
  let driver;
  let folder;

  before(async () => {
    studio = await startStudioOnDraft();
    ({ home, app, driver, folder } = studio);
  });

  after(async () => {
    await studio?.stop();
  });

  const processes = () => appProcesses(app);

  it("imports a 200 MiB file dropped on the Files panel", async () => {
    const source = path.join(home.root, "dropped take.mov");
    writeLargeFile(source, Buffer.from("\0\0\0\x14ftypqt  "));
    const digest = execFileSync("sha256sum", [source], { encoding: "utf8" }).split(" ")[0];
    await showPanelTab(driver, "Files");
    const root = await waitFor(async () => (await driver.findElements(By.css(".files-panel .project-tree-row.folder")))[0], {
      message: "the project's root row",
      timeoutMs: 20000,
    });
    // The window hands a dropped file to the page without a path: a File to
    // read. It is made before the measure, as the engine had it before the drop.
    await driver.executeAsyncScript(`
      const [source, done] = arguments;
      fetch(window.__ZUVI_HOST__.toAssetUrl(source)).then((response) => response.blob()).then((blob) => {
        window.__droppedFile = new File([blob], "dropped take.mov", { type: "video/quicktime" });
        done(window.__droppedFile.size);
      }, (error) => done(String(error)));
    `, source);

    const { value: status, growth } = await residentGrowth(processes(), async () => {
      await driver.executeScript(`
        const row = arguments[0];
        const transfer = new DataTransfer();
        transfer.items.add(window.__droppedFile);
        const fire = (kind) => row.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: transfer }));
        fire("dragenter");
        fire("dragover");
        fire("drop");
      `, root);
      return waitFor(
        () => driver.executeScript(`return document.querySelector(".files-panel .project-import-status")?.textContent ?? null`)
          .then((text) => (text && !/Copying/.test(text) ? text : null)),
        { timeoutMs: 240000, intervalMs: 200, message: "the import's status" },
      );
    });
    report("200 MiB drop on the Files panel", growth);
    await saveScreenshot(driver, "bridge-bytes-files-drop");
    assert.equal(status, "Copied 1 file.");
    const stored = path.join(folder, "dropped take.mov");
    assert.equal(statSync(stored).size, SIZE);
    assert.equal(execFileSync("sha256sum", [stored], { encoding: "utf8" }).split(" ")[0], digest);
    // Nothing half-written or staged is left beside it.
    assert.deepEqual(readdirSync(folder).filter((name) => name.includes("dropped")), ["dropped take.mov"]);
    for (const [name, figures] of Object.entries(growth)) {
      assert.ok(figures.grown < 2 * SIZE, `${name} grew ${figures.grown} bytes`);
    }
  });
});
