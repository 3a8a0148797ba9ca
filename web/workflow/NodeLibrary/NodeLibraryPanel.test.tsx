import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { nodePreviewMedia, usePricingStore } from "../../generation";
import { i18n } from "../../i18n";
import { GRAPH_DRAG_TYPE, activeGraphDrag } from "../../model";
import { SETTINGS_OPEN_EVENT, useSettingsStore } from "../../shell";
import { useWorkflowGraphStore } from "../graphStore";
import { NodeLibraryPanel } from "./NodeLibraryPanel";
import { libraryEntries } from "./libraryEntries";

interface Access {
  nsfw?: boolean;
  thirdParty?: boolean;
  tiles?: boolean;
}

function showLibrary({ nsfw = false, thirdParty = false, tiles = true }: Access = {}) {
  useSettingsStore.setState({ enableNsfwNodes: nsfw, enableThirdPartyModels: thirdParty, nodeLibraryTiles: tiles });
  return render(<NodeLibraryPanel />);
}

const notice = () => screen.queryByRole("note");
const noticeText = () => notice()?.textContent ?? "";
const entryNamed = (title: string) => screen.getByTitle(title);
const entryTitles = () => [...document.querySelectorAll(".node-library-entry")].map((entry) => entry.getAttribute("title"));
const groupTitles = () => [...document.querySelectorAll(".node-library-group-title > span:first-child")].map((title) => title.textContent);
const chooseFilter = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const search = (text: string) => fireEvent.change(screen.getByRole("searchbox", { name: "Search nodes" }), { target: { value: text } });

// Counted from the catalogue's own records, apart from the panel's rule.
function catalogueCounts(filter: "all" | "image" | "video" | "audio" | "text") {
  const entries = libraryEntries(filter);
  const nsfw = entries.filter((entry) =>
    [entry.definition.safety, entry.variant?.safety].some((safety) => safety?.nsfw === true || safety?.gatedBy === "enableNsfwNodes"),
  ).length;
  const external = entries.filter((entry) => entry.variant?.executor.kind.startsWith("external") === true).length;
  return { nsfw, external };
}

beforeEach(() => {
  useWorkflowGraphStore.setState({ nodes: [], edges: [], selectedNodeId: null, workflowDefaults: {} });
  usePricingStore.setState({ entries: [] });
});

describe("hidden entries", () => {
  it("counts every NSFW and outside-model entry of the filter with both settings off, and names both settings", () => {
    showLibrary();
    const all = catalogueCounts("all");
    expect(all.nsfw).toBeGreaterThan(0);
    expect(all.external).toBeGreaterThan(0);
    expect(noticeText()).toContain(`Nodes not shown: ${all.nsfw + all.external}`);
    expect(noticeText()).toContain('Turn on "Enable NSFW Nodes" or "Use Third-Party Models" to list them.');
    expect(screen.queryByTitle("Seedance 2.0 Standard")).toBeNull();
    expect(screen.queryByTitle("Qwen Image 2.1")).toBeNull();

    // Text has outside models but nothing NSFW.
    chooseFilter("Text");
    expect(catalogueCounts("text").nsfw).toBe(0);
    expect(noticeText()).toContain(`Nodes not shown: ${catalogueCounts("text").external}`);
    expect(noticeText()).toContain('Turn on "Use Third-Party Models" to list them.');
  });

  it("names only the NSFW setting when only NSFW entries are hidden, and shows no notice with both on", () => {
    const { unmount } = showLibrary({ thirdParty: true });
    expect(noticeText()).toContain(`Nodes not shown: ${catalogueCounts("all").nsfw}`);
    expect(noticeText()).toContain('Turn on "Enable NSFW Nodes" to list them.');
    expect(noticeText()).not.toContain("Third-Party");
    expect(entryNamed("Seedance 2.0 Standard")).toBeTruthy();
    unmount();
    showLibrary({ nsfw: true, thirdParty: true });
    expect(notice()).toBeNull();
    expect(entryTitles()).toHaveLength(libraryEntries("all").length);
  });

  it("keeps the hidden count while the search narrows the list", () => {
    showLibrary();
    const before = notice()?.textContent;
    search("  SEEDANCE ");
    expect(notice()?.textContent).toBe(before);
    expect(screen.getByText("No nodes in this category")).toBeTruthy();
    search("chinese");
    expect(notice()?.textContent).toBe(before);
    expect(entryTitles()).toEqual(["Chinese Variant Convert"]);
  });

  it("follows the settings as they change", () => {
    showLibrary();
    expect(screen.queryByTitle("Qwen Image 2.1")).toBeNull();
    act(() => useSettingsStore.setState({ enableNsfwNodes: true }));
    expect(entryNamed("Qwen Image 2.1")).toBeTruthy();
    expect(noticeText()).toContain('Turn on "Use Third-Party Models" to list them.');
  });

  it("opens the general settings from the notice", () => {
    showLibrary();
    const opened = vi.fn();
    window.addEventListener(SETTINGS_OPEN_EVENT, (event) => opened((event as CustomEvent).detail), { once: true });
    fireEvent.click(within(notice() as HTMLElement).getByRole("button", { name: "Open settings" }));
    expect(opened).toHaveBeenCalledWith("general");
  });
});

describe("entries and groups", () => {
  it("gives a definition with three variants three entries, each with its own title", () => {
    showLibrary({ nsfw: true, thirdParty: true });
    const keys = libraryEntries("all")
      .filter((entry) => entry.definition.id === "zuvi.video.veo3_generate")
      .map((entry) => entry.key);
    expect(keys).toEqual([
      "zuvi.video.veo3_generate:veo3.1.fast.generate",
      "zuvi.video.veo3_generate:veo3.1.quality.generate",
      "zuvi.video.veo3_generate:veo3.1.lite.generate",
    ]);
    const titles = keys.map((key) => document.querySelector(`[data-entry-key="${key}"]`)?.getAttribute("title"));
    expect(new Set(titles).size).toBe(3);
    for (const title of titles) expect(title).toMatch(/^Veo/);
  });

  it("shows image generators under Generate images and image inputs under Inputs for the filter image", () => {
    showLibrary({ nsfw: true, thirdParty: true });
    chooseFilter("Image");
    expect(screen.getByRole("button", { name: "Image" }).getAttribute("aria-pressed")).toBe("true");
    expect(groupTitles()).toEqual(["Generate images", "Inputs", "Outputs and tools"]);
    const group = (name: string) => screen.getByRole("region", { name: new RegExp(`^${name}`) });
    expect(within(group("Inputs")).getAllByRole("button").map((entry) => entry.getAttribute("title"))).toEqual(["Image Input"]);
    expect(within(group("Generate images")).getByTitle("Text to Image: General Natural")).toBeTruthy();
    expect(within(group("Generate images")).queryByTitle("Image Input")).toBeNull();
    expect(within(group("Generate images")).getByText(String(catalogueCounts("image").nsfw + 2))).toBeTruthy();
  });

  it("lists three input profiles of Seedance and counts the other two", () => {
    showLibrary({ thirdParty: true });
    const tags = entryNamed("Seedance 2.0 Standard").querySelector(".node-library-entry-tags");
    expect(tags?.textContent).toBe("Text to Video・Image to Video・First + Last Frame to Video・+2");
  });

  it("shows an entry's price range, none where the table has no row, and Free for a local text node, in both languages", async () => {
    showLibrary({ nsfw: true, thirdParty: true });
    const priceOf = (title: string) => entryNamed(title).querySelector(".node-library-entry-price")?.textContent ?? null;
    expect(priceOf("Seedance 2.0 Standard")).toBe("8-240 credits");
    expect(priceOf("Qwen Image 2.1")).toBeNull();
    expect(priceOf("Chinese Variant Convert")).toBe("Free");
    await act(async () => {
      await i18n.changeLanguage("zh-Hant");
    });
    const priceAt = (key: string) => document.querySelector(`[data-entry-key="${key}"] .node-library-entry-price`)?.textContent;
    expect(priceAt("zuvi.text.chinese_variant_convert:chinese.variant_convert")).toBe("免費");
    expect(priceAt("zuvi.video.seedance:seedance.2_0.standard")).toBe("8-240 點");
  });
});

describe("tiles", () => {
  it("draws entries with sample media as lazy tiles above the rows", () => {
    showLibrary({ nsfw: true, thirdParty: true });
    const withMedia = libraryEntries("all").filter((entry) => nodePreviewMedia(entry.definition, entry.variant) !== undefined);
    const pictures = document.querySelectorAll<HTMLImageElement>(".node-library-tile img");
    expect(withMedia.length).toBeGreaterThan(0);
    expect(pictures).toHaveLength(withMedia.length);
    for (const picture of pictures) {
      expect(picture.getAttribute("loading")).toBe("lazy");
      expect(picture.getAttribute("draggable")).toBe("false");
    }
    const video = screen.getByRole("region", { name: /^Generate video/ });
    const kinds = [...video.querySelectorAll(".node-library-entry")].map((entry) => entry.classList.contains("node-library-tile"));
    expect(kinds.indexOf(false)).toBeGreaterThan(0);
    expect(kinds.slice(kinds.indexOf(false))).not.toContain(true);
  });

  it("loads no picture with tiles off: every entry is a row", () => {
    showLibrary({ nsfw: true, thirdParty: true, tiles: false });
    expect(document.querySelectorAll("img, video")).toHaveLength(0);
    expect(document.querySelectorAll(".node-library-tile")).toHaveLength(0);
    expect(document.querySelectorAll(".node-library-row")).toHaveLength(libraryEntries("all").length);
    // NSFW rows carry their badge beside the title.
    expect(within(entryNamed("Qwen Image 2.1")).getByText("NSFW")).toBeTruthy();
  });

  it("fetches a tile's clip once and plays it from an object URL while the pointer is over the tile", async () => {
    const fetched = vi.spyOn(globalThis, "fetch").mockImplementation(async () => new Response("clip"));
    showLibrary({ thirdParty: true });
    const tile = entryNamed("Seedance 2.0 Standard");
    expect(tile.querySelector("video")).toBeNull();
    fireEvent.pointerEnter(tile);
    const video = await vi.waitFor(() => {
      const found = tile.querySelector("video");
      if (found === null) throw new Error("no video yet");
      return found;
    });
    expect(video.getAttribute("src")).toMatch(/^blob:/);
    expect(video.muted).toBe(true);
    expect(video.loop).toBe(true);
    fireEvent.pointerLeave(tile);
    expect(tile.querySelector("video")).toBeNull();
    fireEvent.pointerEnter(tile);
    await vi.waitFor(() => expect(tile.querySelector("video")).not.toBeNull());
    expect(fetched).toHaveBeenCalledTimes(1);
    expect(String(fetched.mock.calls[0]?.[0])).toMatch(/seedance\.2_0\.standard.*\.mp4/);
  });
});

describe("a tile's clip after the engine loses its Blob read", () => {
  // Every other test's clips are cached already: this one is fetched here.
  const KEY = "zuvi.video.image_to_video:i2v.general.single_image_a";

  it("plays from a new object URL of the kept Blob, fetched once, and lets both URLs go with the tile", async () => {
    const fetched = vi.spyOn(globalThis, "fetch").mockImplementation(async () => new Response("clip"));
    const madeUrls = vi.spyOn(URL, "createObjectURL");
    const revoked = vi.spyOn(URL, "revokeObjectURL");
    const played = vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (this: HTMLMediaElement) {
      return Promise.resolve();
    });
    showLibrary({ nsfw: true });
    const tile = document.querySelector<HTMLElement>(`[data-entry-key="${KEY}"]`) as HTMLElement;
    fireEvent.pointerEnter(tile);
    const video = await vi.waitFor(() => {
      const found = tile.querySelector("video");
      if (found === null) throw new Error("no video yet");
      return found;
    });
    const first = video.src;
    const blob = madeUrls.mock.calls[0]?.[0];
    expect(madeUrls).toHaveBeenCalledTimes(1);

    Object.defineProperty(video, "error", { configurable: true, value: { code: 4 } });
    fireEvent.error(video);
    await vi.waitFor(() => expect(video.src).not.toBe(first));
    expect(madeUrls.mock.calls.map(([made]) => made)).toEqual([blob, blob]);
    expect(played.mock.contexts).toEqual([video]);
    expect(fetched).toHaveBeenCalledTimes(1);
    // The tile's own URL is its own until it lets go of the clip.
    expect(revoked).not.toHaveBeenCalledWith(first);
    fireEvent.pointerLeave(tile);
    expect(revoked.mock.calls.map(([url]) => url).sort()).toEqual([first, video.src].sort());
  });
});

describe("adding nodes", () => {
  it("adds the entry's node at (120, 120) on a click", () => {
    showLibrary({ nsfw: true });
    fireEvent.click(entryNamed("Text to Image: General Quality"));
    const [node] = useWorkflowGraphStore.getState().nodes;
    expect(node?.position).toEqual({ x: 120, y: 120 });
    expect(node?.data.definitionId).toBe("zuvi.image.text_to_image");
    expect(node?.data.variantId).toBe("t2i.general.quality_b");
  });

  it("hands a template drag to the canvas and ends it on drag end", () => {
    showLibrary();
    const data = new Map<string, string>();
    const dataTransfer = {
      effectAllowed: "none",
      setData: (type: string, value: string) => data.set(type, value),
      getData: (type: string) => data.get(type) ?? "",
      setDragImage: () => undefined,
    };
    const entry = entryNamed("Chinese Variant Convert");
    fireEvent.dragStart(entry, { dataTransfer });
    const payload = { kind: "node-template", templateType: expect.any(String), variantId: "chinese.variant_convert" };
    expect(JSON.parse(data.get(GRAPH_DRAG_TYPE) ?? "null")).toEqual(payload);
    expect(data.get("text/plain")).toBe("Chinese Variant Convert");
    expect(activeGraphDrag()).toEqual(payload);
    fireEvent.dragEnd(entry);
    expect(activeGraphDrag()).toBeNull();
    expect(useWorkflowGraphStore.getState().nodes).toEqual([]);
  });
});
