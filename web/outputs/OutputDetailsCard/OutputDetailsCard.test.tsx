import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { i18n } from "../../i18n";
import { CLIPBOARD_COPY_FAILED, COPY_FIELD_UNAVAILABLE, copyTextToClipboard, type LiveList, type RunLogEntry } from "../../shell";
import { useOutputsStore, type OutputAsset } from "../outputsStore";
import { OutputDetailsCard } from "./OutputDetailsCard";
import { byteSizeText, clipSourceOfOutput, durationText, outputResolution, outputTranscript } from "./outputDetails";

const output = (members: Partial<OutputAsset> = {}): OutputAsset => ({
  id: "output-0123456789abcdef",
  kind: "image",
  name: "portrait.png",
  createdAt: "2026-03-01T10:00:00.000Z",
  ...members,
});

const withPayload = (payload: Record<string, unknown>, members: Partial<OutputAsset> = {}) =>
  output({ ...members, metadata: { requestPayload: payload, ...members.metadata } });

function rowValue(label: string | RegExp): HTMLElement {
  const term = screen.getByText(label, { selector: "dt, dt > span" }).closest("dt");
  const value = term?.nextElementSibling;
  if (!(value instanceof HTMLElement)) throw new Error(`no row ${String(label)}`);
  return value;
}

const rowLabels = () => screen.getAllByRole("term").map((term) => term.textContent);

function runLogOf(entries: RunLogEntry[]): LiveList<RunLogEntry> {
  return { getSnapshot: () => entries, subscribe: () => () => undefined };
}

beforeEach(() => {
  useOutputsStore.setState({ outputs: [] });
});

describe("the output readers", () => {
  it.each<[Record<string, unknown>, string | undefined]>([
    [{ resolution: "1080p", aspect_ratio: "16:9" }, "1080p / 16:9"],
    [{ quality: "hd", aspectRatio: " 9:16 " }, "hd / 9:16"],
    [{ size: "1024*1024" }, "1024*1024"],
    [{ resolution: 720 }, "720"],
    [{ resolution: "  ", size: "" }, undefined],
  ])("the request %j reads the resolution %j", (payload, resolution) => {
    expect(outputResolution(withPayload(payload))).toBe(resolution);
  });

  it.each<[Record<string, unknown>, string | undefined]>([
    [{ resultPayload: { result: { text: " Hello there " } } }, "Hello there"],
    [{ transcript: ["", { content: "first line" }] }, "first line"],
    [{ outputText: "", result: { value: 42 } }, "42"],
    [{ resultPayload: { other: { deeper: "found anyway" } } }, "found anyway"],
    [{ resultPayload: { result: {} } }, undefined],
    // Edited: the text in every member, the language of the result beside it.
    [{ outputText: "", output_text: "", text: "", transcript: "", resultPayload: { outputLanguage: "en", outputText: "" } }, undefined],
    [{ outputText: " Hi\n", output_text: " Hi\n", text: " Hi\n", transcript: " Hi\n", result: "Old words" }, "Hi"],
  ])("the text output %j has the transcript %j", (metadata, transcript) => {
    expect(outputTranscript(output({ kind: "text", metadata }))).toBe(transcript);
    expect(outputTranscript(output({ kind: "audio", metadata }))).toBeUndefined();
  });

  it.each<[number | undefined, string | undefined]>([
    [8, "8s"],
    [7.25, "7.3s"],
    [60, "1:00"],
    [119.6, "2:00"],
    [75.9, "1:16"],
    [3725, "62:05"],
    [0, undefined],
    [Number.NaN, undefined],
    [undefined, undefined],
  ])("%s seconds read %j", (seconds, text) => {
    expect(durationText(seconds)).toBe(text);
  });

  it.each<[number | undefined, string | undefined]>([
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [3_250_586, "3.1 MB"],
    [10 * 1024 ** 2, "10 MB"],
    [5 * 1024 ** 4, "5120 GB"],
    [0, undefined],
    [-4, undefined],
    [Number.POSITIVE_INFINITY, undefined],
    [undefined, undefined],
  ])("%s bytes read %j", (bytes, text) => {
    expect(byteSizeText(bytes)).toBe(text);
  });

  it("gives a timeline clip the output's origin, and nothing it lacks", () => {
    const video = withPayload(
      { prompt: "a red kite", model: "kite-v2", resolution: "720p", duration: 5 },
      { kind: "video", remoteTaskId: "task-9", metadataPath: "/w/outputs/kite.json" },
    );
    expect(clipSourceOfOutput(video)).toEqual({
      durationSeconds: 5,
      metadataPath: "/w/outputs/kite.json",
      modelName: "kite-v2",
      outputId: video.id,
      prompt: "a red kite",
      recipe: { prompt: "a red kite", model: "kite-v2", resolution: "720p", duration: 5 },
      remoteTaskId: "task-9",
      resolution: "720p",
      type: "output",
    });
    expect(clipSourceOfOutput(output())).toEqual({ outputId: output().id, type: "output" });
  });
});

describe("OutputDetailsCard", () => {
  it("shows an output of the cloud list with its key and without the rows it has nothing for", () => {
    render(<OutputDetailsCard output={output({ id: "cloud-cache-abcdef123456789", key: "u/1/kite.png", url: "https://cdn/kite.png" })} />);
    expect(rowValue("Source").textContent).toBe("Cloud");
    expect(rowValue("Cache Key").textContent).toBe("u/1/kite.png");
    expect(rowValue("Output ID").textContent).toBe("cloud-cache-");
    expect(rowValue("Output ID").title).toBe("cloud-cache-abcdef123456789");
    expect(rowLabels()).toEqual(["Type", "Source", "Created", "GPU Generation Time", "Total Node Time", "Output ID", "Cache Key"]);
    expect(rowValue("GPU Generation Time").textContent).toBe("—");
    expect(rowValue("Total Node Time").textContent).toBe("—");
    expect(rowValue("Total Node Time").title).toMatch(/^Measured by Studio from Run/);
  });

  it("shows every row of a local audio output, lyrics timeline included", () => {
    const audio = withPayload(
      { prompt: "line one\nline two\nline three", model: "song-3", resolution: "48k" },
      {
        kind: "audio",
        path: "/w/outputs/song.mp3",
        status: "saved",
        sizeBytes: 1536,
        remoteTaskId: "task-1",
        externalTaskId: "ext-1",
        metadata: { duration: 75.9, lyrics: "[00:01.00]Hello\n[00:03.50]World" },
      },
    );
    render(<OutputDetailsCard output={audio} />);
    expect(rowLabels()).toEqual([
      "Type",
      "Status",
      "Source",
      "Model",
      "Resolution",
      "Size",
      "Duration",
      "Created",
      "GPU Generation Time",
      "Total Node Time",
      "Remote Task",
      "External Task",
      "Output ID",
      "Prompt",
      "Lyrics / Lyrics Timeline: 2",
      "Local Path",
    ]);
    expect(rowValue("Source").textContent).toBe("This Device");
    expect(rowValue("Duration").textContent).toBe("1:16");
    expect(rowValue("Size").textContent).toBe("1.5 KB");
    expect((screen.getByRole("textbox", { name: "Prompt" }) as HTMLTextAreaElement).rows).toBe(3);
  });

  it("finds the timings on the output's siblings and on the logged run that produced it", () => {
    const frame = output({ id: "frame", kind: "video", key: "k1", metadata: { gpuGenerationMs: 12_340 } });
    const video = output({ id: "video", kind: "video", key: "k1" });
    useOutputsStore.setState({ outputs: [video, frame] });
    const entry = (executorKind: string, finishedAt: string): RunLogEntry => ({
      status: "completed",
      executorKind,
      startedAt: "2026-03-01T10:00:00.000Z",
      finishedAt,
      outputAssetIds: ["video"],
    });
    const runLog = runLogOf([entry("none", "2026-03-01T10:00:09.000Z"), entry("zuviTask", "2026-03-01T10:01:05.250Z")]);
    render(<OutputDetailsCard output={video} runLog={runLog} />);
    expect(rowValue("GPU Generation Time").textContent).toBe("12.3 s");
    expect(rowValue("Total Node Time").textContent).toBe("65.3 s");
  });

  it("takes the total time from the graph node whose run produced the output, before the log", () => {
    const video = output({ id: "video", kind: "video" });
    useOutputsStore.setState({ outputs: [video] });
    const run = (startedAt: string, finishedAt: string) => ({ status: "completed" as const, startedAt, finishedAt, outputAssetIds: ["video"] });
    const nodes = [
      { data: { category: "input", run: run("2026-03-01T10:00:00.000Z", "2026-03-01T10:09:00.000Z") } },
      { data: { category: "generation", run: run("2026-03-01T10:00:00.000Z", "2026-03-01T10:00:42.000Z") } },
    ];
    const logged = runLogOf([{ status: "completed", executorKind: "zuviTask", startedAt: "2026-03-01T10:00:00.000Z", finishedAt: "2026-03-01T10:01:00.000Z", outputAssetIds: ["video"] }]);
    render(<OutputDetailsCard output={video} runLog={logged} nodes={nodes} />);
    expect(rowValue("Total Node Time").textContent).toBe("42.0 s");
  });

  it("reads in Traditional Chinese", async () => {
    await i18n.changeLanguage("zh-Hant");
    render(<OutputDetailsCard output={output({ path: "/w/outputs/a.png" })} />);
    expect(rowValue("來源").textContent).toBe("此裝置");
    expect(rowValue("本機路徑").textContent).toBe("/w/outputs/a.png");
  });
});

describe("copying the prompt", () => {
  let writeText: ReturnType<typeof vi.fn>;
  let execCommand: ReturnType<typeof vi.fn>;

  beforeEach(() => {
    vi.useFakeTimers();
    writeText = vi.fn(async () => undefined);
    execCommand = vi.fn(() => false);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    Object.defineProperty(document, "execCommand", { value: execCommand, configurable: true });
  });

  afterEach(() => {
    vi.useRealTimers();
    Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    Reflect.deleteProperty(document, "execCommand");
  });

  const button = () => screen.getByRole("button");
  const click = async () => {
    await act(async () => {
      fireEvent.click(button());
    });
  };

  it("says it copied, and returns to its idle text 2500 ms after the last copy", async () => {
    render(<OutputDetailsCard output={withPayload({ prompt: "a red kite" })} />);
    expect(button().getAttribute("aria-label")).toBe("Copy prompt");
    await click();
    expect(writeText).toHaveBeenCalledWith("a red kite");
    expect(button().getAttribute("aria-label")).toBe("Prompt copied");
    expect(button().title).toBe("Prompt copied");
    act(() => vi.advanceTimersByTime(2000));
    await click();
    act(() => vi.advanceTimersByTime(2000));
    expect(button().getAttribute("aria-label")).toBe("Prompt copied");
    act(() => vi.advanceTimersByTime(500));
    expect(button().getAttribute("aria-label")).toBe("Copy prompt");
  });

  it("falls back to selecting the box and the copy command, and says so when both refuse", async () => {
    writeText.mockRejectedValue(new DOMException("denied", "NotAllowedError"));
    const { rerender } = render(<OutputDetailsCard output={withPayload({ prompt: "a red kite" })} />);
    await click();
    expect(execCommand).toHaveBeenCalledWith("copy");
    expect(button().getAttribute("aria-label")).toBe("Copy failed. Select the prompt and press Ctrl+C.");

    // Another output starts afresh at once.
    rerender(<OutputDetailsCard output={withPayload({ prompt: "a blue kite" }, { id: "other" })} />);
    expect(button().getAttribute("aria-label")).toBe("Copy prompt");

    execCommand.mockReturnValue(true);
    await click();
    const box = screen.getByRole("textbox", { name: "Prompt" }) as HTMLTextAreaElement;
    expect([box.selectionStart, box.selectionEnd]).toEqual([0, "a blue kite".length]);
    expect(button().getAttribute("aria-label")).toBe("Prompt copied");
  });
});

describe("copyTextToClipboard", () => {
  afterEach(() => {
    Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    Reflect.deleteProperty(document, "execCommand");
  });

  it.each<[string, Partial<Clipboard> | undefined, boolean, boolean, string | null]>([
    ["the page's clipboard, with no field needed", { writeText: async () => undefined }, false, false, null],
    ["no clipboard and no field", undefined, false, true, COPY_FIELD_UNAVAILABLE],
    ["a refused clipboard and a working copy command", { writeText: async () => Promise.reject(new Error("no")) }, true, true, null],
    ["a refused clipboard and a refused copy command", { writeText: async () => Promise.reject(new Error("no")) }, true, false, CLIPBOARD_COPY_FAILED],
  ])("%s", async (_name, clipboard, withField, commandCopies, failure) => {
    Object.defineProperty(navigator, "clipboard", { value: clipboard, configurable: true });
    Object.defineProperty(document, "execCommand", { value: () => commandCopies, configurable: true });
    const field = withField ? document.createElement("textarea") : null;
    const copied = copyTextToClipboard("text", field);
    if (failure === null) await expect(copied).resolves.toBeUndefined();
    else await expect(copied).rejects.toThrow(failure);
  });
});
