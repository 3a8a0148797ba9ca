// A new user's first hour against the local stand-in, started as
// scripts/run.sh starts it: its state and cache folders under the user's own
// (here a fresh home), the machine's ffmpeg served as the managed download
// over https, and the application pointed at it for the API, the update
// check and the FFmpeg download, with that package's digest. The account
// menu reports no update without moving its entries; Studio's copy of FFmpeg
// downloads, passes the digest check and installs; and after both the
// application and the stand-in restart, the user is still signed in.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, realpathSync, statSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { FFMPEG_DOWNLOAD_PATH } from "../fake-cloud/routes/tools.mjs";
import { launchApp, makeHome, screenshotter, signIn, startFakeCloud, waitFor } from "./lib/harness.mjs";

describe("a new user's first hour", () => {
  let home;
  let stateDir;
  let cacheDir;
  let cloud;
  let app;
  let driver;

  const run = (script, ...args) => driver.executeScript(script, ...args);
  // The driver changes when the application restarts.
  const shoot = (name) => screenshotter(driver)(name);

  /** The stand-in as run.sh starts it, and the application pointed at it as run.sh points it. */
  const startStandIn = () => startFakeCloud({ https: true, stateDir, cacheDir });
  const launch = () =>
    launchApp({
      home,
      env: {
        ZUVI_API_BASE: cloud.base,
        ZUVI_UPDATE_BASE: cloud.base,
        ZUVI_FFMPEG_BASE: cloud.https.url,
        // What run.sh configures its build with; a test build takes them from here.
        ZUVI_FFMPEG_SHA256: cloud.ffmpeg.sha256,
        ZUVI_TEST_CA_FILE: cloud.https.caFile,
      },
    });
  const requests = async (pathname) => (await fetch(`${cloud.base}/__control/requests?path=${encodeURIComponent(pathname)}`)).json();

  before(async () => {
    home = makeHome();
    stateDir = path.join(home.root, ".local/state/zuvi-studio/fake-cloud");
    cacheDir = path.join(home.env.XDG_CACHE_HOME, "zuvi-studio/fake-cloud");
    cloud = await startStandIn();
    app = await launch();
    driver = app.driver;
  });

  after(async () => {
    await app?.quit();
    await cloud?.stop();
    home?.remove();
  });

  it("serves the machine's ffmpeg as the download, with its real size and digest", () => {
    const served = readFileSync(cloud.ffmpeg.path);
    assert.equal(served.length, cloud.ffmpeg.size);
    assert.equal(statSync(cloud.ffmpeg.path).mtimeMs, 0, "a fixed modification time");
    const system = readFileSync(realpathSync(execFileSync("sh", ["-c", "command -v ffmpeg"], { encoding: "utf8" }).trim()));
    assert.ok(execFileSync("gzip", ["-dc", cloud.ffmpeg.path], { maxBuffer: 1 << 30 }).equals(system), "the package holds the system's ffmpeg");
    assert.ok(cloud.https.caFile.startsWith(stateDir), "the certificate is kept in the state folder");
  });

  it("signs in and reports no update from the stand-in, the menu's entries staying put", async () => {
    await signIn(driver);
    // Opened by a click in the page, whose render is done when click() returns:
    // the check is under way and its status line not yet answered.
    const atOpen = await run(`
      document.querySelector(".account-avatar").click();
      const settings = document.querySelector(".account-settings");
      return { top: settings.getBoundingClientRect().top, line: document.querySelector(".account-update-status")?.textContent ?? null };`);
    assert.equal(atOpen.line, "\u00a0", "the status line is there at open, empty, its room kept for the answer");
    const answered = await waitFor(
      () =>
        run(`const line = document.querySelector(".account-update-status");
          return line && line.textContent.trim() !== "" ? { text: line.textContent, error: line.classList.contains("error"), top: document.querySelector(".account-settings").getBoundingClientRect().top } : null;`),
      { message: "the update check's answer" },
    );
    assert.deepEqual(answered, { text: "ZUVI Studio is up to date. Current version: 0.1.70.", error: false, top: atOpen.top });
    assert.equal((await requests("/api/studio/updates/linux/x86_64/0.1.70")).length, 1);
    await shoot("first-hour-account-menu");
    await run(`document.querySelector(".account-avatar").click();`);
  });

  it("downloads FFmpeg from the stand-in, checks its digest and installs it", async () => {
    await run("window.dispatchEvent(new CustomEvent('zuvi-studio:settings-open', { detail: 'storage' }))");
    const setUp = await waitFor(
      () => run(`return [...document.querySelectorAll(".ffmpeg-settings button")].find((button) => button.textContent === "Set Up…") ?? null`),
      { message: "the FFmpeg section" },
    );
    await setUp.click();
    const download = await waitFor(
      () => run(`return [...document.querySelectorAll(".ffmpeg-setup footer button")].find((button) => button.textContent.startsWith("Download")) ?? null`),
      { message: "the Download button" },
    );
    await download.click();
    const inUse = await waitFor(
      () => run(`const row = document.querySelector(".ffmpeg-setup dd");
        return row?.querySelector("strong")?.textContent === "Studio's Copy" ? { version: row.querySelector("small")?.textContent, path: row.querySelector("code")?.textContent } : null`),
      { timeoutMs: 60000, message: "Studio's copy in use" },
    );
    const managed = path.join(home.env.XDG_DATA_HOME, "studio.zuvi.desktop", "tools", "ffmpeg", "8.1.1", "ffmpeg");
    assert.deepEqual(inUse, { version: "8.1.1", path: managed });
    assert.equal(await run(`return document.querySelector(".ffmpeg-setup .timeline-export-notice")?.textContent ?? null`), null);
    assert.equal(statSync(managed).mode & 0o777, 0o755);
    assert.match(execFileSync(managed, ["-version"], { encoding: "utf8" }), /^ffmpeg version /);
    const fetched = await requests(FFMPEG_DOWNLOAD_PATH);
    assert.ok(fetched.length >= 1 && fetched.every((entry) => entry.method === "GET"), JSON.stringify(fetched));
    await shoot("first-hour-ffmpeg-installed");
  });

  it("is still signed in after the application and the stand-in restart", async () => {
    await app.quit();
    app = null;
    await cloud.stop();
    cloud = await startStandIn();
    app = await launch();
    driver = app.driver;
    const screen = await waitFor(
      () => run(`if (document.querySelector(".studio-shell .account-avatar")) return "studio";
        return document.querySelector("input[type=email]") ? "login" : null;`),
      { timeoutMs: 30000, message: "the studio or the login screen" },
    );
    assert.equal(screen, "studio", "the saved sign-in was accepted by the restarted stand-in");
    assert.equal(await run(`return document.querySelector(".account-name")?.textContent`), "Demo Creator");
    const profiles = await requests("/user/profile");
    assert.ok(profiles.length >= 1, "the profile was asked of the new stand-in");
    assert.equal((await requests("/auth/login")).length, 0, "no new sign-in");
    assert.equal((await requests("/auth/refresh")).length, 0, "the stored access token itself still works");
    await shoot("first-hour-restarted-signed-in");
  });
});
