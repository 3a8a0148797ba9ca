import { describe, expect, it } from "vitest";
import { destinationOf, fileBytesReply, installHostMock } from "../test/hostMock";
import * as bridge from "./index";
import type { FfmpegStatus, RenderTimelineRequest } from "./index";

const CHANNEL = expect.stringMatching(/^__CHANNEL__:\d+$/);

const timeline: RenderTimelineRequest = {
  name: "Cut 1",
  aspectRatio: "16:9",
  durationSeconds: 2,
  fps: 24,
  resolution: "1080p",
  tracks: [{ kind: "video", clips: [{ kind: "image", name: "a.png", startSeconds: 0, durationSeconds: 2 }] }],
};

const ffmpegStatus: FfmpegStatus = {
  source: "studio",
  path: "/data/tools/ffmpeg/8.1.1/ffmpeg",
  version: "8.1.1",
  downloaded: true,
  downloadBytes: 36842119,
  found: null,
};

interface WireCase {
  name: string;
  call: () => Promise<unknown>;
  command: string;
  wire: Record<string, unknown>;
  reply?: unknown;
  expected?: unknown;
}

// Every wrapper with the exact keys the native dispatcher reads. Keys are
// matched case-sensitively there, and a missing key differs from a null one.
const wireCases: WireCase[] = [
  { name: "readWorkspaceSession", call: () => bridge.readWorkspaceSession(), command: "read_workspace_session", wire: {}, reply: "{}", expected: "{}" },
  { name: "writeWorkspaceSession", call: () => bridge.writeWorkspaceSession("{\"a\":1}"), command: "write_workspace_session", wire: { content: "{\"a\":1}" } },
  { name: "getAppStorageSettings", call: () => bridge.getAppStorageSettings(), command: "get_app_storage_settings", wire: {} },
  {
    name: "updateAppStorageSettings",
    call: () =>
      bridge.updateAppStorageSettings({ defaultWorkflowDir: "/w", outputMode: "workflowSidecar", cacheDir: "/c", tempDir: "/t", cacheLimitGb: 2 }),
    command: "update_app_storage_settings",
    wire: { update: { defaultWorkflowDir: "/w", outputMode: "workflowSidecar", cacheDir: "/c", tempDir: "/t", cacheLimitGb: 2 } },
  },
  { name: "getStorageSpace without a path", call: () => bridge.getStorageSpace(), command: "storage_space", wire: { workflowPath: null } },
  { name: "getStorageSpace with a path", call: () => bridge.getStorageSpace("/p/a.zvw"), command: "storage_space", wire: { workflowPath: "/p/a.zvw" } },
  { name: "getWorkflowTree", call: () => bridge.getWorkflowTree("/p/a.zvw"), command: "get_workflow_tree", wire: { workflowPath: "/p/a.zvw" } },
  { name: "createProjectFolder default name", call: () => bridge.createProjectFolder("project|/p|"), command: "create_project_folder", wire: { parentPath: "project|/p|", name: "New Folder" } },
  { name: "renameProjectItem", call: () => bridge.renameProjectItem("project|/p|a.png", "b.png"), command: "rename_project_item", wire: { path: "project|/p|a.png", name: "b.png" } },
  { name: "deleteProjectItem", call: () => bridge.deleteProjectItem("project|/p|a.png"), command: "delete_project_item", wire: { path: "project|/p|a.png" } },
  { name: "copyProjectItems", call: () => bridge.copyProjectItems(["project|/p|a", "project|/p|b"], "project|/p|c"), command: "copy_project_items", wire: { paths: ["project|/p|a", "project|/p|b"], targetPath: "project|/p|c" } },
  { name: "revealProjectItem", call: () => bridge.revealProjectItem("project|/p|a"), command: "reveal_project_item", wire: { path: "project|/p|a" } },
  { name: "ensureWorkflowDraft", call: () => bridge.ensureWorkflowDraft("/d/x.zvw"), command: "ensure_workflow_draft", wire: { path: "/d/x.zvw" } },
  { name: "openWorkflowPackage", call: () => bridge.openWorkflowPackage("/d/x.zvw"), command: "open_workflow_package", wire: { path: "/d/x.zvw" } },
  { name: "saveWorkflowPackage", call: () => bridge.saveWorkflowPackage("/a.zvw", "/b.zvw", "{}"), command: "save_workflow_package", wire: { source: "/a.zvw", destination: "/b.zvw", content: "{}" } },
  {
    name: "downloadWorkflowDependency",
    call: () => bridge.downloadWorkflowDependency("/w/a.zvw", "in.png", "https://x/in.png"),
    command: "download_workflow_dependency",
    wire: { workflowPath: "/w/a.zvw", name: "in.png", url: "https://x/in.png", onProgress: CHANNEL },
  },
  {
    name: "importWorkflowMedia with a source path and no callback",
    call: () => bridge.importWorkflowMedia("/w/a.zvw", "in.png", "/src/in.png", new Uint8Array([1, 2])),
    command: "import_workflow_dependency",
    wire: { workflowPath: "/w/a.zvw", name: "in.png", path: "/src/in.png", onProgress: null },
  },
  {
    name: "importWorkflowMedia with a source path and a callback",
    call: () => bridge.importWorkflowMedia("/w/a.zvw", "in.png", "/src/in.png", null, () => undefined),
    command: "import_workflow_dependency",
    wire: { workflowPath: "/w/a.zvw", name: "in.png", path: "/src/in.png", onProgress: CHANNEL },
  },
  {
    name: "writeWorkflowAssetMetadataFile",
    call: () => bridge.writeWorkflowAssetMetadataFile("/w/a.zvw", "out-1", "{}"),
    command: "write_workflow_asset_metadata_file",
    wire: { content: "{}", name: "out-1", workflowPath: "/w/a.zvw" },
  },
  { name: "listWorkflowOutputFiles", call: () => bridge.listWorkflowOutputFiles("/w/a.zvw"), command: "list_workflow_output_files", wire: { workflowPath: "/w/a.zvw" } },
  { name: "listLocalOutputs without a path", call: () => bridge.listLocalOutputs(), command: "list_local_outputs", wire: { workflowPath: null } },
  { name: "listLocalOutputs with a path", call: () => bridge.listLocalOutputs("/w/a.zvw"), command: "list_local_outputs", wire: { workflowPath: "/w/a.zvw" } },
  {
    name: "readOutputFile",
    call: () => bridge.readOutputFile("/w/outputs/a.png"),
    command: "read_output_file",
    wire: { path: "/w/outputs/a.png" },
    reply: fileBytesReply("a.png", [1, 10, 255], "image/png"),
    expected: { name: "a.png", bytes: new Uint8Array([1, 10, 255]), contentType: "image/png", sizeBytes: 3 },
  },
  {
    name: "readProjectOutputMetadataForMedia",
    call: () => bridge.readProjectOutputMetadataForMedia("/w/outputs/a.png"),
    command: "read_project_output_metadata_for_media",
    wire: { path: "/w/outputs/a.png" },
    reply: null,
    expected: null,
  },
  { name: "openOutputFile", call: () => bridge.openOutputFile("/o.png"), command: "open_output_file", wire: { path: "/o.png" } },
  { name: "revealOutputFile", call: () => bridge.revealOutputFile("/o.png"), command: "reveal_output_file", wire: { path: "/o.png" } },
  { name: "copyOutputFile", call: () => bridge.copyOutputFile("/o.png", "/c.png"), command: "copy_output_file", wire: { sourcePath: "/o.png", targetPath: "/c.png" } },
  { name: "deleteOutputFile", call: () => bridge.deleteOutputFile("/o.png"), command: "delete_output_file", wire: { path: "/o.png" } },
  {
    name: "cacheCloudMedia",
    call: () => bridge.cacheCloudMedia("k1", "https://x/m.mp4"),
    command: "cache_cloud_media",
    wire: { key: "k1", url: "https://x/m.mp4", onProgress: CHANNEL },
    reply: "/cache/cloud-media/k1.mp4",
    expected: "/cache/cloud-media/k1.mp4",
  },
  {
    name: "downloadOutputMedia",
    call: () => bridge.downloadOutputMedia("/w/a.zvw", "r.png", "image", "https://x/r.png"),
    command: "download_output_media",
    wire: { workflowPath: "/w/a.zvw", name: "r.png", kind: "image", url: "https://x/r.png", onProgress: CHANNEL },
  },
  {
    name: "downloadOutputMedia without a workflow path",
    call: () => bridge.downloadOutputMedia(undefined, "r.png", "image", "https://x/r.png"),
    command: "download_output_media",
    wire: { workflowPath: null, name: "r.png", kind: "image", url: "https://x/r.png", onProgress: CHANNEL },
  },
  {
    name: "downloadUrlBytes",
    call: () => bridge.downloadUrlBytes("https://x/a.png"),
    command: "download_url_bytes",
    wire: { url: "https://x/a.png" },
    reply: fileBytesReply("a.png", [10], "image/png"),
    expected: { name: "a.png", bytes: new Uint8Array([10]), contentType: "image/png", sizeBytes: 1 },
  },
  { name: "downloadUrlToFile", call: () => bridge.downloadUrlToFile("https://x/a.png", "/t/a.png"), command: "download_url_to_file", wire: { url: "https://x/a.png", targetPath: "/t/a.png" } },
  { name: "openExternalUrl", call: () => bridge.openExternalUrl("https://x/"), command: "open_external_url", wire: { url: "https://x/" } },
  { name: "writeTextFile", call: () => bridge.writeTextFile("/t/l.zuvilayout", "{}"), command: "write_text_file", wire: { path: "/t/l.zuvilayout", content: "{}" } },
  { name: "probeMedia", call: () => bridge.probeMedia("/m.mp4"), command: "probe_media", wire: { path: "/m.mp4" } },
  {
    name: "renderTimeline without a folder",
    call: () => bridge.renderTimeline(timeline, "/w/a.zvw"),
    command: "render_timeline",
    wire: { timeline, workflowPath: "/w/a.zvw", outputDir: null, onProgress: CHANNEL },
  },
  {
    name: "renderTimeline with a folder",
    call: () => bridge.renderTimeline(timeline, "/w/a.zvw", "/exports", () => undefined),
    command: "render_timeline",
    wire: { timeline, workflowPath: "/w/a.zvw", outputDir: "/exports", onProgress: CHANNEL },
  },
  { name: "cancelTimelineRender", call: () => bridge.cancelTimelineRender(), command: "cancel_timeline_render", wire: {} },
  {
    name: "prepareTimelineMediaCache",
    call: () => bridge.prepareTimelineMediaCache({ kind: "video", path: "/m.mp4", workflowPath: "/w/a.zvw", durationSeconds: 4 }),
    command: "prepare_timeline_media_cache",
    wire: { request: { kind: "video", path: "/m.mp4", workflowPath: "/w/a.zvw", durationSeconds: 4 } },
    reply: { cacheKey: "k", path: "/m.mp4", posterPath: null, thumbnailStripPath: null, waveformPeakPath: null, waveformPath: null, warning: null },
  },
  { name: "getFfmpegStatus", call: () => bridge.getFfmpegStatus(), command: "ffmpeg_status", wire: {}, reply: ffmpegStatus, expected: ffmpegStatus },
  { name: "setFfmpegPath", call: () => bridge.setFfmpegPath("/usr/bin/ffmpeg"), command: "set_ffmpeg_path", wire: { path: "/usr/bin/ffmpeg" } },
  { name: "setFfmpegPath clearing", call: () => bridge.setFfmpegPath(null), command: "set_ffmpeg_path", wire: { path: null } },
  { name: "downloadFfmpeg", call: () => bridge.downloadFfmpeg(), command: "download_ffmpeg", wire: { onProgress: CHANNEL } },
  { name: "cancelFfmpegDownload", call: () => bridge.cancelFfmpegDownload(), command: "cancel_ffmpeg_download", wire: {} },
];

describe("command wrappers inside the desktop application", () => {
  it.each(wireCases)("$name sends exactly its keys", async ({ call, command, wire, reply, expected }) => {
    const host = installHostMock({ strict: true });
    host.reply(command, reply ?? null);
    const result = await call();
    expect(host.calls.map((recorded) => recorded.command)).toEqual([command]);
    expect(host.lastCall(command).wire).toStrictEqual(wire);
    if (expected !== undefined) {
      expect(result).toStrictEqual(expected);
    }
  });

  it("covers the 44 commands the front end calls, each named by exactly one wrapper", async () => {
    const host = installHostMock();
    host.reply("resolve_media_preview_path", "/m.png");
    host.fail("resolve_media_preview_path", "no");
    host.reply("read_media_preview_bytes", new Uint8Array([1]));
    await bridge.resolveMediaPreviewUrl("/cover-all.png");
    await bridge.importWorkflowMedia("/w/a.zvw", "x.png", null, new Uint8Array([1]));
    host.reply("import_project_files", { imported: [] });
    await bridge.importProjectFiles([new File([new Uint8Array([1])], "a.txt")], "project|/p|");
    await bridge.writeWorkflowOutputBinaryFile("/w/a.zvw", "out.png", "image", new Uint8Array([1]));
    for (const { call, command, reply } of wireCases) {
      host.reply(command, reply ?? null);
      await call();
    }
    const named = new Set(host.calls.map((recorded) => recorded.command));
    expect(named.size).toBe(44);
    expect(named.has("install_studio_update")).toBe(false);
    expect(named.has("resolve_media_file_path")).toBe(false);
  });

  it("passes a command's rejection on unchanged, as the plain string", async () => {
    const host = installHostMock();
    host.fail("open_workflow_package", "Workflow file 'x' does not exist.");
    await expect(bridge.openWorkflowPackage("x")).rejects.toBe("Workflow file 'x' does not exist.");
  });

  it("delivers channel messages to the caller's callback in order", async () => {
    const host = installHostMock();
    const seen: unknown[] = [];
    host.reply("download_workflow_dependency", (call) => {
      const channel = host.channelOf(call);
      channel.push({ receivedBytes: 10, totalBytes: 100 });
      channel.push({ receivedBytes: 100, totalBytes: 100 });
      return "/w/inputs/abc.png";
    });
    await expect(bridge.downloadWorkflowDependency("/w/a.zvw", "x.png", "https://x", (p) => seen.push(p))).resolves.toBe(
      "/w/inputs/abc.png",
    );
    expect(seen).toEqual([
      { receivedBytes: 10, totalBytes: 100 },
      { receivedBytes: 100, totalBytes: 100 },
    ]);
  });

  it("gives every call its own channel", async () => {
    const host = installHostMock();
    await Promise.all([bridge.downloadFfmpeg(), bridge.downloadFfmpeg()]);
    const [first, second] = host.callsOf("download_ffmpeg").map((call) => host.channelOf(call).id);
    expect(first).not.toBe(second);
  });
});

describe("downloadOutputMedia progress", () => {
  it("drops progress that arrives after the reply, and after a failure", async () => {
    const host = installHostMock();
    const seen: number[] = [];
    let release: () => void = () => undefined;
    host.reply(
      "download_output_media",
      () => new Promise((resolve) => (release = () => resolve({ file: { path: "/o/r.png", name: "r.png", kind: "image", sizeBytes: 3 }, sha256: "00" }))),
    );
    const pending = bridge.downloadOutputMedia("/w/a.zvw", "r.png", "image", "https://x", (p) => seen.push(p.receivedBytes));
    await Promise.resolve();
    const channel = host.channelOf(host.lastCall("download_output_media"));
    channel.push({ receivedBytes: 1, totalBytes: 3 });
    release();
    await pending;
    channel.push({ receivedBytes: 3, totalBytes: 3 });
    expect(seen).toEqual([1]);

    host.fail("download_output_media", "Download failed: 404");
    await expect(bridge.downloadOutputMedia("/w/a.zvw", "r.png", "image", "https://x", (p) => seen.push(p.receivedBytes))).rejects.toBe(
      "Download failed: 404",
    );
    host.channelOf(host.lastCall("download_output_media")).push({ receivedBytes: 9, totalBytes: null });
    expect(seen).toEqual([1]);
  });

  it("calls renderTimeline's callback only when one is given", async () => {
    const host = installHostMock();
    host.reply("render_timeline", (call) => {
      host.channelOf(call).push(0.5);
      return null;
    });
    await expect(bridge.renderTimeline(timeline, "/w/a.zvw")).resolves.toBeNull();
    const fractions: number[] = [];
    await bridge.renderTimeline(timeline, "/w/a.zvw", null, (f) => fractions.push(f));
    expect(fractions).toEqual([0.5]);
  });
});

describe("raw-body output write", () => {
  const entry = { path: "/w/outputs/out.png", name: "out.png", kind: "image", sizeBytes: 3 };

  it("sends the bytes as the raw body and the workflow and name in its header, never as JSON numbers", async () => {
    const host = installHostMock({ strict: true });
    host.reply("write_workflow_output_binary_file", entry);
    const bytes = new Uint8Array([0, 255, 7]);
    await expect(bridge.writeWorkflowOutputBinaryFile("/工作/a.zvw", "ü.png", "image", bytes)).resolves.toStrictEqual(entry);
    const call = host.lastCall("write_workflow_output_binary_file");
    expect(call.wire).toBeNull();
    expect(call.args).toBe(bytes);
    expect(Array.from(call.body ?? [])).toEqual([0, 255, 7]);
    expect(call.headers).toStrictEqual({ "x-workflow-output": '["/\\u5de5\\u4f5c/a.zvw","\\u00fc.png"]' });
    expect(destinationOf(call, "x-workflow-output")).toEqual(["/工作/a.zvw", "ü.png"]);
  });

  it("passes a Blob on as it is, so the engine streams it without the page reading it", async () => {
    const host = installHostMock({ strict: true });
    host.reply("write_workflow_output_binary_file", entry);
    const blob = new Blob([new Uint8Array([1, 2, 3])], { type: "image/png" });
    await bridge.writeWorkflowOutputBinaryFile("/w/a.zvw", "out.png", "image", blob);
    const call = host.lastCall("write_workflow_output_binary_file");
    expect(call.blob).toBe(blob);
    expect(call.body).toBeNull();
    expect(call.wire).toBeNull();
  });

  it("rejects with the shell's error string unchanged", async () => {
    const host = installHostMock();
    host.fail("write_workflow_output_binary_file", "Failed to save workflow output: No space left on device (os error 28)");
    await expect(bridge.writeWorkflowOutputBinaryFile("/w/a.zvw", "a.txt", "text", new Uint8Array([1]))).rejects.toBe(
      "Failed to save workflow output: No space left on device (os error 28)",
    );
  });
});

describe("raw-body media import", () => {
  it.each([
    ["plain ASCII", "/w/a.zvw", "in.png", '["/w/a.zvw","in.png"]'],
    ["an accented letter", "/w/a.zvw", "été.png", '["/w/a.zvw","\\u00e9t\\u00e9.png"]'],
    ["a character outside the BMP", "/w/a.zvw", "😀.png", '["/w/a.zvw","\\ud83d\\ude00.png"]'],
    ["Chinese text and a quote", "/工作/a.zvw", 'a"b.png', '["/\\u5de5\\u4f5c/a.zvw","a\\"b.png"]'],
    ["a control character", "/w/a.zvw", "a\u0001b", '["/w/a.zvw","a\\u0001b"]'],
  ])("escapes %s in the header", async (_label, workflowPath, name, header) => {
    const host = installHostMock();
    host.reply("import_workflow_bytes", "/w/inputs/0f.png");
    await expect(bridge.importWorkflowMedia(workflowPath, name, undefined, [1, 2, 3])).resolves.toBe("/w/inputs/0f.png");
    const call = host.lastCall("import_workflow_bytes");
    expect(call.headers).toEqual({ "x-workflow-import": header });
    expect(header).toMatch(/^[\x20-\x7e]*$/);
    expect(JSON.parse(header)).toEqual([workflowPath, name]);
    expect(call.wire).toBeNull();
    expect(Array.from(call.body ?? [])).toEqual([1, 2, 3]);
  });

  it("writes é as the six characters \\u00e9", () => {
    expect(bridge.escapeHeaderJson("é")).toBe("\\u00e9");
    expect(bridge.escapeHeaderJson("é")).toHaveLength(6);
  });

  it("fails with Missing media data. before invoking anything, inside and outside the desktop app", async () => {
    await expect(bridge.importWorkflowMedia("/w/a.zvw", "x.png")).rejects.toThrow("Missing media data.");
    const host = installHostMock();
    await expect(bridge.importWorkflowMedia("/w/a.zvw", "x.png", "", null)).rejects.toThrow("Missing media data.");
    expect(host.calls).toEqual([]);
  });
});

describe("importProjectFiles", () => {
  const withPath = (name: string, path: string) => Object.assign(new File([new Uint8Array([9])], name), { path });

  it("copies files with an absolute path of their own in one list and sends each other file alone as a raw body", async () => {
    const host = installHostMock();
    host.reply("import_project_files", (call) => {
      if (call.wire !== null) {
        const files = call.wire.files as { name: string }[];
        return { imported: files.map((file) => ({ path: `id/${file.name}`, name: file.name, kind: "image", sizeBytes: 1 })) };
      }
      const [, name] = destinationOf(call, "x-project-import");
      return { imported: [{ path: `id/${name}`, name, kind: "document", sizeBytes: call.blob?.size ?? -1 }] };
    });
    const dropped = new File([new Uint8Array([1, 2])], "été.txt");
    const result = await bridge.importProjectFiles(
      [
        withPath("a.png", "/home/u/a.png"),
        withPath("b.png", "C:\\u\\b.png"),
        dropped,
        withPath("c.png", "\\\\server\\c.png"),
        withPath("d.png", "relative/d.png"),
      ],
      "project|/p|inputs",
    );
    const calls = host.callsOf("import_project_files");
    expect(calls.map((call) => call.wire)).toStrictEqual([
      {
        files: [
          { name: "a.png", sourcePath: "/home/u/a.png" },
          { name: "b.png", sourcePath: "C:\\u\\b.png" },
        ],
        targetPath: "project|/p|inputs",
      },
      null,
      { files: [{ name: "c.png", sourcePath: "\\\\server\\c.png" }], targetPath: "project|/p|inputs" },
      null,
    ]);
    // The dropped file itself is the body: its bytes never become JSON numbers.
    expect(calls[1]?.blob).toBe(dropped);
    expect(calls[1]?.headers).toStrictEqual({ "x-project-import": '["project|/p|inputs","\\u00e9t\\u00e9.txt"]' });
    expect(calls[3]?.headers).toStrictEqual({ "x-project-import": '["project|/p|inputs","d.png"]' });
    expect(result.imported.map((entry) => [entry.name, entry.sizeBytes])).toStrictEqual([
      ["a.png", 1],
      ["b.png", 1],
      ["été.txt", 2],
      ["c.png", 1],
      ["d.png", 1],
    ]);
  });

  it("stops at the first failure, so the later files are never sent", async () => {
    const host = installHostMock();
    host.failOnce("import_project_files", "Failed to write 'x': No space left on device (os error 28)");
    await expect(
      bridge.importProjectFiles([new File(["a"], "a.txt"), new File(["b"], "b.txt")], "project|/p|"),
    ).rejects.toBe("Failed to write 'x': No space left on device (os error 28)");
    expect(host.callsOf("import_project_files")).toHaveLength(1);
  });

  it("sends an empty drop as the table's empty list, so the shell answers its own message", async () => {
    const host = installHostMock();
    host.fail("import_project_files", "No files were provided for import.");
    await expect(bridge.importProjectFiles([], "project|/p|")).rejects.toBe("No files were provided for import.");
    expect(host.lastCall("import_project_files").wire).toStrictEqual({ files: [], targetPath: "project|/p|" });
  });
});

describe("getFfmpegStatus", () => {
  it.each([
    ["a rejection", () => Promise.reject("FFmpeg task failed: boom")],
    ["a string reply", () => "ffmpeg"],
    ["a null reply", () => null],
    ["an array reply", () => [ffmpegStatus]],
  ])("answers null for %s", async (_label, reply) => {
    const host = installHostMock();
    host.reply("ffmpeg_status", reply);
    await expect(bridge.getFfmpegStatus()).resolves.toBeNull();
  });
});

describe("prepareTimelineMediaCache", () => {
  it("adds asset URLs for the paths that are set and leaves the others out", async () => {
    const host = installHostMock();
    host.reply("prepare_timeline_media_cache", {
      cacheKey: "k",
      path: "/m.mp4",
      posterPath: "/cache/poster 1.jpg",
      thumbnailStripPath: "",
      waveformPeakPath: "/cache/peaks.json",
      waveformPath: null,
      warning: null,
    });
    const result = await bridge.prepareTimelineMediaCache({ kind: "video", path: "/m.mp4" });
    expect(result.posterUrl).toBe(host.bridge.toAssetUrl("/cache/poster 1.jpg"));
    expect(result).not.toHaveProperty("thumbnailStripUrl");
    expect(result).not.toHaveProperty("waveformUrl");
    expect(result.waveformPeakPath).toBe("/cache/peaks.json");
  });
});

describe("wrappers without the desktop test", () => {
  it.each([
    ["getWorkflowTree", () => bridge.getWorkflowTree("/a.zvw")],
    ["ensureWorkflowDraft", () => bridge.ensureWorkflowDraft("/a.zvw")],
    ["openWorkflowPackage", () => bridge.openWorkflowPackage("/a.zvw")],
    ["saveWorkflowPackage", () => bridge.saveWorkflowPackage("/a", "/b", "{}")],
    ["downloadWorkflowDependency", () => bridge.downloadWorkflowDependency("/a.zvw", "n", "https://x")],
    ["importWorkflowMedia", () => bridge.importWorkflowMedia("/a.zvw", "n", "/src")],
    ["setFfmpegPath", () => bridge.setFfmpegPath(null)],
    ["downloadFfmpeg", () => bridge.downloadFfmpeg()],
    ["cancelFfmpegDownload", () => bridge.cancelFfmpegDownload()],
    ["pickWorkflowFile", () => bridge.pickWorkflowFile()],
    ["pickFfmpegExecutable", () => bridge.pickFfmpegExecutable("Choose FFmpeg")],
  ])("%s rejects outside the desktop application", async (_name, call) => {
    await expect(call()).rejects.toThrow(bridge.HOST_MISSING_MESSAGE);
  });
});
