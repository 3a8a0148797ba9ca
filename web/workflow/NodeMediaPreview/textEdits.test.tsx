import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";

import { onProjectOutputWritten, type OutputAsset, setActiveWorkflowPath } from "../../model";
import {
  collectSessionAssets,
  encodeWorkspaceSession,
  parseWorkspaceSession,
  SESSION_WRITE_MAX_WAIT_MS,
  type WorkspaceSession,
} from "../../session";
import { deferred } from "../../test/deferred";
import { outputTextOf, refreshWorkflowOutputs, useOutputsStore } from "../../outputs";
import { destinationOf, type HostMock } from "../../test/hostMock";
import { TEST_WORKFLOW_PATH, installWorkflowHost } from "../testing/workflowHost";
import { persistEditedText } from "./persistEditedText";
import { TextPreview } from "./TextPreview";
import { connectWorkflowCollaboratorsPerTest } from "../testing/collaborators";
import { openWorkflowsSession } from "../openWorkflows/service";
import { resetOpenWorkflows } from "../openWorkflows/testing";
import { textOutputWrites } from "./textOutputWrites";

connectWorkflowCollaboratorsPerTest();

let host: HostMock;

beforeEach(() => {
  host = installWorkflowHost();
});

afterEach(() => {
  vi.useRealTimers();
  setActiveWorkflowPath(null);
  vi.restoreAllMocks();
});

const FOLDER = TEST_WORKFLOW_PATH.slice(0, TEST_WORKFLOW_PATH.lastIndexOf("/"));

function StoredText({ id, fallbackText }: { id: string; fallbackText?: string }) {
  return <TextPreview output={useOutputsStore((state) => state.outputs.find((output) => output.id === id))} fallbackText={fallbackText} />;
}

function showText(output: OutputAsset, fallbackText?: string) {
  useOutputsStore.setState({ outputs: [output] });
  const shown = render(<StoredText id={output.id} fallbackText={fallbackText} />);
  return Object.assign(screen.getByRole("textbox") as HTMLTextAreaElement, { unmountBox: shown.unmount });
}

const stored = (id: string) => useOutputsStore.getState().outputs.find((output) => output.id === id) as OutputAsset;

/** The session a close or the session writer would leave with one tab whose node shows output `outputId`, read back as the next start does. */
function sessionShowing(outputId: string): WorkspaceSession | null {
  const tab = {
    id: `${outputId}-tab`,
    title: "Flow",
    path: TEST_WORKFLOW_PATH,
    graph: { schemaVersion: "1.0", edges: [], nodes: [{ id: "writer", run: { status: "completed", outputAssetIds: [outputId] } }] },
    timeline: null,
  };
  return parseWorkspaceSession(encodeWorkspaceSession(collectSessionAssets([tab], tab.id, useOutputsStore.getState().outputs)));
}

const sessionRecord = (session: WorkspaceSession | null, outputId: string) =>
  session?.assets.find((asset) => asset.id === outputId) as OutputAsset | undefined;

describe("text edits", () => {
  it.each([
    ["the metadata's own language first", { language: " fr ", outputLanguage: "de", resultPayload: { outputLanguage: "es" } }, "Language: fr"],
    ["the metadata's output language over the result's", { output_language: "de", resultPayload: { outputLanguage: "es" } }, "Language: de"],
    ["the result's language when the metadata has none", { language: "  ", resultPayload: { output_language: "ja" } }, "Language: ja"],
    ["no language for a result that is not a record", { resultPayload: ["en"] }, null],
  ])("names %s", (_, metadata, shown) => {
    showText({ id: "t-lang", kind: "text", name: "words.txt", metadata: { text: "Words", ...metadata } });
    expect(screen.queryByText(/^Language: /)?.textContent ?? null).toBe(shown);
  });

  it("puts every change into the store at once, in each member a reader may look at", () => {
    const box = showText({ id: "t1", kind: "text", name: "notes.txt", metadata: { resultPayload: "old", transcript: "Old words" } });
    expect(box.value).toBe("Old words");
    fireEvent.change(box, { target: { value: "New words" } });
    const metadata = stored("t1").metadata ?? {};
    expect([metadata.outputText, metadata.output_text, metadata.text, metadata.transcript]).toEqual(Array(4).fill("New words"));
    expect(metadata.resultPayload).toEqual({ outputText: "New words", output_text: "New words", transcript: "New words" });
    expect(host.callsOf("write_text_file")).toHaveLength(0);
  });

  it("stores the edit of a text under inputs as a new content-addressed file and points the output to it", async () => {
    const box = showText({ id: "t2", kind: "text", name: "brief.txt", path: `${FOLDER}/Inputs/abc123.txt`, metadata: { text: "a" } });
    fireEvent.change(box, { target: { value: "Rewritten brief" } });
    fireEvent.blur(box);
    await waitFor(() => expect(stored("t2").path).toBe(`${FOLDER}/inputs/brief.txt`));
    const call = host.lastCall("import_workflow_bytes");
    expect(new TextDecoder().decode(call.body ?? new Uint8Array())).toBe("Rewritten brief");
    expect(destinationOf(call, "x-workflow-import")).toEqual([TEST_WORKFLOW_PATH, "brief.txt"]);
    expect(host.callsOf("write_text_file")).toHaveLength(0);
    expect(host.callsOf("write_workflow_asset_metadata_file")).toHaveLength(0);
  });

  it("overwrites a text under outputs, announces it and rewrites its metadata document", async () => {
    host.reply("write_text_file", null);
    host.reply("write_workflow_asset_metadata_file", (call) => ({
      kind: "document",
      name: call.wire?.name,
      path: `${FOLDER}/outputs/.metadata/${String(call.wire?.name)}`,
      sizeBytes: 10,
    }));
    const announced = vi.fn();
    const stopListening = onProjectOutputWritten(announced);
    const box = showText({
      id: "t3",
      kind: "text",
      name: "story.txt",
      path: `${FOLDER}/outputs/story.txt`,
      metadataPath: `${FOLDER}/outputs/.metadata/story-t3.json`,
      key: "outputs/story.txt",
      remoteTaskId: "task-9",
      externalTaskId: "ext-9",
      modelName: "writer",
      sizeBytes: 9,
      metadata: { outputText: "Old story", resultPayload: { outputLanguage: "en" } },
    });
    fireEvent.change(box, { target: { value: "New story" } });
    fireEvent.blur(box);
    await waitFor(() => expect(host.callsOf("write_workflow_asset_metadata_file")).toHaveLength(1));
    stopListening();

    expect(host.lastCall("write_text_file").wire).toEqual({ path: `${FOLDER}/outputs/story.txt`, content: "New story" });
    expect(announced.mock.calls).toEqual([[`${FOLDER}/outputs/story.txt`]]);
    const write = host.lastCall("write_workflow_asset_metadata_file").wire ?? {};
    expect([write.workflowPath, write.name]).toEqual([TEST_WORKFLOW_PATH, "story-t3.json"]);
    const content = String(write.content);
    expect(content).toContain('\n  "kind": "zuvi-studio.output-metadata"');
    const document = JSON.parse(content) as Record<string, Record<string, unknown>>;
    expect(document.schemaVersion).toBe("1.0");
    expect(document.asset).toMatchObject({
      id: "t3",
      kind: "text",
      localPath: `${FOLDER}/outputs/story.txt`,
      name: "story.txt",
      externalTaskId: "ext-9",
      remote: { key: "outputs/story.txt", status: "available" },
    });
    expect((document.asset?.metadata as Record<string, unknown>).outputText).toBe("New story");
    expect(document.createdBy).toEqual({ taskId: "task-9" });
    expect(document.task).toMatchObject({ taskId: "task-9", outputKey: "outputs/story.txt", modelName: "writer" });
    expect((document.task?.resultPayload as Record<string, unknown>).outputText).toBe("New story");
    expect((document.task?.resultPayload as Record<string, unknown>).outputLanguage).toBe("en");
  });

  it("only logs a failed write, and the edit stays in the store", async () => {
    host.fail("write_text_file", "No space left on device");
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const box = showText({
      id: "t4",
      kind: "text",
      name: "draft.txt",
      path: `${FOLDER}/outputs/draft.txt`,
      metadataPath: `${FOLDER}/outputs/.metadata/draft.json`,
      metadata: { text: "Draft" },
    });
    fireEvent.change(box, { target: { value: "Draft two" } });
    fireEvent.blur(box);
    await waitFor(() => expect(logged).toHaveBeenCalledWith("[TextPreview] Failed to persist edited text output", expect.anything()));
    expect(stored("t4").metadata?.text).toBe("Draft two");
    expect(stored("t4").path).toBe(`${FOLDER}/outputs/draft.txt`);
    expect(host.callsOf("write_workflow_asset_metadata_file")).toHaveLength(0);
  });
});

describe("an edited text on its way to the file", () => {
  /** A text output under outputs with its metadata document; the host writes both at once. */
  function writableText(id: string, text = "Old words"): OutputAsset {
    host.reply("write_text_file", null);
    host.reply("write_workflow_asset_metadata_file", (call) => ({ kind: "document", name: call.wire?.name, path: "", sizeBytes: 1 }));
    return {
      id,
      kind: "text",
      name: `${id}.txt`,
      path: `${FOLDER}/outputs/${id}.txt`,
      metadataPath: `${FOLDER}/outputs/.metadata/${id}.json`,
      metadata: { text },
    };
  }
  const fileText = () => host.callsOf("write_text_file").map((call) => call.wire?.content);
  const documentText = () =>
    host.callsOf("write_workflow_asset_metadata_file").map((call) => (JSON.parse(String(call.wire?.content)) as { asset: { metadata: { text: string } } }).asset.metadata.text);

  it("follows the keys within the session's bound while the box keeps the focus", async () => {
    vi.useFakeTimers();
    const box = showText(writableText("live"));
    box.focus();
    let text = "Old words";
    const typedBy: Record<number, string> = {};
    // A key every 125 ms for 3 s, never leaving the box.
    for (let time = 0; time < 3000; time += 125) {
      text += ".";
      fireEvent.change(box, { target: { value: text } });
      typedBy[time] = text;
      await act(() => vi.advanceTimersByTimeAsync(125));
    }
    expect(document.activeElement).toBe(box);
    // Written once, at the bound, with what the box held then, the file and its document alike.
    const atBound = typedBy[SESSION_WRITE_MAX_WAIT_MS - 125];
    expect(fileText()).toEqual([atBound]);
    expect(documentText()).toEqual([atBound]);
  });

  it("writes the edit when the box goes away with the focus still in it", async () => {
    // The clock stands still: only the box going away can write.
    vi.useFakeTimers();
    const box = showText(writableText("gone"));
    box.focus();
    fireEvent.change(box, { target: { value: "Last words" } });
    expect(stored("gone").editUnwritten).toBe(true);
    box.unmountBox();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fileText()).toEqual(["Last words"]);
    expect(documentText()).toEqual(["Last words"]);
    expect(stored("gone").editUnwritten).toBeUndefined();
  });

  it("keeps the record marked while its file is behind, until the newest text is written", async () => {
    // The clock stands still: no pause in the keys writes anything by itself here.
    vi.useFakeTimers();
    const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
    const first = deferred<null>();
    const box = showText(writableText("marked"));
    host.replyOnce("write_text_file", () => first.promise);
    box.focus();
    fireEvent.change(box, { target: { value: "Draft one" } });
    fireEvent.blur(box);
    await settle();
    expect(fileText()).toEqual(["Draft one"]);
    box.focus();
    fireEvent.change(box, { target: { value: "Draft two" } });
    await act(async () => first.resolve(null));
    await settle();
    expect(documentText()).toEqual(["Draft one"]);
    // The file holds the first draft while the record holds the second: still marked.
    expect(stored("marked").editUnwritten).toBe(true);
    fireEvent.blur(box);
    await settle();
    expect(fileText()).toEqual(["Draft one", "Draft two"]);
    expect(documentText()).toEqual(["Draft one", "Draft two"]);
    expect(stored("marked").editUnwritten).toBeUndefined();
  });

  it("gives the box to the new output when the output it shows changes under the focus", async () => {
    vi.useFakeTimers();
    const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
    const first = writableText("first", "First words");
    const second = writableText("second", "Second words");
    useOutputsStore.setState({ outputs: [first, second] });
    const shown = render(<StoredText id="first" />);
    const box = screen.getByRole("textbox") as HTMLTextAreaElement;
    box.focus();
    fireEvent.change(box, { target: { value: "First words, edited" } });
    shown.rerender(<StoredText id="second" />);
    await settle();
    expect(document.activeElement).toBe(box);
    expect(box.value).toBe("Second words");
    // The first output's edit went to its own file when the box left it.
    expect(host.callsOf("write_text_file").map((call) => call.wire)).toEqual([{ path: first.path, content: "First words, edited" }]);

    // A key now belongs to the output the box shows.
    fireEvent.change(box, { target: { value: `${box.value}!` } });
    fireEvent.blur(box);
    await settle();
    expect(outputTextOf(stored("first"))).toBe("First words, edited");
    expect(outputTextOf(stored("second"))).toBe("Second words!");
    expect(host.callsOf("write_text_file").map((call) => call.wire)).toEqual([
      { path: first.path, content: "First words, edited" },
      { path: second.path, content: "Second words!" },
    ]);
    expect(documentText()).toEqual(["First words, edited", "Second words!"]);
    expect([stored("first").editUnwritten, stored("second").editUnwritten]).toEqual([undefined, undefined]);
  });

  it("builds the metadata document from the text it writes to the file, not from an older record", async () => {
    useOutputsStore.setState({ outputs: [writableText("behind", "Older words")] });
    await persistEditedText("behind", "Newest words", TEST_WORKFLOW_PATH);
    expect(fileText()).toEqual(["Newest words"]);
    expect(documentText()).toEqual(["Newest words"]);
  });

  it("writes nothing on leaving a box whose text was not changed", async () => {
    const box = showText(writableText("untouched"));
    box.focus();
    fireEvent.blur(box);
    box.unmountBox();
    await act(async () => undefined);
    expect(host.callsOf("write_text_file")).toHaveLength(0);
    expect(stored("untouched").editUnwritten).toBeUndefined();
  });
});

describe("the exact text typed", () => {
  const PATH = `${FOLDER}/outputs/exact.txt`;

  /** The file, the metadata document's text and the session's record, as each holds them after the writes. */
  function onDisk() {
    host.reply("write_text_file", null);
    host.reply("write_workflow_asset_metadata_file", (call) => ({ kind: "document", name: call.wire?.name, path: "", sizeBytes: 1 }));
    return {
      files: () => host.callsOf("write_text_file").map((call) => call.wire?.content),
      documents: () =>
        host
          .callsOf("write_workflow_asset_metadata_file")
          .map((call) => (JSON.parse(String(call.wire?.content)) as { asset: { metadata: Record<string, unknown> } }).asset.metadata.outputText),
      session: () => sessionRecord(sessionShowing("exact"), "exact"),
    };
  }

  // The service's text carries its language beside it: an emptied text is
  // neither that nor the node's words for a text still to come.
  const generated = (): OutputAsset => ({
    id: "exact",
    kind: "text",
    name: "exact.txt",
    path: PATH,
    metadataPath: `${FOLDER}/outputs/.metadata/exact.json`,
    metadata: { outputText: "Old story", resultPayload: { outputLanguage: "en", outputText: "Old story" } },
  });

  it.each([["Hello"], ["Hello\n"], ["  Hello"], [""]])("%j typed and left is what the file, the document, the session and the box hold", async (typed) => {
    const disk = onDisk();
    const box = showText(generated(), "Words to come");
    act(() => box.focus());
    fireEvent.change(box, { target: { value: typed } });
    act(() => box.blur());
    await waitFor(() => expect(disk.documents()).toHaveLength(1));
    expect(disk.files()).toEqual([typed]);
    expect(disk.documents()).toEqual([typed]);
    expect(stored("exact").editUnwritten).toBeUndefined();
    expect(box.value).toBe(typed);
    const session = disk.session();
    expect(session === undefined ? undefined : outputTextOf(session)).toBe(typed);
    expect(session?.editUnwritten).toBeUndefined();

    // The box drawn again (its node's tab shown again) shows the text as it is.
    box.unmountBox();
    render(<StoredText id="exact" fallbackText="Words to come" />);
    const shown = screen.getByRole("textbox") as HTMLTextAreaElement;
    expect(shown.value).toBe(typed);
    // The next key continues it.
    act(() => shown.focus());
    fireEvent.change(shown, { target: { value: `${shown.value}!` } });
    act(() => shown.blur());
    await waitFor(() => expect(disk.documents()).toHaveLength(2));
    expect(disk.files()).toEqual([typed, `${typed}!`]);
    expect(stored("exact").editUnwritten).toBeUndefined();
  });
});

describe("a key typed while a write is under way", () => {
  const PATH = `${FOLDER}/outputs/race.txt`;
  const DOCUMENT = `${FOLDER}/outputs/.metadata/race.json`;

  /**
   * The text's file and its metadata document as the host holds them, and
   * the outputs panel's re-read of the folder after each announced write.
   * `holdReads` keeps each metadata read waiting until it is released; it
   * answers what the disk holds then.
   */
  function textOnDisk() {
    const disk = {
      file: "Old",
      document: JSON.stringify({ asset: { id: "race", kind: "text", localPath: PATH, metadata: { text: "Old" } } }),
      fileWrites: [] as string[],
      holdReads: false,
      held: [] as (() => void)[],
    };
    host.reply("write_text_file", (call) => {
      disk.file = String(call.wire?.content);
      disk.fileWrites.push(disk.file);
      return null;
    });
    host.reply("write_workflow_asset_metadata_file", (call) => {
      disk.document = String(call.wire?.content);
      return { kind: "document", name: call.wire?.name, path: DOCUMENT, sizeBytes: disk.document.length };
    });
    host.reply("list_workflow_output_files", () => [{ path: PATH, name: "race.txt", kind: "text", sizeBytes: new TextEncoder().encode(disk.file).length }]);
    host.reply("read_project_output_metadata_for_media", () => {
      const read = () => ({ path: DOCUMENT, name: "race.json", content: disk.document });
      if (!disk.holdReads) return read();
      return new Promise((resolve) => disk.held.push(() => resolve(read())));
    });
    host.reply("ensure_workflow_draft", (call) => call.wire?.path);
    onTestFinished(onProjectOutputWritten(() => void refreshWorkflowOutputs()));
    const documentText = () => (JSON.parse(disk.document) as { asset: { metadata: Record<string, unknown> } }).asset.metadata.text;
    return { disk, documentText };
  }


  /** A new start from the session: its outputs back in the store, and its unwritten edits written. */
  async function restore(session: WorkspaceSession | null) {
    if (session === null) throw new Error("the session was not read back");
    resetOpenWorkflows();
    useOutputsStore.setState({ outputs: session.assets as unknown as OutputAsset[] });
    openWorkflowsSession().applySession(session);
    await textOutputWrites.flushAll();
  }

  it.each([
    ["the next write has ended", true],
    ["the next write has not started (the window died)", false],
  ])("keeps the newest text in the store, the file, the document and the session once %s", async (_name, writeAgain) => {
    vi.useFakeTimers();
    const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
    const { disk, documentText } = textOnDisk();
    const box = showText({ id: "race", kind: "text", name: "race.txt", path: PATH, metadataPath: DOCUMENT, sizeBytes: 3, metadata: { text: "Old" } });
    box.focus();
    fireEvent.change(box, { target: { value: "Old A" } });
    disk.holdReads = true;
    fireEvent.blur(box);
    await settle();
    expect([disk.file, documentText(), disk.held.length]).toEqual(["Old A", "Old A", 1]);

    // "B" while the panel's re-read of the write of "Old A" is under way.
    box.focus();
    fireEvent.change(box, { target: { value: "Old AB" } });
    disk.holdReads = false;
    for (const release of disk.held.splice(0)) release();
    await settle();
    expect(outputTextOf(stored("race"))).toBe("Old AB");
    expect(box.value).toBe("Old AB");

    if (writeAgain) {
      fireEvent.blur(box);
      await settle();
      expect([disk.file, documentText()]).toEqual(["Old AB", "Old AB"]);
      expect(outputTextOf(stored("race"))).toBe("Old AB");
      expect(stored("race").editUnwritten).toBeUndefined();
    }
    const session = sessionShowing("race");
    expect(outputTextOf(sessionRecord(session, "race") as OutputAsset)).toBe("Old AB");
    expect(sessionRecord(session, "race")?.editUnwritten).toBe(writeAgain ? undefined : true);
    box.unmountBox();
    await settle();

    // The next start writes nothing older than the last key.
    const writtenBefore = disk.fileWrites.length;
    await restore(session);
    await settle();
    expect(disk.fileWrites.slice(writtenBefore).every((text) => text === "Old AB")).toBe(true);
    expect(disk.file).toBe("Old AB");
    expect(documentText()).toBe("Old AB");
  });
});
