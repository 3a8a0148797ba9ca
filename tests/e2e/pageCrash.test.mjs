// The web engine's page process crashing under a signed-in studio, made on
// purpose: the window loads its page again by itself, the person finds the
// studio as they left it (the same workflow active, an edit they had not
// saved) and is told once, beside what the restore found; a page that keeps
// crashing is not loaded in a loop, and the window says so, with a way out
// that ends the studio with a status a launcher can tell from a clean quit.
//
// The engine's driver ends a session whose page crashed, though the studio
// lives on: the test goes on through a new session on the same studio. The
// studio runs under a small launcher that notes its exit status.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { execFileSync } from "node:child_process";
import { after, before, describe, it } from "node:test";
import {
  PAGE_END,
  callFrontEnd,
  closeByWindowManager,
  hangBoundMs,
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
import { RELOADED, RESTORED, crashPages, pageEndsLogged, statusNotingLauncher } from "./lib/pageCrash.mjs";
import { isLive } from "./lib/processes.mjs";

/** The studio's status once its page kept ending and the window gave up on it. */
const GAVE_UP_STATUS = 70;

describe("a crashed page", () => {
  let cloud;
  let home;
  let app;
  let fixture;
  let sessionFile;
  let noting;

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    noting = statusNotingLauncher(home);
    sessionFile = path.join(home.env.XDG_CONFIG_HOME, "studio.zuvi.desktop", "workspace-session.json");
    fixture = copyCompletePackage(path.join(home.root, "Shared", "Lighthouse"), "Lighthouse");
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base }, expectPageEnds: true, executable: noting.launcher });
    await signIn(app.driver);
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    await cloud?.stop();
  });

  it("is loaded again, with the studio as the person left it, and the person is told once, with the restore's outcome", async () => {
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
    assert.equal(status, `${RELOADED}. ${RESTORED}`);
    await saveScreenshot(driver, "page-crash-reloaded");
    // Told once, and the page went on working: nothing said it again.
    assert.equal(app.pageEnds().length, 1);
  });

  it("quits cleanly after a reload, with status 0", async () => {
    const studio = app.appPid();
    await app.driver.executeScript(`setTimeout(() => window.__ZUVI_HOST__.invoke("plugin:window|close").catch(() => undefined), 100); return null;`);
    await waitFor(() => !isLive(studio), { timeoutMs: 20000, message: "the studio ending as its window closes" });
    assert.equal(await noting.exitStatus(), 0);
  });
});

/** The two ways out of the window's message: its button, and closing the window through the window manager. */
const WAYS_OUT = [
  {
    name: "the message's button",
    shot: "page-crash-stopped",
    // The button has the focus: Enter presses it.
    leave: (window) => execFileSync("xdotool", ["windowactivate", "--sync", window, "key", "--clearmodifiers", "Return"]),
  },
  {
    name: "the window closed by the window manager",
    shot: "page-crash-stopped-closing",
    // The window manager's own close (Alt+F4): the window is asked to close,
    // as its frame's close button would ask it.
    leave: (window, studio) => closeByWindowManager(window, studio, { what: "the studio ending by the window closed by the window manager" }),
  },
];

for (const way of WAYS_OUT) {
  describe(`a page that keeps crashing, left by ${way.name}`, () => {
    let home;
    let app;
    let noting;

    before(async () => {
      home = makeHome();
      noting = statusNotingLauncher(home);
      app = await launchApp({ home, expectPageEnds: true, executable: noting.launcher });
      await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
    });

    after(async () => {
      await app?.quit();
      home?.remove();
    });

    it(`is not loaded again after three crashes within a minute; the window says so, and ${way.name} ends the studio with status ${GAVE_UP_STATUS}`, async () => {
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

      const [window] = windowsTitled("ZUVI Studio", { onlyVisible: true });
      assert.ok(window, "the studio's window");
      execFileSync("import", ["-window", "root", path.join(screenshotDir, `${way.shot}.png`)]);
      await way.leave(window, studio);
      await waitFor(() => !isLive(studio), { timeoutMs: hangBoundMs(15000), message: `the studio ending by ${way.name}` });
      assert.equal(await noting.exitStatus(), GAVE_UP_STATUS);
    });
  });
}
