// The window as a person first meets it: size, frame, page, and two launches.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import {
  invokeInPage,
  launchApp,
  liveProcesses,
  makeHome,
  saveScreenshot,
  screenshotDir,
  startApp,
  waitFor,
  windowProperty,
  windowsTitled,
} from "./lib/harness.mjs";
import { withCleanup } from "./lib/cleanup.mjs";
import { windowGeometry } from "./lib/pointer.mjs";

/** An image file's size and a reader of its pixels (red, green, blue). */
function readPixels(file) {
  const [width, height] = execFileSync("identify", ["-format", "%w %h", file], { encoding: "utf8" }).split(" ").map(Number);
  const raw = execFileSync("convert", [file, "-depth", "8", "rgb:-"], { maxBuffer: width * height * 3 + 1024 });
  return { width, height, pixel: (x, y) => [...raw.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)] };
}

const BOOT_BACKGROUND = "40,40,40";
const WHITE = "255,255,255";

/**
 * What a window shows on the screen now, kept as the picture `name`: its
 * place and size, and how many of every 8th pixel of it have each colour
 * ("r,g,b").
 */
function windowColours(id, name) {
  const geometry = windowGeometry(id);
  const shot = path.join(screenshotDir, `${name}.png`);
  mkdirSync(screenshotDir, { recursive: true });
  execFileSync("import", ["-window", "root", shot]);
  const { width, height, pixel } = readPixels(shot);
  const colours = new Map();
  for (let y = Math.max(0, geometry.y); y < Math.min(height, geometry.y + geometry.height); y += 8) {
    for (let x = Math.max(0, geometry.x); x < Math.min(width, geometry.x + geometry.width); x += 8) {
      const key = pixel(x, y).join(",");
      colours.set(key, (colours.get(key) ?? 0) + 1);
    }
  }
  return { geometry, colours };
}

/** The live processes whose parent is `parent`: pid and command name. */
function childrenOf(parent) {
  return liveProcesses()
    .filter((each) => each.ppid === parent)
    .map((each) => {
      try {
        return { pid: each.pid, command: readFileSync(`/proc/${each.pid}/comm`, "utf8").trim() };
      } catch {
        return { pid: each.pid, command: "" }; // gone meanwhile
      }
    });
}

// The web engine takes its time to draw the page's first frame (seconds on a
// busy machine); until then the window shows its own background, which must
// already be the boot screen's and not white. Run first, with no other window
// on the screen.
describe("the window's first frame", () => {
  it("is the boot screen's background while the page is not drawn yet, never white", async () => {
    const home = makeHome();
    const app = startApp({ home });
    let engine = null;
    await withCleanup(async () => {
      // The page's process is held as soon as it starts, so what the window
      // shows is what it shows before any page: the state of every slow start.
      engine = await waitFor(() => childrenOf(app.child.pid).find((child) => child.command.startsWith("WebKitWebProces")), {
        intervalMs: 2,
        message: "the web engine's page process",
      });
      process.kill(engine.pid, "SIGSTOP");
      const id = await waitFor(() => windowsTitled("ZUVI Studio", { onlyVisible: true })[0], { message: "the window on screen" });
      // A mapped window is drawn a moment later (longer on a busy machine):
      // the screen is looked at until the window shows the background, and
      // no look on the way may find white in it.
      let sample = null;
      await waitFor(
        () => {
          sample = windowColours(id, "window-first-frame");
          return sample.colours.has(WHITE) || (sample.colours.size === 1 && sample.colours.has(BOOT_BACKGROUND));
        },
        { timeoutMs: 30000, intervalMs: 100, message: "the window's background" },
      ).catch((error) => {
        throw new Error(`${error.message}; the window's colours: ${JSON.stringify([...(sample?.colours ?? [])])}`);
      });
      assert.deepEqual([sample.geometry.width, sample.geometry.height], [1440, 960]);
      assert.deepEqual([...sample.colours.keys()], [BOOT_BACKGROUND], `the window's colours: ${JSON.stringify([...sample.colours])}`);
    }, async () => {
      if (engine !== null) process.kill(engine.pid, "SIGCONT");
      await app.stop();
      home.remove();
    });
  });
});

describe("main window", () => {
  let home;
  let app;

  before(async () => {
    home = makeHome();
    app = await launchApp({ home });
  });

  after(async () => {
    await app?.quit();
    home?.remove();
  });

  it("opens titled ZUVI Studio at 1440x960 with the page in #root", async () => {
    const { driver } = app;
    await waitFor(async () => (await driver.executeScript("return document.getElementById('root')?.textContent ?? ''")).includes("ZUVI Studio"), {
      message: "the page in #root",
    });
    assert.equal(await driver.getTitle(), "ZUVI Studio");
    const ids = await waitFor(() => {
      const found = windowsTitled("ZUVI Studio");
      return found.length ? found : null;
    }, { message: "the X11 window" });
    assert.equal(ids.length, 1);
    const rect = await driver.manage().window().getRect();
    assert.deepEqual([rect.width, rect.height], [1440, 960]);
    await saveScreenshot(driver, "window-first-start");
  });

  it("has no system title bar", () => {
    const [id] = windowsTitled("ZUVI Studio");
    const hints = windowProperty(id, "_MOTIF_WM_HINTS");
    // flags, functions, decorations...: the decorations field is 0.
    const fields = hints.split("=")[1].split(",").map((value) => Number(value.trim()));
    assert.equal(fields[2], 0, `decorations in ${hints}`);
  });

  it("refuses to become smaller than 960x640", async () => {
    const { driver } = app;
    await driver.manage().window().setRect({ width: 500, height: 400 });
    // Once the window has taken the request, it stands at the smallest size
    // it takes.
    let rect = null;
    await waitFor(
      async () => {
        rect = await driver.manage().window().getRect();
        return rect.width < 1440 || rect.height < 960;
      },
      { message: "the window to take the request" },
    );
    assert.deepEqual([rect.width, rect.height], [960, 640]);
    await driver.manage().window().setRect({ width: 1440, height: 960 });
  });

  it("runs a second launch beside the first, sharing browser storage", async () => {
    const { driver } = app;
    await driver.executeScript("localStorage.setItem('zuvi-e2e-shared', 'from-first')");
    const second = await launchApp({ home });
    await withCleanup(async () => {
      // The second launch is past its start once its own page runs: one that
      // handed over to the first, or gave up on the shared storage, ends
      // before that.
      await waitFor(
        async () => (await second.driver.executeScript("return document.getElementById('root')?.textContent ?? ''")).includes("ZUVI Studio"),
        { message: "the second window's page" },
      );
      assert.equal(windowsTitled("ZUVI Studio").length, 2);
      assert.ok(second.appPid(), "the second launch is still running");
      // The first window keeps working while the second runs.
      const reply = await invokeInPage(driver, "plugin:window|is_maximized");
      assert.deepEqual(reply, { ok: true, value: false });
      assert.equal(await driver.executeScript("return localStorage.getItem('zuvi-e2e-shared')"), "from-first");
      await saveScreenshot(driver, "window-two-launches");
    }, () => second.quit());
  });
});
