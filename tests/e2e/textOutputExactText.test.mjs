// A text output's box keeps exactly what a person typed: a newline at the
// end, blanks at the start, or nothing at all once the box is emptied. Typed
// through the window and the box left, the file, its metadata document, the
// session and the box hold that text, and the session no longer marks the
// edit as missing from the file. A start on a session that still marks the
// edits (a studio that died before writing them) writes each text exactly.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { Key } from "selenium-webdriver";
import { hangBoundMs, launchSignedIn, makeHome, openPackageFromToolbar, saveScreenshot, startFakeCloud, waitFor } from "./lib/harness.mjs";
import { documentText, placeCanvas, sessionFileOf, sessionRecord, shownTextBox, textOutputPackage } from "./lib/textOutputs.mjs";

/** What each box gets typed into it, in place of its whole text. */
const TYPED = [
  { nodeId: "plain", text: "Hello" },
  { nodeId: "newline", text: "Hello\n" },
  { nodeId: "leading", text: "  Hello" },
  { nodeId: "emptied", text: "" },
];

/** One text node per row, two by two, each showing a text the service made, its language beside it. */
const OUTPUTS = TYPED.map(({ nodeId }, index) => ({
  nodeId,
  id: `out-${nodeId}`,
  name: `${nodeId}.txt`,
  text: "Generated story",
  metadata: { outputText: "Generated story", resultPayload: { outputLanguage: "en", outputText: "Generated story" } },
  x: (index % 2) * 380,
  y: Math.floor(index / 2) * 420,
}));

/** The canvas's view of the four nodes. */
const VIEWPORT = { x: 20, y: 20, zoom: 0.75 };

/** The keys that type `text` into a box: Enter for each line's end. */
const keysOf = (text) => text.split("\n").flatMap((line, index) => (index === 0 ? [line] : [Key.ENTER, line])).filter((key) => key !== "");

describe("the exact text typed into a text output's box", () => {
  let cloud;
  let home;
  let app;
  let fixture;

  /** Launches the studio in the test's home; a relaunch may find the sign-in kept. */
  const launch = async () => {
    app = await launchSignedIn({ home, env: { ZUVI_API_BASE: cloud.base } });
  };

  /** The drawn box of node `nodeId` once it shows `text`; the error says what it showed. */
  const boxShowing = async (nodeId, text, what) => {
    let shown = null;
    return waitFor(
      async () => {
        const box = await app.driver.executeScript(shownTextBox(nodeId));
        shown = box === null ? null : await box.getAttribute("value");
        return shown === text ? box : null;
      },
      { timeoutMs: hangBoundMs(20000), message: what },
    ).catch((error) => {
      throw new Error(`${error.message}; it shows ${JSON.stringify(shown)}, not ${JSON.stringify(text)}`);
    });
  };

  /** Waits until the file, the metadata document and the session hold each row's text, and the session marks none as unwritten. */
  const everywhereExactly = async (when) => {
    for (const { nodeId, text } of TYPED) {
      const files = fixture.outputs[`out-${nodeId}`];
      let held = {};
      await waitFor(
        () => {
          const record = sessionRecord(home, `out-${nodeId}`);
          held = { file: readFileSync(files.text, "utf8"), document: documentText(files.metadata), session: record?.metadata?.outputText, marked: record?.editUnwritten };
          return held.file === text && held.document === text && held.session === text && held.marked === undefined;
        },
        { timeoutMs: hangBoundMs(15000), message: `${JSON.stringify(text)} ${when}` },
      ).catch((error) => {
        throw new Error(`${error.message}; held ${JSON.stringify(held)}`);
      });
    }
  };

  before(async () => {
    cloud = await startFakeCloud();
    home = makeHome();
    fixture = textOutputPackage(path.join(home.root, "Shared", "Exact"), "Exact", OUTPUTS);
    await launch();
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    await cloud?.stop();
  });

  it("is what the file, its metadata document, the session and the box hold once the box is left, and what a start writes of a session's unwritten edit", async () => {
    const { driver } = app;
    await waitFor(() => driver.executeScript("return !!document.querySelector('.canvas-shell[data-canvas-ready]')"), {
      timeoutMs: hangBoundMs(25000),
      message: "the graph canvas",
    });
    await openPackageFromToolbar(driver, fixture.file);

    for (const { nodeId, text } of TYPED) {
      // The box takes the output's text from the outputs store, which may reach it after the node is drawn.
      const box = await boxShowing(nodeId, "Generated story", `the box of ${nodeId} holding its output's text`);
      await waitFor(
        async () => {
          // Where every box is in view, none under the minimap.
          await placeCanvas(driver, nodeId, VIEWPORT);
          await box.click();
          return driver.executeScript("return document.activeElement === arguments[0]", box);
        },
        { timeoutMs: hangBoundMs(15000), message: `the box of ${nodeId} focused` },
      );
      // The whole text selected, then typed over; an emptied box is its text deleted.
      await box.sendKeys(Key.chord(Key.CONTROL, "a"));
      await box.sendKeys(...(text === "" ? [Key.BACK_SPACE] : keysOf(text)));
      await box.sendKeys(Key.TAB);
      await waitFor(() => driver.executeScript("return document.activeElement !== arguments[0]", box), { message: `the box of ${nodeId} left` });
      await boxShowing(nodeId, text, `the box of ${nodeId} left holding what was typed`);
    }
    await saveScreenshot(driver, "text-output-exact-typed");
    await everywhereExactly("in the file, the document and the session, unmarked, once its box was left");

    // As a studio that died after its session's write and before the files' leaves them.
    await app.quit();
    app = undefined;
    const session = JSON.parse(readFileSync(sessionFileOf(home), "utf8"));
    for (const record of session.assets) if (record.id.startsWith("out-")) record.editUnwritten = true;
    writeFileSync(sessionFileOf(home), JSON.stringify(session));
    for (const { text, metadata } of Object.values(fixture.outputs)) {
      writeFileSync(text, "Generated story");
      writeFileSync(metadata, JSON.stringify({ kind: "zuvi-studio.output-metadata", schemaVersion: "1.0", asset: {} }));
    }

    await launch();
    for (const { nodeId, text } of TYPED) await boxShowing(nodeId, text, `the box of ${nodeId} after the start`);
    await everywhereExactly("written again by the start from the session's unwritten edit");
    await saveScreenshot(app.driver, "text-output-exact-restored");
  });
});
