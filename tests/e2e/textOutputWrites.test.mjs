// An edited text output reaches its file however the window goes: closed by
// the window manager (Alt+F4) right after the keys, with the box still
// holding the focus, the file and its metadata document hold the edit once
// the studio has ended, and the session it leaves says the file holds it (a
// record still marked unwritten would be written over the file at the next
// start); killed outright while the keys still come, the file
// is no more than a few seconds behind the last key.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { afterEach, describe, it } from "node:test";
import { Key } from "selenium-webdriver";
import { closeByWindowManager, saveScreenshot, startSignedInStudio, waitFor, watchPageKeys, windowsTitled } from "./lib/harness.mjs";
import { withCleanup } from "./lib/cleanup.mjs";
import { startKeyStream } from "./lib/keyStream.mjs";
import { STORY, documentText, openTextOutputBox, sessionRecord } from "./lib/textOutputs.mjs";

/** One key every this often: well inside the writes' quiet time of 600 ms, so only their bound writes. */
const KEY_EVERY_MS = 125;
/** How far the file may be behind the keys: the bound of 2 s, and a margin. */
const BEHIND_MS = 3000;
/** The keys the file must hold once the studio is killed: in the box at least BEHIND_MS before the kill. */
const KEYS_BEFORE_KILL = 16;

describe("an edited text output on the ways out of the window", () => {
  let studio;

  afterEach(async () => {
    await studio?.stop();
    studio = undefined;
  });

  /** A signed-in studio with the package open and the text box focused, the caret after the story. */
  async function studioWithFocusedBox(name) {
    studio = await startSignedInStudio();
    const { driver } = studio;
    const { fixture, box } = await openTextOutputBox(driver, path.join(studio.home.root, "Shared", name));
    await waitFor(
      async () => {
        await box.click();
        await box.sendKeys(Key.END);
        return driver.executeScript("return document.activeElement?.classList.contains('graph-node-text-box') === true");
      },
      { message: "the text box focused" },
    );
    return { driver, fixture, box };
  }

  it("closed by the window manager right after the keys, holds the edit in the file, its metadata document and the session", async () => {
    const { fixture, box } = await studioWithFocusedBox("Closed");
    const [window] = windowsTitled("ZUVI Studio", { onlyVisible: true });
    assert.ok(window, "the studio's window");
    const pid = studio.app.appPid();
    const edited = `${STORY} The end.`;
    const pageKeys = await watchPageKeys(studio.driver);
    await box.sendKeys(" The end.");
    // At once: well inside the pause after which the keys are written anyway.
    await closeByWindowManager(window, pid, { pageKeys });
    assert.equal(readFileSync(fixture.text, "utf8"), edited, "the text file after the studio ended");
    assert.equal(documentText(fixture.metadata), edited, "the metadata document after the studio ended");
    const record = sessionRecord(studio.home, "out-text");
    assert.equal(record?.metadata?.outputText, edited, "the session's record of the output after the studio ended");
    assert.equal(record.editUnwritten, undefined, "the session's record still marked as not written to its file");
  });

  it("killed while the keys come, holds in its file what was typed 3 s before", async () => {
    const { driver, fixture } = await studioWithFocusedBox("Killed");
    // Before the keys: a picture taken while they come would hold them back.
    await saveScreenshot(driver, "text-output-focused");
    const { typed, done: typing, stop, keysIn, kill, typedBy, allTyped } = startKeyStream(driver, { everyMs: KEY_EVERY_MS, initial: STORY });

    // The keys the file must hold, then as long again as the file may lag
    // behind them, the keys still coming; then the kill, mid-stream.
    const killed = await withCleanup(
      async () => {
        const needed = await keysIn(KEYS_BEFORE_KILL);
        await sleep(Math.max(0, needed.in + BEHIND_MS - Date.now()));
        return kill(studio.app.appPid());
      },
      async () => {
        stop();
        await typing;
      },
    );

    const stream = `${typed.length} keys over ${killed - typed[0].in} ms`;
    const floor = typedBy(killed - BEHIND_MS);
    const held = readFileSync(fixture.text, "utf8");
    assert.ok(allTyped().startsWith(held), `the file holds ${JSON.stringify(held)}, which is not what was typed (${JSON.stringify(allTyped())})`);
    assert.ok(held.length >= floor.length, `the file holds ${JSON.stringify(held)}, less than ${JSON.stringify(floor)} typed 3 s before the kill (${stream})`);
    const document = documentText(fixture.metadata);
    assert.ok(document !== null && allTyped().startsWith(document), `the metadata document holds ${JSON.stringify(document)}`);
    assert.ok(document.length >= floor.length, `the metadata document holds ${JSON.stringify(document)}, less than typed 3 s before the kill (${stream})`);
    console.log(`${stream}; the file held ${held.length - STORY.length} of ${allTyped().length - STORY.length} typed characters`);
  });
});
