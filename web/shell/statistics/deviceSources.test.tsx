import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { create } from "zustand";
import { emptyLiveList } from "../app/liveList";
import type { RunLogEntry, StudioOutput } from "../app/studioServices";
import { useDeviceStatsInputs, type DeviceStatsSources } from "./deviceSources";

function Counts({ sources }: { sources: DeviceStatsSources }) {
  const { outputs, entries } = useDeviceStatsInputs(sources);
  return <span data-testid="counts">{`${outputs.length}/${entries.length}`}</span>;
}

describe("the device count's sources", () => {
  it("follow changes of either list, and other lists put in their place", () => {
    const useOutputs = create<{ outputs: StudioOutput[] }>()(() => ({ outputs: [{ id: "a", kind: "image" }] }));
    const useRunLog = create<{ entries: RunLogEntry[] }>()(() => ({ entries: [] }));
    const live: DeviceStatsSources = {
      outputs: { getSnapshot: () => useOutputs.getState().outputs, subscribe: useOutputs.subscribe },
      runLog: { getSnapshot: () => useRunLog.getState().entries, subscribe: useRunLog.subscribe },
    };
    const counts = () => screen.getByTestId("counts").textContent;

    const { rerender } = render(<Counts sources={live} />);
    expect(counts()).toBe("1/0");
    act(() => useOutputs.setState({ outputs: [{ id: "a", kind: "image" }, { id: "b", kind: "video" }] }));
    expect(counts()).toBe("2/0");
    act(() => useRunLog.setState({ entries: [{ status: "completed" }] }));
    expect(counts()).toBe("2/1");

    rerender(<Counts sources={{ outputs: emptyLiveList(), runLog: live.runLog }} />);
    expect(counts()).toBe("0/1");
    act(() => useOutputs.setState({ outputs: [] }));
    act(() => useRunLog.setState({ entries: [] }));
    expect(counts()).toBe("0/0");
  });
});
