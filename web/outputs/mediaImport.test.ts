import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { LocalOutputEntry, MediaKind } from "../bridge";
import { setActiveWorkflowPath, setActiveWorkflowPathProvider } from "../model";
import { destinationOf, fileBytesReply, installHostMock, MOCK_ASSET_ORIGIN, type HostMock, type RecordedCall } from "../test/hostMock";
import { connectOutputsPorts } from "./ports";
import { refreshLocalOutputs, useLocalOutputsStore } from "./localOutputs";
import {
  copyAssetIntoWorkflow,
  importDroppedFile,
  importDroppedFiles,
  mediaKindOfFile,
  pickAndImportMedia,
  requireActiveWorkflowPath,
} from "./mediaImport";
import type { OutputAsset } from "./outputsStore";

const FLOW = "/w/Flow/Flow.zvw";
const INPUTS = "/w/Flow/inputs";
const preview = (path: string) => `${MOCK_ASSET_ORIGIN}/${encodeURIComponent(path)}`;

let host: HostMock;
let disconnectGuard: () => void = () => undefined;

/** Content-addressed imports as the native side answers them: a file inside the workflow is used where it is. */
function contentAddressedImports(): void {
  const store = (call: RecordedCall, name: string) => `${INPUTS}/${name.length}-${name}`;
  host.reply("import_workflow_dependency", (call) => {
    const source = String(call.wire?.path);
    return source.startsWith("/w/Flow/inputs/") || source.startsWith("/w/Flow/outputs/") ? source : store(call, String(call.wire?.name));
  });
  host.reply("import_workflow_bytes", (call) => {
    const [, name] = destinationOf(call, "x-workflow-import");
    return store(call, name);
  });
}

beforeEach(() => {
  host = installHostMock();
  host.reply("resolve_media_preview_path", (call) => call.wire?.path);
  host.reply("read_project_output_metadata_for_media", null);
  contentAddressedImports();
  setActiveWorkflowPath(FLOW);
  useLocalOutputsStore.setState({ local: [], byKey: new Map() });
});

afterEach(() => {
  setActiveWorkflowPath(null);
  setActiveWorkflowPathProvider(null);
  disconnectGuard();
});

const file = (name: string, type = "", text = "bytes") => new File([text], name, { type });

describe("kinds of dropped files", () => {
  it.each<[string, string, MediaKind[], MediaKind | undefined]>([
    ["clip.webm", "", ["audio", "video"], "audio"],
    ["clip.webm", "", ["video"], "video"],
    ["clip.WEBM", "", ["image", "video", "audio"], "video"],
    ["notes", "application/json", ["text"], "text"],
    ["song.mp3", "audio/mpeg", ["image"], undefined],
    ["shot.heic", "", ["image", "video", "audio", "text"], undefined],
    ["png", "", ["image"], "image"],
    ["weird.bin", "image/png", ["image"], "image"],
  ])("%s (%s) accepting %j is %s", (name, type, accepted, kind) => {
    expect(mediaKindOfFile(file(name, type), accepted)).toBe(kind);
  });
});

describe("importDroppedFiles", () => {
  it("sends each kept file itself as the raw body in parallel and answers the stored files", async () => {
    const png = file("a.png", "image/png", "PNG!");
    const imported = await importDroppedFiles([png, file("b.heic")], ["image"]);
    expect(imported).toEqual([{ kind: "image", file: { name: "a.png", kind: "image", path: `${INPUTS}/5-a.png`, sizeBytes: 4 } }]);
    const call = host.lastCall("import_workflow_bytes");
    // The File goes as it is: the page never reads it into its heap.
    expect(call.blob).toBe(png);
    expect(call.body).toBeNull();
    expect(destinationOf(call, "x-workflow-import")).toEqual([FLOW, "a.png"]);
  });

  it("imports nothing and raises nothing for a drop of unknown files, even without a workflow", async () => {
    setActiveWorkflowPath(null);
    await expect(importDroppedFiles([file("a.heic"), file("b")], ["image", "video"])).resolves.toEqual([]);
    expect(host.calls.filter((call) => call.command.startsWith("import_"))).toEqual([]);
  });

  it("imports from the file's own absolute path when the shell gives one", async () => {
    const dropped = Object.assign(file("walk.mp4", "video/mp4"), { path: "/home/me/walk.mp4" });
    const relative = Object.assign(file("run.mp4", "video/mp4"), { path: "run.mp4" });
    await importDroppedFiles([dropped, relative], ["video"]);
    expect(host.lastCall("import_workflow_dependency").wire).toMatchObject({ path: "/home/me/walk.mp4", name: "walk.mp4", onProgress: null });
    expect(host.callsOf("import_workflow_bytes")).toHaveLength(1);
  });

  it("fails when the workflow changes during the import, and what was stored stays", async () => {
    host.reply("import_workflow_bytes", (call) => {
      setActiveWorkflowPath("/w/Other/Other.zvw");
      const [, name] = destinationOf(call, "x-workflow-import");
      return `${INPUTS}/${name}`;
    });
    await expect(importDroppedFiles([file("a.png", "image/png"), file("b.png", "image/png")], ["image"])).rejects.toThrow(
      "Workflow changed during import.",
    );
    expect(host.callsOf("import_workflow_bytes").map((call) => destinationOf(call, "x-workflow-import")[0])).toEqual([FLOW, FLOW]);
    expect(host.calls.some((call) => call.command.startsWith("delete"))).toBe(false);
  });

  it("waits for a draft that is still being made, and refuses when there is none", async () => {
    setActiveWorkflowPath(null);
    setActiveWorkflowPathProvider(async () => {
      setActiveWorkflowPath(FLOW);
      return FLOW;
    });
    await expect(requireActiveWorkflowPath()).resolves.toBe(FLOW);
    setActiveWorkflowPathProvider(async () => null);
    await expect(importDroppedFiles([file("a.png")], ["image"])).rejects.toThrow("Workflow storage is unavailable.");
  });

  it("passes the native command's failure through and builds no record", async () => {
    host.fail("import_workflow_bytes", "DISK_SPACE_LOW: / has 200 MB free");
    await expect(importDroppedFile({ file: file("a.png"), kind: "image" })).rejects.toBe("DISK_SPACE_LOW: / has 200 MB free");
  });
});

describe("records of imported files", () => {
  it("makes a dropped medium a direct input with its preview URL", async () => {
    const asset = await importDroppedFile({ file: file("a.png", "image/png", "PNG"), kind: "image" });
    expect(asset).toMatchObject({
      id: expect.stringMatching(/^project-input-[0-9a-z]+-[0-9a-z]{6}$/),
      kind: "image",
      tone: "image",
      meta: "Direct / local image",
      name: "a.png",
      path: `${INPUTS}/5-a.png`,
      remoteStatus: "local-only",
      sizeBytes: 3,
      status: "new",
      url: preview(`${INPUTS}/5-a.png`),
    });
  });

  it("refuses a dropped file of another kind than asked", async () => {
    await expect(importDroppedFile({ file: file("a.mp3"), kind: "image" })).rejects.toThrow("Unsupported media");
  });

  it("makes a picked text file a project input carrying its text four times, read without a byte-order mark", async () => {
    host.answerDialog("open", "/home/me/notes.txt");
    const bytes = [0xef, 0xbb, 0xbf, ...new TextEncoder().encode("héllo")];
    host.reply("read_output_file", fileBytesReply("notes.txt", bytes, "text/plain"));
    host.reply("read_project_output_metadata_for_media", {
      path: "/w/Flow/outputs/.zuvi/metadata/outputs/t.json",
      name: "t.json",
      content: JSON.stringify({ asset: { externalTaskId: "ext-1", metadata: { language: "fr" } } }),
    });
    const asset = await pickAndImportMedia("text");
    expect(host.lastCall("import_workflow_dependency").wire).toMatchObject({ path: "/home/me/notes.txt", name: "notes.txt" });
    expect(asset).toMatchObject({
      kind: "text",
      meta: "Project / local text / recovered metadata",
      externalTaskId: "ext-1",
      sizeBytes: 9,
      metadata: { language: "fr", outputText: "héllo", output_text: "héllo", text: "héllo", transcript: "héllo" },
    });
    expect(asset?.url).toBeUndefined();
  });

  it("answers nothing when the pick is cancelled", async () => {
    host.answerDialog("open", null);
    await expect(pickAndImportMedia("image")).resolves.toBeUndefined();
    expect(host.calls.filter((call) => call.command.startsWith("import_"))).toEqual([]);
  });
});

describe("copyAssetIntoWorkflow", () => {
  const localEntry: LocalOutputEntry = {
    path: "/w/Old/outputs/cat.png",
    name: "cat.png",
    kind: "image",
    sizeBytes: 10,
    modifiedAtMs: 1_700_000_000_000,
    workflowPath: "/w/Old/Old.zvw",
    workflowName: "Old",
    key: "u/1/cat.png",
    metadataPath: "/w/Old/outputs/.zuvi/metadata/outputs/o.json",
  };

  it("copies a cloud output from its local file, with its document, under a new id", async () => {
    host.reply("list_local_outputs", [localEntry, { ...localEntry, path: "/w/Older/outputs/cat.png" }]);
    await refreshLocalOutputs();
    const cloud: OutputAsset = { id: "cloud-cache-u-1-cat-png", kind: "image", name: "cat.png", key: "u/1/cat.png", url: "http://cdn/cat.png" };
    const copy = await copyAssetIntoWorkflow(cloud, FLOW);
    expect(host.callsOf("import_workflow_dependency").map((call) => [call.wire?.path, call.wire?.name])).toEqual([
      ["/w/Old/outputs/cat.png", "cat.png"],
      ["/w/Old/outputs/.zuvi/metadata/outputs/o.json", "metadata.json"],
    ]);
    expect(host.callsOf("cache_cloud_media")).toEqual([]);
    expect(copy).toMatchObject({ path: `${INPUTS}/7-cat.png`, url: preview(`${INPUTS}/7-cat.png`), metadataPath: `${INPUTS}/13-metadata.json` });
    expect(copy.id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it("keeps the path and id of an output already in the target's inputs, and imports its frames by name", async () => {
    const asset: OutputAsset = {
      id: "input-output-n1-1",
      kind: "video",
      name: "walk.mp4",
      path: `${INPUTS}/walk.mp4`,
      firstFramePath: "/w/Old/outputs/walk_firstFrame.jpg",
    };
    const copy = await copyAssetIntoWorkflow(asset, FLOW);
    expect(copy).toMatchObject({
      id: "input-output-n1-1",
      path: `${INPUTS}/walk.mp4`,
      firstFramePath: `${INPUTS}/19-walk_firstFrame.jpg`,
      firstFrameUrl: preview(`${INPUTS}/19-walk_firstFrame.jpg`),
    });
  });

  it("gives a new id to a copy whose path differs only in letter case", async () => {
    host.reply("import_workflow_dependency", `${INPUTS}/Walk.mp4`);
    const copy = await copyAssetIntoWorkflow({ id: "keep-me", kind: "video", name: "walk.mp4", path: `${INPUTS}/walk.mp4` }, FLOW);
    expect(copy.id).not.toBe("keep-me");
  });

  it("writes a text output without a file from its metadata text", async () => {
    const copy = await copyAssetIntoWorkflow({ id: "t1", kind: "text", name: "note.txt", metadata: { text: "hi ✓" } }, FLOW);
    const call = host.lastCall("import_workflow_bytes");
    expect(new TextDecoder().decode(call.body ?? new Uint8Array())).toBe("hi ✓");
    expect(copy.path).toBe(`${INPUTS}/8-note.txt`);
    expect(copy.id).not.toBe("t1");
  });

  it("caches a remote medium once and imports the cached file", async () => {
    host.reply("cache_cloud_media", "/cache/cloud-media/u_2_clip.mp4");
    const asset: OutputAsset = { id: "api-1", kind: "video", name: "clip.mp4", key: "u/2/clip.mp4", url: "https://cdn/clip.mp4" };
    await copyAssetIntoWorkflow(asset, FLOW);
    await copyAssetIntoWorkflow(asset, "/w/Two/Two.zvw");
    expect(host.callsOf("cache_cloud_media")).toHaveLength(1);
    expect(host.callsOf("import_workflow_dependency").map((call) => call.wire?.path)).toEqual([
      "/cache/cloud-media/u_2_clip.mp4",
      "/cache/cloud-media/u_2_clip.mp4",
    ]);
  });

  it("downloads into the workflow when the cache gives nothing, and refuses on a low disk", async () => {
    const reported: unknown[] = [];
    disconnectGuard = connectOutputsPorts({
      diskGuard: {
        reportDiskSpaceLow: (error) => reported.push(error),
        refuseDownloadOnLowDisk: (error) => {
          throw new Error(String(error).startsWith("DISK_SPACE_LOW") ? "Not enough disk space to download this media." : String(error));
        },
      },
    });
    host.fail("cache_cloud_media", "DISK_SPACE_LOW: cache");
    host.replyOnce("download_workflow_dependency", `${INPUTS}/abc.mp4`);
    const asset: OutputAsset = { id: "api-2", kind: "video", name: "clip.mp4", key: "u/3/clip.mp4", url: "https://cdn/clip3.mp4" };
    await expect(copyAssetIntoWorkflow(asset, FLOW)).resolves.toMatchObject({ path: `${INPUTS}/abc.mp4` });
    expect(reported).toEqual(["DISK_SPACE_LOW: cache"]);
    host.failOnce("download_workflow_dependency", "DISK_SPACE_LOW: / has 1 MB free");
    await expect(copyAssetIntoWorkflow(asset, FLOW)).rejects.toThrow("Not enough disk space to download this media.");
    expect(host.callsOf("cache_cloud_media")).toHaveLength(1);
  });

  it("fails without a file or URL, and on a local URL that no longer loads", async () => {
    await expect(copyAssetIntoWorkflow({ id: "x", kind: "image", name: "x.png" }, FLOW)).rejects.toThrow(
      "Media has no local file or download URL.",
    );
    vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response(null, { status: 404 }));
    await expect(copyAssetIntoWorkflow({ id: "b", kind: "image", name: "b.png", url: "blob:zuvi://localhost/1" }, FLOW)).rejects.toThrow(
      "Could not download media.",
    );
  });
});
