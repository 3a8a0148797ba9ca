import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useLayoutProfileStore } from "../workbench";
import { fakeWorkbench } from "../workbench/testing/fakeWorkbench";
import { TopBar } from "./TopBar";

// jsdom lays nothing out: the bar is given a layout of its own here. The bar's
// content is `room` pixels wide; the right cluster holds the credits, the
// name and the avatar, each gone once its step hides it; the left cluster's
// children (brand, menus, mode tabs) run from 0, the menus narrower once they
// show only their icons.
let room = 0;
const WIDTH = { brand: 150, menus: 220, iconMenus: 110, modes: 240, credits: 100, name: 100, avatar: 28 };

function rect(left: number, right: number): DOMRect {
  return { left, right, width: right - left, top: 0, bottom: 44, height: 44, x: left, y: 0, toJSON: () => ({}) } as DOMRect;
}

function fakeLayout(this: Element): DOMRect {
  const bar = this.closest(".top-bar");
  const has = (step: string) => bar?.classList.contains(step) ?? false;
  const right = (has("top-bar-without-credits") ? 0 : WIDTH.credits) + (has("top-bar-without-name") ? 0 : WIDTH.name) + WIDTH.avatar;
  if (this.classList.contains("top-bar-left")) return rect(0, room - right);
  const menus = has("top-bar-icon-menus") ? WIDTH.iconMenus : WIDTH.menus;
  // The left cluster wraps only in the last step.
  const end = has("top-bar-wrapped") ? Math.max(WIDTH.brand + menus, WIDTH.modes) : WIDTH.brand + menus + WIDTH.modes;
  if (this.classList.contains("mode-tabs")) return rect(end - WIDTH.modes, end);
  return rect(0, 0);
}

function showBar(account = "account") {
  const view = render(
    <TopBar mode="node" onModeChange={vi.fn()} workbench={fakeWorkbench()} workflow={null}>
      <span className="account-stand-in">{account}</span>
    </TopBar>,
  );
  const bar = view.container.querySelector("header.top-bar") as HTMLElement;
  return { ...view, bar, steps: () => [...bar.classList].filter((name) => name !== "top-bar") };
}

beforeEach(() => {
  useLayoutProfileStore.getState().load();
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(fakeLayout);
});

afterEach(() => {
  room = 0;
});

describe("the top bar's fit", () => {
  it.each([
    ["with room for everything", 1000, []],
    ["without room for the name", 800, ["top-bar-without-name"]],
    ["showing the menus by their icons", 650, ["top-bar-without-name", "top-bar-icon-menus"]],
    ["without room for the credits", 580, ["top-bar-without-name", "top-bar-icon-menus", "top-bar-without-credits"]],
    ["wrapping as the last resort", 400, ["top-bar-without-name", "top-bar-icon-menus", "top-bar-without-credits", "top-bar-wrapped"]],
  ])("takes only the steps it needs %s", (_name, width, steps) => {
    room = width;
    expect(showBar().steps()).toEqual(steps);
  });

  it("keeps a menu shown by its icon named, as tooltip and for assistive technology", () => {
    room = 650;
    showBar();
    const trigger = screen.getByRole("button", { name: "Workflow" });
    expect(trigger.getAttribute("title")).toBe("Workflow");
    expect(trigger.querySelector(".toolbar-menu-label")?.textContent).toBe("Workflow");
  });

  it("fits again from the whole bar when its texts change", async () => {
    room = 650;
    const shown = showBar();
    expect(shown.steps()).toEqual(["top-bar-without-name", "top-bar-icon-menus"]);
    // More room and another text (a language switch, new credits): the pass starts over.
    room = 1000;
    shown.rerender(
      <TopBar mode="node" onModeChange={vi.fn()} workbench={fakeWorkbench()} workflow={null}>
        <span className="account-stand-in">another account</span>
      </TopBar>,
    );
    await act(async () => undefined);
    expect(shown.steps()).toEqual([]);
    expect(screen.getByRole("button", { name: "Workflow" }).getAttribute("title")).toBeNull();
  });
});
