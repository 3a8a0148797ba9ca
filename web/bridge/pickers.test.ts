import { describe, expect, it, vi } from "vitest";
import { installHostMock } from "../test/hostMock";
import {
  confirmDeleteOutput,
  confirmDeleteProjectItems,
  pickFfmpegExecutable,
  pickFolder,
  pickLayoutExportPath,
  pickMediaFile,
  pickOutputSavePath,
  pickWorkflowFile,
  pickWorkflowSavePath,
  showWarningDialog,
} from "./index";

describe("pickers inside the desktop application", () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>, unknown, unknown]>([
    [
      "pickWorkflowSavePath",
      () => pickWorkflowSavePath("Shot: 1", "/home/me/Workflows"),
      "plugin:dialog|save",
      { defaultPath: "/home/me/Workflows/Shot- 1.zvw", filters: [{ name: "ZUVI Studio Workflow", extensions: ["zvw"] }], title: "Save Workflow" },
      "/home/me/Workflows/Shot 1.zvw",
      "/home/me/Workflows/Shot 1.zvw",
    ],
    [
      "pickWorkflowFile",
      () => pickWorkflowFile(),
      "plugin:dialog|open",
      { directory: false, multiple: false, filters: [{ name: "ZUVI Studio Workflow", extensions: ["zvw"] }] },
      ["/a.zvw", "/b.zvw"],
      "/a.zvw",
    ],
    [
      "pickFolder with defaults",
      () => pickFolder(),
      "plugin:dialog|open",
      { directory: true, multiple: false, filters: [], title: "Select Folder" },
      [],
      null,
    ],
    [
      "pickFolder with a start folder",
      () => pickFolder("Select Cache Folder", "/var/cache"),
      "plugin:dialog|open",
      { directory: true, multiple: false, filters: [], title: "Select Cache Folder", defaultPath: "/var/cache" },
      "/var/cache/zuvi",
      "/var/cache/zuvi",
    ],
    [
      "pickLayoutExportPath",
      () => pickLayoutExportPath("Edit: Layout"),
      "plugin:dialog|save",
      {
        defaultPath: "Edit- Layout.zuvilayout",
        filters: [
          { name: "ZUVI Studio Layout", extensions: ["zuvilayout"] },
          { name: "JSON", extensions: ["json"] },
        ],
        title: "Export Layout",
      },
      null,
      null,
    ],
    [
      "pickFfmpegExecutable offers every file",
      () => pickFfmpegExecutable("Choose FFmpeg"),
      "plugin:dialog|open",
      { directory: false, multiple: false, filters: [], title: "Choose FFmpeg" },
      "/opt/ffmpeg/bin/ffmpeg",
      "/opt/ffmpeg/bin/ffmpeg",
    ],
    [
      "pickMediaFile video",
      () => pickMediaFile("video"),
      "plugin:dialog|open",
      { directory: false, multiple: false, filters: [{ name: "Videos", extensions: ["mp4", "mov", "webm", "mkv", "avi", "m4v"] }], title: "Select Video" },
      "/media/take 2.mov",
      { name: "take 2.mov", sourcePath: "/media/take 2.mov" },
    ],
    [
      "pickMediaFile text cancelled",
      () => pickMediaFile("text"),
      "plugin:dialog|open",
      { directory: false, multiple: false, filters: [{ name: "Text", extensions: ["txt", "md", "srt", "vtt", "json", "csv"] }], title: "Select Text" },
      null,
      null,
    ],
  ])("%s", async (_name, call, command, wire, answer, expected) => {
    const host = installHostMock({ strict: true });
    host.reply(command, answer);
    await expect(call()).resolves.toStrictEqual(expected);
    expect(host.lastCall(command).wire).toStrictEqual(wire);
  });

  it.each([
    ["clip.png", "/out/final", { name: "PNG Image", extensions: ["png"] }, "/out/final.png", "clip.png"],
    ["clip.png", "/out/final.jpg", { name: "PNG Image", extensions: ["png"] }, "/out/final.png", "clip.png"],
    ["https://cdn/x/a:b.WEBM?t=1", "/out/a", { name: "WebM Video", extensions: ["webm"] }, "/out/a.webm", "https-cdn-x-a-b.webm"],
    ["notes", "/out/my notes.txt", null, "/out/my notes.txt", "notes"],
  ])("pickOutputSavePath(%j) saving as %j", async (fileName, typed, filter, expected, defaultPath) => {
    const host = installHostMock();
    host.answerDialog("save", typed);
    await expect(pickOutputSavePath(fileName)).resolves.toBe(expected);
    expect(host.lastCall("plugin:dialog|save").wire).toStrictEqual({
      defaultPath,
      filters: filter === null ? [] : [filter],
      title: "Save Output",
    });
  });

  it("keeps the extension even when a long name is cut", async () => {
    const host = installHostMock();
    host.answerDialog("save", null);
    await expect(pickOutputSavePath(`${"x".repeat(120)}.png`)).resolves.toBeNull();
    expect(host.lastCall("plugin:dialog|save").wire?.defaultPath).toBe(`${"x".repeat(96)}.png`);
  });
});

describe("pickers in a browser", () => {
  it("answers the cleaned default output name at once", async () => {
    await expect(pickOutputSavePath("render?.jpg")).resolves.toBe("render-.jpg");
  });

  it.each([
    ["a file with its own type", new File([new Uint8Array([1, 2])], "a.webp", { type: "image/webp" }), "image/webp"],
    ["a file without a type", new File([new Uint8Array([3])], "a.img"), "image/png"],
  ])("reads %s through a file input", async (_label, file, type) => {
    const created = vi.spyOn(URL, "createObjectURL");
    const click = vi.spyOn(HTMLInputElement.prototype, "click").mockImplementation(function (this: HTMLInputElement) {
      expect(this.accept).toBe("image/*");
      Object.defineProperty(this, "files", { value: [file] });
      this.dispatchEvent(new Event("change"));
    });
    const picked = await pickMediaFile("image");
    expect(click).toHaveBeenCalledOnce();
    expect(picked).toMatchObject({ name: file.name, previewUrl: expect.stringMatching(/^blob:/) });
    expect(Array.from((picked as { bytes: Uint8Array }).bytes)).toEqual(Array.from(new Uint8Array(await file.arrayBuffer())));
    expect((created.mock.calls.at(-1)?.[0] as Blob).type).toBe(type);
  });

  it("answers null when the input is cancelled or the file cannot be read", async () => {
    vi.spyOn(HTMLInputElement.prototype, "click").mockImplementationOnce(function (this: HTMLInputElement) {
      this.dispatchEvent(new Event("cancel"));
    });
    await expect(pickMediaFile("audio")).resolves.toBeNull();

    const broken = new File([], "broken.wav");
    vi.spyOn(broken, "arrayBuffer").mockRejectedValue(new Error("NotReadableError"));
    vi.spyOn(HTMLInputElement.prototype, "click").mockImplementationOnce(function (this: HTMLInputElement) {
      Object.defineProperty(this, "files", { value: [broken] });
      this.dispatchEvent(new Event("change"));
    });
    await expect(pickMediaFile("audio")).resolves.toBeNull();
  });
});

describe("warnings and confirmations", () => {
  it.each<[string, () => Promise<boolean>, string, string, string[], string]>([
    ["one output", () => confirmDeleteOutput("clip.png"), "Delete Output", 'Delete output "clip.png"? This cannot be undone.', ["Delete", "Cancel"], "Delete"],
    ["one folder", () => confirmDeleteProjectItems("Shots", "folder"), "Delete Project Item", 'Delete folder "Shots"? This cannot be undone.', ["Delete", "Cancel"], "Delete"],
    ["one image", () => confirmDeleteProjectItems("a.png", "image"), "Delete Project Item", 'Delete file "a.png"? This cannot be undone.', ["Delete", "Cancel"], "Delete"],
    ["several items", () => confirmDeleteProjectItems(3), "Delete Project Items", "Delete 3 project items? This cannot be undone.", ["Delete", "Cancel"], "Delete"],
    [
      "localized texts",
      () => confirmDeleteProjectItems("a.png", "image", { title: "刪除", message: "確定刪除？", okLabel: "刪除", cancelLabel: "取消" }),
      "刪除",
      "確定刪除？",
      ["刪除", "取消"],
      "刪除",
    ],
  ])("%s is confirmed only by its OK button", async (_name, confirm, title, message, buttons, okLabel) => {
    const host = installHostMock();
    host.answerDialog("message", okLabel);
    await expect(confirm()).resolves.toBe(true);
    expect(host.lastCall("plugin:dialog|message").wire).toStrictEqual({ title, message, kind: "warning", buttons });
    host.answerDialog("message", buttons[1]);
    await expect(confirm()).resolves.toBe(false);
    host.answerDialog("message", null);
    await expect(confirm()).resolves.toBe(false);
  });

  it("uses the browser's boxes outside the desktop application", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(true).mockReturnValueOnce(false);
    const alert = vi.spyOn(window, "alert").mockImplementation(() => undefined);
    await expect(confirmDeleteOutput("a.png")).resolves.toBe(true);
    await expect(confirmDeleteProjectItems(2, { message: "Remove both?" })).resolves.toBe(false);
    expect(confirm.mock.calls).toEqual([['Delete output "a.png"? This cannot be undone.'], ["Remove both?"]]);
    await showWarningDialog("Low Disk Space", "Free up space.");
    expect(alert).toHaveBeenCalledWith("Low Disk Space\n\nFree up space.");
  });

  it("shows a warning with the shell's own single button", async () => {
    const host = installHostMock();
    await showWarningDialog("Low Disk Space", "Free up space.");
    expect(host.lastCall("plugin:dialog|message").wire).toStrictEqual({
      title: "Low Disk Space",
      message: "Free up space.",
      kind: "warning",
      buttons: [],
    });
  });
});
