// Local media through the asset server, native dialogs and known folders, in
// the real window.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, launchApp, makeHome, pageProcessesOf, playToMiddle, saveScreenshot, waitFor } from "./lib/harness.mjs";
import { nonEmpty } from "./lib/nonEmpty.mjs";

describe("local media and host services", () => {
  let home;
  let app;
  let clip;
  let picture;

  before(async () => {
    home = makeHome();
    const media = path.join(home.root, "Documents", "Trip", "outputs");
    mkdirSync(media, { recursive: true });
    clip = path.join(media, "clip one.mp4");
    picture = path.join(media, "still.png");
    execFileSync("ffmpeg", [
      "-y", "-hide_banner", "-loglevel", "error",
      "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
      "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
      "-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", clip,
    ]);
    execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
      "testsrc=size=160x90", "-frames:v", "1", picture]);
    writeFileSync(path.join(home.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');
    app = await launchApp({ home });
    await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
  });

  after(async () => {
    await app?.quit();
    home?.remove();
  });

  it("plays an H.264/AAC clip through its asset URL and seeks to its middle", async () => {
    const result = await playToMiddle(app.driver, clip);
    assert.equal(result.error, undefined, JSON.stringify(result));
    assert.match(result.url, /^http:\/\/asset\.localhost:\d+\/[0-9a-f]{64}\//);
    assert.ok(result.url.includes("clip%20one.mp4"), result.url);
    assert.ok(Math.abs(result.duration - 4) < 0.3, `duration ${result.duration}`);
    assert.ok(Math.abs(result.time - result.duration / 2) < 0.6, `seeked to ${result.time}`);
    // The clip's sound went to the engine's silent sink: no sound server's or
    // device's output was even tried in the tests' desktop. Only page
    // processes found under the studio's own can tell.
    const studio = app.appPid();
    const pages = nonEmpty(pageProcessesOf(studio), `the web engine's page processes under the studio's process ${studio}`);
    const outputs = pages.flatMap((pid) =>
      readFileSync(`/proc/${pid}/maps`, "utf8").match(/\S*libgst(pulseaudio|pipewire|jack|alsa|oss4|ossaudio|openal)\.so/g) ?? [],
    );
    assert.deepEqual([...new Set(outputs)], []);
  });

  it("shows an image in an img element", async () => {
    const size = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const img = document.createElement("img");
      img.onload = () => done({ width: img.naturalWidth, height: img.naturalHeight });
      img.onerror = () => done({ error: "could not load" });
      img.src = window.__ZUVI_HOST__.toAssetUrl(arguments[0]);
      document.body.appendChild(img);
    `, picture);
    assert.deepEqual(size, { width: 160, height: 90 });
    await saveScreenshot(app.driver, "assets-media");
  });

  it("answers a message dialog with the pressed button's label", async () => {
    await invokeInPage(app.driver, "__test_dialog_answers", { answers: ["Delete"] });
    const reply = await invokeInPage(app.driver, "plugin:dialog|message", {
      title: "Delete Output",
      message: 'Delete output "a.png"? This cannot be undone.',
      kind: "warning",
      buttons: ["Delete", "Cancel"],
    });
    assert.deepEqual(reply, { ok: true, value: "Delete" });
    const shown = await invokeInPage(app.driver, "__test_dialogs_shown", {});
    assert.equal(shown.value.at(-1).args.title, "Delete Output");
  });

  it("resolves the Documents folder to the XDG documents folder", async () => {
    const reply = await invokeInPage(app.driver, "plugin:path|resolve_directory", { directory: "document" });
    assert.deepEqual(reply, { ok: true, value: path.join(home.root, "Documents") });
  });
});
