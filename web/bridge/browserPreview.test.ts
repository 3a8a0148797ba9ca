// The bridge outside the desktop application: no shell object is installed.

import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import * as bridge from "./index";
import { BROWSER_METADATA_KEY_PREFIX } from "./browserFiles";

describe("neutral answers outside the desktop application", () => {
  it.each<[string, () => Promise<unknown>, unknown]>([
    ["readWorkspaceSession", () => bridge.readWorkspaceSession(), null],
    ["writeWorkspaceSession", () => bridge.writeWorkspaceSession("{}"), undefined],
    ["getStorageSpace", () => bridge.getStorageSpace("/w/a.zvw"), null],
    ["listLocalOutputs", () => bridge.listLocalOutputs(), []],
    ["listWorkflowOutputFiles", () => bridge.listWorkflowOutputFiles("/w/a.zvw"), []],
    ["copyProjectItems", () => bridge.copyProjectItems(["a"], "b"), { copied: [] }],
    ["deleteProjectItem", () => bridge.deleteProjectItem("a"), undefined],
    ["revealProjectItem", () => bridge.revealProjectItem("a"), undefined],
    ["readProjectOutputMetadataForMedia", () => bridge.readProjectOutputMetadataForMedia("/a.png"), null],
    ["openOutputFile", () => bridge.openOutputFile("/a.png"), undefined],
    ["revealOutputFile", () => bridge.revealOutputFile("/a.png"), undefined],
    ["copyOutputFile", () => bridge.copyOutputFile("/a.png", "/b.png"), undefined],
    ["deleteOutputFile", () => bridge.deleteOutputFile("/a.png"), undefined],
    ["cacheCloudMedia", () => bridge.cacheCloudMedia("k", "https://x"), null],
    ["downloadOutputMedia", () => bridge.downloadOutputMedia("/w/a.zvw", "a.png", "image", "https://x"), null],
    ["cancelTimelineRender", () => bridge.cancelTimelineRender(), undefined],
    ["getFfmpegStatus", () => bridge.getFfmpegStatus(), null],
    ["pickFolder", () => bridge.pickFolder(), null],
    ["pickLayoutExportPath", () => bridge.pickLayoutExportPath(), null],
  ])("%s", async (_name, call, expected) => {
    await expect(call()).resolves.toStrictEqual(expected);
  });

  it.each<[string, () => Promise<unknown>, string]>([
    ["importProjectFiles", () => bridge.importProjectFiles([], "t"), "Project file import requires the desktop app."],
    ["probeMedia", () => bridge.probeMedia("/a.mp4"), "Media probing requires the desktop app."],
    [
      "renderTimeline",
      () => bridge.renderTimeline({ name: "t", aspectRatio: "16:9", durationSeconds: 1, fps: 24, resolution: "720p", tracks: [] }, "/w/a.zvw"),
      "Timeline rendering requires the desktop app.",
    ],
    ["prepareTimelineMediaCache", () => bridge.prepareTimelineMediaCache({ kind: "image", path: "/a.png" }), "Timeline media cache requires the desktop app."],
    ["readOutputFile of an unknown path", () => bridge.readOutputFile("/nowhere/a.png"), "Reading local output files requires the desktop app."],
    ["pickWorkflowSavePath", () => bridge.pickWorkflowSavePath("Flow"), "DESKTOP_APP_REQUIRED"],
    ["an output write for a document without a folder", () => bridge.writeWorkflowOutputBinaryFile("flow.zvw", "a.png", "image", new Uint8Array([1])), "Missing workflow folder"],
  ])("%s fails with its message", async (_name, call, message) => {
    await expect(call()).rejects.toThrow(new Error(message));
  });
});

describe("browser output writes", () => {
  it("numbers clashing names and keeps the bytes for reading and previews", async () => {
    const bytes = new Uint8Array([137, 80, 78, 71]);
    const first = await bridge.writeWorkflowOutputBinaryFile("/p/flow-a/flow-a.zvw", "clip.png", "image", bytes);
    const second = await bridge.writeWorkflowOutputBinaryFile("/p/flow-a/flow-a.zvw", "clip.png", "image", bytes);
    // A Blob is read into the in-memory copy as bytes are.
    const third = await bridge.writeWorkflowOutputBinaryFile("/p/flow-a/flow-a.zvw", "clip.png", "image", new Blob([new Uint8Array([1])]));
    expect([first.path, second.path, third.path]).toEqual([
      "/p/flow-a/outputs/clip.png",
      "/p/flow-a/outputs/clip_2.png",
      "/p/flow-a/outputs/clip_3.png",
    ]);
    expect(third).toStrictEqual({ kind: "image", name: "clip_3.png", path: "/p/flow-a/outputs/clip_3.png", sizeBytes: 1 });

    const read = await bridge.readOutputFile(second.path);
    expect({ ...read, bytes: Array.from(read.bytes) }).toStrictEqual({
      name: "clip_2.png",
      bytes: [137, 80, 78, 71],
      contentType: "image/png",
      sizeBytes: 4,
    });
    const previewUrl = await bridge.resolveMediaPreviewUrl(second.path);
    expect(previewUrl).toMatch(/^blob:/);
    expect(await bridge.resolveMediaPreviewUrl(first.path)).not.toBe(previewUrl);
    await expect(bridge.resolveMediaPreviewUrl("/p/elsewhere.png")).resolves.toBe("/p/elsewhere.png");
  });

  it("numbers a name without a dot after its first character at its end", async () => {
    const a = await bridge.writeWorkflowOutputBinaryFile("/q/flow/flow.zvw", "notes", "text", new Uint8Array([1]));
    const b = await bridge.writeWorkflowOutputBinaryFile("/q/flow/flow.zvw", "notes", "text", new Uint8Array([1]));
    const c = await bridge.writeWorkflowOutputBinaryFile("/q/flow/flow.zvw", ".env", "text", new Uint8Array([1]));
    const d = await bridge.writeWorkflowOutputBinaryFile("/q/flow/flow.zvw", ".env", "text", new Uint8Array([1]));
    expect([a.name, b.name, c.name, d.name]).toEqual(["notes", "notes_2", "env", "env_2"]);
    await expect(bridge.readOutputFile(b.path)).resolves.toMatchObject({ contentType: "text/plain" });
  });

  it("cleans the name and joins with the workflow folder's own separator", async () => {
    const entry = await bridge.writeWorkflowOutputBinaryFile("C:\\Work\\flow\\flow.zvw", "a:b?.mp4", "video", new Uint8Array([0]));
    expect(entry.path).toBe("C:\\Work\\flow\\outputs\\a-b-.mp4");
    await expect(bridge.readOutputFile(entry.path)).resolves.toMatchObject({ contentType: "video/mp4", name: "a-b-.mp4" });
  });
});

describe("browser metadata writes", () => {
  it.each([
    ["abc.zvw", "/w/flow/outputs/.zuvi/metadata/outputs/abc.json"],
    ["abc.ZVW", "/w/flow/outputs/.zuvi/metadata/outputs/abc.json"],
    ["out-7.json", "/w/flow/outputs/.zuvi/metadata/outputs/out-7.json"],
    ["out:8", "/w/flow/outputs/.zuvi/metadata/outputs/out-8.json"],
  ])("%j is stored at %j", async (name, path) => {
    const content = '{"kind":"zuvi-studio.output-metadata","title":"é"}';
    const entry = await bridge.writeWorkflowAssetMetadataFile("/w/flow/flow.zvw", name, content);
    expect(entry).toStrictEqual({ kind: "document", name: path.split("/").at(-1), path, sizeBytes: content.length + 1 });
    expect(window.localStorage.getItem(BROWSER_METADATA_KEY_PREFIX + path)).toBe(content);
  });
});

describe("browser project and settings previews", () => {
  it("makes up folder and renamed nodes", async () => {
    await expect(bridge.createProjectFolder("project|/p|inputs//")).resolves.toStrictEqual({
      id: "project|/p|inputs/New Folder",
      name: "New Folder",
      kind: "folder",
      children: [],
    });
    await expect(bridge.createProjectFolder("", "Shots")).resolves.toMatchObject({ id: "Shots" });
    await expect(bridge.renameProjectItem("project|/p|inputs/a.png", "b.MP4")).resolves.toStrictEqual({
      id: "project|/p|inputs/b.MP4",
      name: "b.MP4",
      kind: "video",
    });
    await expect(bridge.renameProjectItem("a.png", "notes.md")).resolves.toMatchObject({ id: "notes.md", kind: "text" });
  });

  it("answers preview storage settings and echoes an update", async () => {
    await expect(bridge.getAppStorageSettings()).resolves.toStrictEqual({
      cacheDir: "~/Documents/ZUVI Studio/Cache",
      cacheLimitGb: 1,
      defaultWorkflowDir: "~/Documents/ZUVI Studio/Workflows",
      outputMode: "workflowSidecar",
      settingsPath: "browser-preview",
      tempDir: "~/Documents/ZUVI Studio/Temp",
    });
    const update = { defaultWorkflowDir: "/w", outputMode: "workflowSidecar", cacheDir: "/c", tempDir: "/t", cacheLimitGb: 3 };
    await expect(bridge.updateAppStorageSettings(update)).resolves.toStrictEqual({ ...update, settingsPath: "browser-preview" });
  });
});

describe("browser downloads", () => {
  let server: Server;
  let base = "";

  beforeAll(async () => {
    server = createServer((request, response) => {
      if (request.url?.startsWith("/media/render.png")) {
        response.writeHead(200, { "content-type": "image/png" });
        response.end(Buffer.from([1, 2, 3]));
      } else if (request.url === "/raw/") {
        response.writeHead(200);
        response.end(Buffer.from([7]));
      } else {
        response.writeHead(404);
        response.end();
      }
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });

  afterAll(async () => {
    await new Promise<void>((resolve) => server.close(() => resolve()));
  });

  function captureDownloads(): { name: string; href: string }[] {
    const seen: { name: string; href: string }[] = [];
    document.addEventListener("click", (event) => {
      const link = event.target;
      if (link instanceof HTMLAnchorElement) {
        event.preventDefault();
        seen.push({ name: link.download, href: link.href });
      }
    });
    return seen;
  }

  it("fetches bytes with the reply's type and the URL's name", async () => {
    // The bytes as values 0..255, whatever the realm of the reply's array.
    const plain = async (reply: Promise<{ bytes: Uint8Array }>) => {
      const value = await reply;
      return { ...value, bytes: Array.from(value.bytes) };
    };
    await expect(plain(bridge.downloadUrlBytes(`${base}/media/render.png?sig=a/b`))).resolves.toStrictEqual({
      name: "render.png",
      bytes: [1, 2, 3],
      contentType: "image/png",
      sizeBytes: 3,
    });
    await expect(plain(bridge.downloadUrlBytes(`${base}/raw/`))).resolves.toMatchObject({ name: "output-media", bytes: [7] });
  });

  it("fails with the HTTP status", async () => {
    await expect(bridge.downloadUrlBytes(`${base}/missing.png`)).rejects.toThrow("Download failed: 404");
    await expect(bridge.downloadUrlToFile(`${base}/missing.png`, "/t/x.png")).rejects.toThrow("Download failed: 404");
  });

  it("offers fetched bytes and text as downloads and revokes their URLs", async () => {
    const downloads = captureDownloads();
    const revoke = vi.spyOn(URL, "revokeObjectURL");
    const created = vi.spyOn(URL, "createObjectURL");
    await bridge.downloadUrlToFile(`${base}/media/render.png`, "C:\\Users\\me\\saved.png");
    await bridge.writeTextFile("/home/me/layout.zuvilayout", '{"kind":"zuvi-studio.layout"}');
    expect(downloads.map((download) => download.name)).toEqual(["saved.png", "layout.zuvilayout"]);
    const textBlob = created.mock.calls[1]?.[0] as Blob;
    expect(textBlob.type).toBe("application/json;charset=utf-8");
    await expect(textBlob.text()).resolves.toBe('{"kind":"zuvi-studio.layout"}');
    expect(revoke.mock.calls.map((call) => call[0])).toEqual(created.mock.results.map((result) => result.value));
  });

  it("opens outside URLs in a new browsing context without opener or referrer", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await bridge.openExternalUrl("https://example.invalid/acceptable-use#nsfw-art");
    expect(open).toHaveBeenCalledWith("https://example.invalid/acceptable-use#nsfw-art", "_blank", "noopener,noreferrer");
  });
});
