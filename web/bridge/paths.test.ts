// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  fileNameOfLocation,
  forceExtension,
  joinPath,
  mediaKindForPath,
  mimeTypeForPath,
  outputFileType,
  projectItemKindForName,
  sanitizeFileName,
  workflowFileName,
} from "./paths";
import { isPathInFolder } from "./workflowPaths";

describe("sanitizeFileName", () => {
  it.each([
    ["  My Clip  ", "My Clip"],
    ["a:/b", "a-b"],
    ['a<b>c"d|e?f*g', "a-b-c-d-e-f-g"],
    ["a\\\\b", "a-b"],
    ["tab\there\u0001x", "tab-here-x"],
    ["many   spaces\n\nand\u00a0 lines", "many spaces-and lines"],
    ["...", "Untitled Workflow"],
    ["", "Untitled Workflow"],
    ["   ", "Untitled Workflow"],
    [". . .", " . "],
    ["..hidden.zvw..", "hidden.zvw"],
    ["名稱：第一版", "名稱：第一版"],
  ])("%j gives %j", (input, expected) => {
    expect(sanitizeFileName(input)).toBe(expected);
  });

  it("cuts at 96 code units and keeps a dot or space that ends up last", () => {
    expect(sanitizeFileName("x".repeat(200))).toBe("x".repeat(96));
    expect(sanitizeFileName(`${"x".repeat(95)}.abc`)).toBe(`${"x".repeat(95)}.`);
    expect(sanitizeFileName(`${"x".repeat(95)} abc`)).toBe(`${"x".repeat(95)} `);
  });
});

describe("joinPath", () => {
  it.each([
    ["C:\\Users\\me\\\\", "a.zvw", "C:\\Users\\me\\a.zvw"],
    ["/home/me/", "a.zvw", "/home/me/a.zvw"],
    ["/home/me", "a.zvw", "/home/me/a.zvw"],
    ["/home/me//", "a.zvw", "/home/me/a.zvw"],
    ["D:\\x/y/", "a", "D:\\x/y\\a"],
    ["", "a", "/a"],
  ])("joins %j and %j", (folder, name, expected) => {
    expect(joinPath(folder, name)).toBe(expected);
  });
});

describe("workflowFileName", () => {
  it.each([
    [undefined, undefined, "Untitled Workflow.zvw"],
    ["My: Flow", "  ", "My- Flow.zvw"],
    ["Flow", "/home/me/Workflows/", "/home/me/Workflows/Flow.zvw"],
    ["Flow", "C:\\Work", "C:\\Work\\Flow.zvw"],
  ])("title %j in folder %j", (title, folder, expected) => {
    expect(workflowFileName(title, folder)).toBe(expected);
  });
});

describe("output file types", () => {
  it.each([
    ["clip.png", { extension: "png", label: "PNG Image" }],
    ["CLIP.JPEG", { extension: "jpeg", label: "JPEG Image" }],
    ["a.webm", { extension: "webm", label: "WebM Video" }],
    ["a.mov", { extension: "mov", label: "QuickTime Video" }],
    ["a.tiff", { extension: "tiff", label: "TIFF File" }],
    ["https://cdn/x/y.mp4?sig=a/b.c#frag", { extension: "mp4", label: "MP4 Video" }],
    ["C:\\out\\voice.m4a", { extension: "m4a", label: "M4A Audio" }],
    ["clip", null],
    ["clip.toolongext", null],
    ["clip.we-b", null],
  ])("%j has the type %j", (name, expected) => {
    expect(outputFileType(name)).toEqual(expected);
  });

  it.each([
    ["/out/clip", "png", "/out/clip.png"],
    ["/out/clip.jpg", "png", "/out/clip.png"],
    ["/out/clip.tar.gz", "png", "/out/clip.tar.png"],
    ["/out.dir/clip", "png", "/out.dir/clip.png"],
    ["C:\\out\\.png", "png", "C:\\out\\output.png"],
    ["clip.PNG", ".PNG", "clip.png"],
  ])("forcing %j to %j gives %j", (path, extension, expected) => {
    expect(forceExtension(path, { extension, label: "" })).toBe(expected);
  });

  it("leaves a path unchanged without a type", () => {
    expect(forceExtension("/out/clip.jpg", null)).toBe("/out/clip.jpg");
  });
});

describe("fileNameOfLocation", () => {
  it.each([
    ["https://cdn.example/a/b/render.mp4?token=1", "render.mp4"],
    ["https://cdn.example/a/b/render.mp4#t=3", "render.mp4"],
    ["https://cdn.example/a/render.png?X-Credential=k/2024/region/req", "render.png"],
    ["https://cdn.example/", ""],
    ["C:\\a\\b.wav", "b.wav"],
  ])("%j is named %j", (location, expected) => {
    expect(fileNameOfLocation(location)).toBe(expected);
  });
});

describe("mimeTypeForPath", () => {
  it.each([
    ["A.JPG", undefined, "image/jpeg"],
    ["a.jpeg", undefined, "image/jpeg"],
    ["a.webp", undefined, "image/webp"],
    ["a.gif", undefined, "image/gif"],
    ["a.bmp", undefined, "image/bmp"],
    ["a.avif", undefined, "image/avif"],
    ["a.png", "video", "image/png"],
    ["a.mp4", undefined, "video/mp4"],
    ["a.webm", undefined, "video/webm"],
    ["a.mov", undefined, "video/quicktime"],
    ["a.mkv", undefined, "video/x-matroska"],
    ["a.avi", undefined, "video/x-msvideo"],
    ["a.mp3", undefined, "audio/mpeg"],
    ["a.m4a", undefined, "audio/mp4"],
    ["a.wav", undefined, "audio/wav"],
    ["a.flac", undefined, "audio/flac"],
    ["a.ogg", undefined, "audio/ogg"],
    ["a.aac", undefined, "audio/aac"],
    ["a.txt", undefined, "text/plain"],
    ["a.m4v", "video", "video/mp4"],
    ["a.bin", "audio", "audio/wav"],
    ["a.md", "text", "text/plain"],
    ["a.bin", "image", "image/png"],
    ["a.bin", undefined, "image/png"],
  ])("%j of kind %j is %j", (path, kind, expected) => {
    expect(mimeTypeForPath(path, kind)).toBe(expected);
  });

  it("gives .m4v the type of its kind on the preview route", () => {
    expect(mediaKindForPath("clip.M4V")).toBe("video");
    expect(mimeTypeForPath("clip.M4V", mediaKindForPath("clip.M4V"))).toBe("video/mp4");
  });
});

describe("kinds", () => {
  it.each<readonly [string, string]>([
    ...["mp4", "mov", "webm", "mkv", "avi", "m4v"].map((e) => [`x.${e.toUpperCase()}`, "video"] as const),
    ...["mp3", "m4a", "wav", "flac", "ogg", "aac"].map((e) => [`x.${e}`, "audio"] as const),
    ["x.png", "image"],
    ["x.txt", "image"],
    ["noextension", "image"],
  ])("mediaKindForPath(%j) is %j", (path, expected) => {
    expect(mediaKindForPath(path)).toBe(expected);
  });

  it.each<readonly [string, string]>([
    ["Flow.ZVW", "workflow"],
    ...["png", "jpg", "jpeg", "webp", "gif", "bmp", "avif"].map((e) => [`a.${e}`, "image"] as const),
    ...["mp4", "mov", "webm", "mkv", "avi", "m4v"].map((e) => [`a.${e}`, "video"] as const),
    ...["wav", "mp3", "flac", "ogg", "m4a"].map((e) => [`a.${e}`, "audio"] as const),
    ["notes.md", "text"],
    ["notes.txt", "text"],
    ["voice.aac", "document"],
    ["png", "image"],
    ["constructor", "document"],
    ["a.toString", "document"],
  ])("projectItemKindForName(%j) is %j", (name, expected) => {
    expect(projectItemKindForName(name)).toBe(expected);
  });
});

describe("isPathInFolder", () => {
  it.each([
    ["/w/Flow/outputs/cat.png", "/w/Flow", true],
    ["/w/Flow/inputs/ab.png", "/w/Flow/", true],
    ["project|/w/Flow|outputs/cat.png", "/w/Flow", true],
    ["/any/where.png", "/", true],
    ["/w/Flow", "/w/Flow", false],
    ["/w/Flower/cat.png", "/w/Flow", false],
    ["/w/Flow/outputs/../../Other/cat.png", "/w/Flow", false],
    ["/w/Flow/./cat.png", "/w/Flow", false],
    ["/home/me/cat.png", "/w/Flow", false],
    ["outputs/cat.png", "/w/Flow", false],
    ["https://cdn.example/w/Flow/cat.png", "/w/Flow", false],
    ["/w/Flow/cat.png", "", false],
  ])("%s in %j: %s", (path, folder, inside) => {
    expect(isPathInFolder(path, folder)).toBe(inside);
  });
});
