import { describe, expect, it } from "vitest";

import { fileBytesReply, installHostMock } from "../../test/hostMock";
import { readWaveformPeaks, shownPeaks, waveformPath } from "./waveformPeaks";

function fileOf(text: string) {
  return fileBytesReply("k-peaks.json", new TextEncoder().encode(text), "application/json");
}

const ramp = (count: number) => Array.from({ length: count }, (_, index) => index);

describe("readWaveformPeaks", () => {
  it("keeps the finite numbers of the file's peaks, clamped to 0..1", async () => {
    const host = installHostMock();
    host.reply("read_output_file", fileOf('{"channels":1,"peaks":[0.5,"0.7",null,1.2,-0.25,true,{},0.0,1e400],"peakCount":9}'));
    expect(await readWaveformPeaks("/w/outputs/timeline/waveforms/k-peaks.json")).toEqual([0.5, 1, 0, 0]);
    expect(host.lastCall("read_output_file")?.wire).toEqual({ path: "/w/outputs/timeline/waveforms/k-peaks.json" });
  });

  it("answers nothing for an empty path and an empty list for a file without peaks", async () => {
    const host = installHostMock();
    expect(await readWaveformPeaks("")).toBeUndefined();
    expect(await readWaveformPeaks(null)).toBeUndefined();
    expect(host.callsOf("read_output_file")).toHaveLength(0);
    for (const text of ['{"schemaVersion":1}', '{"peaks":"loud"}', "[0.5]", "null"]) {
      host.replyOnce("read_output_file", fileOf(text));
      expect(await readWaveformPeaks("/w/p.json")).toEqual([]);
    }
  });

  it("lets read and parse failures through", async () => {
    const host = installHostMock();
    host.fail("read_output_file", "Failed to read '/w/p.json': No such file or directory (os error 2)");
    await expect(readWaveformPeaks("/w/p.json")).rejects.toBe("Failed to read '/w/p.json': No such file or directory (os error 2)");
    host.reply("read_output_file", fileOf('{"peaks":[0.5'));
    await expect(readWaveformPeaks("/w/p.json")).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe("waveformPath", () => {
  const five = [0, 0.25, 0.5, 1, 0.125];

  it("draws one line per peak from the bottom, with two decimals and no separators", () => {
    expect(waveformPath({ peaks: five, clipDurationSeconds: 5, mediaDurationSeconds: 5 })).toBe(
      "M0.00 54.00V54.00M160.00 54.00V40.50M320.00 54.00V27.00M480.00 54.00V0.00M640.00 54.00V47.25",
    );
    // The volume scales every line; it is kept within 0..1.
    expect(waveformPath({ peaks: five, clipDurationSeconds: 5, volume: 0.5 })).toBe(
      "M0.00 54.00V54.00M160.00 54.00V47.25M320.00 54.00V40.50M480.00 54.00V27.00M640.00 54.00V50.63",
    );
    expect(waveformPath({ peaks: five, clipDurationSeconds: 5, volume: 3 })).toBe(
      waveformPath({ peaks: five, clipDurationSeconds: 5 }),
    );
    expect(waveformPath({ peaks: five, clipDurationSeconds: 5, volume: -1 })).toBe(
      "M0.00 54.00V54.00M160.00 54.00V54.00M320.00 54.00V54.00M480.00 54.00V54.00M640.00 54.00V54.00",
    );
    expect(waveformPath({ peaks: [0.4], clipDurationSeconds: 1 })).toBe("M0.00 54.00V0.00");
    expect(waveformPath({ peaks: [], clipDurationSeconds: 5 })).toBe("");
  });

  it("shows the part of the media between the in point and the clip's end", () => {
    const peaks = ramp(10).map((value) => value / 10);
    const shown = (view: Partial<Parameters<typeof shownPeaks>[0]>) =>
      shownPeaks({ peaks, clipDurationSeconds: 3, mediaDurationSeconds: 10, ...view });
    expect(shown({ inPointSeconds: 2 })).toEqual([0.2, 0.3, 0.4]);
    expect(shown({ inPointSeconds: 2, speed: 2 })).toEqual([0.2, 0.3, 0.4, 0.5, 0.6, 0.7]);
    expect(shown({})).toEqual([0, 0.1, 0.2]);
    // Past the media's end: the last peak alone. Longer than the media: everything.
    expect(shown({ inPointSeconds: 30 })).toEqual([0.9]);
    expect(shown({ clipDurationSeconds: 40, mediaDurationSeconds: 10 })).toEqual(peaks);
    // A speed of 0 counts as 0.01; an unknown media length as the clip's own.
    expect(shown({ speed: 0, mediaDurationSeconds: null })).toEqual(peaks);
  });

  it("reduces a long slice by the maximum of each run", () => {
    // Each value is larger than the one before, so a run's maximum is its last.
    const values = ramp(1300).map((index) => index / 1300);
    const reduced = shownPeaks({ peaks: values, clipDurationSeconds: 13, mediaDurationSeconds: 13 });
    expect(reduced).toHaveLength(434);
    expect(reduced.slice(0, 2)).toEqual([2 / 1300, 5 / 1300]);
    expect(reduced[433]).toBe(1299 / 1300);
    const path = waveformPath({ peaks: values, clipDurationSeconds: 13 });
    expect(path.match(/M/g)).toHaveLength(434);
    expect(path.endsWith("M640.00 54.00V0.00")).toBe(true);
  });

  it("draws silence as flat lines at the smallest scale", () => {
    expect(waveformPath({ peaks: [0, 0, 0], clipDurationSeconds: 3 })).toBe(
      "M0.00 54.00V54.00M320.00 54.00V54.00M640.00 54.00V54.00",
    );
    // A quiet file is not stretched to full height: 0.04 of at least 0.08 is half.
    expect(waveformPath({ peaks: [0.04, 0], clipDurationSeconds: 2 })).toBe("M0.00 54.00V27.00M640.00 54.00V54.00");
  });
});
