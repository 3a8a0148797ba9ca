import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { installHostMock, type HostMock } from "../test/hostMock";
import { DesktopDragReplay, pathBackedFile, takeDesktopDrops, type DesktopDragMessage, type DesktopDraggedFile } from "./desktopDrops";
import { importProjectFiles } from "./projectCommands";

const STILL: DesktopDraggedFile = { path: "/home/ana/Pictures/poster frame.png", name: "poster frame.png", type: "image/png", size: null };
const VOICE: DesktopDraggedFile = { path: "/home/ana/voice.wav", name: "voice.wav", type: "audio/x-wav", size: null };

const step = (phase: DesktopDragMessage["phase"], x: number, files: DesktopDraggedFile[] = [STILL, VOICE]): DesktopDragMessage => ({
  phase,
  x,
  y: 10,
  files,
  refused: 0,
});

interface Seen {
  type: string;
  target: string;
  related: string | null;
  files: { name: string; path: unknown; type: string; size: number }[];
  types: string[];
  clientX: number;
}

let seen: Seen[];
let left: HTMLElement;
let right: HTMLElement;
let under: HTMLElement | null;

/** An element that takes file drags (drop effect copy) when `takes` is set, and records every drag event it hears. */
function dropTarget(id: string, takes: boolean): HTMLElement {
  const element = document.createElement("div");
  element.id = id;
  for (const type of ["dragenter", "dragover", "dragleave", "drop"]) {
    element.addEventListener(type, (event) => {
      const drag = event as DragEvent;
      const transfer = drag.dataTransfer!;
      seen.push({
        type,
        target: id,
        related: drag.relatedTarget instanceof HTMLElement ? drag.relatedTarget.id : null,
        files: Array.from(transfer.files).map((file) => ({ name: file.name, path: (file as File & { path?: unknown }).path, type: file.type, size: file.size })),
        types: Array.from(transfer.types),
        clientX: drag.clientX,
      });
      if (takes && (type === "dragover" || type === "drop")) {
        event.preventDefault();
        transfer.dropEffect = "copy";
      }
    });
  }
  document.body.append(element);
  return element;
}

beforeEach(() => {
  seen = [];
  left = dropTarget("left", true);
  right = dropTarget("right", false);
  under = null;
  // Left half of the page is `left`, right half `right`, beyond 200 nothing.
  Object.defineProperty(document, "elementFromPoint", {
    configurable: true,
    value: (x: number) => (x < 100 ? left : x < 200 ? right : under),
  });
});

afterEach(() => {
  left.remove();
  right.remove();
  delete (document as { elementFromPoint?: unknown }).elementFromPoint;
});

describe("a desktop drag replayed in the page", () => {
  it("enters, goes over and drops on the element under the pointer with path-backed files", () => {
    const replay = new DesktopDragReplay();
    expect(replay.step(step("over", 20))).toBe("copy");
    expect(seen.map(({ type, target }) => `${type}@${target}`)).toEqual(["dragenter@left", "dragover@left"]);
    expect(seen[1]).toMatchObject({
      types: ["Files"],
      clientX: 20,
      files: [
        { name: "poster frame.png", path: "/home/ana/Pictures/poster frame.png", type: "image/png", size: 0 },
        { name: "voice.wav", path: "/home/ana/voice.wav", type: "audio/x-wav", size: 0 },
      ],
    });
    seen = [];
    expect(replay.step(step("drop", 30, [{ ...STILL, size: 5120 }, { ...VOICE, size: 48000 }]))).toBe("copy");
    expect(seen.map(({ type, target }) => `${type}@${target}`)).toEqual(["dragover@left", "drop@left"]);
    // The drop brings the sizes, read once the files were let go.
    expect(seen[1]!.files.map(({ size }) => size)).toEqual([5120, 48000]);
  });

  it("leaves the element it moves off, and answers none where nothing takes the drag", () => {
    const replay = new DesktopDragReplay();
    replay.step(step("over", 20));
    seen = [];
    expect(replay.step(step("over", 150))).toBe("none");
    expect(seen.map(({ type, target, related }) => `${type}@${target}<${related}`)).toEqual([
      "dragenter@right<left",
      "dragleave@left<right",
      "dragover@right<null",
    ]);
    seen = [];
    // Dropped where nothing took it: no drop, only the leave a refused drop ends with.
    expect(replay.step(step("drop", 150))).toBe("none");
    expect(seen.map(({ type, target }) => `${type}@${target}`)).toEqual(["dragover@right", "dragleave@right"]);
  });

  it("tells the last element when the drag leaves the window, and starts afresh after", () => {
    const replay = new DesktopDragReplay();
    replay.step(step("over", 20));
    seen = [];
    expect(replay.step(step("leave", -1, []))).toBe("none");
    expect(seen.map(({ type, target, related }) => `${type}@${target}<${related}`)).toEqual(["dragleave@left<null"]);
    seen = [];
    replay.step(step("over", 20));
    expect(seen.map(({ type }) => type)).toEqual(["dragenter", "dragover"]);
  });

  it("answers none over no element", () => {
    const replay = new DesktopDragReplay();
    expect(replay.step(step("over", 500))).toBe("none");
    expect(replay.step(step("drop", 500))).toBe("none");
    expect(seen).toEqual([]);
  });
});

describe("the shell's desktop drags", () => {
  let host: HostMock;

  beforeEach(() => {
    host = installHostMock();
  });

  it("reach the page's drop targets once the page takes them", () => {
    expect(host.desktopDrag(step("over", 20))).toBe("none");
    expect(seen).toEqual([]);
    takeDesktopDrops();
    expect(host.desktopDrag(step("over", 20))).toBe("copy");
    expect(seen.map(({ type }) => type)).toEqual(["dragenter", "dragover"]);
  });

  it("import by source path: no file's bytes cross", async () => {
    host.reply("import_project_files", { imported: [] });
    await importProjectFiles([pathBackedFile({ ...STILL, size: 5120 })], "project|/home/ana/Reel|inputs");
    const [call] = host.callsOf("import_project_files");
    expect(call!.blob).toBeNull();
    expect(call!.wire).toEqual({ files: [{ name: "poster frame.png", sourcePath: "/home/ana/Pictures/poster frame.png" }], targetPath: "project|/home/ana/Reel|inputs" });
  });
});
