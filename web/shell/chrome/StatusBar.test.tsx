import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { create } from "zustand";

import { i18n } from "../../i18n/i18n";
import { emptyLiveList } from "../app/liveList";
import { INITIAL_STATUS_MESSAGE } from "../app/statusLineStore";
import type { RunLogEntry } from "../app/studioServices";
import { StatusBar, type StatusBarProps } from "./StatusBar";

const useRunLog = create<{ entries: RunLogEntry[] }>()(() => ({ entries: [] }));
const runLog = { getSnapshot: () => useRunLog.getState().entries, subscribe: useRunLog.subscribe };

function renderStatusBar(overrides: Partial<StatusBarProps> = {}) {
  const props: StatusBarProps = {
    message: INITIAL_STATUS_MESSAGE,
    service: { state: "available", detail: "GPU 1 / External 2 / 3 of 4 available" },
    runLog: emptyLiveList(),
    uiScale: 1,
    onDecreaseUiScale: vi.fn(),
    onIncreaseUiScale: vi.fn(),
    ...overrides,
  };
  return { props, ...render(<StatusBar {...props} />) };
}

describe("StatusBar", () => {
  it("counts the runs still queued or processing, and hides a count of none", () => {
    useRunLog.setState({ entries: [{ status: "completed" }, { status: "failed" }] });
    const { container, rerender, props } = renderStatusBar({ runLog });
    const tasks = () => container.querySelector(".status-item.status-tasks")?.textContent ?? null;
    expect(tasks()).toBeNull();

    act(() => useRunLog.setState({ entries: [{ status: "queued" }, { status: "completed" }] }));
    expect(tasks()).toBe("1 task running");

    act(() => useRunLog.setState({ entries: [{ status: "queued" }, { status: "processing" }, { status: "cancelled" }] }));
    expect(tasks()).toBe("2 tasks running");

    // Another run log in its place is followed at once.
    rerender(<StatusBar {...props} runLog={emptyLiveList()} />);
    expect(tasks()).toBeNull();
    act(() => useRunLog.setState({ entries: [{ status: "queued" }] }));
    expect(tasks()).toBeNull();
  });

  it("shows the first message in the current language and every other one as it is", async () => {
    const { rerender, props } = renderStatusBar();
    const message = () => document.querySelector(".status-message") as HTMLElement;
    expect(message().textContent).toBe("Ready");
    await act(() => i18n.changeLanguage("zh-Hant"));
    expect(message().textContent).toBe("就緒");
    rerender(<StatusBar {...props} message="Workflow saved" />);
    expect(message().textContent).toBe("Workflow saved");
    expect(message().getAttribute("title")).toBe("Workflow saved");
  });

  it.each([
    ["available", "Service available"],
    ["busy", "Service busy"],
    ["offline", "Service offline"],
    ["connecting", "Connecting"],
  ] as const)("names the %s service state", (state, text) => {
    const { container } = renderStatusBar({ service: { state, detail: "detail text" } });
    const service = container.querySelector(".status-item.status-service") as HTMLElement;
    expect(service.classList.contains(state)).toBe(true);
    expect(service.textContent).toBe(text);
    expect(service.getAttribute("title")).toBe("detail text");
  });

  it.each([
    [0.8, true, false, "80%"],
    [1, false, false, "100%"],
    [1.5, false, true, "150%"],
  ])("at %s disables minus %s and plus %s", (uiScale, minusDisabled, plusDisabled, shown) => {
    const { props } = renderStatusBar({ uiScale });
    const group = screen.getByRole("group", { name: "Interface scale" });
    expect(group.classList.contains("status-scale-control")).toBe(true);
    const minus = screen.getByRole("button", { name: "Decrease interface scale" }) as HTMLButtonElement;
    const plus = screen.getByRole("button", { name: "Increase interface scale" }) as HTMLButtonElement;
    expect([minus.disabled, plus.disabled]).toEqual([minusDisabled, plusDisabled]);
    expect(screen.getByText(shown).getAttribute("title")).toBe("Ctrl + mouse wheel also changes the interface scale");
    fireEvent.click(minus);
    fireEvent.click(plus);
    expect(props.onDecreaseUiScale).toHaveBeenCalledTimes(minusDisabled ? 0 : 1);
    expect(props.onIncreaseUiScale).toHaveBeenCalledTimes(plusDisabled ? 0 : 1);
  });
});
