import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { WORKFLOW_OUTPUT_HEADER, type DownloadedMedia, type ProjectFileEntry } from "../bridge";
import { destinationOf, installHostMock, MOCK_ASSET_ORIGIN, type HostMock, type RecordedCall } from "../test/hostMock";
import { onProjectOutputWritten, setActiveWorkflowPath } from "../model";
import { outputAssetsFromRemoteTask, type OutputRunContext } from "./outputRecords";
import { useOutputsStore, type OutputAsset } from "./outputsStore";
import { MISSING_WORKFLOW_PATH, writeOutputMediaFile, writeOutputMetadataDocument } from "./outputWriters";
import {
  downloadOutputFrames,
  frameFileName,
  localizeOutputMedia,
  persistGeneratedOutput,
  persistLocalTextOutput,
  persistMockOutput,
} from "./persistOutputs";
import { fixtureResult, taskResultOf } from "./testing/remoteTasks";

const WORKFLOW = "/w/Flow/Flow.zvw";
const OUTPUTS = "/w/Flow/outputs";
const METADATA = `${OUTPUTS}/.zuvi/metadata/outputs`;
const SITE = "http://127.0.0.1:8123";

const preview = (path: string) => `${MOCK_ASSET_ORIGIN}/${encodeURIComponent(path)}`;

let host: HostMock;

/** A native download that stores the file under the name asked for, as the real command does without a clash. */
function nativeDownloads(mimeType: (url: string) => string | null = () => "image/jpeg"): void {
  host.reply("download_output_media", (call: RecordedCall): DownloadedMedia => {
    const name = String(call.wire?.name);
    return {
      file: { path: `${OUTPUTS}/${name}`, name, kind: String(call.wire?.kind), sizeBytes: 100 + name.length },
      mimeType: mimeType(String(call.wire?.url)),
      sha256: "ab".repeat(32),
    };
  });
}

function documentWritten(name: string): Record<string, unknown> {
  const call = host.callsOf("write_workflow_asset_metadata_file").find((found) => found.wire?.name === name);
  if (call === undefined) throw new Error(`no document ${name} written`);
  return JSON.parse(String(call.wire?.content)) as Record<string, unknown>;
}

const initial = useOutputsStore.getState();

beforeEach(() => {
  useOutputsStore.setState(initial, true);
  host = installHostMock({ config: { apiBase: `${SITE}/api` } });
  host.reply("resolve_media_preview_path", (call) => call.wire?.path);
  host.reply("write_workflow_asset_metadata_file", (call): ProjectFileEntry => ({
    path: `${METADATA}/${String(call.wire?.name)}`,
    name: String(call.wire?.name),
    kind: "document",
    sizeBytes: String(call.wire?.content).length,
  }));
  host.reply("write_workflow_output_binary_file", (call): ProjectFileEntry => {
    const [, name] = destinationOf(call, WORKFLOW_OUTPUT_HEADER);
    return { path: `${OUTPUTS}/${name}`, name, kind: "text", sizeBytes: call.body?.length ?? 0 };
  });
  setActiveWorkflowPath(WORKFLOW);
});

afterEach(() => {
  setActiveWorkflowPath(null);
});

function trioContext(): OutputRunContext {
  return {
    nodeId: "n1",
    nodeTitle: "Mixer",
    kind: "image",
    workflowPath: WORKFLOW,
    executionRequest: { id: "req-1", nodeId: "n1", definition: { id: "mix" }, variant: null },
    apiTaskPlan: { create: { body: { prompt: "a cat walks by" } } },
    remoteTask: fixtureResult("mediaTrio"),
  };
}

describe("persistGeneratedOutput", () => {
  it("stores the medium and frames and writes the generated document with every member of its kind", async () => {
    nativeDownloads((url) => (url.endsWith("clip.mp4") ? "video/mp4" : "image/jpeg"));
    const context = trioContext();
    const video = outputAssetsFromRemoteTask(context)[1] as OutputAsset;
    useOutputsStore.getState().addOutput(video);
    const progress: unknown[] = [];
    const stored = await persistGeneratedOutput(video, context, (update) => progress.push(update));

    expect(stored).toEqual({ path: `${OUTPUTS}/clip.mp4`, name: "clip.mp4", kind: "video", sizeBytes: 108 });
    expect(progress.at(-1)).toEqual({ receivedBytes: 108, totalBytes: 108 });
    expect(host.callsOf("download_output_media").map((call) => [call.wire?.name, call.wire?.kind, call.wire?.url])).toEqual([
      ["clip.mp4", "video", `${SITE}/s/zuvi/fixtures/clip.mp4`],
      ["clip_firstFrame.jpg", "image", `${SITE}/s/zuvi/fixtures/clip_first.jpg`],
      ["clip_lastFrame.jpg", "image", `${SITE}/s/zuvi/fixtures/clip_last.jpg`],
    ]);

    const document = documentWritten(`${video.id}.json`);
    const writtenAt = document.writtenAt as string;
    expect(writtenAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(document).toEqual({
      kind: "zuvi-studio.output-metadata",
      schemaVersion: "1.0",
      writtenAt,
      nodeId: "n1",
      nodeTitle: "Mixer",
      createdBy: { taskId: "task-trio", nodeId: "n1", nodeTitle: "Mixer" },
      request: context.executionRequest,
      task: context.remoteTask.raw,
      taskPlan: context.apiTaskPlan,
      asset: {
        id: "api-output-n1-task-trio-video",
        kind: "video",
        externalTaskId: "ext-trio",
        localPath: `${OUTPUTS}/clip.mp4`,
        localFrames: { firstFramePath: `${OUTPUTS}/clip_firstFrame.jpg`, lastFramePath: `${OUTPUTS}/clip_lastFrame.jpg` },
        mimeType: "video/mp4",
        modelName: "studio-mix-1",
        metadata: video.metadata,
        name: "clip.mp4",
        remote: {
          key: "fixtures/clip.mp4",
          url: `${SITE}/s/zuvi/fixtures/clip.mp4`,
          firstFrameKey: "fixtures/clip_first.jpg",
          firstFrameUrl: `${SITE}/s/zuvi/fixtures/clip_first.jpg`,
          lastFrameKey: "fixtures/clip_last.jpg",
          lastFrameUrl: `${SITE}/s/zuvi/fixtures/clip_last.jpg`,
          status: "available",
          verifiedAt: writtenAt,
        },
        sha256: "ab".repeat(32),
        sizeBytes: 108,
      },
    });
    expect(String(host.lastCall("write_workflow_asset_metadata_file").wire?.content)).toMatch(/^\{\n {2}"kind"/);

    expect(useOutputsStore.getState().outputs[0]).toMatchObject({
      path: `${OUTPUTS}/clip.mp4`,
      url: preview(`${OUTPUTS}/clip.mp4`),
      metadataPath: `${METADATA}/${video.id}.json`,
      meta: "Mixer / API saved locally",
      firstFramePath: `${OUTPUTS}/clip_firstFrame.jpg`,
      firstFrameUrl: preview(`${OUTPUTS}/clip_firstFrame.jpg`),
      lastFramePath: `${OUTPUTS}/clip_lastFrame.jpg`,
    });
  });

  it("writes a text result found in the task's result as a file, with no download", async () => {
    const context: OutputRunContext = { nodeId: "n1", nodeTitle: "Listen", kind: "text", remoteTask: fixtureResult("transcript") };
    const [text] = outputAssetsFromRemoteTask(context);
    useOutputsStore.getState().addOutput(text as OutputAsset);
    const stored = await persistGeneratedOutput(text as OutputAsset, context);
    const write = host.lastCall("write_workflow_output_binary_file");
    expect(destinationOf(write, WORKFLOW_OUTPUT_HEADER)).toEqual([WORKFLOW, "listen_task-text_0.txt"]);
    expect(write.wire).toBeNull();
    expect(new TextDecoder().decode(write.body ?? undefined)).toBe("Hello from the studio.");
    expect(stored.name).toBe("listen_task-text_0.txt");
    expect(host.callsOf("download_output_media")).toEqual([]);
    const asset = documentWritten(`${text?.id}.json`).asset as Record<string, unknown>;
    expect(asset).toMatchObject({ mimeType: "text/plain", localPath: `${OUTPUTS}/listen_task-text_0.txt`, localFrames: {} });
    expect(asset.sha256).toMatch(/^[0-9a-f]{64}$/);
    expect((asset.remote as Record<string, unknown>).status).toBe("unknown");
  });

  it("names the frames after the free name the medium took, so the listing keeps hiding them", async () => {
    host.replyOnce("download_output_media", (): DownloadedMedia => ({
      file: { path: `${OUTPUTS}/clip_2.mp4`, name: "clip_2.mp4", kind: "video", sizeBytes: 10 },
      mimeType: "video/mp4",
      sha256: "cd".repeat(32),
    }));
    nativeDownloads();
    const context = trioContext();
    const video = outputAssetsFromRemoteTask(context)[1] as OutputAsset;
    await persistGeneratedOutput(video, context);
    expect(host.callsOf("download_output_media").map((call) => call.wire?.name)).toEqual([
      "clip.mp4",
      "clip_2_firstFrame.jpg",
      "clip_2_lastFrame.jpg",
    ]);
    expect((documentWritten(`${video.id}.json`).asset as Record<string, unknown>).name).toBe("clip.mp4");
  });

  it("fails without text or URL and stores nothing", async () => {
    const bare: OutputAsset = { id: "api-output-n1-t", kind: "image", name: "x.png" };
    await expect(persistGeneratedOutput(bare, { nodeId: "n1", nodeTitle: "N", remoteTask: taskResultOf({}) })).rejects.toThrow(
      "Generated output has no downloadable content.",
    );
    expect(host.calls.filter((call) => call.command.startsWith("write_") || call.command === "download_output_media")).toEqual([]);
  });

  it("passes a native download failure through", async () => {
    host.fail("download_output_media", "DISK_SPACE_LOW: /w has 12 MB free");
    const [image] = outputAssetsFromRemoteTask(trioContext());
    await expect(persistGeneratedOutput(image as OutputAsset, trioContext())).rejects.toBe("DISK_SPACE_LOW: /w has 12 MB free");
  });

  it("keeps the stored file and leaves the record without metadataPath when the document fails", async () => {
    nativeDownloads();
    host.fail("write_workflow_asset_metadata_file", "Failed to write workflow asset metadata '/w/m.json': File too large (os error 27)");
    const [image] = outputAssetsFromRemoteTask(trioContext());
    useOutputsStore.getState().addOutput(image as OutputAsset);
    await expect(persistGeneratedOutput(image as OutputAsset, trioContext())).rejects.toMatch(/^Failed to write workflow asset metadata/);
    expect(useOutputsStore.getState().outputs[0]?.metadataPath).toBeUndefined();
    expect(host.calls.some((call) => call.command.startsWith("delete"))).toBe(false);
  });
});

describe("downloadOutputFrames", () => {
  it("downloads a URL shared by two slots once and gives both slots the file", async () => {
    nativeDownloads();
    const shared = "http://cdn/x/poster.jpg";
    const frames = await downloadOutputFrames(
      { id: "o", kind: "video", name: "walk.mp4", thumbnailUrl: shared, firstFrameUrl: ` ${shared} `, lastFrameUrl: "" },
      WORKFLOW,
    );
    expect(host.callsOf("download_output_media").map((call) => call.wire?.name)).toEqual(["walk_thumbnail.jpg"]);
    expect(frames.firstFrame).toBe(frames.thumbnail);
    expect(frames.lastFrame).toBeUndefined();
  });

  it("logs a failed frame and leaves its slot empty", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    host.failOnce("download_output_media", "Download failed: 404");
    nativeDownloads();
    const frames = await downloadOutputFrames(
      { id: "o", kind: "video", name: "walk.mp4", firstFrameUrl: "http://cdn/a.jpg", lastFrameUrl: "http://cdn/b.jpg" },
      WORKFLOW,
    );
    expect(frames.firstFrame).toBeUndefined();
    expect(frames.lastFrame?.path).toBe(`${OUTPUTS}/walk_lastFrame.jpg`);
    expect(warn.mock.calls[0]?.[0]).toBe("[Outputs] Failed to download output media for local persistence");
  });

  it.each([
    ["cat.png", "thumbnail", "http://x/t.JPG?s=1", "cat_thumbnail.jpg"],
    ["a/b\\My Clip (1).mp4", "firstFrame", "http://x/f", "My_Clip_1_firstFrame"],
    [".hidden", "lastFrame", "http://x/l.png", "hidden_lastFrame.png"],
    ["", "thumbnail", "http://x/t.webp", "output_thumbnail.webp"],
    ["漢字.png", "thumbnail", "http://x/t.png", "output_thumbnail.png"],
  ] as const)("frameFileName(%j, %s) is %s", (name, slot, url, expected) => {
    expect(frameFileName(name, slot, url)).toBe(expected);
  });
});

describe("local text, placeholder and localize flows", () => {
  it("stores local text and its document, then announces the file", async () => {
    const announced: string[] = [];
    const stopListening = onProjectOutputWritten((path) => announced.push(path));
    const record: OutputAsset = { id: "local-text-output-n2-1", kind: "text", name: "notes_1.txt", metadata: { text: "hello" } };
    useOutputsStore.getState().addOutput(record);
    await persistLocalTextOutput(record, { nodeId: "n2", nodeTitle: "Notes", operation: "textInput", text: "ignored" });
    stopListening();

    const write = host.lastCall("write_workflow_output_binary_file");
    expect(destinationOf(write, WORKFLOW_OUTPUT_HEADER)).toEqual([WORKFLOW, "notes_1.txt"]);
    expect(Array.from(write.body ?? [])).toEqual([104, 101, 108, 108, 111]);
    const document = documentWritten("local-text-output-n2-1.json");
    expect(document).toEqual({
      kind: "zuvi-studio.local-text-output",
      schemaVersion: "1.0",
      writtenAt: document.writtenAt,
      nodeId: "n2",
      nodeTitle: "Notes",
      operation: "textInput",
      createdBy: { nodeId: "n2", nodeTitle: "Notes" },
      asset: {
        id: "local-text-output-n2-1",
        kind: "text",
        localPath: `${OUTPUTS}/notes_1.txt`,
        metadata: { text: "hello" },
        name: "notes_1.txt",
        remote: { status: "local-only", verifiedAt: document.writtenAt },
        sizeBytes: 5,
      },
    });
    expect(useOutputsStore.getState().outputs[0]).toMatchObject({ meta: "Notes / local saved", path: `${OUTPUTS}/notes_1.txt`, sizeBytes: 5 });
    expect(announced).toEqual([`${OUTPUTS}/notes_1.txt`]);
  });

  it("writes a placeholder's document and records its size", async () => {
    const record: OutputAsset = { id: "mock-output-n4-1", kind: "video", name: "scene_1.mp4" };
    useOutputsStore.getState().addOutput(record);
    const entry = await persistMockOutput(record, { kind: "video", nodeId: "n4", nodeTitle: "Scene", executionRequest: { id: "r" } });
    const document = documentWritten("mock-output-n4-1.json");
    expect(document).toEqual({
      kind: "zuvi-studio.mock-output",
      schemaVersion: "1.0",
      writtenAt: document.writtenAt,
      mockMediaName: "scene_1.mp4",
      nodeId: "n4",
      nodeTitle: "Scene",
      outputId: "mock-output-n4-1",
      outputKind: "video",
      request: { id: "r" },
    });
    expect(useOutputsStore.getState().outputs[0]).toMatchObject({ metadataPath: entry.path, sizeBytes: entry.sizeBytes, meta: "Scene / mock metadata" });
  });

  it.each([
    ["a text record", { id: "t", kind: "text", name: "a.txt", url: "http://x/a.txt" }],
    ["a record with a path", { id: "p", kind: "image", name: "a.png", path: "/w/a.png", url: "http://x/a.png" }],
    ["a record without URL", { id: "u", kind: "image", name: "a.png", url: "  " }],
  ] as const)("localizeOutputMedia leaves %s as it is", async (_name, record) => {
    await expect(localizeOutputMedia(record)).resolves.toBe(record);
    expect(host.callsOf("download_output_media")).toEqual([]);
  });

  it("localizes a remote medium into the active workflow without a document", async () => {
    nativeDownloads();
    const record: OutputAsset = { id: "timeline-clip-c1", kind: "image", name: "still.png", url: "http://x/still.png", status: "used" };
    useOutputsStore.getState().addOutput(record);
    const localized = await localizeOutputMedia(record);
    expect(host.lastCall("download_output_media").wire).toMatchObject({ workflowPath: WORKFLOW, name: "still.png" });
    expect(localized).toMatchObject({ path: `${OUTPUTS}/still.png`, remoteStatus: "available", status: "saved", url: preview(`${OUTPUTS}/still.png`) });
    expect(useOutputsStore.getState().outputs[0]).toEqual(localized);
    expect(host.callsOf("write_workflow_asset_metadata_file")).toEqual([]);
  });
});

describe("writers", () => {
  it("send the writes of one document in call order, each once the one before it has landed", async () => {
    const landed: string[] = [];
    const pending: Array<() => void> = [];
    host.reply("write_workflow_asset_metadata_file", (call) => {
      const content = String(call.wire?.content);
      return new Promise<ProjectFileEntry>((resolve, reject) => {
        pending.push(() => {
          landed.push(`${String(call.wire?.name)}:${content}`);
          if (content === "broken") reject("Failed to write");
          else resolve({ path: `${METADATA}/${String(call.wire?.name)}`, name: String(call.wire?.name), kind: "document", sizeBytes: 2 });
        });
      });
    });
    const first = writeOutputMetadataDocument(WORKFLOW, "a.json", "broken");
    const second = writeOutputMetadataDocument(WORKFLOW, "a.json", "second");
    const third = writeOutputMetadataDocument(WORKFLOW, "a.json", "third");
    const other = writeOutputMetadataDocument(WORKFLOW, "b.json", "other");
    await vi.waitFor(() => expect(host.callsOf("write_workflow_asset_metadata_file")).toHaveLength(2));
    // Another document goes at once; the same document's later writes wait.
    expect(host.callsOf("write_workflow_asset_metadata_file").map((call) => call.wire?.content)).toEqual(["broken", "other"]);
    pending.splice(1, 1)[0]?.();
    pending.shift()?.();
    await expect(first).rejects.toBe("Failed to write");
    // A failed write does not hold the next one back.
    await vi.waitFor(() => expect(pending).toHaveLength(1));
    expect(host.callsOf("write_workflow_asset_metadata_file").map((call) => call.wire?.content)).toEqual(["broken", "other", "second"]);
    pending.shift()?.();
    await expect(second).resolves.toMatchObject({ name: "a.json" });
    await vi.waitFor(() => expect(pending).toHaveLength(1));
    pending.shift()?.();
    await expect(third).resolves.toMatchObject({ name: "a.json" });
    await expect(other).resolves.toMatchObject({ name: "b.json" });
    expect(landed).toEqual(["b.json:other", "a.json:broken", "a.json:second", "a.json:third"]);
  });

  it.each(["", null, "   "])("refuse the workflow path %j before anything is sent", async (path) => {
    await expect(writeOutputMetadataDocument(path, "a.json", "{}")).rejects.toThrow(MISSING_WORKFLOW_PATH);
    await expect(writeOutputMediaFile(path, "a.png", "image", new Uint8Array([1]))).rejects.toThrow(MISSING_WORKFLOW_PATH);
    expect(host.calls).toEqual([]);
  });

  it("fail a flow without a workflow path and no active one", async () => {
    setActiveWorkflowPath(null);
    const record: OutputAsset = { id: "l", kind: "text", name: "l.txt" };
    await expect(persistLocalTextOutput(record, { nodeId: "n", nodeTitle: "N", operation: "textInput", text: "x" })).rejects.toThrow(
      MISSING_WORKFLOW_PATH,
    );
    expect(host.calls).toEqual([]);
  });
});
