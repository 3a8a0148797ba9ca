// A new user's first session: the login screen, signing in with the demo
// account against the local cloud stand-in, the studio, closing the window
// (which saves the workspace session), and the next launch that goes
// straight back to the studio.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";

import {
  DEMO_EMAIL,
  DEMO_PASSWORD,
  launchApp,
  makeHome,
  nextFrame,
  saveScreenshot,
  startFakeCloud,
  waitFor,
  windowsTitled,
} from "./lib/harness.mjs";
import { goneAfter } from "./lib/nonEmpty.mjs";


/** Which screen fills the window, as the page shows it. */
async function currentScreen(driver) {
  return driver.executeScript(`
    if (document.querySelector(".studio-shell")) return "studio";
    if (document.querySelector(".login-panel")) return "login";
    if (document.querySelector(".loading-shell")) return "loading";
    return "none";`);
}

async function waitForScreen(driver, screen, timeoutMs = 20000) {
  await waitFor(async () => (await currentScreen(driver)) === screen, { timeoutMs, message: `the ${screen} screen` });
}

async function statusLine(driver) {
  return driver.executeScript(`return document.querySelector(".status-message")?.textContent ?? null`);
}

/**
 * Asks the window to close the way its close button does, then waits for it
 * to be gone. The request leaves the page just after the script has
 * answered, so that the driver's reply is not lost with the window.
 */
async function closeThroughPage(driver) {
  await goneAfter(
    () => windowsTitled("ZUVI Studio"),
    "the studio's window",
    () => driver.executeScript(`setTimeout(() => window.__ZUVI_HOST__.invoke("plugin:window|close").catch(() => undefined), 100); return null;`),
    { message: "the window to close" },
  );
}

describe("signing in and closing the studio", () => {
  let cloud;
  let home;
  let sessionFile;
  // Every launch, so that a failing test leaves no driver behind.
  const apps = [];

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    sessionFile = path.join(home.env.XDG_CONFIG_HOME, "studio.zuvi.desktop", "workspace-session.json");
  });

  after(async () => {
    for (const app of apps) await app.quit();
    cloud?.stop();
    home?.remove();
  });

  const launch = async () => {
    const app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    apps.push(app);
    return app.driver;
  };

  const quitLatest = () => apps.at(-1)?.quit();

  /** The session file as the last complete write left it (writes replace it whole), or null. */
  const readSession = () => (existsSync(sessionFile) ? JSON.parse(readFileSync(sessionFile, "utf8")) : null);
  /** The definitions of the nodes of the session's first workflow, which must hold its graph's node list. */
  const nodeDefinitionsOf = (session) => {
    const nodes = session.workflows[0].graph?.nodes;
    assert.ok(Array.isArray(nodes), `no node list in the session's first workflow: ${JSON.stringify(session.workflows[0]).slice(0, 300)}`);
    return nodes.map((node) => node.definitionId);
  };

  it("closes at once from the login screen and writes no session", async () => {
    const driver = await launch();
    await waitForScreen(driver, "login");
    await closeThroughPage(driver);
    await quitLatest();
    assert.equal(existsSync(sessionFile), false, "no session file after closing on the login screen");
  });

  it("signs the demo account in through the form, reaches the studio, autosaves, and writes the session on close", async () => {
    const driver = await launch();
    await waitForScreen(driver, "login");
    // The host hands a close request to the page's listeners in the order
    // they came, so this one, made before the studio's own, edits the
    // workflow at the very moment of the request: the studio's close then
    // writes a session that no earlier write can have held.
    const listening = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      window.__ZUVI_HOST__.listen("window:close-requested", () => {
        // A failed edit shows as the node missing from the file.
        window.__ZUVI_TEST__.call("workflow.addNode", "text_input").catch(() => undefined);
      }).then(() => done(true), (error) => done(String(error)));`);
    assert.equal(listening, true);
    // The picture lags the page by a frame or two.
    await sleep(500);
    await saveScreenshot(driver, "signin-login");

    await driver.findElement(By.css(".login-form input[type=email]")).sendKeys(DEMO_EMAIL);
    await driver.findElement(By.css(".login-form input[type=password]")).sendKeys(DEMO_PASSWORD);
    await driver.findElement(By.css(".login-form button[type=submit]")).click();
    await waitForScreen(driver, "studio");
    // The autosave writes while the studio is shown, however soon that comes.
    const autosaved = await waitFor(() => readSession(), { timeoutMs: 20000, message: "the autosave's first write" });
    assert.equal(autosaved.workflows.length, 1);
    assert.deepEqual(nodeDefinitionsOf(autosaved), []);

    const [login] = await cloud.control("/__control/requests?path=/auth/login&method=POST");
    assert.equal(login?.method, "POST");
    assert.equal(login?.body?.email, DEMO_EMAIL);

    await closeThroughPage(driver);
    await quitLatest();
    const session = readSession();
    assert.ok(session, `${sessionFile} after the close`);
    assert.equal(session.kind, "zuvi-studio.workspace-session");
    assert.equal(session.schemaVersion, "1.0");
    assert.equal(session.workflows.length, 1);
    assert.equal(session.activeWorkflowId, session.workflows[0].id);
    assert.equal(session.workflows[0].id, autosaved.workflows[0].id);
    // The edit's own autosave was still 600 ms away when the close flushed,
    // and the flush drops it: only the close can have written the node.
    assert.deepEqual(nodeDefinitionsOf(session), ["zuvi.text.input"], "the node added as the close was asked for");
    assert.equal(existsSync(`${sessionFile}.tmp`), false, "no temporary file left behind");
  });

  it("opens the studio on the next launch without the login screen, with the workspace restored", async () => {
    const written = JSON.parse(readFileSync(sessionFile, "utf8"));
    const driver = await launch();
    const seen = new Set();
    await waitFor(
      async () => {
        const screen = await currentScreen(driver);
        seen.add(screen);
        return screen === "studio";
      },
      { timeoutMs: 20000, intervalMs: 50, message: "the studio" },
    );
    assert.equal(seen.has("login"), false, `screens seen: ${[...seen].join(", ")}`);
    await waitFor(async () => (await statusLine(driver)) === "Previous workspace restored", {
      message: "the restored status",
    });

    const account = await driver.executeScript(`return document.querySelector(".account-summary")?.textContent ?? ""`);
    assert.match(account, /Demo Creator/);
    const credits = await driver.executeScript(`return new Intl.NumberFormat().format(2480)`);
    assert.ok(account.includes(`${credits} credits`), `credits in ${account}`);
    // The service state comes from the stand-in's worker status.
    await waitFor(
      async () => driver.executeScript(`return !document.querySelector(".status-service")?.classList.contains("connecting")`),
      { message: "the service state" },
    );
    // Let the workbench, fonts and icons settle before the picture is taken.
    await sleep(500);
    await saveScreenshot(driver, "signin-studio");

    await driver.findElement(By.css(".account-avatar")).click();
    await waitFor(async () => (await driver.findElements(By.css(".account-menu"))).length === 1, { message: "the account menu" });
    await nextFrame(driver);
    await saveScreenshot(driver, "signin-account-menu");
    const menuText = await driver.executeScript(`return document.querySelector(".account-menu")?.textContent ?? ""`);
    for (const text of ["Demo Creator", DEMO_EMAIL, "Recharge", "Settings", "Log Out"]) {
      assert.ok(menuText.includes(text), `${text} in the account menu: ${menuText}`);
    }
    await driver.findElement(By.css(".status-message")).click();
    await waitFor(async () => (await driver.findElements(By.css(".account-menu"))).length === 0, {
      message: "the account menu to close",
    });

    const tabTitles = await driver.executeScript(
      `return [...document.querySelectorAll(".flexlayout__tab_button_content")].map((element) => element.textContent)`,
    );
    assert.ok(tabTitles.includes(written.workflows[0].title), `workflow tab among ${tabTitles.join(", ")}`);
  });
});
