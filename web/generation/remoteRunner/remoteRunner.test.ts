// The remote runner against the fake cloud over loopback, with the desktop
// side played by the host mock: the gates, the task and the downloads.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { DownloadedMedia, ProjectFileEntry } from "../../bridge";
import {
  type GraphEdge,
  type GraphNode,
  onProjectOutputWritten,
  type OutputAsset,
  type OutputRecords,
  type RunTarget,
  type RunUpdate,
  UNCONNECTED_OUTPUT_RECORDS,
} from "../../model";
import { outputRecords, runResultsService, useOutputsStore } from "../../outputs";
import { defaultStudioSettings, storeAuthTokens, useSettingsStore } from "../../shell";
import { DEMO_EMAIL, useFakeCloud } from "../../shell/api/testing/fakeCloud";
import { installHostMock, type HostMock, type RecordedCall } from "../../test/hostMock";
import { resolveExecutionRequest, type InputBinding } from "../request";
import { createTaskClient, type TaskClient } from "../taskClient";
import { connectGenerationPorts } from "../ports";
import { graphEdge, graphNode } from "../testing/graphNodes";
import {
  DISK_LOW_MESSAGE,
  DOWNLOAD_FAILED_MESSAGE,
  NODE_FAILED_MESSAGE,
  inputAssetRef,
  prepareRemoteRun,
  recordClientTiming,
  runRemoteNode,
  sumDownloadProgress,
  syncRemoteNode,
} from "./remoteRunner";

const cloud = useFakeCloud();
const FLOW = "/w/Flow/Flow.zvw";
const OUTPUTS = "/w/Flow/outputs";
const client = createTaskClient({ sleep: () => Promise.resolve() });
const initialOutputs = useOutputsStore.getState();
const initialSettings = useSettingsStore.getState();
let host: HostMock;
let disconnectOutputs: () => void = () => undefined;
const studioReads = () => ({ outputs: outputRecords(), settings: () => useSettingsStore.getState() });

function diskReply(low: boolean) {
  const disk = { disk: "/w", freeBytes: low ? 966_367_641 : 50e9, totalBytes: 100e9, low };
  return { workflow: disk, cache: { ...disk, low: false } };
}

beforeEach(async () => {
  useOutputsStore.setState(initialOutputs, true);
  useSettingsStore.setState({ ...initialSettings, enableThirdPartyModels: true, enableNsfwNodes: true });
  const tokens = await cloud.signIn();
  storeAuthTokens({ email: DEMO_EMAIL, jwt: tokens.jwt, refreshToken: tokens.refreshToken });
  host = installHostMock({ config: { apiBase: cloud.url } });
  // As the studio composes it: a run reads the output records and the settings, and its results go to the outputs.
  disconnectOutputs = connectGenerationPorts({ ...studioReads(), results: runResultsService() });
  host.reply("storage_space", diskReply(false));
  host.reply("resolve_media_preview_path", (call) => call.wire?.path);
  host.reply("download_output_media", (call: RecordedCall): DownloadedMedia => {
    const name = String(call.wire?.name);
    return { file: { path: `${OUTPUTS}/${name}`, name, kind: String(call.wire?.kind), sizeBytes: 1000 }, mimeType: "image/png", sha256: "ab".repeat(32) };
  });
  host.reply("write_workflow_asset_metadata_file", (call): ProjectFileEntry => ({
    path: `${OUTPUTS}/.zuvi/metadata/outputs/${String(call.wire?.name)}`,
    name: String(call.wire?.name),
    kind: "document",
    sizeBytes: 10,
  }));
});

afterEach(() => {
  disconnectOutputs();
  vi.restoreAllMocks();
});

const asGraphNode = (node: ReturnType<typeof graphNode>): GraphNode => node as unknown as GraphNode;

function targetOf(node: GraphNode, nodes: GraphNode[] = [node], edges: GraphEdge[] = []): RunTarget {
  return { node, nodes, edges, workflowPath: FLOW, workflowDefaults: {} };
}

/** Prepares and, when preparation gives a plan, runs the node; answers every update and the fake's log. */
async function run(target: RunTarget, onEach?: (update: RunUpdate) => void) {
  const updates: RunUpdate[] = [];
  const ends: string[] = [];
  const callbacks = {
    onUpdate: (update: RunUpdate) => {
      updates.push(update);
      onEach?.(update);
    },
    onComplete: () => ends.push("complete"),
    onError: () => ends.push("error"),
  };
  const request = resolveExecutionRequest(target.node, target.nodes, target.edges);
  const args = { callbacks, request, target, taskId: "node-run-1" };
  const prepared = await prepareRemoteRun(args);
  if (prepared.ok && prepared.plan) await runRemoteNode({ ...args, taskPlan: prepared.plan, client });
  return { updates, ends, last: updates.at(-1)?.run, log: await cloud.control.requests() };
}

const textToImage = (title = "Poster") =>
  asGraphNode(graphNode("t2i", "zuvi.image.text_to_image", { title, parameters: { prompt: "a red kite" } }));
const seedance = () => asGraphNode(graphNode("sd", "zuvi.video.seedance", { parameters: { prompt: "the kite flies" } }));

describe("the gates of a remote run", () => {
  it("refuses a provider node while third-party models are off, and leaves own GPU nodes alone", async () => {
    useSettingsStore.setState({ enableThirdPartyModels: false });
    const refused = await run(targetOf(seedance()));
    expect(refused.last).toMatchObject({
      status: "failed",
      progress: 100,
      error: "Third-party models are disabled. Enable them in General Settings before running this node.",
    });
    expect(refused.last?.errorCode).toBeUndefined();
    expect(refused.ends).toEqual(["error"]);
    expect(refused.log).toEqual([]);

    const allowed = await run(targetOf(textToImage()));
    expect(allowed.last?.status).toBe("completed");
  });

  it("gates on the settings the studio hands it, not on a store it was not given", async () => {
    expect(useSettingsStore.getState().enableThirdPartyModels).toBe(true);
    const disconnectHanded = connectGenerationPorts({ settings: () => ({ ...defaultStudioSettings(), enableThirdPartyModels: false }) });
    try {
      const refused = await run(targetOf(seedance()));
      expect(refused.last).toMatchObject({ status: "failed", error: expect.stringMatching(/^Third-party models are disabled/) });
    } finally {
      disconnectHanded();
    }
  });

  it("refuses a run into a workflow whose disk is low, and runs when no disk can be asked", async () => {
    host.reply("storage_space", diskReply(true));
    const low = await run(targetOf(textToImage()));
    expect(host.lastCall("storage_space").wire).toEqual({ workflowPath: FLOW });
    expect(low.last).toMatchObject({ status: "failed", progress: 100, errorCode: "DISK_SPACE_LOW", error: DISK_LOW_MESSAGE });
    expect(low.log).toEqual([]);

    host.fail("storage_space", new Error("no such command"));
    const unknown = await run(targetOf(textToImage()));
    expect(unknown.updates[0]?.run).toEqual({ progress: 5, status: "queued", taskId: "node-run-1" });
    expect(unknown.last?.status).toBe("completed");
  });

  it("fails before any task exists when inputs have no URL, naming every blocking warning", async () => {
    useOutputsStore.getState().addOutput({ id: "bare", kind: "image", name: "bare.png" } as OutputAsset);
    const picture = asGraphNode(graphNode("pic", "zuvi.image.input", { outputAssetIds: ["bare"] }));
    const node = seedance();
    const edges = [graphEdge("pic", "image", "sd", "sourceImage"), graphEdge("pic", "image", "sd", "lastFrameImage")] as GraphEdge[];
    const { last, log } = await run(targetOf(node, [node, picture], edges));
    expect(last?.status).toBe("failed");
    const sentences = (last?.error ?? "").split(/(?<=\.) /);
    expect(sentences).toHaveLength(2);
    for (const sentence of sentences) expect(sentence).toMatch(/has no URL/i);
    expect(log.filter((entry) => entry.method === "POST" && entry.path.includes("generations"))).toEqual([]);
  });
});

describe("a remote run to its end", () => {
  it("reports preparation, the task, the download and completion in order, and stores the output", async () => {
    const written: string[] = [];
    const stopListening = onProjectOutputWritten((path) => written.push(path));
    const { updates, ends, log } = await run(targetOf(textToImage()));
    stopListening();

    expect(updates.map(({ run: r }) => [r.status, r.progress, r.remoteStatus])).toEqual([
      ["queued", 5, undefined],
      ["queued", 0, "QUEUED"],
      ["processing", 40, "GPU_PROCESSING"],
      ["processing", 99, "LOCAL_DOWNLOADING"],
      ["processing", 99, "LOCAL_DOWNLOADING"],
      ["processing", 99, "LOCAL_DOWNLOADING"],
      ["completed", 100, "COMPLETED"],
    ]);
    expect(updates[4]?.run.download).toEqual({ receivedBytes: 0, totalBytes: null });
    expect(updates[5]?.run.download).toEqual({ receivedBytes: 1000, totalBytes: 1000 });
    const done = updates.at(-1);
    expect(done?.previewReady).toBe(true);
    expect(ends).toEqual(["complete"]);
    const [id] = done?.run.outputAssetIds ?? [];
    const stored = useOutputsStore.getState().outputs.find((output) => output.id === id);
    expect(stored).toMatchObject({ kind: "image", meta: "Poster / API saved locally", path: expect.stringMatching(/^\/w\/Flow\/outputs\//) });
    expect(written).toEqual([stored?.path]);
    expect(log.find((entry) => entry.path === "/ai/tasks")?.body).toMatchObject({ workflow: "t2i_general_base_nsfw_b" });
    const document = JSON.parse(String(host.lastCall("write_workflow_asset_metadata_file").wire?.content)) as Record<string, unknown>;
    expect(document).toMatchObject({ kind: "zuvi-studio.output-metadata", task: { taskId: "task-1" }, request: { nodeId: "t2i" } });
  });

  it.each([
    {
      name: "a task without output for a node of no media kind fails with the node failure",
      outputType: "json",
      script: { outputs: [] },
      expected: { errorCode: "NODE_EXECUTION_FAILED", error: NODE_FAILED_MESSAGE, progress: 99 },
    },
    {
      name: "a task without output for an image node makes an empty record whose download fails",
      outputType: undefined,
      script: { outputs: [] },
      expected: { errorCode: "OUTPUT_DOWNLOAD_FAILED", error: DOWNLOAD_FAILED_MESSAGE, progress: 99 },
    },
    {
      name: "a task the service fails keeps its code and its remote id at progress 98",
      outputType: undefined,
      script: { failure: { errorCode: "INSUFFICIENT_CREDITS", errorMessage: "Insufficient credits" } },
      expected: { errorCode: "INSUFFICIENT_CREDITS", progress: 98, remoteStatus: "FAILED" },
    },
  ])("$name", async ({ outputType, script, expected }) => {
    await cloud.control.setKnobs({ tasks: [script] });
    const node = textToImage();
    if (outputType !== undefined) node.data.outputType = outputType;
    const { last } = await run(targetOf(node));
    expect(last).toMatchObject({ status: "failed", remoteTaskId: "task-1", ...expected });
  });

  it("keeps the outputs that downloaded when one of three fails, and fails the run at 99", async () => {
    const site = "https://media.example.test";
    await cloud.control.setKnobs({
      tasks: [{ outputs: ["one", "two", "three"].map((name) => ({ kind: "image", key: `generated/${name}.png`, url: `${site}/${name}.png` })) }],
    });
    host.reply("download_output_media", (call: RecordedCall): DownloadedMedia => {
      const url = String(call.wire?.url);
      if (url.endsWith("/two.png")) throw new Error("connection reset");
      const name = url.slice(url.lastIndexOf("/") + 1);
      return { file: { path: `${OUTPUTS}/${name}`, name, kind: "image", sizeBytes: 10 }, mimeType: "image/png", sha256: "cd".repeat(32) };
    });
    const written: string[] = [];
    const stopListening = onProjectOutputWritten((path) => written.push(path));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { last, ends } = await run(targetOf(textToImage()));
    stopListening();

    expect(last).toMatchObject({ status: "failed", errorCode: "OUTPUT_DOWNLOAD_FAILED", progress: 99, remoteStatus: "LOCAL_DOWNLOADING" });
    expect(ends).toEqual(["error"]);
    const paths = useOutputsStore.getState().outputs.map((output) => output.path);
    expect(paths.filter((path) => path !== undefined).sort()).toEqual([`${OUTPUTS}/one.png`, `${OUTPUTS}/three.png`]);
    expect(useOutputsStore.getState().outputs).toHaveLength(3);
    expect(written).toEqual([`${OUTPUTS}/one.png`]);
  });
});

describe("a run followed again after the page storing its outputs stopped", () => {
  const asBefore = <T>(outputs: T[]): T[] => outputs;
  const reversed = <T>(outputs: T[]): T[] => [...outputs].reverse();
  it.each([
    ["as it listed them before", asBefore],
    // With no port to name them, the outputs' ids go by their place in the list.
    ["in another order", reversed],
  ])("stores each output once, the service listing them %s: what that page stored stays, the rest is fetched", async (_order, order) => {
    const site = "https://media.example.test";
    await cloud.control.setKnobs({
      tasks: [{ outputs: ["one", "two", "three"].map((name) => ({ kind: "image", key: `generated/${name}.png`, url: `${site}/${name}.png` })) }],
    });
    const fetched: string[] = [];
    let pageStopped = false;
    host.reply("download_output_media", (call: RecordedCall) => {
      const url = String(call.wire?.url);
      const name = url.slice(url.lastIndexOf("/") + 1);
      fetched.push(name);
      // The page stops while "two" downloads: that answer never comes.
      if (name === "two.png" && !pageStopped) return new Promise<never>(() => undefined);
      const media: DownloadedMedia = { file: { path: `${OUTPUTS}/${name}`, name, kind: "image", sizeBytes: 10 }, mimeType: "image/png", sha256: "cd".repeat(32) };
      return media;
    });
    const node = textToImage();
    const target = targetOf(node);
    const first: RunUpdate[] = [];
    void run(target, (update) => first.push(update));
    const stored = () => useOutputsStore.getState().outputs.filter((output) => output.path !== undefined && output.metadataPath !== undefined);
    await vi.waitFor(() => expect(stored()).toHaveLength(2));

    // What the session holds of the stopped page: the records as they were,
    // and the run still storing its outputs.
    const session = structuredClone(useOutputsStore.getState().outputs);
    const saved = first.at(-1)?.run;
    expect(saved).toMatchObject({ status: "processing", remoteStatus: "LOCAL_DOWNLOADING", remoteTaskId: "task-1" });

    // The page loaded again: the records restored, the run re-attached to its task.
    useOutputsStore.setState(initialOutputs, true);
    for (const record of session) useOutputsStore.getState().addOutput(record);
    pageStopped = true;
    fetched.length = 0;
    const updates: RunUpdate[] = [];
    const request = resolveExecutionRequest(node, target.nodes, target.edges);
    const callbacks = { onUpdate: (update: RunUpdate) => updates.push(update) };
    const prepared = await prepareRemoteRun({ callbacks: { onUpdate: () => undefined }, request, target, taskId: "node-run-2" });
    if (!prepared.ok || prepared.plan === undefined) throw new Error("no plan");
    const listing: TaskClient = {
      ...client,
      syncRemoteTask: async (...args) => {
        const status = await client.syncRemoteTask(...args);
        return { ...status, outputs: order(status.outputs) };
      },
    };
    await syncRemoteNode({ callbacks, request, target, taskId: "node-run-2", taskPlan: prepared.plan, client: listing, remoteTaskId: String(saved?.remoteTaskId) });

    expect(fetched).toEqual(["two.png"]);
    const done = updates.at(-1)?.run;
    expect(done).toMatchObject({ status: "completed", remoteTaskId: "task-1" });
    expect([...(done?.outputAssetIds ?? [])].sort()).toEqual(session.map((record) => record.id).sort());
    const outputs = useOutputsStore.getState().outputs;
    expect(outputs.map((output) => output.path).sort()).toEqual([`${OUTPUTS}/one.png`, `${OUTPUTS}/three.png`, `${OUTPUTS}/two.png`]);
    // The stored records are those the session brought back, untouched.
    for (const record of session.filter((each) => each.path !== undefined)) {
      expect(outputs.find((output) => output.id === record.id)).toEqual(record);
    }
    // The run's outputs, in the order listed, are the files of the outputs listed.
    const files = (done?.outputAssetIds ?? []).map((id) => outputs.find((output) => output.id === id)?.path);
    expect(files).toEqual(order(["one", "two", "three"]).map((name) => `${OUTPUTS}/${name}.png`));
    expect(host.callsOf("write_workflow_asset_metadata_file").map((call) => call.wire?.name)).toHaveLength(3);
  });
});

describe("the handover of a finished run's result", () => {
  it("hands the records over once, after the run has reported them, and completes only once they are stored", async () => {
    const real = runResultsService();
    const handed: string[][] = [];
    const order: string[] = [];
    const disconnectStudio = disconnectOutputs;
    const disconnectSpy = connectGenerationPorts({
      results: {
        ...real,
        recordRunResult: async (result, onProgress) => {
          handed.push(result.records.map((record) => record.id));
          order.push("handed");
          const settled = await real.recordRunResult(result, onProgress);
          order.push("stored");
          return settled;
        },
      },
    });
    disconnectOutputs = () => {
      disconnectSpy();
      disconnectStudio();
    };
    const { updates, ends } = await run(targetOf(textToImage()), (update) => order.push(`update ${update.run.status}`));
    const done = updates.at(-1);
    expect(handed).toEqual([done?.run.outputAssetIds]);
    // The download report names the records before they are handed over; completion follows the storing.
    expect(order.slice(order.indexOf("handed") - 1)).toEqual(["update processing", "handed", "update processing", "stored", "update completed"]);
    expect(ends).toEqual(["complete"]);
  });

  it("fails a run whose results have nowhere to go rather than finishing with nothing stored", async () => {
    disconnectOutputs();
    disconnectOutputs = connectGenerationPorts(studioReads());
    const { last, ends } = await run(targetOf(textToImage()));
    expect(last).toMatchObject({ status: "failed", errorCode: "NODE_EXECUTION_FAILED", remoteStatus: "LOCAL_DOWNLOADING", progress: 99 });
    expect(ends).toEqual(["error"]);
    expect(useOutputsStore.getState().outputs).toEqual([]);
    expect(host.callsOf("download_output_media")).toEqual([]);
  });
});

describe("sumDownloadProgress", () => {
  it.each([
    { entries: [{ receivedBytes: 100, totalBytes: null }, { receivedBytes: 50, totalBytes: 200 }], sum: { receivedBytes: 150, totalBytes: null } },
    { entries: [{ receivedBytes: 100, totalBytes: 400 }, { receivedBytes: 50, totalBytes: 200 }], sum: { receivedBytes: 150, totalBytes: 600 } },
    { entries: [], sum: { receivedBytes: 0, totalBytes: null } },
  ])("sums $entries", ({ entries, sum }) => {
    expect(sumDownloadProgress(entries)).toEqual(sum);
  });
});

describe("inputAssetRef", () => {
  const video: OutputAsset = {
    id: "clip",
    kind: "video",
    name: "clip.mp4",
    url: "https://m.test/clip.mp4",
    key: "clip.mp4",
    lastFrameKey: "clip_last.jpg",
    lastFrameUrl: "https://m.test/clip_last.jpg",
    thumbnailKey: "clip_thumb.jpg",
    thumbnailUrl: "https://m.test/clip_thumb.jpg",
  } as OutputAsset;
  const binding = (fields: Partial<InputBinding>): InputBinding =>
    ({ sourceNodeId: "v", sourcePortId: "video", targetPortId: "sourceImage", kind: "image", sourceOutputAssetIds: ["clip"], ...fields }) as InputBinding;

  it.each([
    { name: "a last-frame target port", fields: { targetPortId: "lastFrameImage" }, key: "clip_last.jpg", url: "https://m.test/clip_last.jpg" },
    { name: "a last-frame source port", fields: { sourcePortId: "lastFrame" }, key: "clip_last.jpg", url: "https://m.test/clip_last.jpg" },
    { name: "any other image port, falling back to the thumbnail", fields: {}, key: "clip_thumb.jpg", url: "https://m.test/clip_thumb.jpg" },
  ])("gives a video wanted as an image by $name as that frame", ({ fields, key, url }) => {
    useOutputsStore.getState().addOutput(video);
    expect(inputAssetRef("clip", binding(fields))).toMatchObject({ id: "clip", kind: "image", key, url });
  });

  it("finds the records the studio hands it, not those of a store it was not given", () => {
    useOutputsStore.getState().addOutput({ ...video, id: "store-only" });
    const handed: OutputRecords = { ...UNCONNECTED_OUTPUT_RECORDS, find: (id) => (id === "clip" ? video : undefined) };
    const disconnectHanded = connectGenerationPorts({ outputs: handed });
    try {
      expect(inputAssetRef("clip", binding({ kind: "video" }))).toMatchObject({ id: "clip", key: "clip.mp4" });
      expect(inputAssetRef("store-only", binding({ kind: "video" }))).toBeNull();
    } finally {
      disconnectHanded();
    }
  });

  it("takes a record from the binding's direct inputs when the store has none, and nothing when neither has it", () => {
    const direct = binding({ kind: "video", directInputAssets: [video] });
    expect(inputAssetRef("clip", direct)).toMatchObject({ kind: "video", key: "clip.mp4", url: "https://m.test/clip.mp4" });
    expect(inputAssetRef("gone", direct)).toBeNull();
  });
});

describe("recordClientTiming", () => {
  const run = { status: "completed" as const, taskId: "node-run-1", remoteTaskId: "task-9", startedAt: "2026-01-01T00:00:00.000Z", finishedAt: "2026-01-01T00:00:04.000Z" };

  it("times outputs without a local file in the store only", async () => {
    useOutputsStore.getState().addOutput({ id: "remote-only", kind: "image", name: "a.png", remoteTaskId: "task-9" } as OutputAsset);
    await recordClientTiming(["remote-only", "missing"], run, FLOW);
    expect(useOutputsStore.getState().outputs[0]?.metadata?.clientTiming).toEqual({ startedAt: run.startedAt, finishedAt: run.finishedAt });
    expect(host.callsOf("write_workflow_asset_metadata_file")).toEqual([]);
    expect(await cloud.control.requests()).toEqual([]);
  });

  it("does nothing for a run that has not completed", async () => {
    useOutputsStore.getState().addOutput({ id: "o", kind: "image", name: "a.png" } as OutputAsset);
    await recordClientTiming(["o"], { ...run, status: "failed" }, FLOW);
    expect(useOutputsStore.getState().outputs[0]?.metadata).toBeUndefined();
  });
});
