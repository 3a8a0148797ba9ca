// Results of a remote task stored in a draft workflow, in the real window
// against the fake cloud: media, frames and metadata documents on disk, the
// listing, and the records the outputs store rebuilds from it.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { callFrontEnd, invokeInPage, invokeOkInPage, launchApp, makeHome, saveScreenshot, startFakeCloud, waitFor } from "./lib/harness.mjs";
import { nonEmpty } from "./lib/nonEmpty.mjs";

const tasks = JSON.parse(readFileSync(new URL("../../web/outputs/testing/remoteTasks.json", import.meta.url), "utf8"));

describe("output records and local persistence", () => {
  let home;
  let cloud;
  let app;
  let draft;
  let folder;
  let context;
  let records;

  before(async () => {
    home = makeHome();
    cloud = await startFakeCloud();
    // The fake cloud makes each fixture medium with FFmpeg on its first
    // request; made here, that work stays out of the page calls' script time.
    await Promise.all(
      ["cat.png", "clip.mp4", "clip_first.jpg", "clip_last.jpg", "tone.wav"].map(async (name) => {
        const response = await fetch(`${cloud.base}/s/zuvi/fixtures/${name}`);
        assert.equal(response.status, 200, name);
        await response.arrayBuffer();
      }),
    );
    app = await launchApp({ home, env: { ZUVI_API_BASE: cloud.base } });
    await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_TEST__"), { message: "the test entry" });
    const made = await invokeInPage(app.driver, "ensure_workflow_draft", {
      path: path.join(home.root, "Documents", "Workflows", ".runtime", "drafts", "Trip.zvw"),
    });
    assert.equal(made.ok, true, JSON.stringify(made));
    draft = made.value;
    folder = path.dirname(draft);
    await callFrontEnd(app.driver, "workflow.setActiveWorkflowPath", draft);
    context = {
      nodeId: "n1",
      nodeTitle: "Mixer",
      kind: "image",
      workflowPath: draft,
      executionRequest: { id: "req-1", nodeId: "n1", definition: { id: "mix" }, variant: null },
      remoteTask: tasks.mediaTrio,
    };
    records = await callFrontEnd(app.driver, "outputs.outputAssetsFromRemoteTask", context);
    for (const record of records) await callFrontEnd(app.driver, "outputs.addOutput", record);
  });

  after(async () => {
    await app?.quit();
    cloud?.stop();
    home?.remove();
  });

  const persistAll = () =>
    Promise.all(records.map((record) => callFrontEnd(app.driver, "outputs.persistGeneratedOutput", record, context)));

  it("stores each medium, its frames and one document per output, with relative media paths", async () => {
    const stored = await persistAll();
    assert.deepEqual(stored.map((file) => file.name), ["cat.png", "clip.mp4", "tone.wav"]);

    const outputs = path.join(folder, "outputs");
    const expectedFiles = ["cat.png", "clip.mp4", "tone.wav"].flatMap((name) => {
      const stem = name.replace(/\.\w+$/, "");
      return [name, `${stem}_firstFrame.jpg`, `${stem}_lastFrame.jpg`];
    });
    const onDisk = readdirSync(outputs, { withFileTypes: true }).filter((entry) => entry.isFile()).map((entry) => entry.name);
    assert.deepEqual(onDisk.sort(), expectedFiles.sort());
    const served = new Uint8Array(await (await fetch(`${cloud.base}/s/zuvi/fixtures/clip.mp4`)).arrayBuffer());
    assert.deepEqual(new Uint8Array(readFileSync(path.join(outputs, "clip.mp4"))), served);

    const documents = readdirSync(path.join(outputs, ".zuvi", "metadata", "outputs")).sort();
    assert.deepEqual(documents, records.map((record) => `${record.id}.json`).sort());
    const video = JSON.parse(readFileSync(path.join(outputs, ".zuvi", "metadata", "outputs", `${records[1].id}.json`), "utf8"));
    assert.equal(video.kind, "zuvi-studio.output-metadata");
    assert.equal(video.asset.localPath, "outputs/clip.mp4");
    assert.deepEqual(video.asset.localFrames, {
      firstFramePath: "outputs/clip_firstFrame.jpg",
      lastFramePath: "outputs/clip_lastFrame.jpg",
    });
    assert.equal(video.asset.remote.url, `${cloud.base}/s/zuvi/fixtures/clip.mp4`);
    assert.equal(video.asset.sizeBytes, served.length);
    assert.match(video.asset.sha256, /^[0-9a-f]{64}$/);
  });

  it("lists the three media and hides the frames", async () => {
    const listed = await invokeInPage(app.driver, "list_workflow_output_files", { workflowPath: draft });
    assert.equal(listed.ok, true, JSON.stringify(listed));
    assert.deepEqual(listed.value.map((file) => file.name).sort(), ["cat.png", "clip.mp4", "tone.wav"]);
  });

  it("rebuilds three local records with asset-server previews that the page can show", async () => {
    await callFrontEnd(app.driver, "outputs.refreshWorkflowOutputs");
    const state = await callFrontEnd(app.driver, "outputs.state");
    assert.equal(state.localOutputIds.length, 3);
    const local = state.outputs.filter((record) => state.localOutputIds.includes(record.id));
    assert.deepEqual(local.map((record) => record.id).sort(), records.map((record) => record.id).sort());
    for (const record of local) {
      assert.match(record.url, /^http:\/\/asset\.localhost:\d+\/[0-9a-f]{64}\//, record.url);
      assert.ok(record.metadataPath.endsWith(`${record.id}.json`), record.metadataPath);
    }
    const image = local.find((record) => record.kind === "image");
    const size = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const img = document.createElement("img");
       img.onload = () => done({ width: img.naturalWidth, height: img.naturalHeight });
       img.onerror = () => done({ error: "could not load" });
       img.src = arguments[0];
       // Above the window's own layers and enlarged, so the screenshot shows it.
       img.style.cssText = "position:fixed;left:24px;top:24px;width:256px;z-index:2147483647;image-rendering:pixelated";
       document.body.appendChild(img);`,
      image.url,
    );
    assert.deepEqual(size, { width: 64, height: 48 });
    await saveScreenshot(app.driver, "outputs-local-preview");
  });

  it("stores a second run of the same task beside the first under free names", async () => {
    const stored = await persistAll();
    assert.deepEqual(stored.map((file) => file.name), ["cat_2.png", "clip_2.mp4", "tone_2.wav"]);
    const listed = await invokeInPage(app.driver, "list_workflow_output_files", { workflowPath: draft });
    assert.deepEqual(listed.value.map((file) => file.name).sort(), [
      "cat.png",
      "cat_2.png",
      "clip.mp4",
      "clip_2.mp4",
      "tone.wav",
      "tone_2.wav",
    ]);
    const frames = readdirSync(path.join(folder, "outputs")).filter((name) => /_2_(first|last)Frame\.jpg$/.test(name));
    assert.equal(frames.length, 6, frames.join(", "));
  });

  it("stores text made in the page from the raw body of the output write, on either road", async () => {
    // One text well under the 64 KiB from which a body goes through the asset
    // server, one well over it; both beyond ASCII, both under one name.
    const short = "海港 quiet harbour";
    const long = `${"漢字 and Latin text, line after line.\n".repeat(4000)}end`;
    const stored = [];
    for (const [id, text] of [["local-text-short", short], ["local-text-long", long]]) {
      const record = { id, kind: "text", name: "notes.txt", metadata: { text } };
      await callFrontEnd(app.driver, "outputs.addOutput", record);
      const options = { workflowPath: draft, nodeId: "n2", nodeTitle: "Notes", operation: "textInput", text };
      stored.push(await callFrontEnd(app.driver, "outputs.persistLocalTextOutput", record, options));
    }
    assert.deepEqual(stored.map((file) => [file.name, file.kind, file.sizeBytes]), [
      ["notes.txt", "text", Buffer.byteLength(short)],
      ["notes_2.txt", "text", Buffer.byteLength(long)],
    ]);
    assert.ok(Buffer.byteLength(long) > 64 * 1024);
    const outputs = path.join(folder, "outputs");
    assert.equal(readFileSync(path.join(outputs, "notes.txt"), "utf8"), short);
    assert.equal(readFileSync(path.join(outputs, "notes_2.txt"), "utf8"), long);
    assert.deepEqual(readdirSync(outputs).filter((name) => name.startsWith(".") && name !== ".zuvi"), []);
  });

  it("keeps a copy saved outside the workflow byte for byte when the output is then deleted", async () => {
    const image = (await callFrontEnd(app.driver, "outputs.state")).outputs.find((record) => record.kind === "image");
    const original = readFileSync(image.path);
    const pictures = path.join(home.root, "Pictures");
    mkdirSync(pictures, { recursive: true });
    const copy = path.join(pictures, "cat copy.png");

    await invokeOkInPage(app.driver, "__test_dialog_answers", { answers: [copy] });
    await callFrontEnd(app.driver, "outputs.runAction", "save", image.id);
    assert.deepEqual(readFileSync(copy), original);
    const saved = (await callFrontEnd(app.driver, "outputs.state")).outputs.find((record) => record.id === image.id);
    assert.equal(saved.path, image.path, "the record stays on the workflow's file");

    await invokeOkInPage(app.driver, "__test_dialog_answers", { answers: ["Delete"] });
    await callFrontEnd(app.driver, "outputs.runAction", "delete", image.id);
    assert.deepEqual(readFileSync(copy), original);
    assert.equal(existsSync(image.path), false, "the workflow's own file is deleted");
    const state = await callFrontEnd(app.driver, "outputs.state");
    nonEmpty(state.outputs, "the records left in the outputs store after the delete");
    assert.equal(state.outputs.some((record) => record.id === image.id), false);
  });
});
