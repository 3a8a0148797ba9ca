import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { create } from "zustand";
import { connectDeviceOutputs, useDeviceStatsInputs, type DeviceStatsOutput } from "./deviceSources";

function Counts() {
  const { outputs, entries } = useDeviceStatsInputs();
  return <span data-testid="counts">{`${outputs.length}/${entries.length}`}</span>;
}

describe("the device count's sources", () => {
  it("follows a source connected after the page is shown, its changes, and its disconnection", () => {
    render(<Counts />);
    expect(screen.getByTestId("counts").textContent).toBe("0/0");

    const useOutputs = create<{ outputs: DeviceStatsOutput[] }>()(() => ({ outputs: [{ id: "a", kind: "image" }] }));
    let disconnect: () => void = () => undefined;
    act(() => {
      disconnect = connectDeviceOutputs({ getSnapshot: () => useOutputs.getState().outputs, subscribe: useOutputs.subscribe });
    });
    expect(screen.getByTestId("counts").textContent).toBe("1/0");

    act(() => useOutputs.setState({ outputs: [{ id: "a", kind: "image" }, { id: "b", kind: "video" }] }));
    expect(screen.getByTestId("counts").textContent).toBe("2/0");

    act(() => disconnect());
    expect(screen.getByTestId("counts").textContent).toBe("0/0");
  });
});
