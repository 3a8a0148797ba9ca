// The keys typed just before the window closes reach what the close writes.
// The window hands its page the keys one at a time, each once the page has
// finished with the one before, while the window manager's close request
// reaches the page at once: keys typed on the display's keyboard (not the
// driver's, which waits for each key) and the close right after them, and
// every key is in the output's file, its metadata document and the session,
// or in the node's prompt in the session. The close request says how many
// keys the window handed the page, and the page counts those it had: both
// counts agree for the keys a person types, input method compositions and
// keys the page leaves to the window among them.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, afterEach, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { closeByWindowManager, hangBoundMs, launchApp, makeHome, startSignedInStudio, waitFor, watchPageKeys, windowsTitled } from "./lib/harness.mjs";
import { addTextInputNode, focusDrawnPrompt } from "./lib/nodePrompt.mjs";
import { STORY, documentText, openTextOutputBox, sessionFileOf, sessionRecord } from "./lib/textOutputs.mjs";

/** As fast as a quick typist, and faster than a busy page takes the keys. */
const KEY_EVERY_MS = 8;
const SENTENCE = "The keeper slept at dawn, and woke at noon.";
/** A key the login screen does nothing with. */
const AFTER_CLOSE = "F2";

const studioWindow = () => {
  const [window] = windowsTitled("ZUVI Studio", { onlyVisible: true });
  assert.ok(window, "the studio's window");
  return window;
};

/** Types `text` on the display's keyboard into the focused box of the studio's `window`. */
const typeOnKeyboard = (window, text) =>
  execFileSync("xdotool", ["windowactivate", "--sync", window, "type", "--delay", String(KEY_EVERY_MS), text]);

/**
 * Types into `field` on the display's keyboard, and waits until the field
 * holds the text. The page counts every key it has, the driver's too, which
 * the window never handed it: a test that types on the keyboard for a close
 * types nothing with the driver before.
 */
async function typeIntoOnKeyboard(field, text) {
  await field.click();
  typeOnKeyboard(studioWindow(), text);
  await waitFor(async () => (await field.getAttribute("value")) === text, { timeoutMs: hangBoundMs(15000), message: `the field holding ${JSON.stringify(text)}` });
}

/** The node's prompt in the active workflow of the session file in `home`; null when the node is not there. */
function promptInSession(home, nodeId) {
  const session = JSON.parse(readFileSync(sessionFileOf(home), "utf8"));
  const workflow = session.workflows?.find((each) => each.id === session.activeWorkflowId);
  const node = workflow?.graph?.nodes?.find((each) => each.id === nodeId);
  return node === undefined ? null : (node.parameters?.prompt ?? "");
}

describe("keys typed on the keyboard right before the window manager's close", () => {
  let studio;

  afterEach(async () => {
    await studio?.stop();
    studio = undefined;
  });

  const boxes = [
    {
      name: "a text output's box: its file, its metadata document and the session",
      async focus(driver, home) {
        const { fixture, box } = await openTextOutputBox(driver, path.join(home.root, "Shared", "Story"));
        // The caret after the story, with no key of the driver's.
        await waitFor(
          async () => {
            await box.click();
            return driver.executeScript(
              "const box = arguments[0]; box.setSelectionRange(box.value.length, box.value.length); return document.activeElement === box;",
              box,
            );
          },
          { message: "the text box focused" },
        );
        return fixture;
      },
      typed: ` ${SENTENCE}`,
      initial: STORY,
      check(fixture, home, typed) {
        assert.equal(readFileSync(fixture.text, "utf8"), typed, "the text file after the studio ended");
        assert.equal(documentText(fixture.metadata), typed, "the metadata document after the studio ended");
        const record = sessionRecord(home, "out-text");
        assert.equal(record?.metadata?.outputText, typed, "the session's record of the output after the studio ended");
        assert.equal(record.editUnwritten, undefined, "the session's record still marked as not written to its file");
      },
    },
    {
      name: "a node's prompt box: the session",
      async focus(driver) {
        const nodeId = await addTextInputNode(driver);
        await focusDrawnPrompt(driver, nodeId);
        return nodeId;
      },
      typed: SENTENCE,
      initial: "",
      check(nodeId, home, typed) {
        assert.equal(promptInSession(home, nodeId), typed, "the node's prompt in the session after the studio ended");
      },
    },
  ];

  for (const box of boxes) {
    it(`keeps every key in ${box.name}`, async () => {
      studio = await startSignedInStudio({ typeInto: typeIntoOnKeyboard });
      const { driver, home } = studio;
      const focused = await box.focus(driver, home);
      const window = studioWindow();
      const pid = studio.app.appPid();
      const pageKeys = await watchPageKeys(driver);
      typeOnKeyboard(window, box.typed);
      await closeByWindowManager(window, pid, { pageKeys });
      box.check(focused, home, box.initial + box.typed);
    });
  }
});

describe("the keys the window counts for a close, and those its page counts", () => {
  let home;
  let app;
  let field;
  let keyboard;

  /** The display's keyboard settings, as setxkbmap takes them back. */
  const keyboardSettings = () =>
    Object.fromEntries(
      execFileSync("setxkbmap", ["-query"], { encoding: "utf8" })
        .split("\n")
        .map((line) => /^(\w+):\s+(.*)$/.exec(line))
        .filter(Boolean)
        .map(([, name, value]) => [name, value.trim()]),
    );

  before(async () => {
    // A layout with dead keys, and a compose key, so that the input method
    // composes; each key has its own key code, none made up by xdotool.
    keyboard = keyboardSettings();
    execFileSync("setxkbmap", ["-layout", "us", "-variant", "intl", "-option", "", "-option", "compose:ralt"]);
    home = makeHome();
    app = await launchApp({ home });
    field = await waitFor(async () => (await app.driver.findElements(By.css("input[type=email]")))[0], {
      timeoutMs: hangBoundMs(25000),
      message: "the sign-in screen",
    });
    await field.click();
    // A close listener that keeps the window, with each close request's
    // count; and the page's own count at the release of a key pressed after
    // the request came, so after every key before the request.
    await app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      window.__zuviE2eCloses = [];
      window.__zuviE2eAfterCloses = [];
      window.addEventListener("keyup", (event) => {
        if (event.key === "${AFTER_CLOSE}") window.__zuviE2eAfterCloses.push(window.__ZUVI_HOST__.keysSeen());
      }, true);
      window.__ZUVI_HOST__.listen("window:close-requested", (event) => window.__zuviE2eCloses.push(event.payload.keys)).then(() => done());`);
  });

  after(async () => {
    await app?.quit();
    home?.remove();
    if (keyboard) {
      execFileSync("setxkbmap", [
        ...["rules", "model", "layout", "variant"].flatMap((name) => (keyboard[name] ? [`-${name}`, keyboard[name]] : [])),
        "-option",
        "",
        ...(keyboard.options ? ["-option", keyboard.options] : []),
      ]);
    }
  });

  const cases = [
    { name: "letters, one with Shift held", keys: ["type", "aB"] },
    { name: "Shift alone", keys: ["key", "shift"] },
    { name: "a key with Ctrl", keys: ["key", "ctrl+a"] },
    { name: "keys the page leaves to the window", keys: ["key", "Escape", "F3"] },
    { name: "a dead key and the letter it composes with", keys: ["key", "dead_acute", "e"] },
    { name: "a composition the compose key starts", keys: ["key", "Multi_key", "a", "e"] },
    { name: "a composition Escape ends, and a key pressed before Escape's release", keys: ["key", "Multi_key", "a", "keydown", "Escape", "keydown", "b", "keyup", "Escape", "keyup", "b"] },
    { name: "a keydown a page script made", script: "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'x' }))" },
  ];

  /** The page's list `name` once it holds `count` entries. */
  const pageList = (name, count, what) =>
    waitFor(
      async () => {
        const list = await app.driver.executeScript(`return window.${name}`);
        return list.length >= count ? list : null;
      },
      { timeoutMs: hangBoundMs(15000), message: what },
    );

  /**
   * Asks the window to close with `ask`, the `index`-th time: answers the
   * count the request carried, and the page's once it has had every key
   * before the request.
   */
  async function closeCounts(index, ask, what) {
    await ask();
    const closes = await pageList("__zuviE2eCloses", index + 1, `the close request after ${what}`);
    // Only now: a key pressed while the window manager still handles its
    // close keys reaches the window before the request, and is in its count.
    execFileSync("xdotool", ["key", AFTER_CLOSE]);
    const afters = await pageList("__zuviE2eAfterCloses", index + 1, `the key after the close request after ${what}`);
    // The page's count at the release holds that key too.
    return { handed: closes[index], had: afters[index] - 1 };
  }

  it("agree after each of a person's kinds of keys, for the window manager's close and the page's own", async () => {
    const window = studioWindow();
    const seen = [];
    const agree = ({ handed, had }, what) => {
      seen.push(`${what}: the window ${handed}, the page ${had}`);
      assert.equal(had, handed, `the counts after ${what} (${seen.join("; ")})`);
    };
    for (const [index, each] of cases.entries()) {
      if (each.script) await app.driver.executeScript(each.script);
      if (each.keys) execFileSync("xdotool", ["windowactivate", "--sync", window, ...each.keys]);
      agree(await closeCounts(index, () => execFileSync("xdotool", ["key", "--clearmodifiers", "alt+F4"]), each.name), each.name);
    }
    // The close button of the page asks the window to close too.
    execFileSync("xdotool", ["key", "z"]);
    const pageClose = () => app.driver.executeScript(`return window.__ZUVI_HOST__.invoke("plugin:window|close").then(() => null)`);
    agree(await closeCounts(cases.length, pageClose, "a key, and the page's close"), "a key, and the page's close");
    // What the composing keys typed, so that a composition that went wrong shows as such.
    assert.equal(await field.getAttribute("value"), "éæbz", `the field's text after ${seen.join("; ")}`);
  });
});
