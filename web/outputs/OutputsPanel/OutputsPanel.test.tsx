import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { GRAPH_DRAG_TYPE, endGraphDrag, setActiveWorkflowPath } from "../../model";
import { storeAuthTokens, useAuthStore } from "../../shell";
import { recordStatusPosts, type StatusLineRecord } from "../../shell/app/testing/statusLines";
import { useFakeCloud } from "../../shell/api/testing/fakeCloud";
import { deferred } from "../../test/deferred";
import { installHostMock, MOCK_ASSET_ORIGIN, type HostMock } from "../../test/hostMock";
import { cachedCloudThumbnailUrl, useCloudOutputsStore } from "../cloudOutputs";
import { useLocalOutputsStore } from "../localOutputs";
import { rememberMediaDuration, rememberedMediaDuration, resetMediaDurationMemory } from "../mediaDurations";
import { useOutputsStore, type OutputAsset } from "../outputsStore";
import { connectOutputsPorts } from "../ports";
import { OutputsGrid } from "./OutputsGrid";
import { OutputTileFace } from "./OutputTileFace";
import { OutputsPanel } from "./OutputsPanel";

const cloud = useFakeCloud();
const WORKFLOW = "/w/A/A.zvw";
let host: HostMock;
let statusPosts: StatusLineRecord;
let statuses: string[];

beforeEach(() => {
  host = installHostMock({ config: { apiBase: cloud.url } });
  host.reply("list_local_outputs", []);
  useOutputsStore.setState({ outputs: [], localOutputIds: [], selectedOutput: null, selectedOutputId: null });
  useLocalOutputsStore.setState({ local: [], byKey: new Map() });
  useCloudOutputsStore.setState({ owner: null, lists: {}, keptDays: null, loading: false, error: null });
  statusPosts = recordStatusPosts();
  statuses = statusPosts.lines;
});

afterEach(() => {
  statusPosts.stop();
  setActiveWorkflowPath(null);
  endGraphDrag();
});

const output = (id: string, extra: Partial<OutputAsset> = {}): OutputAsset => ({
  id,
  kind: "image",
  name: `${id}.png`,
  path: `/w/A/outputs/${id}.png`,
  sizeBytes: 10,
  createdAt: "2026-12-01T10:00:00.000Z",
  ...extra,
});

/** The active workflow holds these records; the panel's refresh on mount lists the same files again. */
function workflowHolds(records: OutputAsset[]): void {
  setActiveWorkflowPath(WORKFLOW);
  host.reply(
    "list_workflow_output_files",
    records.filter((record) => record.path !== undefined).map(({ path, name, kind, sizeBytes }) => ({ path, name, kind, sizeBytes })),
  );
  useOutputsStore.setState({ outputs: records, localOutputIds: records.map((record) => record.id) });
}

async function openMenuOf(name: string): Promise<HTMLElement> {
  fireEvent.contextMenu(await screen.findByRole("button", { name }), { clientX: 40, clientY: 50 });
  return screen.findByRole("menu");
}

describe("the context menu", () => {
  it("offers Delete only in the workflow view", async () => {
    const local = output("shared");
    workflowHolds([local]);
    useLocalOutputsStore.setState({ local: [local], byKey: new Map() });
    host.reply("list_local_outputs", [
      { path: local.path, name: local.name, kind: "image", sizeBytes: 10, modifiedAtMs: 1, workflowPath: WORKFLOW, workflowName: "A" },
    ]);
    render(<OutputsPanel />);
    expect(within(await openMenuOf("shared.png")).getByRole("menuitem", { name: "Delete" })).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(screen.getByRole("tab", { name: "All Local" }));
    const menu = await openMenuOf("shared.png");
    expect(within(menu).queryByRole("menuitem", { name: "Delete" })).toBeNull();
    expect(within(menu).getAllByRole("menuitem").map((item) => item.textContent)).toEqual(["Open", "Save", "Open File in Folder"]);
  });

  it("opens at the pointer, and moves in from the window's bottom right corner", async () => {
    workflowHolds([output("edge")]);
    render(<OutputsPanel />);
    const atPointer = await openMenuOf("edge.png");
    expect([atPointer.style.left, atPointer.style.top]).toEqual(["40px", "50px"]);
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(DOMRect.fromRect({ width: 200, height: 150 }));
    fireEvent.contextMenu(screen.getByRole("button", { name: "edge.png" }), { clientX: window.innerWidth - 8, clientY: window.innerHeight - 8 });
    const moved = await screen.findByRole("menu");
    expect([moved.style.left, moved.style.top]).toEqual([`${window.innerWidth - 204}px`, `${window.innerHeight - 154}px`]);
  });

  it.each([
    ["the metadata document goes too", null],
    ["a failing metadata delete does not keep the record", "Output file does not exist."],
  ])("deletes the file, then the metadata document, then the record: %s", async (_label, metadataFailure) => {
    const doomed = output("doomed", { metadataPath: "/w/A/outputs/.zuvi/metadata/outputs/doomed.json" });
    workflowHolds([doomed, output("kept")]);
    host.answerDialog("message", "Delete");
    host.reply("delete_output_file", (call) => {
      if (call.wire?.path === doomed.metadataPath && metadataFailure !== null) throw metadataFailure;
      // The record is still there while its files go.
      expect(useOutputsStore.getState().outputs.some((record) => record.id === "doomed")).toBe(true);
      return null;
    });
    render(<OutputsPanel />);
    fireEvent.click(within(await openMenuOf("doomed.png")).getByRole("menuitem", { name: "Delete" }));
    await waitFor(() => expect(useOutputsStore.getState().outputs.map((record) => record.id)).toEqual(["kept"]));
    expect(host.callsOf("delete_output_file").map((call) => call.wire?.path)).toEqual([doomed.path, doomed.metadataPath]);
    expect(statuses).toEqual([]);
  });

  it("saves through the URLs when the local copy fails, and leaves the record on the workflow's file", async () => {
    const saved = output("shot", { url: "https://cdn.example/shot.png", thumbnailUrl: "https://cdn.example/shot_thumb.jpg" });
    workflowHolds([saved]);
    host.answerDialog("save", "/home/me/shot.png");
    host.fail("copy_output_file", "Output file does not exist.");
    host.failOnce("download_url_to_file", "Download failed: 404");
    render(<OutputsPanel />);
    fireEvent.click(within(await openMenuOf("shot.png")).getByRole("menuitem", { name: "Save" }));
    await waitFor(() => expect(host.callsOf("download_url_to_file")).toHaveLength(2));
    await act(async () => undefined);
    expect(useOutputsStore.getState().outputs[0]).toMatchObject({ path: "/w/A/outputs/shot.png", status: "saved" });
    expect(host.callsOf("download_url_to_file").map((call) => call.wire?.url)).toEqual([
      "https://cdn.example/shot.png",
      "https://cdn.example/shot_thumb.jpg",
    ]);
    expect(statuses).toEqual([]);
  });

  it("deletes the workflow's file after a copy was saved elsewhere, never the copy", async () => {
    const shot = output("shot", { metadataPath: "/w/A/outputs/.zuvi/metadata/outputs/shot.json" });
    workflowHolds([shot]);
    host.answerDialog("save", "/home/me/Pictures/shot.png");
    host.reply("copy_output_file", null);
    host.reply("delete_output_file", null);
    render(<OutputsPanel />);
    fireEvent.click(within(await openMenuOf("shot.png")).getByRole("menuitem", { name: "Save" }));
    await waitFor(() => expect(useOutputsStore.getState().outputs[0]?.status).toBe("saved"));
    expect(host.lastCall("copy_output_file").wire).toMatchObject({ sourcePath: shot.path, targetPath: "/home/me/Pictures/shot.png" });

    host.answerDialog("message", "Delete");
    fireEvent.click(within(await openMenuOf("shot.png")).getByRole("menuitem", { name: "Delete" }));
    await waitFor(() => expect(useOutputsStore.getState().outputs).toEqual([]));
    expect(host.callsOf("delete_output_file").map((call) => call.wire?.path)).toEqual([shot.path, shot.metadataPath]);
  });

  it("removes only the record of an output whose files lie outside the workflow folder", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    // A record saved by an earlier version pointed at the user's copy.
    const moved = output("moved", { path: "/home/me/moved.png", metadataPath: "/w/A/outputs/../../B/outputs/.zuvi/metadata/outputs/moved.json" });
    workflowHolds([moved, output("kept")]);
    host.answerDialog("message", "Delete");
    host.reply("delete_output_file", null);
    render(<OutputsPanel />);
    fireEvent.click(within(await openMenuOf("moved.png")).getByRole("menuitem", { name: "Delete" }));
    await waitFor(() => expect(useOutputsStore.getState().outputs.map((record) => record.id)).toEqual(["kept"]));
    expect(host.callsOf("delete_output_file")).toEqual([]);
  });

  it("says in the reveal's own words why Open File in Folder opened nothing", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const failure = "Failed to reveal '/w/A/outputs/kept.png': no session bus; xdg-open exited with status 4";
    workflowHolds([output("kept")]);
    host.fail("reveal_output_file", failure);
    render(<OutputsPanel />);
    fireEvent.click(within(await openMenuOf("kept.png")).getByRole("menuitem", { name: "Open File in Folder" }));
    await waitFor(() => expect(statuses).toEqual([failure]));
    expect(logged).toHaveBeenCalledWith("[Outputs] Open File in Folder failed", failure);
    expect(host.lastCall("reveal_output_file").wire).toEqual({ path: "/w/A/outputs/kept.png" });
  });

  it("shows Save failed. when neither the copy nor any URL works", async () => {
    workflowHolds([output("lost", { url: "https://cdn.example/lost.png" })]);
    host.answerDialog("save", "/home/me/lost.png");
    host.fail("copy_output_file", "Output file does not exist.");
    host.fail("download_url_to_file", "Download failed: 500");
    render(<OutputsPanel />);
    fireEvent.click(within(await openMenuOf("lost.png")).getByRole("menuitem", { name: "Save" }));
    await waitFor(() => expect(statuses).toEqual(["Save failed."]));
    expect(useOutputsStore.getState().outputs[0]?.path).toBe("/w/A/outputs/lost.png");
  });
});

describe("the workflow view's remote actions", () => {
  it("counts for repair only outputs with media that are missing, failed or local only", async () => {
    workflowHolds([
      output("missing", { remoteStatus: "missing" }),
      output("broken", { remoteStatus: "error" }),
      output("local", { remoteStatus: "local-only" }),
      output("fine", { remoteStatus: "available" }),
      output("empty", { path: undefined, remoteStatus: "missing" }),
    ]);
    render(<OutputsPanel />);
    const repair = await screen.findByRole("button", { name: "Repair missing remote output assets" });
    expect(repair.getAttribute("title")).toBe("Repair outputs: 3");
  });
});

describe("tiles", () => {
  it("label a 75.9 s video 01:15", () => {
    render(<OutputTileFace output={output("clip", { kind: "video", path: undefined, metadata: { durationSeconds: 75.9 } })} />);
    expect(screen.getByText("01:15")).toBeTruthy();
  });

  it("read a text excerpt from the first 512 bytes, at most 80 characters", async () => {
    const requests: Request[] = [];
    const body = `   ${"word ".repeat(40)}\n\n${"x".repeat(2000)}`;
    const original = globalThis.fetch;
    globalThis.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
      requests.push(new Request(input, init));
      return Promise.resolve(new Response(body, { status: 206 }));
    };
    try {
      const { container } = render(<OutputTileFace output={output("notes", { kind: "text", path: "/w/A/outputs/notes.txt" })} />);
      await waitFor(() => expect(container.querySelector(".output-tile-excerpt")).not.toBeNull());
      const excerpt = container.querySelector(".output-tile-excerpt")?.textContent ?? "";
      expect(excerpt).toBe("word ".repeat(16).trim());
      expect(excerpt.length).toBeLessThanOrEqual(80);
      expect(requests.map((request) => [request.url, request.headers.get("Range")])).toEqual([
        [`${MOCK_ASSET_ORIGIN}/${encodeURIComponent("/w/A/outputs/notes.txt")}`, "bytes=0-511"],
      ]);
    } finally {
      globalThis.fetch = original;
    }
  });

  it("show a cloud-only output's cached thumbnail once fetched, and no remote picture before", async () => {
    const cached = deferred<string>();
    host.reply("cache_cloud_media", () => cached.promise);
    const remote = output("cloudy", { path: undefined, key: "u/cloudy-unique.png", url: "https://cdn.example/cloudy.png" });
    const { container } = render(<OutputTileFace output={remote} />);
    await waitFor(() => expect(host.callsOf("cache_cloud_media")).toHaveLength(1));
    expect(container.querySelector("img")).toBeNull();
    await act(async () => cached.resolve("/cache/u/cloudy-unique_thumb.jpg"));
    await waitFor(() =>
      expect(container.querySelector("img")?.getAttribute("src")).toBe(
        `${MOCK_ASSET_ORIGIN}/${encodeURIComponent("/cache/u/cloudy-unique_thumb.jpg")}`,
      ),
    );
  });
});

describe("the duration memory", () => {
  it("keeps 3000 durations, evicting the oldest, and does not reorder on an unchanged value", () => {
    const full = Array.from({ length: 3000 }, (_, index) => [`clip-${index}`, index + 1]);
    localStorage.setItem("zuvi-studio-media-durations", JSON.stringify(full));
    resetMediaDurationMemory();
    rememberMediaDuration("clip-0", 1);
    rememberMediaDuration("clip-3000", 9);
    expect(rememberedMediaDuration("clip-0")).toBeUndefined();
    expect(rememberedMediaDuration("clip-1")).toBe(2);
    expect(rememberedMediaDuration("clip-3000")).toBe(9);
    // Changed values move to the newest place; the oldest now is clip-2.
    rememberMediaDuration("clip-1", 7);
    rememberMediaDuration("clip-3001", 3);
    expect(rememberedMediaDuration("clip-2")).toBeUndefined();
    expect(rememberedMediaDuration("clip-1")).toBe(7);
    const stored = JSON.parse(localStorage.getItem("zuvi-studio-media-durations") ?? "[]") as [string, number][];
    expect(stored).toHaveLength(3000);
    expect(stored.at(-1)).toEqual(["clip-3001", 3]);
    resetMediaDurationMemory();
    expect(rememberedMediaDuration("clip-1")).toBe(7);
    for (const bad of [0, -1, Number.NaN, Number.POSITIVE_INFINITY]) rememberMediaDuration("bad", bad);
    expect(rememberedMediaDuration("bad")).toBeUndefined();
  });
});

describe("dragging", () => {
  it("adds a cloud output to the store before the payload is set", async () => {
    const tokens = await cloud.signIn();
    const user = { adminRole: null, avatar: "", credits: 1, email: "u@x", id: 7, initials: "U", name: "U" };
    storeAuthTokens({ email: "demo@zuvi.studio", jwt: tokens.jwt, refreshToken: tokens.refreshToken, user });
    useAuthStore.setState({ user, isAuthenticated: true });
    const clearClipSelection = vi.fn();
    const disconnect = connectOutputsPorts({ clearClipSelection });
    render(<OutputsPanel />);
    fireEvent.click(screen.getByRole("tab", { name: "Cloud" }));
    const tile = await screen.findByRole("button", { name: "cat.png" });
    const inStoreWhenSet: boolean[] = [];
    const data = new Map<string, string>();
    const transfer = {
      effectAllowed: "all",
      get types() {
        return [...data.keys()];
      },
      setData(type: string, value: string) {
        if (type === GRAPH_DRAG_TYPE) inStoreWhenSet.push(useOutputsStore.getState().outputs.some((record) => record.id === "asset-cat"));
        data.set(type, value);
      },
      getData: (type: string) => data.get(type) ?? "",
      setDragImage: () => undefined,
    };
    fireEvent.dragStart(tile, { dataTransfer: transfer });
    expect(inStoreWhenSet).toEqual([true]);
    expect(JSON.parse(data.get(GRAPH_DRAG_TYPE) ?? "null")).toEqual({ kind: "output", outputId: "asset-cat" });
    expect(data.get("text/plain")).toBe("cat.png");
    expect(useOutputsStore.getState().selectedOutputId).toBe("asset-cat");
    expect(clearClipSelection).toHaveBeenCalled();
    disconnect();
  });
});

describe("the gallery of many outputs", () => {
  const width = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientWidth");
  const height = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientHeight");
  beforeEach(() => {
    // A laid-out grid 376 × 400: three columns of rows 95 px high, 8 px apart.
    const sized = (value: number) => ({
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains("outputs-grid") ? value : 0;
      },
    });
    Object.defineProperty(HTMLElement.prototype, "clientWidth", sized(376));
    Object.defineProperty(HTMLElement.prototype, "clientHeight", sized(400));
  });
  afterEach(() => {
    if (width !== undefined) Object.defineProperty(HTMLElement.prototype, "clientWidth", width);
    if (height !== undefined) Object.defineProperty(HTMLElement.prototype, "clientHeight", height);
  });

  const many = (count: number) =>
    Array.from({ length: count }, (_, index) =>
      output(`o-${index}`, { createdAt: new Date(Date.UTC(2026, 0, 1) + index * 1000).toISOString() }),
    );
  const mountedIds = (container: HTMLElement) =>
    [...container.querySelectorAll<HTMLElement>(".output-tile")].map((tile) => tile.dataset.outputId);
  const scrollTo = (grid: HTMLElement, top: number) => {
    grid.scrollTop = top;
    fireEvent.scroll(grid);
  };

  it("mounts only the rows near the view, sizes the rest, and mounts rows as they scroll in", async () => {
    workflowHolds(many(600));
    const { container } = render(<OutputsPanel />);
    await waitFor(() => expect(mountedIds(container)[0]).toBe("o-599"));
    const grid = container.querySelector<HTMLElement>(".outputs-grid")!;
    const rows = container.querySelector<HTMLElement>(".outputs-grid-rows")!;
    expect(grid.dataset.outputCount).toBe("600");
    // The view plus a row beyond it, newest first; the other 585 are only height.
    expect(mountedIds(container)).toEqual(Array.from({ length: 15 }, (_, index) => `o-${599 - index}`));
    expect(rows.style.height).toBe(`${200 * 103 - 8}px`);
    expect(rows.style.paddingTop).toBe("0px");

    scrollTo(grid, 100 * 103 + 8);
    await waitFor(() => expect(mountedIds(container)).toContain("o-299"));
    const ids = mountedIds(container);
    expect(ids).not.toContain("o-599");
    expect(ids[0]).toBe(`o-${599 - 99 * 3}`);
    expect(rows.style.paddingTop).toBe(`${99 * 103}px`);

    // The last row holds the leftover tile alone.
    scrollTo(grid, 200 * 103);
    await waitFor(() => expect(mountedIds(container).at(-1)).toBe("o-0"));
  });

  it("asks for a cloud thumbnail only for the tiles mounted near the view, and once per output however often it scrolls by", async () => {
    host.reply("cache_cloud_media", (wire: { key: string }) => `/cache/${wire.key}`);
    // Keys of their own: the cache's memory of keys outlives a test.
    const run = `gallery-${Date.now()}`;
    const remote = Array.from({ length: 600 }, (_, index) =>
      output(`c-${index}`, { path: undefined, key: `${run}/c-${index}.png`, url: `https://cdn.example/c-${index}.png` }),
    );
    const noop = () => undefined;
    const { container } = render(
      <OutputsGrid view="cloud" filter="all" sort="newest" shown={remote} selectedId={null} onSelect={noop} onOpen={noop} onMenu={noop} onDragStart={noop} empty={null} />,
    );
    const asked = () => host.callsOf("cache_cloud_media").map((call) => (call.wire as { key: string }).key);
    const thumbOf = (id: string) => `${run}/${id}_thumb.jpg`;
    await waitFor(() => expect(asked()).toHaveLength(15));
    expect(new Set(asked())).toEqual(new Set(mountedIds(container).map((id) => thumbOf(id!))));

    const mounted = new Set(mountedIds(container));

    const grid = container.querySelector<HTMLElement>(".outputs-grid")!;
    scrollTo(grid, 100 * 103 + 8);
    await waitFor(() => expect(mountedIds(container)).toContain("c-300"));
    for (const id of mountedIds(container)) mounted.add(id);
    scrollTo(grid, 0);
    await waitFor(() => expect(mountedIds(container)[0]).toBe("c-0"));
    scrollTo(grid, 100 * 103 + 8);
    await waitFor(() => expect(mountedIds(container)).toContain("c-300"));
    await waitFor(() => expect(asked()).toHaveLength(mounted.size));
    // An ask ends by remembering its thumbnail's URL, which the tiles read
    // before asking: once every mounted output's is known, no tile mounted
    // now asks again.
    const unknown = () => remote.filter((record) => mounted.has(record.id) && cachedCloudThumbnailUrl(record) === undefined);
    await waitFor(() => expect(unknown()).toEqual([]));
    // Each tile that was ever mounted asked once; none of the others did.
    expect(asked()).toHaveLength(mounted.size);
    expect(new Set(asked())).toEqual(new Set([...mounted].map((id) => thumbOf(id!))));
    expect(mounted.size).toBeLessThan(40);
  });

  it("keeps selection, the menu and a failed picture across a tile's unmount", async () => {
    workflowHolds(many(600));
    const { container } = render(<OutputsPanel />);
    const tile = await screen.findByRole("button", { name: "o-599.png" });
    fireEvent.click(tile);
    // Every picture candidate fails in turn, until the tile shows its symbol.
    const failed: string[] = [];
    for (let picture = tile.querySelector("img"); picture !== null; picture = tile.querySelector("img")) {
      const src = picture.getAttribute("src") ?? "";
      expect(failed).not.toContain(src);
      failed.push(src);
      fireEvent.error(picture);
      await waitFor(() => expect(tile.querySelector("img")?.getAttribute("src")).not.toBe(src));
    }
    expect(failed.length).toBeGreaterThan(0);

    const grid = container.querySelector<HTMLElement>(".outputs-grid")!;
    scrollTo(grid, 50 * 103);
    await waitFor(() => expect(screen.queryByRole("button", { name: "o-599.png" })).toBeNull());
    scrollTo(grid, 0);
    const back = await screen.findByRole("button", { name: "o-599.png" });
    expect(back.getAttribute("aria-pressed")).toBe("true");
    expect(back.querySelector("img")).toBeNull();
    // What failed for one output is not held against another.
    expect(screen.getByRole("button", { name: "o-598.png" }).querySelector("img")).not.toBeNull();

    // The menu of a tile that then scrolls away stays open on its output.
    const menu = await openMenuOf("o-598.png");
    scrollTo(grid, 50 * 103);
    await waitFor(() => expect(screen.queryByRole("button", { name: "o-598.png" })).toBeNull());
    expect(within(menu).getByRole("menuitem", { name: "Delete" })).toBeTruthy();
    expect(useOutputsStore.getState().selectedOutputId).toBe("o-598");
  });
});
