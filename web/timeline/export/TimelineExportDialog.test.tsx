import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { RenderTimelineResult } from "../../bridge";
import { onProjectOutputWritten, setActiveWorkflowPath, setActiveWorkflowPathProvider } from "../../model";
import { useSettingsStore } from "../../shell";
import { recordStatusPosts } from "../../shell/app/testing/statusLines";
import { deferred, type Deferred } from "../../test/deferred";
import { installHostMock, type HostMock } from "../../test/hostMock";
import { clipAt, timelineOf, trackOf } from "../model/fixtures";
import { useTimelineStore } from "../timelineStore";
import { exportPixelSize, exportResolutionOf } from "./exportFormat";
import { TimelineExportDialog, type ExportedFile } from "./TimelineExportDialog";

const WORKFLOW = "/home/ana/Documents/Cut/Cut.zvw";

let host: HostMock;
let written: string[];
let stopListening: () => void = () => undefined;

function result(skippedVisualClips = 0, skippedAudioClips = 0): RenderTimelineResult {
  return {
    output: { name: "My Cut_1.mp4", path: "/home/ana/Documents/Cut/outputs/exports/My Cut_1.mp4" } as RenderTimelineResult["output"],
    segmentCount: 2,
    width: 1280,
    height: 720,
    fps: 24,
    skippedVisualClips,
    skippedAudioClips,
  };
}

beforeEach(() => {
  host = installHostMock();
  setActiveWorkflowPathProvider(null);
  setActiveWorkflowPath(WORKFLOW);
  useSettingsStore.setState({ exportFolder: "" });
  useTimelineStore.getState().loadTimeline({
    ...timelineOf([trackOf("V1", [clipAt("a", 0, 2)]), trackOf("A1", [])]),
    name: "My Cut",
    resolution: "720p",
  });
  written = [];
  stopListening = onProjectOutputWritten((path) => written.push(path));
});

afterEach(() => {
  stopListening();
  setActiveWorkflowPath(null);
});

function open() {
  const onClose = vi.fn<(result?: ExportedFile) => void>();
  render(<TimelineExportDialog onClose={onClose} />);
  return onClose;
}

const dialog = () => screen.getByRole("dialog", { name: "Export Video" });
const button = (name: string) => within(dialog()).getByRole("button", { name }) as HTMLButtonElement;
const pressEscape = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });

/** A render that answers when the test says so. */
function pendingRender() {
  const reply = deferred<RenderTimelineResult>();
  host.reply("render_timeline", () => reply.promise);
  return reply;
}

const progress = (fraction: number) => act(() => host.channelOf(host.lastCall("render_timeline")).push(fraction));

describe("the export format", () => {
  it.each([
    ["1080P", "16:9", "1080p", "1920 × 1080"],
    ["8k", "16:9", "720p", "1280 × 720"],
    ["1080p", "9:16", "1080p", "608 × 1080"],
    ["720p", "21:9", "720p", "1680 × 720"],
    ["720p", "wide", "720p", "1280 × 720"],
    ["720p", "4:0", "720p", "1280 × 720"],
    ["4k", "1/1", "4k", "2160 × 2160"],
  ])("%s at %s selects %s and shows %s", (resolution, aspectRatio, selected, shown) => {
    expect(exportResolutionOf(resolution)).toBe(selected);
    const { width, height } = exportPixelSize(resolution, aspectRatio);
    expect(`${width} × ${height}`).toBe(shown);
  });

  it("shows the timeline's format and changes its resolution as an undoable change", () => {
    useTimelineStore.getState().setFormat({ aspectRatio: "9:16", resolution: "1080P" }, { recordHistory: false });
    open();
    const select = within(dialog()).getByLabelText("Export Resolution") as HTMLSelectElement;
    expect(select.value).toBe("1080p");
    expect(dialog().textContent).toContain("608 × 1080");
    expect(within(dialog()).getByText("9:16")).toBeTruthy();
    fireEvent.change(select, { target: { value: "4k" } });
    expect(useTimelineStore.getState().timeline.resolution).toBe("4k");
    expect(useTimelineStore.getState().undoStack).toHaveLength(1);
    expect(dialog().textContent).toContain("1216 × 2160");
    expect(document.activeElement).toBe(button("Export"));
  });
});

describe("the export folder", () => {
  it("picks a folder at the current one and goes back to the default", async () => {
    useSettingsStore.setState({ exportFolder: "/media/old" });
    host.answerDialog("open", "/media/renders");
    open();
    expect(within(dialog()).getByText("/media/old")).toBeTruthy();
    fireEvent.click(button("Choose Folder..."));
    await waitFor(() => expect(useSettingsStore.getState().exportFolder).toBe("/media/renders"));
    expect(host.lastCall("plugin:dialog|open").wire).toMatchObject({
      directory: true,
      title: "Choose Folder...",
      defaultPath: "/media/old",
    });
    fireEvent.click(button("Use Default"));
    expect(useSettingsStore.getState().exportFolder).toBe("");
    expect(within(dialog()).getByText("The exports folder beside the workflow")).toBeTruthy();
    expect(within(dialog()).queryByRole("button", { name: "Use Default" })).toBeNull();
  });

  it.each([
    ["with a folder set it is sent and nothing is announced", "/media/renders", "/media/renders", 0],
    ["without one, null is sent and the file is announced once", "", null, 1],
  ])("%s", async (_name, folder, sent, announced) => {
    useSettingsStore.setState({ exportFolder: folder });
    host.reply("render_timeline", result());
    open();
    fireEvent.click(button("Export"));
    await waitFor(() => expect(dialog().dataset.step).toBe("done"));
    const call = host.lastCall("render_timeline");
    expect(call.wire).toMatchObject({ workflowPath: WORKFLOW, outputDir: sent });
    expect(call.wire?.timeline).toEqual(JSON.parse(JSON.stringify(useTimelineStore.getState().timeline)));
    expect(written).toEqual(announced ? [result().output.path] : []);
  });
});

describe("a running export", () => {
  it("never lowers the bar, and keeps Cancelling... disabled until the render ends", async () => {
    const reply = pendingRender();
    const onClose = open();
    fireEvent.click(button("Export"));
    await waitFor(() => expect(host.callsOf("render_timeline")).toHaveLength(1));
    progress(0.4);
    progress(0.3);
    expect(within(dialog()).getByText("Exporting... 40%")).toBeTruthy();
    expect(within(dialog()).getByRole("progressbar").getAttribute("aria-valuenow")).toBe("40");

    pressEscape();
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.click(button("Cancel Export"));
    await waitFor(() => expect(host.callsOf("cancel_timeline_render")).toHaveLength(1));
    expect(button("Cancelling...").disabled).toBe(true);
    await act(async () => reply.reject("timeline-export:cancelled"));
    expect(within(dialog()).getByRole("status").textContent).toBe("Export cancelled.");
    expect(dialog().dataset.step).toBe("setup");
    expect(document.activeElement).toBe(button("Export"));
    pressEscape();
    expect(onClose).toHaveBeenCalledWith(undefined);
  });

  it.each([
    ["timeline-export:busy", "An export is already running.", false],
    ["timeline-export:cancelled", "Export cancelled.", false],
    ["timeline-export:folder-missing", "That folder could not be found. Choose another.", false],
    ["timeline-export:media-missing", "The media of the clips could not be found. Wait for it to finish downloading and try again.", false],
    ["timeline-export:no-pictures", "There are no pictures on the timeline to export.", false],
    ["timeline-export:still-stopping", "The previous export is still stopping. Try again in a moment.", false],
    ["ffmpeg:missing", "The export failed.", true],
    ["Clip 'a' media is unavailable: gone", "The export failed.", true],
    [new Error("timeline-export:busy"), "An export is already running.", false],
    [{ code: 7 }, "The export failed.", true],
  ])("turns the rejection %j into one notice", async (error, notice, logged) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    host.fail("render_timeline", error);
    open();
    fireEvent.click(button("Export"));
    await waitFor(() => expect(dialog().dataset.step).toBe("setup"));
    await waitFor(() => expect(within(dialog()).getByRole("status").textContent).toBe(notice));
    expect(host.callsOf("render_timeline")).toHaveLength(1);
    expect(log.mock.calls.some(([first]) => first === "[Timeline] Export failed")).toBe(logged);
    log.mockRestore();
  });

  it.each([
    ["is found", (path: Deferred<string | null>) => path.resolve(WORKFLOW)],
    ["is not found", (path: Deferred<string | null>) => path.resolve(null)],
    ["fails", (path: Deferred<string | null>) => path.reject(new Error("draft not created"))],
  ])("sends no render for a Stop pressed while the workflow's folder is being resolved, and it %s", async (_name, settle) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const path = deferred<string | null>();
    setActiveWorkflowPathProvider(() => path.promise);
    open();
    fireEvent.click(button("Export"));
    expect(dialog().dataset.step).toBe("running");
    fireEvent.click(button("Cancel Export"));
    expect(button("Cancelling...").disabled).toBe(true);
    await act(async () => settle(path));
    await waitFor(() => expect(dialog().dataset.step).toBe("setup"));
    expect(within(dialog()).getByRole("status").textContent).toBe("Export cancelled.");
    expect(host.callsOf("render_timeline")).toEqual([]);
    // Nothing of this export is running, so nothing is asked to stop either.
    expect(host.callsOf("cancel_timeline_render")).toEqual([]);
    log.mockRestore();
  });

  it("asks the native side to stop a render once its command was sent, after that command", async () => {
    const path = deferred<string | null>();
    setActiveWorkflowPathProvider(() => path.promise);
    const reply = pendingRender();
    open();
    fireEvent.click(button("Export"));
    await act(async () => path.resolve(WORKFLOW));
    expect(host.callsOf("render_timeline")).toHaveLength(1);
    fireEvent.click(button("Cancel Export"));
    await waitFor(() => expect(host.callsOf("cancel_timeline_render")).toHaveLength(1));
    const order = host.calls.map((call) => call.command).filter((command) => command === "render_timeline" || command === "cancel_timeline_render");
    expect(order).toEqual(["render_timeline", "cancel_timeline_render"]);
    expect(button("Cancelling...").disabled).toBe(true);
    await act(async () => reply.reject("timeline-export:cancelled"));
    expect(dialog().dataset.step).toBe("setup");
    expect(within(dialog()).getByRole("status").textContent).toBe("Export cancelled.");
  });

  it("stops with Export cancelled. and renders nothing without a workflow path", async () => {
    setActiveWorkflowPath(null);
    open();
    fireEvent.click(button("Export"));
    await waitFor(() => expect(within(dialog()).getByRole("status").textContent).toBe("Export cancelled."));
    expect(host.callsOf("render_timeline")).toEqual([]);
  });
});

describe("the done step", () => {
  it.each([
    [1, 0, "Exported My Cut_1.mp4; 1 clip was left out, its media not found", 1],
    [2, 1, "Exported My Cut_1.mp4; 3 clips were left out, their media not found", 3],
    [0, 0, "Exported My Cut_1.mp4", 0],
  ])("reports %d + %d skipped clips, reveals the file and closes with the result", async (visual, audio, text, skipped) => {
    host.reply("render_timeline", result(visual, audio));
    host.reply("reveal_output_file", null);
    const onClose = open();
    fireEvent.click(button("Export"));
    await waitFor(() => expect(dialog().dataset.step).toBe("done"));
    expect(within(dialog()).getByRole("status").textContent).toBe(text);
    expect(within(dialog()).getByText(result().output.path).tagName).toBe("CODE");
    expect(document.activeElement).toBe(button("Done"));
    fireEvent.click(button("Show in Folder"));
    await waitFor(() => expect(host.callsOf("reveal_output_file")).toHaveLength(1));
    expect(host.lastCall("reveal_output_file").wire).toEqual({ path: result().output.path });
    fireEvent.click(button("Done"));
    expect(onClose).toHaveBeenCalledWith({ name: "My Cut_1.mp4", path: result().output.path, skipped });
  });

  it("says in the reveal's own words why Show in Folder opened nothing", async () => {
    const statusPosts = recordStatusPosts();
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const failure = `Failed to reveal '${result().output.path}': no session bus; xdg-open exited with status 4`;
    host.reply("render_timeline", result());
    host.fail("reveal_output_file", failure);
    open();
    fireEvent.click(button("Export"));
    await waitFor(() => expect(dialog().dataset.step).toBe("done"));
    fireEvent.click(button("Show in Folder"));
    await waitFor(() => expect(statusPosts.lines).toEqual([failure]));
    expect(logged).toHaveBeenCalledWith("[Timeline] Showing the export failed", failure);
    statusPosts.stop();
  });
});
