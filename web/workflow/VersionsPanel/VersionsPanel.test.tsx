import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { i18n } from "../../i18n";

import { VersionsPanel } from "./VersionsPanel";
import { MAX_ZOOM, SAMPLE_SNAPSHOTS, layoutVersions, zoomView } from "./versionGraph";

function buttonOf(title: string): HTMLElement {
  const button = screen.getAllByTitle(title).find((element) => element.classList.contains("version-node-button"));
  if (button === undefined) throw new Error(`no snapshot button titled ${title}`);
  return button;
}

describe("VersionsPanel", () => {
  it("stops zooming at 2.4, where snapshot buttons are 58 pixels wide", () => {
    render(<VersionsPanel />);
    const graph = screen.getByLabelText("Version node graph");
    for (let turn = 0; turn < 20; turn += 1) fireEvent.wheel(graph, { deltaY: -100, clientX: 50, clientY: 40 });
    expect(buttonOf("v1 Initial prompt").style.width).toBe("58px");
    expect(buttonOf("v1 Initial prompt").style.height).toBe("58px");
    // The point under the pointer stays put, also where the cap stops the zoom.
    const capped = zoomView({ panX: 10, panY: 0, zoom: 2.3 }, -1, 110, 0);
    expect(capped).toEqual({ zoom: MAX_ZOOM, panX: Math.round(110 - 100 * (2.4 / 2.3)), panY: 0 });
    expect(zoomView(capped, -1, 0, 0).zoom).toBe(MAX_ZOOM);
    expect(zoomView({ panX: 0, panY: 0, zoom: 0.56 }, 1, 0, 0).zoom).toBe(0.55);
  });

  it("puts the first snapshot at the bottom and the last at the top bottom-up", () => {
    const { height, nodes } = layoutVersions(SAMPLE_SNAPSHOTS, "bottom-up");
    expect(nodes[0]?.y).toBe(height - 34);
    expect(nodes.at(-1)?.y).toBe(height - 34 - 5 * 54);
    expect(Math.max(...nodes.map((node) => node.y))).toBe(nodes[0]?.y);
    expect(Math.min(...nodes.map((node) => node.y))).toBe(nodes.at(-1)?.y);
    render(<VersionsPanel />);
    fireEvent.click(screen.getByTitle("Bottom to top"));
    const top = (title: string) => Number.parseFloat(buttonOf(title).style.top);
    expect(top("v1 Initial prompt")).toBeGreaterThan(top("v3b Softer camera"));
  });

  it("lays out branches with their labels and elbow edges left to right", () => {
    const { width, height, nodes, edges } = layoutVersions(SAMPLE_SNAPSHOTS, "left-right");
    expect([width, height]).toEqual([2 * 32 + 5 * 66, 2 * 46 + 2 * 50]);
    expect(nodes.map((node) => node.label ?? "")).toEqual(["branch", "", "branch", "", "current", "branch"]);
    expect(edges.find((edge) => edge.id === "snap-v1-snap-v2")?.path).toBe("M 32 46 H 98");
    expect(edges.find((edge) => edge.id === "snap-v2-snap-v2a")?.path).toBe("M 98 46 H 131 V 96 H 164");
  });

  it("shows the current snapshot first and another one once clicked", () => {
    render(<VersionsPanel />);
    const card = () => document.querySelector(".snapshot-detail-card")?.textContent ?? "";
    expect(card()).toContain("Motion / Current");
    expect(card()).toContain("15:21 / Agent");
    fireEvent.click(buttonOf("v2a Warm color test"));
    expect(card()).toContain("Warm Test");
    expect(card()).toContain("v2a Warm color test");
    fireEvent.click(screen.getByText("Reset"));
    expect(card()).toContain("v3 Motion pass");
  });

  describe("as a sample", () => {
    afterEach(async () => {
      await act(() => i18n.changeLanguage("en"));
    });

    it.each([
      ["en", "Sample history: versions of this workflow are not recorded yet.", "Not available in the sample history", ["Restore", "Compare"]],
      ["zh-Hant", "範例歷程：尚未記錄此工作流程的版本。", "範例歷程中無法使用", ["還原", "比較"]],
    ])("says so in %s, and offers neither Restore nor Compare", async (language, notice, unavailable, actions) => {
      await act(() => i18n.changeLanguage(language));
      render(<VersionsPanel />);
      expect(screen.getByRole("note").textContent).toBe(notice);
      const buttons = [...document.querySelectorAll<HTMLButtonElement>(".snapshot-actions button")];
      expect(buttons.map((button) => [button.textContent, button.disabled, button.title])).toEqual(
        actions.map((action) => [action, true, unavailable]),
      );
    });
  });
});
