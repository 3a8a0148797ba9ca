// The web engine's page process crashing under a signed-in studio, made on
// purpose: the window loads its page again by itself, the person finds the
// studio as they left it (the same workflow active, an edit they had not
// saved) and is told once; a page that keeps crashing is not loaded in a
// loop, and the window says so, with a way out.
//
// The engine's driver ends a session whose page crashed, though the studio
// lives on: the test goes on through a new session on the same studio.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { execFileSync } from "node:child_process";
import { after, before, describe, it } from "node:test";
import {
  PAGE_END,
  callFrontEnd,
  launchApp,
  makeHome,
  openPackageFromToolbar,
  pageProcessesOf,
  saveScreenshot,
  screenshotDir,
  signIn,
  startFakeCloud,
  waitFor,
  windowsTitled,
} from "./lib/harness.mjs";
import { copyCompletePackage } from "./lib/packages.mjs";
import { isLive } from "./lib/processes.mjs";

const RELOADED = "The window stopped unexpectedly and was reloaded";

/** The studio's page processes, once it has one. */
function pagesOf(studio) {
  return waitFor(
    () => {
      const pages = pageProcessesOf(studio);
      return pages.length > 0 ? pages : null;
    },
    { timeoutMs: 30000, message: "a page process of the studio" },
  );
}

/**
 * Crashes each page process with SIGSEGV, as a fault in its painting thread
 * does. The engine's script runtime takes the first signal for one of its
 * own and goes on; one more then ends the process. Answers the pids crashed.
 */
async function crashPages(studio) {
  const pages = await pagesOf(studio);
  for (const pid of pages) {
    await waitFor(
      () => {
        if (!isLive(pid)) return true;
        process.kill(pid, "SIGSEGV");
        return false;
      },
      { timeoutMs: 10000, intervalMs: 200, message: `page process ${pid} ending on SIGSEGV` },
    );
  }
  return pages;
}

/** Waits until the studio has logged `count` ends of its page; answers the lines. */
function pageEndsLogged(app, count) {
  return waitFor(() => (app.pageEnds().length >= count ? app.pageEnds() : null), {
    timeoutMs: 20000,
    message: `the studio's line for end ${count} of its page; it said: ${JSON.stringify(app.errorOutput().slice(-600))}`,
  });
}

describe("a crashed page", () => {
  let cloud;
  let home;
  let app;
  let fixture;
  let sessionFile;

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    sessionFile = path.join(home.env.XDG_CONFIG_HOME, "studio.zuvi.desktop", "workspace-session.json");
    fixture = copyCompletePackage(path.join(home.root, "Shared", "Lighthouse"), "Lighthouse");
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base }, expectPageEnds: true });
    await signIn(app.driver);
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    await cloud?.stop();
  });

  it("is loaded again, with the studio as the person left it, and the person is told once", async () => {
    let driver = app.driver;
    await waitFor(() => driver.executeScript("return !!document.querySelector('.canvas-shell[data-canvas-ready]')"), {
      timeoutMs: 25000,
      message: "the graph canvas",
    });
    await openPackageFromToolbar(driver, fixture);
    // An edit not saved to the package: the workspace's autosave keeps it.
    const nodes = await callFrontEnd(driver, "workflow.addNode", "text_input");
    const before = await callFrontEnd(driver, "workflow.openState");
    assert.equal(before.nodeIds.length, nodes);
    await waitFor(
      () => {
        try {
          const saved = readFileSync(sessionFile, "utf8");
          return saved.includes(fixture) && before.nodeIds.every((id) => saved.includes(`"${id}"`));
        } catch {
          return false;
        }
      },
      { message: "the workspace session holding the opened package and the new node" },
    );

    const studio = app.appPid();
    const crashed = await crashPages(studio);
    const [line] = await pageEndsLogged(app, 1);
    assert.equal(line, `${PAGE_END} (the web engine's page process crashed); it is loaded again`);
    assert.ok(isLive(studio), "the studio itself lives on");

    driver = await app.reattach();
    await waitFor(() => driver.executeScript("return !!document.querySelector('.studio-shell .account-avatar')"), {
      timeoutMs: 30000,
      message: "the studio shown again, signed in",
    });
    const pages = pageProcessesOf(studio);
    assert.ok(pages.length > 0 && pages.every((pid) => !crashed.includes(pid)), `a new page process: ${pages} after ${crashed}`);
    const afterCrash = await waitFor(
      async () => {
        const state = await callFrontEnd(driver, "workflow.openState");
        return state.tabs.some((tab) => tab.path === fixture) ? state : null;
      },
      { message: "the restored workflow tabs" },
    );
    assert.equal(afterCrash.tabs.find((tab) => tab.id === afterCrash.activeWorkflowId)?.path, fixture, "the same workflow active");
    assert.equal(await callFrontEnd(driver, "workflow.getActiveWorkflowPath"), fixture);
    assert.deepEqual(afterCrash.nodeIds, before.nodeIds, "the edit made before the crash");
    const status = await waitFor(() => driver.executeScript(`return document.querySelector(".status-message")?.textContent || null`), {
      message: "the status line",
    });
    assert.equal(status, RELOADED);
    await saveScreenshot(driver, "page-crash-reloaded");
    // Told once, and the page went on working: nothing said it again.
    assert.equal(app.pageEnds().length, 1);
  });
});

describe("a page that keeps crashing", () => {
  let home;
  let app;

  before(async () => {
    home = makeHome();
    app = await launchApp({ home, expectPageEnds: true });
    await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
  });

  after(async () => {
    await app?.quit();
    home?.remove();
  });

  it("is not loaded again after three crashes within a minute; the window says so and quits on request", async () => {
    const studio = app.appPid();
    const reloads = [];
    let driver = app.driver;
    for (const count of [1, 2, 3]) {
      // Each crash comes to a page that is up: the engine's own process
      // aborts when a page process it has just started dies before it has
      // even said who it is, which is not what this test is about.
      await waitFor(() => driver.executeScript("return !!window.__ZUVI_HOST__"), { timeoutMs: 30000, message: `page ${count} up` });
      await crashPages(studio);
      const crashed = Date.now();
      await pageEndsLogged(app, count);
      if (count === 3) break;
      driver = await app.reattach();
      reloads.push(Date.now() - crashed);
    }
    const lines = app.pageEnds();
    assert.deepEqual(lines, [
      `${PAGE_END} (the web engine's page process crashed); it is loaded again`,
      `${PAGE_END} (the web engine's page process crashed); it is loaded again`,
      `${PAGE_END} (the web engine's page process crashed), 3 times within 60 s; it is not loaded again`,
    ]);
    // No page again: watched three times as long as the slowest reload above
    // took to bring one up, and never less than two seconds.
    const watchMs = Math.max(2000, 3 * Math.max(...reloads));
    for (const end = Date.now() + watchMs; Date.now() < end; await sleep(100)) {
      assert.deepEqual(pageProcessesOf(studio), [], "a page process after the third crash");
    }
    assert.equal(app.pageEnds().length, 3);
    assert.ok(isLive(studio), "the studio itself lives on");

    // The message's button has the focus: Enter quits the studio.
    const [window] = windowsTitled("ZUVI Studio", { onlyVisible: true });
    assert.ok(window, "the studio's window");
    execFileSync("import", ["-window", "root", path.join(screenshotDir, "page-crash-stopped.png")]);
    execFileSync("xdotool", ["windowactivate", "--sync", window, "key", "--clearmodifiers", "Return"]);
    await waitFor(() => !isLive(studio), { timeoutMs: 15000, message: "the studio ending from its message's button" });
  });
});
