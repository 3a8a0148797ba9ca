// Large files between the page and the native side in the real window,
// signed in against the fake cloud: a 200 MiB file dropped on the Files
// panel, and a 200 MiB local file uploaded as a run's input. Neither crosses
// the bridge as JSON numbers: the drop goes as the raw body of the import
// (the engine streams the File to the loopback asset server) and the upload
// reads the file as a Blob. The resident memory of the application and of
// its web process must grow by less than twice the file; the figures are
// printed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { closeSync, existsSync, openSync, readdirSync, readFileSync, statSync, writeFileSync, writeSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { callFrontEnd, launchApp, makeHome, saveScreenshot, showPanelTab, signIn, startFakeCloud, waitFor } from "./lib/harness.mjs";

const SIZE = 200 * 1024 * 1024;
const MIB = 1024 * 1024;

/** A file of `size` bytes: a small valid head (for media readers), then a pattern that does not compress. */
function writeLargeFile(file, head) {
  const fd = openSync(file, "w");
  writeSync(fd, head);
  const piece = Buffer.alloc(8 * MIB);
  for (let i = 0; i < piece.length; i += 4) piece.writeUInt32LE((Math.imul(i, 2654435761) ^ (i >>> 7)) >>> 0, i);
  let written = head.length;
  while (written < SIZE) {
    const count = Math.min(piece.length, SIZE - written);
    writeSync(fd, piece, 0, count);
    written += count;
  }
  closeSync(fd);
}

/** Kilobyte figures of /proc/<pid>/status. */
function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(status)?.[1] ?? NaN) * 1024;
  return { rss: field("VmRSS"), peak: field("VmHWM") };
}

/** The application's web process: its child whose name the engine gives it. */
function webProcessOf(appPid) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === appPid && name.startsWith("WebKitWebProces")) return Number(entry);
    } catch {
      // a process that ended while listed
    }
  }
  return undefined;
}

/**
 * Resets the peak resident size of the processes, runs `work`, and answers
 * each process's growth: its peak during the work less its size before.
 */
async function residentGrowth(pids, work) {
  const before = {};
  for (const [name, pid] of Object.entries(pids)) {
    // "5" clears the kernel's high-water mark of the resident set.
    writeFileSync(`/proc/${pid}/clear_refs`, "5");
    before[name] = memoryOf(pid).rss;
  }
  const value = await work();
  const growth = {};
  for (const [name, pid] of Object.entries(pids)) {
    const { peak } = memoryOf(pid);
    growth[name] = { before: before[name], peak, grown: peak - before[name] };
  }
  return { value, growth };
}

function report(label, growth) {
  const mib = (bytes) => `${(bytes / MIB).toFixed(1)} MiB`;
  for (const [name, figures] of Object.entries(growth)) {
    console.log(
      `# ${label}: ${name} resident ${mib(figures.before)} -> peak ${mib(figures.peak)}, grew ${mib(figures.grown)} ` +
        `(${(figures.grown / SIZE).toFixed(2)} x the ${mib(SIZE)} file)`,
    );
  }
}

describe("large files across the bridge", () => {
  let cloud;
  let home;
  let app;
  let driver;
  let folder;
  let draft;

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base, ZUVI_TEST_FREE_BYTES: String(8 * 1024 ** 3) } });
    driver = app.driver;
    await driver.manage().setTimeouts({ script: 300000 });
    await signIn(driver);
    await waitFor(() => driver.executeScript("return !!window.__ZUVI_TEST__"), { message: "the test entry" });
    draft = await waitFor(() => callFrontEnd(driver, "workflow.getActiveWorkflowPath"), { message: "the studio's draft", timeoutMs: 25000 });
    folder = path.dirname(draft);
  });

  after(async () => {
    await app?.quit();
    await cloud?.stop();
    home?.remove();
  });

  const processes = () => {
    const appPid = app.appPid();
    const web = webProcessOf(appPid);
    assert.ok(appPid && web, `application ${appPid}, web process ${web}`);
    return { application: appPid, "web process": web };
  };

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

  it("uploads a 200 MiB local file as a run's input", async () => {
    const clip = path.join(folder, "outputs", "long take.mp4");
    writeLargeFile(clip, Buffer.from("\0\0\0\x18ftypmp42"));
    const output = { id: "big-take", kind: "video", name: "long take.mp4", path: clip, remoteStatus: "local-only" };
    await callFrontEnd(driver, "outputs.addOutput", output);
    const request = {
      id: "node-request-big",
      nodeId: "n-big",
      definition: { category: "generation", id: "zuvi.video.seedance", outputKind: "video", title: "Seedance", version: "1.0.0" },
      inputBindings: [
        {
          inputSource: "direct",
          kind: "video",
          targetPortId: "referenceVideo",
          targetHandleId: "referenceVideo",
          sourceNodeId: "n-big",
          sourceNodeTitle: "long take.mp4",
          sourcePortId: "referenceVideo",
          sourceOutputAssetIds: ["big-take"],
          directInputAssets: [output],
        },
      ],
    };

    const { value: prepared, growth } = await residentGrowth(processes(), () =>
      callFrontEnd(driver, "outputs.prepareRemoteInputs", request, draft),
    );
    report("200 MiB run input upload", growth);
    assert.equal(prepared.length, 1, JSON.stringify(prepared));
    assert.match(prepared[0].asset.key, /^uploads\/big-take\//);
    const uploads = (await cloud.control("/__control/requests")).filter((entry) => entry.path === "/assets/upload");
    assert.equal(uploads.length, 1);
    assert.equal(uploads[0].headers["x-zuvi-node-request"], "node-request-big");
    // The service holds the file byte for byte.
    const served = Buffer.from(await (await fetch(prepared[0].asset.url)).arrayBuffer());
    assert.equal(served.length, SIZE);
    assert.ok(served.equals(readFileSync(clip)), "the uploaded bytes");
    assert.ok(existsSync(path.join(folder, "outputs", ".zuvi", "metadata", "outputs", "big-take.json")));
    for (const [name, figures] of Object.entries(growth)) {
      assert.ok(figures.grown < 2 * SIZE, `${name} grew ${figures.grown} bytes`);
    }
  });
});
