// FFmpeg location, path setting and probe in the real window, under a fresh
// home: the status before anything is chosen, the system's FFmpeg chosen and
// stored, and the length of a file made with it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, invokeOkInPage, launchApp, makeHome, waitFor } from "./lib/harness.mjs";

describe("FFmpeg tool management", () => {
  let home;
  let app;
  let driver;

  const invoke = (command, args) => invokeOkInPage(driver, command, args);

  before(async () => {
    home = makeHome();
    // Only one folder of the search path holds an FFmpeg, so what is found is known.
    app = await launchApp({ home, env: { PATH: "/usr/local/bin:/usr/bin" } });
    driver = app.driver;
    await waitFor(() => driver.executeScript("return Boolean(window.__ZUVI_HOST__)"), { message: "the host bridge" });
  });

  after(async () => {
    await app?.quit();
    home?.remove();
  });

  it("reports no FFmpeg in use and the one found on the search path", async () => {
    assert.deepEqual(await invoke("ffmpeg_status", {}), {
      source: "none",
      path: null,
      version: null,
      downloaded: false,
      downloadBytes: 36842119,
      found: "/usr/bin/ffmpeg",
    });
  });

  it("verifies and stores the system's FFmpeg as the user's own", async () => {
    const status = await invoke("set_ffmpeg_path", { path: "/usr/bin/ffmpeg" });
    const reported = execFileSync("/usr/bin/ffmpeg", ["-hide_banner", "-version"], { encoding: "utf8" })
      .split("\n")[0]
      .split(" ")[2];
    assert.deepEqual(status, {
      source: "own",
      path: "/usr/bin/ffmpeg",
      version: reported,
      downloaded: false,
      downloadBytes: 36842119,
      found: null,
    });
    const settings = JSON.parse(readFileSync(path.join(home.env.XDG_CONFIG_HOME, "studio.zuvi.desktop", "settings.json"), "utf8"));
    assert.equal(settings.ffmpegPath, "/usr/bin/ffmpeg");
    assert.equal(settings.schemaVersion, "2.0");
  });

  it("answers the length of a media file", async () => {
    const wav = path.join(home.root, "Documents", "tone.wav");
    execFileSync("/usr/bin/ffmpeg", ["-hide_banner", "-v", "error", "-f", "lavfi", "-i", "sine=duration=2.25", "-ac", "1", wav]);
    assert.deepEqual(await invoke("probe_media", { path: wav }), { durationSeconds: 2.25 });
  });
});
