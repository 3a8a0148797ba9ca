import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { create } from "zustand";
import { storeAuthTokens } from "../api/authStorage";
import { DEMO_EMAIL, useFakeCloud } from "../api/testing/fakeCloud";
import { createStudioQueryClient } from "../app/queryClient";
import type { RunLogEntry, StudioOutput } from "../app/studioServices";
import { recordStatusLines } from "../app/testing/statusLines";
import { SettingsHost, ACCOUNT_MENU_ENTRY } from "../settingsDialog/testing/SettingsHost";
import type { DeviceStatsSources } from "./deviceSources";
import { ACTIVITY_DAYS } from "./generationStats";
import { GENERATION_STATS_QUERY_KEY } from "./useGenerationStatsSource";

const cloud = useFakeCloud();

// Small stand-ins for the outputs store and the run log.
const useOutputs = create<{ outputs: StudioOutput[] }>()(() => ({ outputs: [] }));
const useRunLog = create<{ entries: RunLogEntry[] }>()(() => ({ entries: [] }));
const deviceStats: DeviceStatsSources = {
  outputs: { getSnapshot: () => useOutputs.getState().outputs, subscribe: useOutputs.subscribe },
  runLog: { getSnapshot: () => useRunLog.getState().entries, subscribe: useRunLog.subscribe },
};

beforeEach(async () => {
  const { jwt, refreshToken } = await cloud.signIn();
  storeAuthTokens({ email: DEMO_EMAIL, jwt, refreshToken });
  useOutputs.setState({ outputs: [{ id: "cloud-1", kind: "image", createdAt: new Date().toISOString() }] });
  useRunLog.setState({ entries: [] });
});

/**
 * A part of the page by its class, for queries to look inside: on the whole
 * page a text query walks every heat-map cell and a role query names every
 * button, which is most of what these tests would spend on finding things.
 */
function region(selector: string): HTMLElement {
  const element = document.querySelector<HTMLElement>(selector);
  if (element === null) throw new Error(`no ${selector}`);
  return element;
}

function card(label: string): { value: string; detail: string } {
  const element = within(region(".settings-stat-grid")).getByText(label).closest(".settings-stat-card");
  if (element === null) throw new Error(`no card ${label}`);
  return {
    value: element.querySelector(".settings-stat-card-value")?.textContent ?? "",
    detail: element.querySelector(".settings-stat-card-detail")?.textContent ?? "",
  };
}

function tabButton(name: string): HTMLElement {
  return within(screen.getByRole("navigation", { name: "Settings tabs" })).getByRole("button", { name });
}

function sourceButton(name: "Account" | "This Device"): HTMLButtonElement {
  const group = screen.getByRole("group", { name: "Generation statistics source" });
  return within(group).getByRole("button", { name }) as HTMLButtonElement;
}

function heatLevels(): Map<string, string> {
  const cells = document.querySelectorAll<HTMLElement>(".settings-heat-cell");
  return new Map(Array.from(cells, (cell) => [cell.dataset.day ?? "", cell.dataset.level ?? ""]));
}

async function statsRequests(): Promise<number> {
  return (await cloud.control.requests({ path: "/user/generation-stats" })).length;
}

describe("the user page", () => {
  it("shows the profile, the credits and the account's figures", async () => {
    await cloud.control.setKnobs({
      generationStats: {
        totals: { image: 1280, video: 24, audio: "12", text: 40 },
        today: { image: 3, video: 1, audio: 0, text: 2 },
        activity: [
          { date: "2000-01-01", count: 40 },
          { day: new Date().toISOString(), count: 4 },
        ],
      },
    });
    render(<SettingsHost deviceStats={deviceStats} />);
    expect(screen.getByText("Demo Artist")).toBeTruthy();
    expect(screen.getByText("demo@zuvi.studio")).toBeTruthy();
    expect(screen.getByText("12,500 credits")).toBeTruthy();
    const statusLines = recordStatusLines();
    fireEvent.click(within(region(".settings-profile-panel")).getByRole("button", { name: "Recharge" }));
    statusLines.stop();
    expect(statusLines.lines).toEqual(["Recharge requested"]);

    await waitFor(() => expect(card("Images").value).toBe("1,280"));
    expect(card("Images").detail).toBe("3 today");
    expect(card("Videos")).toEqual({ value: "24", detail: "1 today" });
    expect(card("Audio")).toEqual({ value: "12", detail: "0 today" });
    expect(card("Text")).toEqual({ value: "40", detail: "2 today" });
    expect(screen.getByText("1,356 generated this period")).toBeTruthy();
    expect(sourceButton("Account").classList.contains("active")).toBe(true);

    const levels = heatLevels();
    expect(levels.size).toBe(ACTIVITY_DAYS);
    const lastCell = Array.from(document.querySelectorAll<HTMLElement>(".settings-heat-cell")).at(-1);
    expect(lastCell?.dataset.level).toBe("4");
    expect(lastCell?.getAttribute("aria-label")).toMatch(/: 4 generations$/);
    expect([...levels.values()].filter((level) => level !== "0")).toEqual(["4"]);

    const [request] = await cloud.control.requests({ path: "/user/generation-stats" });
    expect(request?.headers.authorization).toMatch(/^Bearer fake-jwt-/);
  });

  it("falls back to this device when the request fails, and disables Account", async () => {
    await cloud.control.setKnobs({
      faults: [{ path: "/user/generation-stats", reply: { status: 500, json: { error: "stats offline" } } }],
    });
    render(<SettingsHost deviceStats={deviceStats} />);
    await waitFor(() => expect(sourceButton("Account").disabled).toBe(true));
    expect(sourceButton("This Device").classList.contains("active")).toBe(true);
    expect(sourceButton("Account").classList.contains("active")).toBe(false);
    expect(screen.queryByText("stats offline")).toBeNull();
    expect(card("Images")).toEqual({ value: "1", detail: "1 today" });
    // No repeat after a failure, whatever the cache's default.
    expect(await statsRequests()).toBe(1);

    // The device count follows the outputs and the run log while shown.
    act(() => {
      useOutputs.setState((state) => ({ outputs: [...state.outputs, { id: "cloud-2", kind: "video", createdAt: new Date().toISOString() }] }));
      useRunLog.setState({ entries: [{ status: "completed", outputKind: "text", finishedAt: new Date().toISOString() }] });
    });
    expect(card("Videos").value).toBe("1");
    expect(card("Text")).toEqual({ value: "1", detail: "1 today" });
    expect(screen.getByText("3 generated this period")).toBeTruthy();
  });

  it("shows this device's count under Account when the reply is empty", async () => {
    await cloud.control.setKnobs({ faults: [{ path: "/user/generation-stats", reply: { status: 204 } }] });
    render(<SettingsHost deviceStats={deviceStats} />);
    await waitFor(async () => expect(await statsRequests()).toBe(1));
    await waitFor(() => expect(card("Images").value).toBe("1"));
    expect(sourceButton("Account").classList.contains("active")).toBe(true);
    expect(sourceButton("Account").disabled).toBe(false);
  });

  it("shows zeros under Account for a text reply", async () => {
    await cloud.control.setKnobs({
      faults: [{ path: "/user/generation-stats", reply: { status: 200, text: "maintenance", contentType: "text/plain" } }],
    });
    render(<SettingsHost deviceStats={deviceStats} />);
    // The device count (one image) shows until the reply arrives, then the reply's zeros.
    expect(card("Images").value).toBe("1");
    await waitFor(() => expect(card("Images").value).toBe("0"));
    expect(screen.getByText("0 generated this period")).toBeTruthy();
  });

  it("keeps the chosen source across tabs and reopening, and asks again only when the figures are stale", async () => {
    const client = createStudioQueryClient();
    render(<SettingsHost client={client} deviceStats={deviceStats} />);
    await waitFor(() => expect(card("Images").value).toBe("128"));
    fireEvent.click(sourceButton("This Device"));
    expect(card("Images").value).toBe("1");

    fireEvent.click(tabButton("General"));
    fireEvent.click(within(region(".settings-header")).getByRole("button", { name: "Close settings" }));
    fireEvent.click(screen.getByRole("button", { name: ACCOUNT_MENU_ENTRY }));
    fireEvent.click(tabButton("User"));
    expect(sourceButton("This Device").classList.contains("active")).toBe(true);
    expect(await statsRequests()).toBe(1);

    // A later failure keeps the figures already received, and Account stays available.
    await cloud.control.setKnobs({ faults: [{ path: "/user/generation-stats", reply: { status: 503, json: {} } }] });
    await act(async () => {
      await client.refetchQueries({ queryKey: GENERATION_STATS_QUERY_KEY });
    });
    expect(await statsRequests()).toBe(2);
    expect(sourceButton("Account").disabled).toBe(false);
    fireEvent.click(sourceButton("Account"));
    expect(card("Images").value).toBe("128");
  });
});
