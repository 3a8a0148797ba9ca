// A run's results stored once more when the run is followed again: which
// records the session brought back are kept, and which outputs are fetched.

import { beforeEach, describe, expect, it } from "vitest";

import { WORKFLOW_OUTPUT_HEADER, type DownloadedMedia, type ProjectFileEntry } from "../bridge";
import { destinationOf, installHostMock, type HostMock, type RecordedCall } from "../test/hostMock";
import { outputAssetsFromRemoteTask, type OutputRunContext } from "./outputRecords";
import { useOutputsStore, type OutputAsset } from "./outputsStore";
import { runResultsService } from "./runResults";
import { fixtureResult, taskResultOf } from "./testing/remoteTasks";

const WORKFLOW = "/w/Flow/Flow.zvw";
const OUTPUTS = "/w/Flow/outputs";
const METADATA = `${OUTPUTS}/.zuvi/metadata/outputs`;
const CDN = "https://cdn.example.test";
const initial = useOutputsStore.getState();
const results = runResultsService();

let host: HostMock;

beforeEach(() => {
  useOutputsStore.setState(initial, true);
  host = installHostMock({ config: { apiBase: "http://127.0.0.1:8123/api" } });
  host.reply("resolve_media_preview_path", (call) => call.wire?.path);
  host.reply("download_output_media", (call: RecordedCall): DownloadedMedia => {
    const name = String(call.wire?.name);
    return { file: { path: `${OUTPUTS}/${name}`, name, kind: String(call.wire?.kind), sizeBytes: 10 }, mimeType: "image/png", sha256: "ab".repeat(32) };
  });
  host.reply("write_workflow_output_binary_file", (call): ProjectFileEntry => {
    const [, name] = destinationOf(call, WORKFLOW_OUTPUT_HEADER);
    return { path: `${OUTPUTS}/${name}`, name, kind: "text", sizeBytes: call.body?.length ?? 0 };
  });
  host.reply("write_workflow_asset_metadata_file", (call): ProjectFileEntry => ({
    path: `${METADATA}/${String(call.wire?.name)}`,
    name: String(call.wire?.name),
    kind: "document",
    sizeBytes: 10,
  }));
});

/**
 * The task as the service lists it on one fetch: image outputs with neither
 * port nor stem, so that their ids go by their place in the list.
 */
function listing(names: readonly string[]): OutputRunContext {
  const outputs = names.map((name) => ({ kind: "image", outputKey: `generated/${name}.png`, outputUrl: `${CDN}/${name}.png` }));
  return { nodeId: "n1", nodeTitle: "Poster", kind: "image", workflowPath: WORKFLOW, remoteTask: taskResultOf({ taskId: "task-7", status: "COMPLETED", outputs }) };
}

const fetchedNames = (): string[] =>
  host.callsOf("download_output_media").map((call) => String(call.wire?.url).slice(CDN.length + 1));

/**
 * The first page stores the outputs as listed, then stops: the outputs in
 * `unfinished` are left as that page had added them, not yet stored. Answers
 * the session's records, and the page as reloaded holds them.
 */
async function storedByFirstPage(names: readonly string[], unfinished: readonly string[] = []): Promise<OutputAsset[]> {
  const context = listing(names);
  const settled = await results.recordRunResult({ context, records: outputAssetsFromRemoteTask(context) });
  expect(settled.every((outcome) => outcome.status === "fulfilled")).toBe(true);
  const session = structuredClone(useOutputsStore.getState().outputs).map((record) => {
    if (!unfinished.some((name) => record.key === `generated/${name}.png`)) return record;
    const { path: _path, metadataPath: _metadataPath, ...added } = record;
    return added;
  });
  restore(session);
  return session;
}

function restore(session: readonly OutputAsset[]): void {
  useOutputsStore.setState(initial, true);
  host.calls.length = 0;
  for (const record of [...session].reverse()) useOutputsStore.getState().addOutput(record);
}

/** The run followed again, the service listing its outputs in `names`' order; answers the records as reported. */
async function followedAgain(names: readonly string[], match = true): Promise<OutputAsset[]> {
  const context = listing(names);
  const made = outputAssetsFromRemoteTask(context);
  const records = match ? results.matchStoredRecords({ context, records: made }) : made;
  const settled = await results.recordRunResult({ context, records });
  expect(settled.every((outcome) => outcome.status === "fulfilled")).toBe(true);
  return records;
}

const recordOf = (id: string): OutputAsset | undefined => useOutputsStore.getState().outputs.find((record) => record.id === id);

/** Each reported record names, in the store, the file of its own remote output. */
function expectEachOwnFile(records: readonly OutputAsset[]): void {
  for (const record of records) {
    const name = String(record.key).replace("generated/", "");
    expect(recordOf(record.id)).toMatchObject({ remoteSource: record.key, path: `${OUTPUTS}/${name}`, metadataPath: `${METADATA}/${record.id}.json` });
  }
}

describe("a run followed again, its outputs listed in another order", () => {
  it("keeps each stored record for its own output, whatever its place, and fetches only what was not stored", async () => {
    const session = await storedByFirstPage(["one", "two", "three"], ["two"]);
    const ids = session.map((record) => record.id).sort();

    const records = await followedAgain(["three", "two", "one"]);

    expect(fetchedNames()).toEqual(["two.png"]);
    expect(records.map((record) => record.key)).toEqual(["generated/three.png", "generated/two.png", "generated/one.png"]);
    // The run's ids, each once: those stored stay with their files.
    expect(records.map((record) => record.id).sort()).toEqual(ids);
    expectEachOwnFile(records);
    for (const stored of session.filter((record) => record.path !== undefined)) expect(recordOf(stored.id)).toEqual(stored);
    expect(host.callsOf("write_workflow_asset_metadata_file").map((call) => call.wire?.name)).toEqual([`${records[1]?.id}.json`]);
  });

  it("gives an output that is new to the run an id no kept record holds", async () => {
    await storedByFirstPage(["one", "two"]);
    const records = await followedAgain(["four", "one"]);
    expect(fetchedNames()).toEqual(["four.png"]);
    expect(new Set(records.map((record) => record.id)).size).toBe(2);
    expectEachOwnFile(records);
  });

  it("gives two outputs of one source a kept record each", async () => {
    const session = await storedByFirstPage(["one", "one", "two"]);
    const records = await followedAgain(["two", "one", "one"]);
    expect(fetchedNames()).toEqual([]);
    expect(records.map((record) => record.id).sort()).toEqual(session.map((record) => record.id).sort());
    expectEachOwnFile(records);
  });

  it("stores a record whose id now stands for another output anew, also without the ids matched first", async () => {
    await storedByFirstPage(["one", "two"]);
    const records = await followedAgain(["two", "one"], false);
    expect(fetchedNames().sort()).toEqual(["one.png", "two.png"]);
    expectEachOwnFile(records);
  });
});

describe("a stored record the run does not keep", () => {
  it.each([
    ["a sibling folder that starts with the workflow folder's name", { path: "/w/Flow2/outputs/one.png" }],
    ["a path that climbs out of the workflow folder", { path: `${OUTPUTS}/../../Other/one.png` }],
    ["a relative path", { path: "outputs/one.png" }],
    ["a document outside the workflow folder", { metadataPath: "/w/Flow2/outputs/.zuvi/metadata/outputs/one.json" }],
    ["a record of an older session, which names no remote output", { remoteSource: undefined }],
  ])("fetches the output again over %s", async (_case, change) => {
    const [stored] = await storedByFirstPage(["one"]);
    if (stored === undefined) throw new Error("nothing stored");
    const session = { ...stored, ...change };
    if ("remoteSource" in change) delete session.remoteSource;
    restore([session]);

    const [record] = await followedAgain(["one"]);

    expect(record?.id).toBe(stored.id);
    expect(fetchedNames()).toEqual(["one.png"]);
    expect(recordOf(stored.id)).toMatchObject({ path: `${OUTPUTS}/one.png`, metadataPath: `${METADATA}/${stored.id}.json`, remoteSource: "generated/one.png" });
  });

  it.each([
    ["named by a project reference is the same folder: kept", "project|/w|Flow/Flow.zvw", []],
    ["not known keeps nothing", null, ["one.png"]],
  ])("a run whose workflow is %s", async (_case, workflowPath, fetched) => {
    const [stored] = await storedByFirstPage(["one"]);
    if (stored === undefined) throw new Error("nothing stored");
    const context = { ...listing(["one"]), workflowPath };
    await results.recordRunResult({ context, records: results.matchStoredRecords({ context, records: outputAssetsFromRemoteTask(context) }) });
    expect(fetchedNames()).toEqual(fetched);
  });
});

describe("a text the service names by nothing", () => {
  const context: OutputRunContext = { nodeId: "n1", nodeTitle: "Listen", kind: "text", workflowPath: WORKFLOW, remoteTask: fixtureResult("transcript") };

  it.each([
    ["the same text is kept as written", "text", "Hello from the studio.", true],
    ["another text is written anew", "text", "Another text.", false],
    ["a record of another kind is not named by the text it carries", "image", "Hello from the studio.", false],
  ] as const)("%s", async (_case, kind, storedText, kept) => {
    const [text] = outputAssetsFromRemoteTask(context);
    if (text === undefined) throw new Error("no record");
    expect(text.remoteSource).toBeUndefined();
    const made: OutputAsset = { ...text, kind };
    const stored: OutputAsset = {
      ...made,
      metadata: { ...made.metadata, transcript: storedText },
      path: `${OUTPUTS}/listen_earlier.txt`,
      metadataPath: `${METADATA}/${made.id}.json`,
    };
    restore([stored]);

    const records = results.matchStoredRecords({ context, records: [made] });
    await results.recordRunResult({ context, records });

    expect(records.map((record) => record.id)).toEqual([made.id]);
    expect(recordOf(made.id)?.path === stored.path).toBe(kept);
    expect(host.callsOf("write_workflow_output_binary_file")).toHaveLength(kept || kind !== "text" ? 0 : 1);
  });
});
