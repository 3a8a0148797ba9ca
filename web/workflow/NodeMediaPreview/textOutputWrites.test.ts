import { beforeEach, describe, expect, it } from "vitest";

import { setActiveWorkflowPath, type OutputAsset } from "../../model";
import { useOutputsStore } from "../../outputs";
import type { WorkspaceSession } from "../../session";
import { installHostMock, type HostMock } from "../../test/hostMock";
import { openWorkflowsSession } from "../openWorkflows/service";
import { resetOpenWorkflows } from "../openWorkflows/testing";
import { connectWorkflowCollaboratorsPerTest } from "../testing/collaborators";
import { textOutputWrites } from "./textOutputWrites";

connectWorkflowCollaboratorsPerTest();

let host: HostMock;

beforeEach(() => {
  host = installHostMock();
  host.reply("ensure_workflow_draft", (call) => call.wire?.path);
  host.reply("write_text_file", null);
  host.reply("write_workflow_asset_metadata_file", (call) => ({ kind: "document", name: call.wire?.name, path: "", sizeBytes: 1 }));
  resetOpenWorkflows();
  // The window starts in a workflow that is none of the restored ones.
  setActiveWorkflowPath("/w/Elsewhere/Elsewhere.zvw");
});

const stored = (id: string) => useOutputsStore.getState().outputs.find((output) => output.id === id);

function textOutput(id: string, folder: string, text: string, editUnwritten?: boolean): OutputAsset {
  return {
    id,
    kind: "text",
    name: `${id}.txt`,
    path: `${folder}/outputs/${id}.txt`,
    metadataPath: `${folder}/outputs/.metadata/${id}.json`,
    metadata: { text },
    ...(editUnwritten === undefined ? {} : { editUnwritten }),
  };
}

/** A tab whose one node refers to the given outputs. */
function tab(id: string, path: string | null, outputIds: string[], storagePath?: string) {
  const graph = { schemaVersion: "1.0", edges: [], nodes: [{ id: `${id}-node`, run: { status: "completed", outputAssetIds: outputIds } }] };
  return { id, title: id, path, graph, timeline: null, ...(storagePath === undefined ? {} : { storagePath }) };
}

/** Where each text went: [file path, text] and [workflow path, document name, text]. */
function written() {
  return {
    files: host.callsOf("write_text_file").map((call) => [call.wire?.path, call.wire?.content]),
    documents: host.callsOf("write_workflow_asset_metadata_file").map((call) => [
      call.wire?.workflowPath,
      call.wire?.name,
      (JSON.parse(String(call.wire?.content)) as { asset: { metadata: { text: string } } }).asset.metadata.text,
    ]),
  };
}

describe("edited texts across a restore", () => {
  it("writes each text the session marks as not on its file, into the folder of the workflow that refers to it", async () => {
    const outputs = [
      textOutput("saved-edit", "/w/One", "Typed before the crash", true),
      textOutput("on-disk", "/w/One", "Written long ago"),
      textOutput("draft-edit", "/w/.runtime/Two", "A draft's words", true),
      textOutput("no-folder", "/w/Three", "Nowhere to go", true),
    ];
    useOutputsStore.setState({ outputs });
    const session = {
      kind: "zuvi-studio.workspace-session",
      schemaVersion: "1.0",
      activeWorkflowId: "one",
      workflows: [
        tab("one", "/w/One/One.zvw", ["saved-edit", "on-disk"]),
        tab("two", null, ["draft-edit"], "/w/.runtime/Two/Two.zvw"),
        tab("three", null, ["no-folder"]),
      ],
      assets: outputs,
    } as unknown as WorkspaceSession;

    openWorkflowsSession().applySession(session);
    await textOutputWrites.flushAll();

    expect(written()).toEqual({
      files: [
        ["/w/One/outputs/saved-edit.txt", "Typed before the crash"],
        ["/w/.runtime/Two/outputs/draft-edit.txt", "A draft's words"],
      ],
      documents: [
        ["/w/One/One.zvw", "saved-edit.json", "Typed before the crash"],
        ["/w/.runtime/Two/Two.zvw", "draft-edit.json", "A draft's words"],
      ],
    });
    expect(stored("saved-edit")?.editUnwritten).toBeUndefined();
    expect(stored("draft-edit")?.editUnwritten).toBeUndefined();
    // A tab with no folder yet keeps the mark, for its next edit to write.
    expect(stored("no-folder")?.editUnwritten).toBe(true);
  });

  // As an edit leaves the record: the text in every member, the service's language beside it.
  const edited = (text: string): Record<string, unknown> => ({
    outputText: text,
    output_text: text,
    text,
    transcript: text,
    resultPayload: { outputLanguage: "en", outputText: text, output_text: text, transcript: text },
  });

  it.each([["Hello\n"], ["  Hello"], [""]])("writes a marked %j exactly as it was typed", async (typed) => {
    const output = { ...textOutput("typed", "/w/One", typed, true), metadata: edited(typed) };
    useOutputsStore.setState({ outputs: [output] });
    const session = {
      kind: "zuvi-studio.workspace-session",
      schemaVersion: "1.0",
      activeWorkflowId: "one",
      workflows: [tab("one", "/w/One/One.zvw", ["typed"])],
      assets: [output],
    } as unknown as WorkspaceSession;

    openWorkflowsSession().applySession(session);
    await textOutputWrites.flushAll();

    expect(written()).toEqual({
      files: [["/w/One/outputs/typed.txt", typed]],
      documents: [["/w/One/One.zvw", "typed.json", typed]],
    });
    expect(stored("typed")?.editUnwritten).toBeUndefined();
  });

  it("writes a pending edit at once when the window's close asks the session service", async () => {
    useOutputsStore.setState({ outputs: [textOutput("typing", "/w/One", "Still typing", true)] });
    textOutputWrites.edit("typing", "Still typing", "/w/One/One.zvw");
    expect(host.callsOf("write_text_file")).toHaveLength(0);
    await openWorkflowsSession().flushPendingWrites();
    expect(written()).toEqual({
      files: [["/w/One/outputs/typing.txt", "Still typing"]],
      documents: [["/w/One/One.zvw", "typing.json", "Still typing"]],
    });
    expect(stored("typing")?.editUnwritten).toBeUndefined();
  });
});
