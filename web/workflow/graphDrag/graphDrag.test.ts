import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import {
  endGraphDrag,
  GRAPH_DRAG_TYPE,
  hasGraphDrag,
  type OutputAsset,
  readGraphDragPayload,
  setActiveWorkflowPath,
  startGraphDrag,
} from "../../model";
import { useOutputsStore } from "../../outputs";
import { STATUS_MESSAGE_EVENT } from "../../shell";
import { deferred } from "../../test/deferred";
import { installHostMock } from "../../test/hostMock";
import { useWorkflowGraphStore } from "../graphStore";
import { nodeTypeFor } from "../nodeTypes";
import { dropOutputOnCanvas, importPercent, useDropImportStore, useLocalMediaUrl, type DropPreview } from "./index";
import { connectWorkflowCollaboratorsPerTest } from "../testing/collaborators";

connectWorkflowCollaboratorsPerTest();

// jsdom has no DataTransfer; this one keeps data like a browser's during the drag start.
class FakeTransfer {
  private readonly data = new Map<string, string>();
  effectAllowed = "all";
  dragImage: Element | null = null;
  get types(): string[] {
    return [...this.data.keys()];
  }
  setData(type: string, value: string): void {
    this.data.set(type, value);
  }
  getData(type: string): string {
    return this.data.get(type) ?? "";
  }
  setDragImage(image: Element): void {
    this.dragImage = image;
  }
}

const transfer = (entries: Record<string, string> = {}): DataTransfer => {
  const made = new FakeTransfer();
  for (const [type, value] of Object.entries(entries)) made.setData(type, value);
  return made as unknown as DataTransfer;
};

afterEach(() => {
  endGraphDrag();
  setActiveWorkflowPath(null);
  useDropImportStore.setState({ imports: [] });
});

describe("graph drag payloads", () => {
  it("starts a drag with its data, classes and a hidden picture, and keeps the payload in memory", async () => {
    const started = new FakeTransfer();
    startGraphDrag(started as unknown as DataTransfer, { kind: "output", outputId: "o1" }, "shot.png");
    expect(started.effectAllowed).toBe("move");
    expect(started.getData("text/plain")).toBe("shot.png");
    expect(started.dragImage?.className).toBe("studio-transparent-drag-image");
    // The engine draws the picture after the drag-start handlers return, and
    // cancels the drag when its element has left the page by then.
    expect(started.dragImage?.isConnected).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(document.querySelector(".studio-transparent-drag-image")).toBeNull();
    expect([...document.body.classList]).toEqual(["studio-graph-drag-active", "studio-graph-drag-output"]);
    // The drop's transfer hides the data during the hover: the in-memory payload answers.
    const hidden = transfer();
    expect(hasGraphDrag(hidden)).toBe(true);
    expect(readGraphDragPayload(hidden)).toEqual({ kind: "output", outputId: "o1" });
    endGraphDrag();
    expect(readGraphDragPayload(hidden)).toBeNull();
    expect(hasGraphDrag(hidden)).toBe(false);
    expect(document.body.classList.length).toBe(0);
  });

  it.each([
    ["a project item of media kind text", { kind: "project-item", path: "project|a.txt", name: "a.txt", mediaKind: "text" }, null],
    ["an output without an id", { kind: "output" }, null],
    ["a template without a type", { kind: "node-template", variantId: "v" }, null],
    ["an unknown kind", { kind: "folder", path: "x" }, null],
    [
      "a template with a non-string variant",
      { kind: "node-template", templateType: "image_input", variantId: 3 },
      { kind: "node-template", templateType: "image_input" },
    ],
    [
      "a project video",
      { kind: "project-item", path: "project|outputs/a.mp4", name: "a.mp4", mediaKind: "video", extra: 1 },
      { kind: "project-item", path: "project|outputs/a.mp4", name: "a.mp4", mediaKind: "video" },
    ],
  ])("reads %s", (_case, value, expected) => {
    const given = transfer({ [GRAPH_DRAG_TYPE]: JSON.stringify(value) });
    expect(hasGraphDrag(given)).toBe(true);
    expect(readGraphDragPayload(given)).toEqual(expected);
  });

  it("reads text that is not JSON as no payload", () => {
    expect(readGraphDragPayload(transfer({ [GRAPH_DRAG_TYPE]: "{not json" }))).toBeNull();
  });
});

const picture: OutputAsset = { id: "src", kind: "image", name: "shot.png", path: "/elsewhere/shot.png" };

function preview(): DropPreview {
  const template = nodeTypeFor("image_input");
  if (template === undefined) throw new Error("no image input node type");
  return { kind: "output", position: { x: 40, y: 60 }, template, outputKind: "image", outputName: "shot.png" };
}

describe("dropOutputOnCanvas", () => {
  it("imports the output, shows capped progress, and adds the output and its node", async () => {
    const host = installHostMock();
    const reply = deferred<string>();
    host.reply("import_workflow_dependency", (call) => {
      const channel = host.channelOf(call);
      channel.push({ receivedBytes: 10, totalBytes: null });
      queueMicrotask(() => {
        channel.push({ receivedBytes: 100, totalBytes: 100 });
      });
      return reply.promise;
    });
    host.reply("resolve_media_preview_path", (call) => call.wire?.path);
    setActiveWorkflowPath("/p/A/A.zvw");
    const nodesBefore = useWorkflowGraphStore.getState().nodes.length;
    const done = dropOutputOnCanvas(picture, preview());
    await waitFor(() => expect(useDropImportStore.getState().imports[0]?.percent).toBe(99));
    reply.resolve("/p/A/outputs/shot.png");
    await done;
    expect(useDropImportStore.getState().imports).toEqual([]);
    expect(useOutputsStore.getState().outputs.some((o) => o.path === "/p/A/outputs/shot.png")).toBe(true);
    expect(useWorkflowGraphStore.getState().nodes.length).toBe(nodesBefore + 1);
  });

  it("drops an import silently when another workflow becomes active", async () => {
    const host = installHostMock();
    const reply = deferred<string>();
    host.reply("import_workflow_dependency", () => reply.promise);
    setActiveWorkflowPath("/p/A/A.zvw");
    const outputsBefore = useOutputsStore.getState().outputs.length;
    const nodesBefore = useWorkflowGraphStore.getState().nodes.length;
    const statuses: string[] = [];
    const onStatus = (event: Event) => statuses.push((event as CustomEvent<{ message: string }>).detail.message);
    window.addEventListener(STATUS_MESSAGE_EVENT, onStatus);
    const done = dropOutputOnCanvas(picture, preview());
    await waitFor(() => expect(host.callsOf("import_workflow_dependency")).toHaveLength(1));
    expect(useDropImportStore.getState().imports).toHaveLength(1);
    setActiveWorkflowPath("/p/B/B.zvw");
    expect(useDropImportStore.getState().imports).toEqual([]);
    reply.resolve("/p/A/outputs/shot.png");
    await done;
    window.removeEventListener(STATUS_MESSAGE_EVENT, onStatus);
    expect(useOutputsStore.getState().outputs.length).toBe(outputsBefore);
    expect(useWorkflowGraphStore.getState().nodes.length).toBe(nodesBefore);
    expect(statuses).toEqual([]);
  });

  it("posts the output's name with the error when the copy fails", async () => {
    const host = installHostMock();
    host.fail("import_workflow_dependency", new Error("Disk full."));
    setActiveWorkflowPath("/p/A/A.zvw");
    const statuses: string[] = [];
    const onStatus = (event: Event) => statuses.push((event as CustomEvent<{ message: string }>).detail.message);
    window.addEventListener(STATUS_MESSAGE_EVENT, onStatus);
    await dropOutputOnCanvas(picture, preview());
    window.removeEventListener(STATUS_MESSAGE_EVENT, onStatus);
    expect(statuses).toEqual(["shot.png: Disk full."]);
    expect(useDropImportStore.getState().imports).toEqual([]);
  });

  it.each([
    [0, 100, 0],
    [50, 100, 50],
    [100, 100, 99],
    [250, 100, 99],
    [5, null, null],
    [5, 0, null],
  ])("shows %d of %s bytes as %s percent", (received, total, expected) => {
    expect(importPercent(received, total)).toBe(expected);
  });
});

describe("useLocalMediaUrl", () => {
  it("re-reads fresh bytes once after the shown URL fails, and not a second time", async () => {
    const host = installHostMock();
    host.fail("resolve_media_preview_path", "outside the asset scope");
    host.reply("read_media_preview_bytes", [1, 2, 3]);
    const { result } = renderHook(() => useLocalMediaUrl("/p/A/outputs/retry.png"));
    expect(result.current.pending).toBe(true);
    await waitFor(() => expect(result.current.url).toMatch(/^blob:/));
    const first = result.current.url ?? "";
    act(() => result.current.retry(first));
    await waitFor(() => expect(result.current.url).not.toBe(first));
    expect(host.callsOf("read_media_preview_bytes")).toHaveLength(2);
    const second = result.current.url ?? "";
    act(() => result.current.retry(second));
    await act(async () => undefined);
    expect(host.callsOf("read_media_preview_bytes")).toHaveLength(2);
    expect(result.current.url).toBe(second);
  });

  it("shows a local preview URL given as fallback without reading anything", () => {
    const host = installHostMock();
    const { result } = renderHook(() => useLocalMediaUrl("/p/A/a.png", "blob:local-a"));
    expect(result.current).toMatchObject({ pending: false, url: "blob:local-a" });
    expect(host.calls).toEqual([]);
  });
});
