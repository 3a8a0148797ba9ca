import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { i18n } from "../../i18n";
import { type OutputAsset } from "../../model";
import { useOutputsStore } from "../../outputs";
import { nodeTypeFor } from "../nodeTypes";
import { FloatingDragPreview, PendingImportPreviews } from "./DropPreviews";
import { useDropImportStore } from "./dropImport";

const imageInput = nodeTypeFor("image_input");
if (imageInput === undefined) throw new Error("the catalogue has no image input");
const preview = { kind: "output" as const, position: { x: 10, y: 20 }, template: imageInput, outputKind: "image" as const, outputName: "shot.png" };

afterEach(async () => {
  await act(() => i18n.changeLanguage("en"));
  useDropImportStore.setState({ imports: [] });
  useOutputsStore.setState({ outputs: [] });
});

describe("pending import previews", () => {
  it("show the percent of a known size and spin for an unknown one", () => {
    useDropImportStore.setState({
      imports: [
        { id: "known", preview, percent: 99 },
        { id: "unknown", preview, percent: null },
      ],
    });
    const { container } = render(<PendingImportPreviews />);
    const [known, unknown] = screen.getAllByRole("progressbar", { name: "Loading input media" });
    expect(known?.getAttribute("aria-valuenow")).toBe("99");
    expect(known?.textContent).toBe("99%");
    expect(known?.querySelector("svg")?.classList.contains("indeterminate")).toBe(false);
    expect(unknown?.hasAttribute("aria-valuenow")).toBe(false);
    expect(unknown?.querySelector("svg")?.classList.contains("indeterminate")).toBe(true);
    const ghosts = container.querySelectorAll(".graph-drop-node-preview");
    expect(Array.from(ghosts, (ghost) => ghost.className)).toEqual([
      "graph-drop-node-preview graph-node image importing",
      "graph-drop-node-preview graph-node image importing",
    ]);
    // An importing ghost has no run button and is announced.
    expect(ghosts[0]?.querySelector(".graph-drop-node-preview-run")).toBeNull();
    expect(ghosts[0]?.hasAttribute("aria-hidden")).toBe(false);
  });
});

describe("the floating drag preview", () => {
  const pointer = { x: 300.6, y: 200.2 };

  it("sits where the source was grabbed, at the source's size", () => {
    const source = { width: 120, height: 90, offsetX: 30, offsetY: 40 };
    const { container } = render(
      <FloatingDragPreview payload={{ kind: "project-item", path: "project|a.png", name: "a.png", mediaKind: "image" }} pointer={pointer} source={source} />,
    );
    const card = container.firstElementChild as HTMLElement;
    expect(card.className).toBe("studio-floating-drag-preview output-card image local");
    expect([card.style.left, card.style.top, card.style.width, card.style.height]).toEqual(["271px", "160px", "120px", "90px"]);
  });

  it.each([
    ["en", "Local", "Project media"],
    ["zh-Hant", "本機", "專案媒體"],
  ])("labels a project item as local project media in %s", async (language, status, line) => {
    await act(() => i18n.changeLanguage(language));
    const { container } = render(
      <FloatingDragPreview payload={{ kind: "project-item", path: "project|clip.mp4", name: "clip.mp4", mediaKind: "video" }} pointer={pointer} source={null} />,
    );
    const texts = [...container.querySelectorAll(".studio-floating-drag-preview > span")].map((span) => [span.className, span.textContent]);
    expect(texts).toEqual([
      ["studio-floating-drag-preview-status", status],
      ["studio-floating-drag-preview-name", "clip.mp4"],
      ["studio-floating-drag-preview-line", line],
    ]);
  });

  it("follows 14 px below and right of the pointer without a source, and draws nothing for an unknown output", () => {
    useOutputsStore.setState({ outputs: [{ id: "o", kind: "audio", name: "take.wav" } as OutputAsset] });
    const { container, rerender } = render(
      <FloatingDragPreview payload={{ kind: "output", outputId: "o" }} pointer={pointer} source={null} />,
    );
    const tile = container.firstElementChild as HTMLElement;
    expect([tile.className, tile.style.left, tile.style.top]).toEqual(["studio-floating-drag-preview output-tile audio", "315px", "214px"]);
    rerender(<FloatingDragPreview payload={{ kind: "output", outputId: "gone" }} pointer={pointer} source={null} />);
    expect(container.firstElementChild).toBeNull();
  });

  // The gallery's own face, not a stand-in: a picture at the file's URL, a
  // duration label for timed media, the kind symbol only when there is no picture.
  it.each([
    { kind: "image", path: "/w/A/outputs/shot.png", metadata: undefined, picture: "/w/A/outputs/shot.png", label: null },
    { kind: "video", path: undefined, metadata: { durationSeconds: 75.9 }, picture: null, label: "01:15" },
    { kind: "audio", path: undefined, metadata: undefined, picture: null, label: null },
  ] as const)("shows the gallery tile of a $kind output", ({ kind, path, metadata, picture, label }) => {
    useOutputsStore.setState({ outputs: [{ id: "o", kind, name: `take.${kind}`, path, metadata } as OutputAsset] });
    const { container } = render(<FloatingDragPreview payload={{ kind: "output", outputId: "o" }} pointer={pointer} source={null} />);
    const tile = container.firstElementChild as HTMLElement;
    const face = tile.querySelector(":scope > .output-tile-face");
    expect(face?.className).toBe(`output-tile-face ${kind}`);
    expect(tile.querySelector(":scope > .output-tile-name")?.textContent).toBe(`take.${kind}`);
    expect(face?.querySelector("img")?.getAttribute("src") ?? null).toBe(picture);
    expect(face?.querySelector(".output-tile-duration")?.textContent ?? null).toBe(label);
    expect(face?.querySelector(".output-tile-symbol") === null).toBe(picture !== null);
  });
});
