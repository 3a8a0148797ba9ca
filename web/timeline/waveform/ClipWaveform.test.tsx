import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { defaultStudioSettings, useSettingsStore } from "../../shell";
import { ClipWaveform } from "./ClipWaveform";

afterEach(() => {
  useSettingsStore.setState(defaultStudioSettings());
});

describe("ClipWaveform", () => {
  const props = { peaks: [0, 0.5, 1], inPointSeconds: 0, clipDurationSeconds: 3, speed: 1, mediaDurationSeconds: 3, volume: 1 };

  it("draws the path twice, glow under plain, in a stretched 640 x 54 box", () => {
    const { container } = render(<ClipWaveform {...props} />);
    const svg = container.querySelector("svg.clip-waveform");
    expect(svg?.getAttribute("viewBox")).toBe("0 0 640 54");
    expect(svg?.getAttribute("preserveAspectRatio")).toBe("none");
    const paths = Array.from(container.querySelectorAll("path"));
    expect(paths.map((path) => path.getAttribute("class"))).toEqual(["clip-waveform-glow", "clip-waveform-line"]);
    const expected = "M0.00 54.00V54.00M320.00 54.00V27.00M640.00 54.00V0.00";
    expect(paths.map((path) => path.getAttribute("d"))).toEqual([expected, expected]);
  });

  it("draws nothing while waveforms are off or without peaks", () => {
    const { container, rerender } = render(<ClipWaveform {...props} />);
    act(() => useSettingsStore.getState().setAppearanceToggle("timelineWaveforms", false));
    expect(container.querySelector("svg")).toBeNull();
    act(() => useSettingsStore.getState().setAppearanceToggle("timelineWaveforms", true));
    expect(container.querySelector("svg")).not.toBeNull();
    rerender(<ClipWaveform {...props} peaks={[]} />);
    expect(container.querySelector("svg")).toBeNull();
  });
});
