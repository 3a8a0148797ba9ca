import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useTaskLogStore } from "../../generation";
import { type GraphEdge, type GraphNode, type NodeRun, type OutputAsset, setActiveWorkflowPath } from "../../model";
import { useOutputsStore } from "../../outputs";
import { createTimeline, useTimelineStore } from "../../timeline";
import { renderCanvasIn } from "../canvas/testing/canvasLayout";
import { WorkflowPanel } from "../canvas/WorkflowPanel";
import { useWorkflowGraphStore } from "../graphStore";
import { graphEdge, graphNode } from "../testing/graph";
import { installWorkflowHost } from "../testing/workflowHost";
import { InspectorPanel } from "./InspectorPanel";
import { sortParameters } from "./parameterOrder";
import { committedSliderValue, printSliderNumber, sliderBounds } from "./sliderModel";
import { connectWorkflowCollaboratorsPerTest } from "../testing/collaborators";

connectWorkflowCollaboratorsPerTest();

const graph = () => useWorkflowGraphStore.getState();
const stored = (nodeId: string) => graph().nodes.find((node) => node.id === nodeId)?.data.parameters ?? {};

function show(nodes: GraphNode[], edges: GraphEdge[] = [], selected = nodes[0]?.id ?? null) {
  useWorkflowGraphStore.setState({ nodes, edges, selectedNodeId: selected, workflowDefaults: {} });
  return render(<InspectorPanel />);
}

const fieldLabels = (container: HTMLElement) =>
  Array.from(container.querySelectorAll(".inspector-form .inspector-label"), (label) => label.textContent);

const rowsOf = (container: HTMLElement, selector: string) =>
  Array.from(container.querySelectorAll(`${selector} .inspector-row`), (row) => [
    row.querySelector("dt")?.textContent,
    row.querySelector("dd")?.textContent,
  ]);

beforeEach(() => {
  installWorkflowHost();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  Reflect.deleteProperty(document, "execCommand");
  setActiveWorkflowPath(null);
});

describe("which card shows", () => {
  const picture: OutputAsset = {
    id: "out-1",
    kind: "image",
    name: "harbour.png",
    path: "/w/Flow/outputs/harbour.png",
    metadata: { requestPayload: { prompt: "a harbour at dawn" } },
  };

  it("keeps the output card while a node is selected, until the node is clicked on the canvas", async () => {
    useWorkflowGraphStore.setState({ nodes: [graphNode("m", "minimax_h3")], edges: [], selectedNodeId: null, workflowDefaults: {} });
    const { container } = await renderCanvasIn(
      <>
        <WorkflowPanel />
        <InspectorPanel />
      </>,
    );
    const inspector = container.querySelector(".inspector-panel") as HTMLElement;
    act(() => useOutputsStore.getState().selectOutput(picture.id, picture));
    act(() => graph().setSelectedNodeId("m"));
    expect(within(inspector).getByRole("region", { name: "harbour.png" })).toBeTruthy();
    expect(inspector.querySelector(".inspector-node-card")).toBeNull();

    fireEvent.click(container.querySelector('.react-flow__node[data-id="m"]') as HTMLElement);
    expect(useOutputsStore.getState().selectedOutput).toBeNull();
    expect(within(inspector).queryByRole("region", { name: "harbour.png" })).toBeNull();
    expect(inspector.querySelector(".inspector-node-card")).not.toBeNull();
  });
  it("times the output card's node run from this session's run log", () => {
    useTaskLogStore.setState({
      entries: [
        {
          id: "node-run-1",
          status: "completed",
          executorKind: "zuviTask",
          startedAt: "2026-03-01T10:00:00.000Z",
          finishedAt: "2026-03-01T10:01:05.250Z",
          updatedAt: "2026-03-01T10:01:05.250Z",
          outputAssetIds: [picture.id],
        },
      ],
    });
    useOutputsStore.setState({ outputs: [picture] });
    useWorkflowGraphStore.setState({ nodes: [], edges: [], selectedNodeId: null, workflowDefaults: {} });
    act(() => useOutputsStore.getState().selectOutput(picture.id, picture));
    const { container } = render(<InspectorPanel />);
    const row = Array.from(container.querySelectorAll("dt")).find((term) => term.textContent === "Total Node Time");
    expect(row?.nextElementSibling?.textContent).toBe("65.3 s");
    act(() => useTaskLogStore.getState().clearAll());
  });
});

describe("parameter order", () => {
  it("ranks the framing before the length and the seed last, whatever order the catalogue declares", () => {
    const { container } = show([graphNode("m", "minimax_h3")]);
    expect(fieldLabels(container)).toEqual([
      "Prompt",
      "Camera Move",
      "Aspect Ratio",
      "Resolution",
      "Duration",
      "First Frame Source",
      "Last Frame Source",
      "Seed",
      "Note",
    ]);
  });

  it("orders parameters of one rank by their label, after the prompt and the variant selector", () => {
    const { container } = show([graphNode("s", "suno_music")]);
    expect(fieldLabels(container)).toEqual([
      "Prompt",
      "Audio Weight",
      "Auto Lyrics",
      "Mode",
      "Negative Style",
      "Style",
      "Style Weight",
      "Title",
      "Version",
      "Vocal Gender",
      "Weirdness",
      "Note",
    ]);
  });

  it.each([
    // Capitalised emotion keys share the rank of the lower-case ones.
    [["seed", "Neutral", "happy", "top_k", "temperature", "mode"], ["happy", "Neutral", "mode", "temperature", "top_k", "seed"]],
    // Unknown keys rank after every known one; ties go by label, not by key.
    [["zeta", "alpha", "prompt", "text"], ["prompt", "text", "zeta", "alpha"]],
  ])("sorts %j as %j", (keys, expected) => {
    const labels: Record<string, string> = { zeta: "A label", alpha: "B label" };
    const sorted = sortParameters(keys.map((key) => ({ key })), (parameter) => labels[parameter.key] ?? parameter.key, "en");
    expect(sorted.map((parameter) => parameter.key)).toEqual(expected);
  });

  it("offers a variant selector only when the definition has more than one variant", () => {
    const single = show([graphNode("m", "minimax_h3")]);
    expect(single.queryByLabelText("Variant")).toBeNull();
    single.unmount();

    const { getByLabelText, container } = show([graphNode("t", "text_to_image")]);
    const selector = getByLabelText("Variant") as HTMLSelectElement;
    expect(fieldLabels(container).slice(0, 2)).toEqual(["Prompt", "Variant"]);
    expect(selector.value).toBe("t2i.general.natural_b");
    fireEvent.change(selector, { target: { value: "t2i.anime.base_a" } });
    expect(graph().nodes[0]?.data.variantId).toBe("t2i.anime.base_a");
  });
});

describe("slider editors", () => {
  it("writes a typed seed of MiniMax H3 at once when whole, and on leaving the field otherwise", () => {
    const { getByRole } = show([graphNode("m", "minimax_h3", { parameters: { seed: -1 } })]);
    const field = getByRole("textbox", { name: "Seed" }) as HTMLInputElement;
    expect(field.value).toBe("-1");
    fireEvent.focus(field);

    fireEvent.change(field, { target: { value: "12" } });
    expect(stored("m").seed).toBe(12);

    fireEvent.change(field, { target: { value: "12.6" } });
    expect(stored("m").seed).toBe(12);
    expect(field.value).toBe("12.6");
    fireEvent.blur(field);
    expect(stored("m").seed).toBe(13);
    expect(field.value).toBe("13");

    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.blur(field);
    expect(stored("m").seed).toBe(13);
    expect(field.value).toBe("13");
  });

  it("prints a seed without a number field on other definitions", () => {
    const { container } = show([graphNode("v", "index_tts_2_vector")]);
    const seed = container.querySelector<HTMLElement>('[id$="-seed"]');
    expect(seed?.getAttribute("type")).toBe("range");
    expect(container.querySelector(".inspector-number-field")).toBeNull();
  });

  it("prints values with the step's decimals and no trailing zeros", () => {
    const { getByLabelText } = show([graphNode("s", "suno_music", { parameters: { style_weight: 0.5 } })]);
    const field = getByLabelText("Style Weight").closest(".inspector-field") as HTMLElement;
    expect(field.querySelector("output")?.textContent).toBe("0.5");
    expect(Array.from(field.querySelectorAll(".inspector-slider-bounds span"), (span) => span.textContent)).toEqual(["0", "1"]);
    expect([printSliderNumber(0.5, 0.05), printSliderNumber(1, 0.05), printSliderNumber(0.25, 0.05)]).toEqual(["0.5", "1", "0.25"]);
  });

  it("shows Auto for an empty default and writes the empty text back", () => {
    const { getByLabelText, getByRole } = show([graphNode("x", "suno_sound_effect")]);
    const range = getByLabelText("BPM") as HTMLInputElement;
    const field = range.closest(".inspector-field") as HTMLElement;
    expect(field.querySelector("output")?.textContent).toBe("Auto");
    const auto = getByRole("button", { name: "Auto" });
    expect(auto).toHaveProperty("disabled", true);

    fireEvent.change(range, { target: { value: "120" } });
    expect(stored("x").bpm).toBe(120);
    expect(field.querySelector("output")?.textContent).toBe("120");
    expect(auto).toHaveProperty("disabled", false);
    fireEvent.click(auto);
    expect(stored("x").bpm).toBe("");
  });

  it.each([
    // value, min, max, step, written
    [7.26, 0, 10, 0.05, 7.26],
    [7.263, 0, 10, 0.05, 7.26],
    [12.5, 0, 10, 0.5, 10],
    [-3, -1, 5, 1, -1],
    [2.5, 0, 5, 1, 3],
  ])("commits %d within %d..%d by %d as %d", (value, min, max, step, written) => {
    expect(committedSliderValue(value, sliderBounds({ min, max, step, defaultValue: 0 }))).toBe(written);
  });

  it("falls back to usable bounds when the catalogue leaves them out", () => {
    expect(sliderBounds({ min: Number.NaN, max: -4, step: 0, defaultValue: "" })).toEqual({ min: 0, max: 100, step: 1 });
    expect(sliderBounds({ min: 5, max: 5, step: -1, defaultValue: 0 })).toEqual({ min: 5, max: 105, step: 1 });
  });
});

describe("choices and hints", () => {
  const images = () => [
    graphNode("a", "image_input"),
    graphNode("b", "image_input"),
    graphNode("m", "minimax_h3", { parameters: { firstFrameSource: "sourceImages.2", lastFrameSource: "sourceImages" } }),
  ];
  const wires = () => [graphEdge("e1", "a", "image", "m", "sourceImages"), graphEdge("e2", "b", "image", "m", "sourceImages.2")];

  it("offers MiniMax frame sources per connected image and resets one whose input is disconnected", () => {
    const { getByLabelText } = show(images(), wires(), "m");
    const first = getByLabelText("First Frame Source") as HTMLSelectElement;
    expect(Array.from(first.options, (option) => [option.value, option.text])).toEqual([
      ["0", "Not Assigned"],
      ["sourceImages", "Image Input 1"],
      ["sourceImages.2", "Image Input 2"],
    ]);
    expect(first.value).toBe("sourceImages.2");

    act(() => graph().removeEdge("e2"));
    expect(stored("m").firstFrameSource).toBe("0");
    expect(stored("m").lastFrameSource).toBe("sourceImages");
    expect(first.value).toBe("0");
  });

  it("hints at the camera move's first frame only while an image is connected and no frame source is set", () => {
    const nodes = images();
    const minimax = nodes[2] as GraphNode;
    minimax.data.parameters = { cameraMove: "push_in", firstFrameSource: "0" };
    const hint = "To start the move from your image, set it as First Frame Source.";
    const { queryByText } = show(nodes, wires(), "m");
    expect(queryByText(hint)).not.toBeNull();
    act(() => graph().updateNodeParameter("m", "firstFrameSource", "sourceImages"));
    expect(queryByText(hint)).toBeNull();
    act(() => graph().updateNodeParameter("m", "cameraMove", "orbit_left"));
    expect(queryByText("Works best with one clear main subject.")).not.toBeNull();
  });

  it("hints that a camera angle needs an image, and shows the pixel size of a Qwen resolution", () => {
    const { getByLabelText, queryByText, getByText } = show([
      graphNode("q", "qwen_image_2_1", { parameters: { cameraAngle: "high", resolution: "1080p", aspectRatio: "16:9" } }),
    ]);
    expect(queryByText("Takes effect once an image is connected.")).not.toBeNull();
    expect(getByText("1920 × 1088")).toBeTruthy();
    fireEvent.change(getByLabelText("Aspect Ratio"), { target: { value: "9:16" } });
    expect(getByText("1088 × 1920")).toBeTruthy();
  });

  it("writes a choice with a number default as a number and keeps an unknown stored value on offer", () => {
    const { getByLabelText } = show([graphNode("q", "qwen_image_2_1", { parameters: { input_steps: 33 } })]);
    const steps = getByLabelText("Sampling Steps") as HTMLSelectElement;
    expect(steps.value).toBe("33");
    expect(steps.options[steps.options.length - 1]?.text).toBe("33");
    fireEvent.change(steps, { target: { value: "40" } });
    expect(stored("q").input_steps).toBe(40);
  });

  it("locks the prompt while a prompt wire controls it", () => {
    const { getByLabelText, queryByText } = show(
      [graphNode("p", "text_input"), graphNode("m", "minimax_h3")],
      [graphEdge("e", "p", "text", "m", "prompt")],
      "m",
    );
    expect(getByLabelText("Prompt")).toHaveProperty("disabled", true);
    expect(queryByText("Controlled by connected Prompt input")).not.toBeNull();
  });

  it("writes the note and prompt as they are typed", () => {
    const { getByLabelText } = show([graphNode("m", "minimax_h3")]);
    fireEvent.change(getByLabelText("Prompt"), { target: { value: "a fox" } });
    fireEvent.change(getByLabelText("Note"), { target: { value: "keep" } });
    expect(stored("m").prompt).toBe("a fox");
    expect(graph().nodes[0]?.data.note).toBe("keep");
  });
});

describe("run summary and failure", () => {
  const run = (fields: Partial<NodeRun>): NodeRun => ({ taskId: "node-run-1", status: "processing", ...fields });

  it("shows a failure with only a code without an Error row", () => {
    const { container } = show([graphNode("m", "minimax_h3", { run: run({ status: "failed", errorCode: "GENERATION_TIMEOUT" }) })]);
    const failure = container.querySelector(".inspector-failure") as HTMLElement;
    expect(within(failure).queryByText("Error")).toBeNull();
    expect(within(failure).getByLabelText("Error Code")).toHaveProperty("value", "GENERATION_TIMEOUT");
    expect(within(failure).getByRole("button", { name: "Copy error code" })).toBeTruthy();
  });

  it("copies the error code, says so for 2500 ms, and starts afresh for a new code", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const writeText = vi.fn<(text: string) => Promise<void>>().mockResolvedValue(undefined);
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    const failed = (code: string) => graphNode("m", "minimax_h3", { run: run({ status: "failed", errorCode: code }) });
    const { getByRole } = show([failed("GENERATION_TIMEOUT")]);

    await act(async () => fireEvent.click(getByRole("button", { name: "Copy error code" })));
    expect(writeText).toHaveBeenCalledWith("GENERATION_TIMEOUT");
    expect(getByRole("button", { name: "Error code copied" })).toBeTruthy();
    act(() => vi.advanceTimersByTime(2499));
    expect(getByRole("button", { name: "Error code copied" })).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(getByRole("button", { name: "Copy error code" })).toBeTruthy();

    await act(async () => fireEvent.click(getByRole("button", { name: "Copy error code" })));
    act(() => useWorkflowGraphStore.setState({ nodes: [failed("PROVIDER_TIMEOUT")] }));
    expect(getByRole("button", { name: "Copy error code" })).toBeTruthy();
  });

  it("tells how to copy by hand when the clipboard and the copy command both refuse", async () => {
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: () => Promise.reject(new Error("denied")) } });
    const execCommand = vi.fn(() => false);
    Object.defineProperty(document, "execCommand", { configurable: true, value: execCommand });
    const { getByRole } = show([graphNode("m", "minimax_h3", { run: run({ status: "failed", errorCode: "E1" }) })]);
    await act(async () => fireEvent.click(getByRole("button", { name: "Copy error code" })));
    expect(getByRole("button", { name: "Copy failed. Select the error code and press Ctrl+C." })).toBeTruthy();
    expect(execCommand).toHaveBeenCalledWith("copy");
  });

  it("shows a credits notice as the failure message", () => {
    const { container } = show([
      graphNode("m", "minimax_h3", { run: run({ status: "failed", errorCode: "INSUFFICIENT_CREDITS", error: "402" }) }),
    ]);
    expect(rowsOf(container, ".inspector-failure")[0]).toEqual([
      "Error",
      "Your balance is too low to run this node. Add credits and try again.",
    ]);
  });

  it("shows — for a run with a task id and no start, and the price without the estimate wording", () => {
    const { container } = show([graphNode("c", "chinese_variant_convert", { run: run({ status: "queued" }) })]);
    expect(Object.fromEntries(rowsOf(container, ".inspector-summary"))).toEqual({
      Status: "Queued",
      "Estimated Price": "Free",
      "Generation Time": "—",
    });
  });

  it("shows the summary of a node that never ran only when it has an executor", () => {
    const { container, unmount } = show([graphNode("m", "minimax_h3")]);
    expect(rowsOf(container, ".inspector-summary")[0]).toEqual(["Status", "Ready"]);
    unmount();
    const input = show([graphNode("i", "image_input")]);
    expect(input.container.querySelector(".inspector-summary")).toBeNull();
  });

  it("advances the generation time every second while running, from a clock restarted for a new run", () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    vi.setSystemTime(new Date("2026-01-01T00:00:10.000Z"));
    const { container } = show([graphNode("m", "minimax_h3", { run: run({ startedAt: "2026-01-01T00:00:00.000Z" }) })]);
    const time = () => Object.fromEntries(rowsOf(container, ".inspector-summary"))["Generation Time"];
    expect(time()).toBe("10.0 s");
    act(() => vi.advanceTimersByTime(1000));
    expect(time()).toBe("11.0 s");

    act(() => vi.advanceTimersByTime(500));
    act(() =>
      useWorkflowGraphStore.setState({
        nodes: [graphNode("m", "minimax_h3", { run: run({ taskId: "node-run-2", startedAt: "2026-01-01T00:00:11.500Z" }) })],
      }),
    );
    expect(time()).toBe("0.0 s");
    // The old clock would have ticked here.
    act(() => vi.advanceTimersByTime(500));
    expect(time()).toBe("0.0 s");
    act(() => vi.advanceTimersByTime(500));
    expect(time()).toBe("1.0 s");
  });
});

describe("details", () => {
  it("reads the node's identity, ports and links", () => {
    const { container } = show(
      [graphNode("src", "image_input"), graphNode("m1234567890", "minimax_h3", { run: { status: "failed", remoteTaskId: "r-9" } })],
      [graphEdge("e", "src", "image", "m1234567890", "sourceImages")],
      "m1234567890",
    );
    expect(Object.fromEntries(rowsOf(container, ".inspector-details"))).toEqual({
      Template: "minimax_h3",
      Variant: "MiniMax H3",
      Executor: "zuviTask · i2v_minimax_h3_base_nsfw_a",
      Output: "video",
      Ports: "4 in / 3 out",
      Links: "1 in / 0 out",
      "Node ID": "m1234567",
      "Remote Task": "r-9",
    });
    expect(screen.getByText("m1234567").getAttribute("title")).toBe("m1234567890");
  });

  it.each([
    ["external_image", "externalImage · apimart / gpt-image-2"],
    ["chinese_variant_convert", "localText · chineseVariantConversion"],
    ["image_input", "No executor"],
  ])("names what runs a %s node: %s", (templateType, executor) => {
    const { container } = show([graphNode("n", templateType)]);
    expect(Object.fromEntries(rowsOf(container, ".inspector-details")).Executor).toBe(executor);
  });

  it("says so when nothing is selected", () => {
    const { getByText } = show([graphNode("m", "minimax_h3")], [], null);
    expect(getByText("No node selected")).toBeTruthy();
    expect(useOutputsStore.getState().selectedOutput).toBeNull();
  });
});

describe("timeline clip cards", () => {
  const timeline = {
    ...createTimeline(),
    tracks: [{ id: "V1", kind: "video" as const, name: "Video 1", clips: [{ id: "clip-a", kind: "video" as const, name: "a", startSeconds: 0, durationSeconds: 2 }] }],
    directorClips: [{ id: "director-a", name: "Shot", startSeconds: 0, durationSeconds: 2, sources: [] }],
  };

  afterEach(() => {
    useTimelineStore.setState({ timeline: createTimeline(), selectedClipId: null });
  });

  it.each([
    ["clip-a", "Timeline Clip"],
    ["director-a", "Director Clip"],
  ])("shows the card of the selected %s over the selected node", (clipId, title) => {
    useTimelineStore.setState({ timeline, selectedClipId: clipId });
    const { container } = show([graphNode("m", "minimax_h3")]);
    expect(container.querySelector(".inspector-clip-title")?.textContent).toBe(title);
    expect(container.querySelector(".inspector-node-card")).toBeNull();
  });

  it("keeps the node card when the selected id names no clip", () => {
    useTimelineStore.setState({ timeline, selectedClipId: "gone" });
    const { container } = show([graphNode("m", "minimax_h3")]);
    expect(container.querySelector(".inspector-clip-card")).toBeNull();
    expect(container.querySelector(".inspector-node-card")).not.toBeNull();
  });
});
