// A person typing into a node's prompt without ever pausing as long as the
// workspace autosave's quiet time: the session file on disk keeps up while
// the keys still come, and a studio killed mid-word, with no chance to write
// on closing, comes back with what the file held, which is no more than a
// few seconds behind the last key.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, it } from "node:test";
import { launchSignedIn, makeHome, saveScreenshot, startFakeCloud, waitFor } from "./lib/harness.mjs";
import { withCleanup } from "./lib/cleanup.mjs";
import { startKeyStream } from "./lib/keyStream.mjs";
import { addTextInputNode, drawnPrompt, focusDrawnPrompt } from "./lib/nodePrompt.mjs";
import { sessionFileOf } from "./lib/textOutputs.mjs";

/** One key every this often: well inside the autosave's quiet time of 600 ms. */
const KEY_EVERY_MS = 125;
/** How far the file may be behind the keys: the autosave's bound of 2 s, and a margin. */
const BEHIND_MS = 3000;
/** How long the look at the file while the keys come may wait for it beyond BEHIND_MS. */
const LOOK_MARGIN_MS = 2500;
/** The keys in the box before the look at the file, and again after it before the kill. */
const KEYS_BEFORE_LOOK = 16;
const KEYS_AFTER_LOOK = 16;

describe("the workspace session under a stream of keys", () => {
  let cloud;
  let home;
  let app;
  let sessionFile;

  /** Launches the studio in the test's home; a relaunch may find the sign-in kept. */
  const launch = async () => {
    app = await launchSignedIn({ home, env: { ZUVI_API_BASE: cloud.base } });
  };

  /** The node's prompt in the active workflow of the session file; null when the file or the node is not there. */
  const promptOnDisk = (nodeId) => {
    let session;
    try {
      session = JSON.parse(readFileSync(sessionFile, "utf8"));
    } catch {
      return null;
    }
    const workflow = session.workflows?.find((each) => each.id === session.activeWorkflowId);
    const node = workflow?.graph?.nodes?.find((each) => each.id === nodeId);
    return node === undefined ? null : (node.parameters?.prompt ?? "");
  };

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    sessionFile = sessionFileOf(home);
    await launch();
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    await cloud?.stop();
  });

  it("keeps the file within seconds of the keys while they come, and a studio killed mid-stream comes back with what it held", async () => {
    const driver = app.driver;
    await waitFor(() => driver.executeScript("return !!document.querySelector('.canvas-shell[data-canvas-ready]')"), {
      timeoutMs: 25000,
      message: "the graph canvas",
    });
    const nodeId = await addTextInputNode(driver);
    await waitFor(() => promptOnDisk(nodeId) === "", { message: "the new node, with an empty prompt, in the session file" });
    await focusDrawnPrompt(driver, nodeId);

    const { typed, done: typing, stop, keysIn, kill, typedBy, allTyped } = startKeyStream(driver, { everyMs: KEY_EVERY_MS });

    // A failed check ends the stream too, before the driver's session goes.
    const killed = await withCleanup(
      async () => {
        // While the keys come: once they have come for as long as the file
        // may lag behind them, the file holds what was typed that long before.
        const before = await keysIn(KEYS_BEFORE_LOOK);
        await sleep(Math.max(0, before.in + BEHIND_MS - Date.now()));
        const wanted = typedBy(Date.now() - BEHIND_MS);
        const seen = await waitFor(
          () => {
            const prompt = promptOnDisk(nodeId);
            return prompt !== null && prompt.length >= wanted.length ? prompt : null;
          },
          {
            timeoutMs: LOOK_MARGIN_MS,
            intervalMs: 50,
            message: `the session file holding ${JSON.stringify(wanted)}, typed 3 s before the look, while the keys come`,
          },
        );
        assert.ok(seen.startsWith(wanted) && allTyped().startsWith(seen), `the session file's prompt ${JSON.stringify(seen)} against the keys ${JSON.stringify(allTyped())}`);

        // More keys, and as long again; then killed mid-stream: nothing is written on closing.
        const last = await keysIn(typed.length + KEYS_AFTER_LOOK);
        await sleep(Math.max(0, last.in + BEHIND_MS - Date.now()));
        return kill(app.appPid());
      },
      async () => {
        stop();
        await typing;
      },
    );

    const gaps = typed.slice(1).map((key, index) => key.sent - typed[index].sent);
    const stream = `${typed.length} keys over ${killed - typed[0].in} ms, the longest gap between two ${Math.max(...gaps)} ms`;
    const held = promptOnDisk(nodeId);
    const floor = typedBy(killed - BEHIND_MS);
    assert.ok(held !== null && allTyped().startsWith(held), `the session file's prompt ${JSON.stringify(held)} is what was typed (${JSON.stringify(allTyped())})`);
    assert.ok(held.length >= floor.length, `the session file holds ${JSON.stringify(held)}, less than ${JSON.stringify(floor)} typed 3 s before the kill (${stream})`);
    console.log(`${stream}; the session file held ${held.length} of ${allTyped().length} characters`);
    await app.quit();

    await launch();
    let shown = null;
    await waitFor(
      async () => {
        shown = await app.driver.executeScript(`return (() => { ${drawnPrompt(nodeId)} })()?.value ?? null;`);
        return shown === held;
      },
      { timeoutMs: 30000, message: "the node's prompt box after the restart" },
    ).catch((error) => {
      throw new Error(`${error.message}; it shows ${JSON.stringify(shown)}, the session file held ${JSON.stringify(held)}`);
    });
    await saveScreenshot(app.driver, "session-autosave-restored");
  });
});
