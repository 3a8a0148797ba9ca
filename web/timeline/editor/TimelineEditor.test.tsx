import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";

import type { FfmpegStatus, RenderTimelineResult } from "../../bridge";
import { closeFfmpegSetup, useFfmpegSetupStore } from "../../ffmpeg";
import { setActiveWorkflowPath, setActiveWorkflowPathProvider } from "../../model";
import { installHostMock, type HostMock } from "../../test/hostMock";
import { clipAt, timelineOf, trackOf } from "../model/fixtures";
import { useTimelineStore } from "../timelineStore";
import { TimelineEditor } from "./TimelineEditor";

const NOT_SET_UP: FfmpegStatus = { source: "none", path: null, version: null, downloaded: false, downloadBytes: 1, found: null };
const IN_USE: FfmpegStatus = { ...NOT_SET_UP, source: "own", path: "/usr/bin/ffmpeg", version: "6.1" };
const EXPORT_PATH = "/home/ana/Cut/outputs/exports/My Cut_1.mp4";

let host: HostMock;

beforeEach(() => {
  host = installHostMock();
  closeFfmpegSetup();
  useFfmpegSetupStore.setState({ setupOpen: false }, true);
  setActiveWorkflowPathProvider(null);
  setActiveWorkflowPath("/home/ana/Cut/Cut.zvw");
  useTimelineStore.getState().loadTimeline({
    ...timelineOf([trackOf("V1", [clipAt("film", 0, 20), clipAt("still", 20, 2, { kind: "image" })]), trackOf("A1", [])]),
    name: "My Cut",
  });
});

const header = () => document.querySelector<HTMLElement>(".timeline-dock > header")!;

describe("the timeline header", () => {
  it("shows the name, the playhead's timecode and frame, the length and the rate", () => {
    host.reply("ffmpeg_status", IN_USE);
    render(<TimelineEditor />);
    expect(within(header()).getByRole("heading").textContent).toBe("My Cut");
    expect(within(header()).getByTitle("F").textContent).toBe("00:00:00:00");
    expect(header().textContent).toContain("0000 / 528");
    expect(header().textContent).toContain("24 fps");
    act(() => useTimelineStore.getState().setPlayheadSeconds(3.75));
    expect(within(header()).getByTitle("F").textContent).toBe("00:00:03:18");
    expect(header().textContent).toContain("0090 / 528");
    act(() => useTimelineStore.getState().loadTimeline());
    expect(within(header()).getByRole("heading").textContent).toBe("Timeline");
    expect(header().textContent).toContain("0000 / 288");
  });

  it("asks for the FFmpeg status when it mounts", async () => {
    host.reply("ffmpeg_status", IN_USE);
    render(<TimelineEditor />);
    await waitFor(() => expect(host.callsOf("ffmpeg_status").length).toBeGreaterThan(0));
  });
});

describe("Export", () => {
  it("opens nothing when FFmpeg is still missing after its setup", async () => {
    host.reply("ffmpeg_status", NOT_SET_UP);
    render(<TimelineEditor />);
    fireEvent.click(within(header()).getByRole("button", { name: "Export" }));
    await waitFor(() => expect(useFfmpegSetupStore.getState().setupOpen).toBe(true));
    act(() => closeFfmpegSetup());
    await waitFor(() => expect((within(header()).getByRole("button", { name: "Export" }) as HTMLButtonElement).disabled).toBe(false));
    expect(screen.queryByRole("dialog", { name: "Export Video" })).toBeNull();
  });

  it.each([
    [0, "Exported My Cut_1.mp4", "tone-success"],
    [3, "Exported My Cut_1.mp4; 3 clips were left out, their media not found", "tone-info"],
  ])("shows the result of an export with %d skipped clips and reveals the file on a click", async (skipped, text, tone) => {
    host.reply("ffmpeg_status", IN_USE);
    const reply: Partial<RenderTimelineResult> = {
      output: { name: "My Cut_1.mp4", path: EXPORT_PATH } as RenderTimelineResult["output"],
      skippedVisualClips: skipped,
      skippedAudioClips: 0,
    };
    host.reply("render_timeline", reply);
    host.reply("reveal_output_file", null);
    render(<TimelineEditor />);
    fireEvent.click(within(header()).getByRole("button", { name: "Export" }));
    const dialog = await screen.findByRole("dialog", { name: "Export Video" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Export" }));
    fireEvent.click(await within(dialog).findByRole("button", { name: "Done" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    const result = within(header()).getByRole("button", { name: text });
    expect(result.classList.contains(tone)).toBe(true);
    fireEvent.click(result);
    await waitFor(() => expect(host.callsOf("reveal_output_file")).toHaveLength(1));
    expect(host.lastCall("reveal_output_file").wire).toEqual({ path: EXPORT_PATH });
  });

  it("shows no result when the dialog is cancelled", async () => {
    host.reply("ffmpeg_status", IN_USE);
    render(<TimelineEditor />);
    fireEvent.click(within(header()).getByRole("button", { name: "Export" }));
    const dialog = await screen.findByRole("dialog", { name: "Export Video" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(within(header()).getAllByRole("button").map((button) => button.textContent)).toEqual(["Export"]);
  });
});
