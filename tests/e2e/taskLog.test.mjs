// The Task Log and Logs panels in the real window: the Task Log put back
// from the panel menu, four runs recorded as the graph store records them,
// the status bar's count, a task id copied from a row's menu and read back
// from the clipboard, the finished runs cleared, and the Logs panel's lines
// drawn in a monospace face; both panels in both languages.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";

import { callFrontEnd, nextFrame, saveScreenshot, startSignedInStudio, waitFor } from "./lib/harness.mjs";
import { withCleanup } from "./lib/cleanup.mjs";
import { goneAfter } from "./lib/nonEmpty.mjs";

const now = Date.now();
const ago = (seconds) => new Date(now - seconds * 1000).toISOString();

/** Four runs, oldest first, so the log lists them newest first: queued, downloading, out of credits, done. */
const RUNS = [
  {
    summary: { nodeId: "node-veo", nodeTitle: "Veo 3 Generate", definitionId: "zuvi.video.veo3_generate", outputKind: "video" },
    update: {
      request: { executor: { kind: "externalVideo", model: "veo3.1-fast", service: "apimart" } },
      run: { status: "completed", taskId: "node-run-done", remoteTaskId: "remote-done", startedAt: ago(42), finishedAt: ago(0), outputAssetIds: ["out-e2e"] },
    },
  },
  {
    summary: { nodeId: "node-qwen", nodeTitle: "Qwen Image 2.1", definitionId: "zuvi.image.qwen_image_2_1", outputKind: "image" },
    update: {
      request: { executor: { kind: "zuviTask", workflow: "t2i_qwen_image_2_1_base_nsfw_a" } },
      run: { status: "failed", taskId: "node-run-broke", remoteTaskId: "remote-broke", errorCode: "INSUFFICIENT_CREDITS", error: "402", startedAt: ago(8), finishedAt: ago(5) },
    },
  },
  {
    summary: { nodeId: "node-seed", nodeTitle: "Seedance", definitionId: "zuvi.video.seedance", outputKind: "video" },
    update: {
      request: { executor: { kind: "zuviTask", workflow: "i2v_seedance_2_0" } },
      run: { status: "processing", taskId: "node-run-fetch", remoteStatus: "LOCAL_DOWNLOADING", download: { receivedBytes: 42, totalBytes: 100 }, startedAt: ago(20) },
    },
  },
  {
    summary: { nodeId: "node-t2i", nodeTitle: "Text to Image", definitionId: "zuvi.image.text_to_image", outputKind: "image" },
    update: {
      request: { executor: { kind: "zuviTask", workflow: "t2i_general_quality_b" } },
      run: { status: "queued", taskId: "node-run-wait", queuePosition: 1, queueTotal: 4, startedAt: ago(2) },
    },
  },
];

describe("task log and logs panels", () => {
  let studio;
  let driver;
  const run = (script, ...args) => driver.executeScript(script, ...args);
  const shoot = async (name) => {
    await nextFrame(driver);
    await saveScreenshot(driver, `taskLog-${name}`);
  };
  const tabButton = (title) =>
    waitFor(async () => (await driver.findElements(By.xpath(`//div[contains(@class,'flexlayout__tab_button')][.//*[normalize-space(.)='${title}']]`)))[0], {
      message: `the tab ${title}`,
    });
  /** Opens the menu of the group that holds the tab titled `title`: the menu button on the tab's own header row. */
  const openGroupMenu = (title) =>
    run(
      `const tab = [...document.querySelectorAll(".flexlayout__tab_button")].find((element) => element.textContent.trim() === arguments[0]).getBoundingClientRect();
       const [button] = [...document.querySelectorAll(".workspace-layout .panel-menu-button")]
         .filter((element) => Math.abs(element.getBoundingClientRect().top - tab.top) < tab.height && element.getBoundingClientRect().left > tab.left)
         .sort((a, b) => a.getBoundingClientRect().left - b.getBoundingClientRect().left);
       button.click();`,
      title,
    );
  const menuEntry = (text) =>
    waitFor(async () => (await driver.findElements(By.xpath(`//div[contains(@class,'panel-menu')]/button[normalize-space(.)='${text}']`)))[0], {
      message: `the panel menu entry ${text}`,
    });
  const rows = () =>
    run(`return [...document.querySelectorAll(".queue-dock .task-list .task-item")].map((row) => ({
      classes: row.className,
      name: row.querySelector(".task-item-name")?.textContent ?? null,
      line: row.querySelector(".task-item-detail")?.textContent ?? null,
      title: row.getAttribute("title"),
    }))`);
  const statusTasks = () => run(`return document.querySelector(".status-bar .status-tasks")?.textContent ?? null`);

  before(async () => {
    studio = await startSignedInStudio();
    ({ driver } = studio);
  });

  after(() => studio?.stop());

  it("puts the Task Log back from the panel menu, empty", async () => {
    await (await tabButton("Task Log")).click();
    // Drawn on a render after the click: only a Task Log on the page can be seen to close.
    await waitFor(async () => (await driver.findElements(By.css(".queue-dock"))).length > 0, { message: "the Task Log shown" });
    await openGroupMenu("Task Log");
    const close = await menuEntry("Close Task Log");
    await goneAfter(() => driver.findElements(By.css(".queue-dock")), "the Task Log", () => close.click(), { message: "the Task Log closed" });

    await openGroupMenu("Inspector");
    await (await menuEntry("Task Log")).click();
    const empty = await waitFor(() => run(`return document.querySelector(".queue-dock .empty-state")?.textContent ?? null`), {
      message: "the Task Log's empty state",
    });
    assert.equal(empty, "No task history");
    assert.equal(await statusTasks(), null);
  });

  it("shows four recorded runs and counts the two still running", async () => {
    await callFrontEnd(driver, "outputs.addOutput", { id: "out-e2e", kind: "video", name: "veo.mp4" });
    for (const { summary, update } of RUNS) await callFrontEnd(driver, "taskLog.recordUpdate", summary, update);
    const shown = await waitFor(async () => {
      const list = await rows();
      return list.length === 4 ? list : null;
    }, { message: "four rows" });
    assert.deepEqual(shown.map((row) => row.classes), ["task-item queued", "task-item processing", "task-item failed", "task-item completed has-output"]);
    assert.match(shown[0].line, /^Queued 1\/4 - next in queue \/ Position 1 of 4 · next in queue \/ \d+s \/ t2i_general_quality_b$/);
    assert.match(shown[1].line, /^Downloading result\.\.\. \/ 42% \/ \d+s \/ i2v_seedance_2_0$/);
    assert.match(shown[2].line, /^Insufficient credits \/ /);
    assert.equal(shown[2].title, "remote-broke\nYour balance is too low to run this node. Add credits and try again.\nINSUFFICIENT_CREDITS");
    assert.equal(shown[3].line, "Completed / 1 output / 42s / veo3.1-fast");
    assert.equal(await statusTasks(), "2 tasks running");
    await shoot("queue-en");
  });

  it("draws the Logs panel's three lines in a monospace face", async () => {
    await (await tabButton("Logs")).click();
    const lines = await waitFor(async () => {
      const texts = await run(`return [...document.querySelectorAll(".logs-panel .log-list p")].map((line) => line.textContent)`);
      return texts.length === 3 ? texts : null;
    }, { message: "three log lines" });
    assert.deepEqual(lines, [
      "[14:22:10] workspace preset loaded: hybrid",
      "[14:22:11] graph store hydrated from mock project",
      "[14:22:12] render queue waiting for backend runner",
    ]);
    // The lines are a sample, and the panel says so above them.
    assert.equal(await run(`return document.querySelector(".logs-panel [role=note]")?.textContent ?? null`),
      "Sample lines: the studio's own log is not shown here yet.");
    const face = await run(`const line = document.querySelector(".logs-panel .log-list p");
      const style = getComputedStyle(line);
      const context = document.createElement("canvas").getContext("2d");
      context.font = style.fontSize + " " + style.fontFamily;
      return { family: style.fontFamily, size: style.fontSize, color: style.color, narrow: context.measureText("iiiiiiii").width, wide: context.measureText("MMMMMMMM").width };`);
    assert.match(face.family, /Cascadia Mono.*Consolas.*DejaVu Sans Mono.*monospace/);
    assert.equal(face.size, "11px");
    assert.equal(face.color, "rgb(176, 176, 176)");
    // A face that is really monospace gives narrow and wide letters one width.
    assert.ok(face.narrow > 0 && face.narrow === face.wide, JSON.stringify(face));
    await shoot("logs-en");
  });

  it("draws both panels in Traditional Chinese", async () => {
    await callFrontEnd(driver, "settings.setLanguage", "zh-Hant");
    await withCleanup(async () => {
      await (await tabButton("任務記錄")).click();
      const failed = await waitFor(async () => (await rows())[2]?.line ?? null, { message: "the Task Log in Chinese" });
      assert.match(failed, /^點數不足/);
      await shoot("queue-zh-hant");
      await (await tabButton("記錄")).click();
      await waitFor(async () => (await run(`return document.querySelector(".logs-panel .log-list p")?.textContent ?? ""`)).includes("已載入工作區預設"), {
        message: "the Logs panel in Chinese",
      });
      await shoot("logs-zh-hant");
    }, () => callFrontEnd(driver, "settings.setLanguage", "en"));
  });

  it("copies a run's task id from its menu, and clears the finished runs", async () => {
    await (await tabButton("Task Log")).click();
    const completed = await waitFor(async () => (await driver.findElements(By.css(".queue-dock .task-item.completed")))[0], { message: "the completed row" });
    await driver.actions().contextClick(completed).perform();
    await (await waitFor(async () => (await driver.findElements(By.xpath(`//div[contains(@class,'task-log-context-menu')]/button[normalize-space(.)='Copy Task ID']`)))[0], {
      message: "the Copy Task ID entry",
    })).click();
    assert.equal(await run(`return document.querySelector(".task-log-context-menu")`), null);
    // Reading the clipboard is asynchronous: the answer waits on the page, and the test polls for it.
    const readBack = async () => {
      await run(`window.__clipboardRead = null;
        navigator.clipboard.readText().then((text) => { window.__clipboardRead = { text }; }, (error) => { window.__clipboardRead = { error: String(error) }; });`);
      return waitFor(() => run("return window.__clipboardRead"), { message: "the clipboard's text" });
    };
    const copied = await waitFor(async () => {
      const read = await readBack();
      return read.text === "node-run-done" ? read : null;
    }, { timeoutMs: 30000, message: "the task id on the clipboard" }).catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await readBack())}`);
    });
    assert.equal(copied.text, "node-run-done");

    await (await driver.findElement(By.css(".queue-dock .queue-dock-clear"))).click();
    const left = await waitFor(async () => {
      const list = await rows();
      return list.length === 2 ? list : null;
    }, { message: "two rows left" });
    assert.deepEqual(left.map((row) => row.classes), ["task-item queued", "task-item processing"]);
    assert.equal(await statusTasks(), "2 tasks running");
    await shoot("queue-cleared-en");
  });
});
