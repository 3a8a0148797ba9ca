import { act, fireEvent, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { translate } from "../../i18n";
import { onProjectOutputWritten, type OutputAsset, setActiveWorkflowPath } from "../../model";
import { useOutputsStore } from "../../outputs";
import { STATUS_MESSAGE_EVENT } from "../../shell";
import type { HostMock } from "../../test/hostMock";
import { useWorkflowGraphStore } from "../graphStore";
import { graphEdge, graphNode } from "../testing/graph";
import { TEST_WORKFLOW_PATH as FLOW, installWorkflowHost } from "../testing/workflowHost";
import { nodeViewOf, sourceLabelOf, styleAspectRatio, upstreamTextOf, type NodeViewInput } from "./nodeView";
import { resizedSize, type ResizeEdge, type ResizeStart } from "./resize";
import { renderGraph } from "./testing/graphCanvas";
import { connectWorkflowCollaboratorsPerTest } from "../testing/collaborators";

connectWorkflowCollaboratorsPerTest();

const node = (id: string) => useWorkflowGraphStore.getState().nodes.find((candidate) => candidate.id === id);

let host: HostMock;

beforeEach(() => {
  host = installWorkflowHost();
});

afterEach(() => {
  setActiveWorkflowPath(null);
});

function viewOf(input: Partial<NodeViewInput> & Pick<NodeViewInput, "data">) {
  return nodeViewOf({ id: "n", edges: [], workflowDefaults: {}, t: translate, ...input });
}

describe("sizes and layout", () => {
  it("draws a new node 268 px wide with a 246 × 76 prompt box and a 156 px media area", () => {
    const fresh = graphNode("music", "suno_music", { mediaHeight: undefined, promptWidth: undefined, promptHeight: undefined });
    const view = viewOf({ id: "music", data: fresh.data });
    expect([view.width, view.promptWidth, view.promptHeight, view.mediaHeight]).toEqual([268, 246, 76, 156]);

    const { nodeElement } = renderGraph([fresh]);
    const element = nodeElement("music");
    expect(element.style.width).toBe("268px");
    const prompt = within(element).getByRole("textbox");
    expect(prompt.id).toBe("prompt-music");
    expect([prompt.style.width, prompt.style.height]).toEqual(["246px", "76px"]);
    expect(element.querySelector<HTMLElement>(".graph-node-media")?.style.height).toBe("156px");
  });

  it("places handles at 62 + 24·i and a reconnect area only over connected inputs", () => {
    const { nodeElement } = renderGraph(
      [graphNode("src", "image_input"), graphNode("i2i", "qwen_image_edit_2511")],
      [graphEdge("e1", "src", "image", "i2i", "sourceImages.2")],
    );
    const element = nodeElement("i2i");
    const tops = Array.from(element.querySelectorAll<HTMLElement>(".graph-node-input-handle")).map((handle) => [
      handle.getAttribute("data-handleid"),
      handle.style.top,
    ]);
    expect(tops.slice(0, 3)).toEqual([
      ["sourceImages", "62px"],
      ["sourceImages.2", "86px"],
      // The image group is full at two ports; the prompt follows.
      ["prompt", "110px"],
    ]);
    const areas = element.querySelectorAll<HTMLElement>(".graph-node-reconnect-area");
    expect(Array.from(areas, (area) => [area.dataset.edgeId, area.style.top])).toEqual([["e1", "74px"]]);
    expect(nodeElement("src").querySelector(".graph-node-output-handle")?.getAttribute("style")).toContain("top: 62px");
  });

  it.each([
    ["16:9", "16 / 9"],
    [" 2.35 : 1 ", "2.35 / 1"],
    ["0:1", undefined],
    ["16x9", undefined],
    ["auto", undefined],
  ])("reads %j as the stage ratio %j", (text, expected) => {
    expect(styleAspectRatio(text)).toBe(expected);
  });
});

describe("header and boxes", () => {
  it("hides the prompt box and its toggle when the prompt port is wired", () => {
    const { nodeElement } = renderGraph(
      [graphNode("text", "text_input"), graphNode("t2i", "text_to_image"), graphNode("free", "text_to_image")],
      [graphEdge("e1", "text", "text", "t2i", "prompt")],
    );
    const wired = nodeElement("t2i");
    expect(wired.querySelector(".graph-node-prompt")).toBeNull();
    expect(within(wired).queryByRole("button", { name: /prompt for/ })).toBeNull();
    const free = nodeElement("free");
    expect(free.querySelector(".graph-node-prompt")).not.toBeNull();
    expect(within(free).getByRole("button", { name: "Hide prompt for Text to Image: General Natural" })).toHaveProperty("title", "Hide prompt");
  });

  it.each(["image_input", "image_output", "text_input", "text_output"])(
    "shows no price, run button or prompt toggle on %s",
    (templateType) => {
      const { nodeElement } = renderGraph([graphNode("io", templateType)]);
      const element = nodeElement("io");
      expect(element.querySelector(".graph-node-price")).toBeNull();
      expect(within(element).queryByRole("button", { name: /^Run |prompt for/ })).toBeNull();
    },
  );

  it("prices and runs a generation node, and marks the run button while it runs", () => {
    const convert = graphNode("convert", "chinese_variant_convert");
    const { nodeElement } = renderGraph([convert]);
    const element = nodeElement("convert");
    expect(element.querySelector(".graph-node-price")?.textContent).toBe("Est. Free");
    const run = vi.spyOn(useWorkflowGraphStore.getState(), "runNodePreview").mockImplementation(() => undefined);
    fireEvent.click(within(element).getByRole("button", { name: "Run Chinese Variant Convert" }));
    expect(run).toHaveBeenCalledWith("convert");
    act(() => useWorkflowGraphStore.setState({ nodes: [{ ...convert, data: { ...convert.data, run: { status: "processing" } } }] }));
    const running = within(nodeElement("convert")).getByRole("button", { name: "Run Chinese Variant Convert" });
    expect([running.title, running.hasAttribute("disabled")]).toEqual(["Node is running", true]);
    expect(nodeElement("convert").classList.contains("running")).toBe(true);
  });

  it("offers the local picker on input nodes, disabled while the pick runs", () => {
    const picker = graphNode("pick", "video_input", { run: { status: "processing" } });
    const { nodeElement } = renderGraph([picker, graphNode("idle", "audio_input")]);
    const running = within(nodeElement("pick")).getByRole("button", { name: "Select Video" });
    expect(running).toHaveProperty("disabled", true);
    expect(running.title).toBe("Selecting video");
    const idle = within(nodeElement("idle")).getByRole("button", { name: "Select Audio" });
    expect(idle.title).toBe("Select local audio");
    const run = vi.spyOn(useWorkflowGraphStore.getState(), "runNodePreview").mockImplementation(() => undefined);
    fireEvent.click(idle);
    expect(run).toHaveBeenCalledWith("idle");
  });

  it.each([
    ["image_input", "  from the shoot  ", "from the shoot"],
    ["audio_input", "voice take 2", undefined],
    ["text_to_image", "   ", undefined],
  ])("shows the note of a %s node as %j", (templateType, note, shown) => {
    expect(viewOf({ data: graphNode("n", templateType, { note }).data }).note).toBe(shown);
  });
});

describe("titles of nodes made from outputs", () => {
  const output = (meta: string, extra: Partial<OutputAsset> = {}): OutputAsset => ({ id: "o1", kind: "image", name: "shot.png", meta, ...extra });

  it.each([
    ["Text to Image: Anime/ t2i / 1024", {}, "Text to Image: Anime"],
    ["Generated cache / qwen", { modelName: "Qwen Image" }, "Qwen Image"],
    ["generated CACHE / local", {}, "shot.png"],
    [" / nothing before", {}, "shot.png"],
  ])("an output whose meta is %j gives %j", (meta, extra, title) => {
    expect(sourceLabelOf(output(meta, extra), undefined)).toBe(title);
  });

  it("titles an output-asset input node by its source, other nodes by the catalogue", () => {
    const made = graphNode("made", "image_input", {
      inputSource: "outputAsset",
      run: { status: "completed", outputAssetIds: ["o1"], taskId: "output-drop-1" },
    });
    const plain = graphNode("plain", "image_input");
    useOutputsStore.setState({ outputs: [output("Text to Image: Anime/t2i")] });
    const { nodeElement } = renderGraph([made, plain]);
    expect(nodeElement("made").querySelector(".graph-node-title")?.textContent).toBe("Text to Image: Anime");
    // An output-asset node has nothing to pick and nothing to run.
    expect(within(nodeElement("made")).queryByRole("button")).toBeNull();
    expect(nodeElement("plain").querySelector(".graph-node-title")?.textContent).toBe("Image Input");
  });
});

describe("resizing", () => {
  const prompt: ResizeStart = { box: "prompt", width: 246, height: 76 };
  const media: ResizeStart = { box: "media", width: 246, height: 156 };
  const wide: ResizeStart = { ...media, ratio: 16 / 9 };

  it.each<[string, ResizeStart, ResizeEdge, number, number, { width?: number; height?: number }]>([
    ["prompt grip far up-left", prompt, "corner", -900, -900, { width: 246, height: 76 }],
    ["prompt grip far down-right", prompt, "corner", 900, 900, { width: 560, height: 360 }],
    ["media bottom edge", media, "bottom", 0, 1000, { height: 520 }],
    ["media bottom edge up", media, "bottom", 0, -100, { height: 126 }],
    ["media right edge", media, "right", 30.4, 50, { width: 276 }],
    ["16:9 bottom edge 90 px", wide, "bottom", 0, 90, { width: 406 }],
    ["16:9 bottom edge far down", wide, "bottom", 0, 900, { width: 560 }],
    ["16:9 right edge", wide, "right", 40, 90, { width: 286 }],
    ["16:9 corner, stronger vertical pull", wide, "corner", 20, 90, { width: 406 }],
    ["16:9 corner, opposite pulls add up", wide, "corner", 200, -45, { width: 366 }],
    ["16:9 corner, a tie takes the pointer's x", wide, "corner", 32, 18, { width: 278 }],
  ])("%s", (_name, start, edge, dx, dy, size) => {
    expect(resizedSize(start, edge, dx, dy)).toEqual(size);
  });

  it("widens a node with a 16:9 result by 160 px for a 90 px bottom drag and keeps its media height", () => {
    const { nodeElement } = renderGraph([graphNode("i2v", "image_to_video", { mediaAspectRatio: "16 / 9", mediaHeight: 200 })]);
    const handle = nodeElement("i2v").querySelector<HTMLElement>(".graph-node-resize-bottom");
    if (handle === null) throw new Error("no bottom handle");
    fireEvent.pointerDown(handle, { button: 0, pointerId: 3, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(handle, { pointerId: 3, clientX: 100, clientY: 190 });
    fireEvent.pointerUp(handle, { pointerId: 3, clientX: 100, clientY: 190 });
    fireEvent.pointerMove(handle, { pointerId: 3, clientX: 100, clientY: 400 });
    expect(node("i2v")?.data).toMatchObject({ promptWidth: 406, mediaHeight: 200 });
    expect(nodeElement("i2v").style.width).toBe("428px");
  });

  it("sizes the prompt box from its grip, and from the node's edges on a text input node", () => {
    const { nodeElement } = renderGraph([graphNode("text", "text_input")]);
    const grip = nodeElement("text").querySelector<HTMLElement>(".graph-node-resize-bottom");
    if (grip === null) throw new Error("no bottom handle");
    fireEvent.pointerDown(grip, { button: 0, pointerId: 1, clientX: 0, clientY: 0 });
    fireEvent.pointerMove(grip, { pointerId: 1, clientX: 0, clientY: 40 });
    expect(node("text")?.data).toMatchObject({ promptHeight: 116, mediaHeight: 150 });
  });
});

interface FakeFile {
  name: string;
  type: string;
}

/** What a desktop drag of files carries; item types are known while dragging, names only at the drop. */
function fileDrag(files: FakeFile[]) {
  const real = files.map(({ name, type }) => new File(["bytes"], name, { type }));
  return {
    types: ["Files"],
    files: real,
    items: real.map((file) => ({ kind: "file", type: file.type, getAsFile: () => file })),
    dropEffect: "none",
  };
}

describe("direct input", () => {
  const portRow = (element: HTMLElement, portId: string): HTMLElement => {
    const row = element.querySelector<HTMLElement>(`.node-port-input-row[data-port-id="${portId}"]`);
    if (row === null) throw new Error(`no row ${portId}`);
    return row;
  };

  it("marks a video over an image port rejected and binds nothing on the drop", async () => {
    const { nodeElement } = renderGraph([graphNode("edit", "qwen_image_edit_2511")]);
    const announced = vi.fn();
    window.addEventListener("zuvi:graph-direct-input-drag", announced);
    const row = portRow(nodeElement("edit"), "sourceImages");
    const video = fileDrag([{ name: "walk.mp4", type: "video/mp4" }]);
    fireEvent.dragOver(row, { dataTransfer: video });
    expect(row.className).toContain("direct-drag-rejected");
    expect(video.dropEffect).toBe("none");
    fireEvent.drop(row, { dataTransfer: video });
    window.removeEventListener("zuvi:graph-direct-input-drag", announced);
    expect(announced).toHaveBeenCalledTimes(2);
    expect(row.className).not.toContain("direct-drag");
    await act(async () => await Promise.resolve());
    expect(host.callsOf("import_workflow_bytes")).toHaveLength(0);
    expect(node("edit")?.data.directInputAssets).toBeUndefined();
  });

  it("binds only the first of two dropped images, replacing the port's wire", async () => {
    const { nodeElement } = renderGraph(
      [graphNode("src", "image_input"), graphNode("edit", "qwen_image_edit_2511")],
      [graphEdge("e1", "src", "image", "edit", "sourceImages")],
    );
    const row = portRow(nodeElement("edit"), "sourceImages");
    const images = fileDrag([
      { name: "first.png", type: "image/png" },
      { name: "second.png", type: "image/png" },
    ]);
    fireEvent.dragOver(row, { dataTransfer: images });
    expect(row.className).toContain("direct-drag-accepted");
    expect(images.dropEffect).toBe("copy");
    fireEvent.drop(row, { dataTransfer: images });
    await waitFor(() => expect(node("edit")?.data.directInputAssets?.sourceImages).toHaveLength(1));
    const [bound] = node("edit")?.data.directInputAssets?.sourceImages ?? [];
    expect(bound).toMatchObject({ name: "first.png", path: "/w/Flow/inputs/first.png" });
    expect(host.callsOf("import_workflow_bytes")).toHaveLength(1);
    expect(useOutputsStore.getState().outputs.map((output) => output.id)).toEqual([bound?.id]);
    expect(useWorkflowGraphStore.getState().edges).toEqual([]);
    const boundRow = portRow(nodeElement("edit"), "sourceImages");
    expect(boundRow.className).toContain("direct-bound");
    fireEvent.click(within(boundRow).getByRole("button", { name: "Clear direct input" }));
    expect(node("edit")?.data.directInputAssets?.sourceImages).toBeUndefined();
  });

  it("binds a picked file and tells the project about it; picking is off while the node runs", async () => {
    host.answerDialog("open", "/home/me/shot.png");
    host.reply("import_workflow_dependency", (call) => `/w/Flow/inputs/${String(call.wire?.name)}`);
    const written: string[] = [];
    const stopListening = onProjectOutputWritten((path) => written.push(path));
    const { nodeElement } = renderGraph([
      graphNode("edit", "qwen_image_edit_2511"),
      graphNode("busy", "qwen_image_edit_2511", { run: { status: "queued" } }),
    ]);
    const busyPick = within(nodeElement("busy")).getByRole("button", { name: "Select file for Image Input 1" });
    expect(busyPick).toHaveProperty("disabled", true);
    fireEvent.click(within(nodeElement("edit")).getByRole("button", { name: "Select file for Image Input 1" }));
    await waitFor(() => expect(node("edit")?.data.directInputAssets?.sourceImages).toHaveLength(1));
    stopListening();
    expect(node("edit")?.data.directInputAssets?.sourceImages?.[0]).toMatchObject({ name: "shot.png", path: "/w/Flow/inputs/shot.png" });
    expect(written).toEqual(["/w/Flow/inputs/shot.png"]);
    expect(host.lastCall("import_workflow_dependency").wire).toMatchObject({ path: "/home/me/shot.png" });
  });

  it.each([
    ["the workflow has no folder", () => setActiveWorkflowPath(null), "Workflow storage is unavailable."],
    [
      "the user switches workflows during the import",
      () =>
        host.reply("import_workflow_bytes", () => {
          setActiveWorkflowPath("/w/Other/Other.zvw");
          return "/w/Flow/inputs/a.png";
        }),
      "Workflow changed during import.",
    ],
  ])("reports a drop when %s and leaves the port as it was", async (_name, arrange, message) => {
    arrange();
    const { nodeElement } = renderGraph([graphNode("edit", "qwen_image_edit_2511")]);
    const messages: string[] = [];
    const listen = (event: Event) => messages.push((event as CustomEvent<{ message: string }>).detail.message);
    window.addEventListener(STATUS_MESSAGE_EVENT, listen);
    const images = fileDrag([{ name: "a.png", type: "image/png" }]);
    fireEvent.drop(portRow(nodeElement("edit"), "sourceImages"), { dataTransfer: images });
    await waitFor(() => expect(messages).toEqual([message]));
    window.removeEventListener(STATUS_MESSAGE_EVENT, listen);
    expect(node("edit")?.data.directInputAssets).toBeUndefined();
    expect(useOutputsStore.getState().outputs).toEqual([]);
  });

  it("clears the hover when any drag in the window ends", () => {
    const { nodeElement } = renderGraph([graphNode("edit", "qwen_image_edit_2511")]);
    const row = portRow(nodeElement("edit"), "sourceImages");
    fireEvent.dragOver(row, { dataTransfer: fileDrag([{ name: "a.png", type: "image/png" }]) });
    expect(row.className).toContain("direct-drag-over");
    fireEvent.dragEnd(window);
    expect(row.className).not.toContain("direct-drag-over");
  });
});

describe("prompt editing", () => {
  it("writes composed text to the store only when the composition ends, and keeps the caret", () => {
    const { nodeElement } = renderGraph([graphNode("t2i", "text_to_image", { parameters: { prompt: "cat" } })]);
    const box = within(nodeElement("t2i")).getByRole<HTMLTextAreaElement>("textbox");
    box.focus();
    fireEvent.compositionStart(box);
    fireEvent.change(box, { target: { value: "cat 汉" } });
    fireEvent.change(box, { target: { value: "cat 汉字" } });
    expect(node("t2i")?.data.parameters.prompt).toBe("cat");
    expect(box.value).toBe("cat 汉字");
    box.setSelectionRange(4, 4);
    fireEvent.compositionEnd(box);
    expect(node("t2i")?.data.parameters.prompt).toBe("cat 汉字");
    expect([box.selectionStart, box.selectionEnd]).toEqual([4, 4]);
  });

  it("takes a prompt changed elsewhere only while the box is not being edited", () => {
    const { nodeElement } = renderGraph([graphNode("t2i", "text_to_image", { parameters: { prompt: "cat" } })]);
    const box = within(nodeElement("t2i")).getByRole<HTMLTextAreaElement>("textbox");
    box.focus();
    fireEvent.change(box, { target: { value: "cats" } });
    act(() => useWorkflowGraphStore.getState().updateNodePrompt("t2i", "dog"));
    expect(box.value).toBe("cats");
    fireEvent.blur(box);
    box.blur();
    act(() => useWorkflowGraphStore.getState().updateNodePrompt("t2i", "bird"));
    expect(box.value).toBe("bird");
  });
});

describe("output handles", () => {
  it("starts a group drag on a right press only where the output has wires", () => {
    const { nodeElement, startOutputGroupDrag } = renderGraph(
      [graphNode("a", "text_input"), graphNode("b", "text_input"), graphNode("t2i", "text_to_image")],
      [graphEdge("e1", "a", "text", "t2i", "prompt")],
    );
    const handleOf = (id: string) => {
      const handle = nodeElement(id).querySelector<HTMLElement>(".graph-node-output-handle");
      if (handle === null) throw new Error(`no output on ${id}`);
      return handle;
    };
    expect(fireEvent.contextMenu(handleOf("b"))).toBe(true);
    fireEvent.mouseDown(handleOf("b"), { button: 2, clientX: 5, clientY: 6 });
    expect(startOutputGroupDrag).not.toHaveBeenCalled();

    expect(fireEvent.contextMenu(handleOf("a"))).toBe(false);
    fireEvent.mouseDown(handleOf("a"), { button: 0, clientX: 5, clientY: 6 });
    expect(startOutputGroupDrag).not.toHaveBeenCalled();
    expect(fireEvent.mouseDown(handleOf("a"), { button: 2, clientX: 5, clientY: 6 })).toBe(false);
    expect(startOutputGroupDrag).toHaveBeenCalledWith({ clientX: 5, clientY: 6, handleId: "text", nodeId: "a" });
  });
  it("marks the output under a group drag as its drop target", () => {
    const drag = {
      source: { nodeId: "a", handleId: "text" },
      edgeIds: ["e1"],
      targets: [],
      pointer: { x: 0, y: 0 },
      dropTarget: { nodeId: "b", handleId: "text" },
    };
    const { nodeElement } = renderGraph([graphNode("a", "text_input"), graphNode("b", "text_input")], [], drag);
    const marked = (id: string) => nodeElement(id).querySelector(".graph-node-output-handle")?.classList.contains("output-drop-target");
    expect([marked("a"), marked("b")]).toEqual([false, true]);
  });
});

describe("reconnect areas", () => {
  it("press the wire's own end grip, so the canvas moves that wire's end", () => {
    const { container, nodeElement } = renderGraph(
      [graphNode("src", "image_input"), graphNode("out", "image_output")],
      [graphEdge("e1", "src", "image", "out", "image")],
    );
    // The end grip as the flow renderer draws it on a reconnectable edge.
    const flow = container.querySelector(".react-flow");
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    svg.innerHTML = '<g class="react-flow__edge" data-id="e1"><circle class="react-flow__edgeupdater react-flow__edgeupdater-target"></circle></g>';
    flow?.append(svg);
    const grip = svg.querySelector("circle");
    const pressed = vi.fn((event: MouseEvent) => [event.button, event.clientX, event.clientY]);
    grip?.addEventListener("mousedown", pressed);
    vi.spyOn(grip as Element, "getBoundingClientRect").mockReturnValue(new DOMRect(100, 200, 20, 10));

    const area = nodeElement("out").querySelector<HTMLElement>(".graph-node-reconnect-area");
    if (area === null) throw new Error("no reconnect area");
    fireEvent.mouseDown(area, { button: 2 });
    expect(pressed).not.toHaveBeenCalled();
    fireEvent.mouseDown(area, { button: 0 });
    expect(pressed.mock.results.map((result) => result.value)).toEqual([[0, 110, 205]]);
  });
});

describe("failed runs", () => {
  it.each([
    ["a timeout with a remote task", { status: "failed", errorCode: "GENERATION_TIMEOUT", remoteTaskId: "r1" }, true],
    ["a timeout without a remote task", { status: "failed", errorCode: "PROVIDER_TIMEOUT" }, false],
    ["another failure", { status: "failed", errorCode: "BAD_INPUT", remoteTaskId: "r1" }, false],
    ["a finished run", { status: "completed", errorCode: "GENERATION_TIMEOUT", remoteTaskId: "r1" }, false],
  ] as const)("%s can be synchronised: %s", (_name, run, expected) => {
    expect(viewOf({ data: graphNode("n", "text_to_image", { run: { ...run } }).data }).canSync).toBe(expected);
  });
});

describe("text output nodes", () => {
  it("fall back to the text of a text input node wired into them, and to nothing from other nodes", () => {
    const nodes = [
      graphNode("text", "text_input", { parameters: { prompt: "hello" } }),
      graphNode("llm", "grok_4_3"),
      graphNode("out", "text_output"),
      graphNode("out2", "text_output"),
    ];
    const edges = [graphEdge("e1", "text", "text", "out", "text"), graphEdge("e2", "llm", "text", "out2", "text")];
    expect(upstreamTextOf(nodes, edges, "out")).toBe("hello");
    expect(upstreamTextOf(nodes, edges, "out2")).toBeUndefined();
    const out = nodes[2];
    if (out === undefined) throw new Error("no output node");
    expect(viewOf({ id: "out", data: out.data, edges, upstreamText: "hello" }).fallbackText).toBe("hello");
    expect(viewOf({ id: "text", data: nodes[0]?.data ?? out.data, upstreamText: "ignored" }).fallbackText).toBeUndefined();
  });
});
