// The self-update in the real window against the local cloud stand-in, with
// a key and signatures made for the run: nothing offered, a package whose
// signature fails, and a verified package that is started as the installer
// while the application ends.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { binary, launchApp, makeHome, saveScreenshot, signIn, startFakeCloud, waitFor, windowsTitled } from "./lib/harness.mjs";

const SIGNATURE_FAILURE = "The update package signature could not be verified.";

/**
 * A key pair, and an installer that writes its arguments to `marker` and
 * ends; the comment lines after it make the package large enough for the
 * download to be watched.
 */
function makeRelease(folder, marker) {
  const publicKey = path.join(folder, "test.pub");
  const secretKey = path.join(folder, "test.key");
  execFileSync("minisign", ["-G", "-W", "-p", publicKey, "-s", secretKey], { stdio: "ignore" });
  const script = [
    "#!/bin/sh",
    `printf '%s\\n' "$@" > '${marker}.part' && mv '${marker}.part' '${marker}'`,
    "exit 0",
    "",
  ].join("\n");
  const padding = `#${"x".repeat(1022)}\n`.repeat(4096);
  const packagePath = path.join(folder, "zuvi-studio-0.1.71.run");
  writeFileSync(packagePath, script + padding);
  execFileSync("minisign", ["-S", "-s", secretKey, "-m", packagePath, "-x", `${packagePath}.minisig`, "-t", "ZUVI Studio 0.1.71"], {
    stdio: "ignore",
  });
  const bytes = readFileSync(packagePath);
  const corrupted = Buffer.from(bytes);
  corrupted[bytes.length - 2] ^= 0x01;
  return {
    publicKey: readFileSync(publicKey).toString("base64"),
    signature: readFileSync(`${packagePath}.minisig`).toString("base64"),
    bytes,
    corrupted,
  };
}

/**
 * Live processes (zombies left out) that run `executable` on this test's
 * display: other test files may run the same executable at the same time, each
 * on a display of its own, and a copy the application started would inherit
 * its display.
 */
function processesRunning(executable) {
  const found = [];
  const display = `DISPLAY=${process.env.DISPLAY}`;
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      if (/^[ZX]$/.test(stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3))) continue;
      if (readlinkSync(`/proc/${name}/exe`) !== executable) continue;
      if (readFileSync(`/proc/${name}/environ`, "utf8").split("\0").includes(display)) found.push(Number(name));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

describe("self-update", () => {
  let cloud;
  let home;
  let app;
  let driver;
  let release;
  let keys;
  let marker;
  let appPid;

  const text = (css) => driver.executeScript("return document.querySelector(arguments[0])?.textContent ?? null", css);
  const click = async (css) => (await driver.findElement(By.css(css))).click();
  const detailIs = (expected) =>
    waitFor(async () => (await text(".account-update-status")) === expected, { timeoutMs: 30000, message: `the detail line "${expected}"` });
  const shoot = async (name) => {
    await driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
    );
    await saveScreenshot(driver, name);
  };
  const offer = (url) => ({
    version: "0.1.71",
    notes: "A test release",
    pub_date: "2026-12-01T00:00:00Z",
    url,
    signature: release.signature,
  });
  /** The files of the update's download folder but its lock, which a download takes there: no lock, no download here to look at. */
  const cacheFiles = () => {
    const folder = path.join(home.env.XDG_DATA_HOME, "studio.zuvi.desktop", "studio-updates");
    const names = existsSync(folder) ? readdirSync(folder) : [];
    assert.ok(names.includes("download.lock"), `no download took its lock in ${folder}: ${JSON.stringify(names)}`);
    return names.filter((name) => name !== "download.lock");
  };

  before(async () => {
    keys = mkdtempSync(path.join(tmpdir(), "zuvi-e2e-update-"));
    marker = path.join(keys, "installer-ran");
    release = makeRelease(keys, marker);
    cloud = await startFakeCloud();
    home = makeHome();
    app = await launchApp({
      home,
      env: { ZUVI_API_BASE: cloud.base, ZUVI_UPDATE_BASE: cloud.base, ZUVI_UPDATE_PUBKEY: release.publicKey },
    });
    driver = app.driver;
    appPid = await waitFor(() => app.appPid(), { message: "the application's process" });
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    cloud?.stop();
    if (keys) rmSync(keys, { recursive: true, force: true });
  });

  it("says the studio is up to date when the server offers nothing", async () => {
    await signIn(driver);
    await click(".account-avatar");
    await detailIs("ZUVI Studio is up to date. Current version: 0.1.70.");
    assert.equal(await text(".account-update-action"), "Check for Updates");
    await shoot("update-up-to-date");

    const checks = await cloud.control("/__control/requests?path=/api/studio/updates/linux/x86_64/0.1.70");
    assert.equal(checks.length, 1);
    assert.match(checks[0].headers["x-zuvi-client-id"], /^studio-.+/);
    assert.equal(checks[0].headers["x-zuvi-update-channel"], "public");
    await click(".account-avatar");
  });

  // A valid JSON object holding an array nested 400,000 deep (800 KB, under
  // the reply cap) once brought the whole application down with the check.
  it("fails the check on a reply nested far too deep, says so, and keeps running", async () => {
    const depth = 400000;
    const reply = `{"version":"0.1.71","notes":"","pub_date":"","url":"${cloud.base}/media/p","signature":"c2ln","extra":${"[".repeat(depth)}${"]".repeat(depth)}}`;
    const endpoint = "/api/studio/updates/linux/x86_64/0.1.70";
    await cloud.control("/__control/knobs", {
      faults: [{ path: endpoint, times: 1, reply: { status: 200, raw: reply, contentType: "application/json" } }],
    });
    const asked = (await cloud.control(`/__control/requests?path=${endpoint}`)).length;
    await click(".account-avatar");
    await detailIs("Update check failed: the update server's answer is not a valid update description (not a JSON object).");
    assert.equal(await driver.executeScript("return document.querySelector('.account-update-status').classList.contains('error')"), true);
    assert.equal(await text(".status-bar .status-message"), "Update check failed");
    assert.equal((await cloud.control(`/__control/requests?path=${endpoint}`)).length, asked + 1, "the check reached the reply");
    await shoot("update-reply-too-deep");
    assert.deepEqual(processesRunning(realpathSync(binary)), [appPid], "the application runs on");
    await click(".account-avatar");
  });

  it("refuses a package whose signature does not verify, and keeps running", async () => {
    await cloud.control("/__control/media", { name: "corrupted.run", base64: release.corrupted.toString("base64") });
    await cloud.control("/__control/knobs", { update: offer(`${cloud.base}/media/corrupted.run`) });
    await click(".account-avatar");
    await detailIs("Update 0.1.71 is available. Current: 0.1.70.");
    assert.equal(await text(".account-update-action"), "Install Update");
    await shoot("update-available");

    await click(".account-update-action");
    await detailIs(SIGNATURE_FAILURE);
    assert.equal(await driver.executeScript("return document.querySelector('.account-update-status').classList.contains('error')"), true);
    assert.equal(await text(".status-bar .status-message"), "Update check failed");
    await shoot("update-signature-failed");

    assert.equal(existsSync(marker), false, "nothing was started");
    assert.deepEqual(cacheFiles(), [], "the refused package is not kept");
    assert.deepEqual(processesRunning(realpathSync(binary)), [appPid], "the application runs on");
    assert.equal(windowsTitled("ZUVI Studio").length, 1);
  });

  it("downloads and starts a verified package, then the application ends without a second copy", async () => {
    // The download stops after its first pieces until the test has seen it
    // running: however fast or slow the machine, the window is still there to
    // show its progress. The rest comes in pieces a tenth of a second apart,
    // in several steps. (The hold lasts a screenshot, far less than the
    // half minute a download waits for data before it gives up.)
    const pieceBytes = 128 * 1024;
    await cloud.control("/__control/media", {
      name: "zuvi-studio-0.1.71.run",
      base64: release.bytes.toString("base64"),
      pieceBytes,
      pauseMs: 100,
      holdAt: 4 * pieceBytes,
    });
    await cloud.control("/__control/knobs", { update: offer(`${cloud.base}/media/zuvi-studio-0.1.71.run`) });
    // After a failure the item checks again.
    await click(".account-update-action");
    await detailIs("Update 0.1.71 is available. Current: 0.1.70.");

    // The window ends moments after the installer starts, too soon to be
    // asked what it shows: the page reports each label of the item to the
    // cloud stand-in as it changes, and waits for the report to arrive.
    await driver.executeScript(
      `const base = arguments[0];
       let last = null;
       new MutationObserver(() => {
         const label = document.querySelector(".account-update-action")?.textContent ?? null;
         if (label === null || label === last) return;
         last = label;
         const request = new XMLHttpRequest();
         request.open("GET", base + "/e2e/update-label?text=" + encodeURIComponent(label), false);
         try { request.send(); } catch { /* logged all the same */ }
       }).observe(document.body, { subtree: true, childList: true, characterData: true });`,
      cloud.base,
    );
    await click(".account-update-action");
    await waitFor(async () => /^Downloading update \d+%$/.test((await text(".account-update-action")) ?? ""), {
      message: "the download's percentage",
    });
    await waitFor(async () => (await cloud.control("/__control/media/zuvi-studio-0.1.71.run/held")).waiting === 1, {
      message: "the download at its hold",
    });
    await shoot("update-downloading");
    const held = await cloud.control("/__control/media/zuvi-studio-0.1.71.run/release", {});
    assert.equal(held.waiting, 1, "the download waited at the hold while the window was shown");

    await waitFor(() => existsSync(marker), { timeoutMs: 30000, message: "the installer to run" });
    assert.equal(readFileSync(marker, "utf8"), "--passive\n");
    await waitFor(() => processesRunning(realpathSync(binary)).length === 0, { timeoutMs: 20000, message: "the application to end" });
    assert.equal(windowsTitled("ZUVI Studio").length, 0, "no window is left or opened again");

    const labels = (await cloud.control("/__control/requests?path=/e2e/update-label")).map((entry) =>
      new URLSearchParams(entry.query).get("text"),
    );
    assert.equal(labels[0], "Downloading update ");
    // The application ends as soon as the installer has started: on a busy
    // machine the page may still be painting earlier labels then, so the
    // closing ones are checked only when it got as far as showing them.
    const installing = labels.indexOf("Installing update");
    assert.ok(installing === -1 || installing === labels.length - 1, labels.join(" | "));
    const percentages = labels.slice(1, installing === -1 ? undefined : -1).map((label) => Number(/^Downloading update (\d+)%$/.exec(label)?.[1]));
    assert.ok(percentages.length >= 2, `several progress steps: ${labels.join(" | ")}`);
    assert.ok(percentages.every((value, index) => value >= 0 && value <= 100 && (index === 0 || value > percentages[index - 1])), labels.join(" | "));
    // The installing label follows the finished download: when the page got
    // as far as painting it, it painted the full percentage before it.
    if (installing !== -1) assert.equal(percentages.at(-1), 100);
  });
});

