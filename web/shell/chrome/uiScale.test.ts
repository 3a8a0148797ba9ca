import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { clampUiScale, formatUiScale, UI_SCALE_KEY } from "./uiScale";
import { useUiScaleStore } from "./uiScaleStore";
import { createWheelScaleHandler, useUiScaleWheel } from "./uiScaleWheel";

const rootScale = () => document.documentElement.style.getPropertyValue("--studio-ui-scale");

afterEach(() => {
  document.documentElement.style.removeProperty("--studio-ui-scale");
});

describe("clampUiScale and formatUiScale", () => {
  it.each([
    [1, 1],
    [1.049, 1.05],
    [0.845, 0.85],
    [0.7, 0.8],
    [2, 1.5],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
    ["1.2", 1],
  ])("brings %s to %s", (value, expected) => {
    expect(clampUiScale(value)).toBe(expected);
  });

  it.each([
    [1.5, "150%"],
    [0.85, "85%"],
    [1.05, "105%"],
  ])("shows %s as %s", (value, text) => {
    expect(formatUiScale(value)).toBe(text);
  });
});

describe("the stored scale", () => {
  it.each([
    ["2", 1.5, "150%"],
    ["abc", 1, "100%"],
    ["", 1, "100%"],
    ["0.85", 0.85, "85%"],
  ])("starts from %j at %s", (stored, scale, shown) => {
    window.localStorage.setItem(UI_SCALE_KEY, stored);
    useUiScaleStore.getState().load();
    expect(useUiScaleStore.getState().uiScale).toBe(scale);
    expect(formatUiScale(useUiScaleStore.getState().uiScale)).toBe(shown);
    expect(rootScale()).toBe(String(scale));
    expect(window.localStorage.getItem(UI_SCALE_KEY)).toBe(String(scale));
  });

  it("steps, stays within range and writes the shortest text", () => {
    window.localStorage.setItem(UI_SCALE_KEY, "0.8");
    useUiScaleStore.getState().load();
    useUiScaleStore.getState().changeUiScale(0.05);
    expect(window.localStorage.getItem(UI_SCALE_KEY)).toBe("0.85");
    expect(rootScale()).toBe("0.85");
    for (let step = 0; step < 30; step += 1) useUiScaleStore.getState().changeUiScale(0.05);
    expect(useUiScaleStore.getState().uiScale).toBe(1.5);
    expect(window.localStorage.getItem(UI_SCALE_KEY)).toBe("1.5");
  });
});

describe("Ctrl + mouse wheel", () => {
  function wheel(target: EventTarget, init: WheelEventInit): WheelEvent {
    const event = new WheelEvent("wheel", { bubbles: true, cancelable: true, ...init });
    target.dispatchEvent(event);
    return event;
  }

  function handlerOn(target: EventTarget) {
    let time = 1000;
    const change = vi.fn();
    const handler = createWheelScaleHandler({ now: () => time, change });
    // Wheel listeners on the page are passive unless told otherwise, and a passive one cannot cancel.
    target.addEventListener("wheel", handler as EventListener, { passive: false });
    return { change, advance: (ms: number) => (time += ms), remove: () => target.removeEventListener("wheel", handler as EventListener) };
  }

  it("takes one step for ten events within 60 ms and cancels every one of them", () => {
    const { change, advance, remove } = handlerOn(document.body);
    const events: WheelEvent[] = [];
    for (let index = 0; index < 10; index += 1) {
      events.push(wheel(document.body, { ctrlKey: true, deltaY: -100 }));
      advance(6);
    }
    expect(change).toHaveBeenCalledTimes(1);
    expect(change).toHaveBeenCalledWith(0.05);
    expect(events.every((event) => event.defaultPrevented)).toBe(true);

    advance(70);
    wheel(document.body, { ctrlKey: true, deltaY: 100 });
    expect(change).toHaveBeenLastCalledWith(-0.05);
    remove();
  });

  it("leaves wheels without Ctrl and wheels over the time grid alone", () => {
    const grid = document.createElement("div");
    grid.className = "timeline-grid";
    const inner = document.createElement("span");
    grid.appendChild(inner);
    document.body.appendChild(grid);
    const { change, remove } = handlerOn(document.body);

    expect(wheel(document.body, { deltaY: -100 }).defaultPrevented).toBe(false);
    expect(wheel(inner, { ctrlKey: true, deltaY: -100 }).defaultPrevented).toBe(false);
    expect(change).not.toHaveBeenCalled();
    remove();
    grid.remove();
  });

  it("changes the store through the page-wide listener while mounted", () => {
    window.localStorage.setItem(UI_SCALE_KEY, "1");
    useUiScaleStore.getState().load();
    const { unmount } = renderHook(() => useUiScaleWheel());
    expect(wheel(document.body, { ctrlKey: true, deltaY: -1 }).defaultPrevented).toBe(true);
    expect(useUiScaleStore.getState().uiScale).toBe(1.05);
    unmount();
    wheel(document.body, { ctrlKey: true, deltaY: -1 });
    expect(useUiScaleStore.getState().uiScale).toBe(1.05);
  });
});
