// The harness's close of the studio's window by the window manager's keys:
// the studio ends once the window manager has asked its window to close, and
// a window that gets the keys itself, as plain keys, is named as such when
// it happens, instead of the wait for the end running out: shown here with
// keys the window manager does not take (Alt+F5).
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { closeByWindowManager, launchApp, makeHome, waitFor, watchPageKeys, windowsTitled } from "./lib/harness.mjs";
import { isLive } from "./lib/processes.mjs";

describe("closing the studio's window by the window manager's keys", () => {
  let home;
  let app;

  before(async () => {
    home = makeHome();
    app = await launchApp({ home });
    await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
  });

  after(async () => {
    await app?.quit();
    home?.remove();
  });

  const studioWindow = () => {
    const [window] = windowsTitled("ZUVI Studio", { onlyVisible: true });
    assert.ok(window, "the studio's window");
    return window;
  };

  it("names keys the window got as plain keys, which ask for no close", async () => {
    const pageKeys = await watchPageKeys(app.driver);
    await assert.rejects(
      closeByWindowManager(studioWindow(), app.appPid(), { pageKeys, keys: { sent: "alt+F5", seen: "Alt+F5" } }),
      /^Error: the window got Alt\+F5 as plain keys \(its page had keydown (.+, )?Alt\+F5\): the window manager asked for no close$/,
    );
    assert.ok(isLive(app.appPid()), "the studio lives on");
  });

  it("ends the studio with the window manager's Alt+F4", async () => {
    const pid = app.appPid();
    const pageKeys = await watchPageKeys(app.driver);
    await closeByWindowManager(studioWindow(), pid, { pageKeys });
    assert.ok(!isLive(pid), "the studio ended");
  });
});
