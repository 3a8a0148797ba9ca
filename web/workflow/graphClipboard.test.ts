import { describe, expect, it } from "vitest";

import type { OutputAsset } from "../model";
import { CLIPBOARD_MEDIA_UNAVAILABLE, copyClipboardMedia } from "./graphClipboard";
import { graphNode } from "./testing/graph";

const image = (id: string): OutputAsset => ({ id, kind: "image", name: `${id}.png`, path: `/w/A/outputs/${id}.png` });

/** Copies into the target's inputs under a new id, and remembers each copy it made. */
function recordingCopier() {
  const copied: string[] = [];
  const copy = async (asset: OutputAsset, workflowPath: string): Promise<OutputAsset> => {
    copied.push(asset.id);
    return { ...asset, id: `copy-of-${asset.id}`, path: `${workflowPath.replace(/\/[^/]*$/, "")}/inputs/${asset.name}` };
  };
  return { copied, copy };
}

describe("bringing clipboard media into another workflow", () => {
  it("copies each output once and renames the nodes' references to the copies", async () => {
    const shared = image("shared");
    const first = graphNode("a", "image_input", {
      directInputAssets: { image: [shared] },
      run: { status: "completed", outputAssetIds: ["shared", "own"], outputAssetPorts: { shared: "image", own: "image", stray: "image" } },
    });
    const second = graphNode("b", "image_output", { directInputAssets: { image: [shared] } });
    const { copied, copy } = recordingCopier();
    const result = await copyClipboardMedia([first, second], new Map([["shared", shared], ["own", image("own")]]), "/w/B/B.zvw", copy);
    expect(copied).toEqual(["shared", "own"]);
    expect(result.copies.map((asset) => [asset.id, asset.path])).toEqual([
      ["copy-of-shared", "/w/B/inputs/shared.png"],
      ["copy-of-own", "/w/B/inputs/own.png"],
    ]);
    expect(result.nodes[0]?.data.run).toMatchObject({
      outputAssetIds: ["copy-of-shared", "copy-of-own"],
      outputAssetPorts: { "copy-of-shared": "image", "copy-of-own": "image" },
    });
    expect(result.nodes[1]?.data.directInputAssets?.image?.[0]?.id).toBe("copy-of-shared");
  });

  it("copies nothing when an output's record did not come along", async () => {
    const node = graphNode("a", "image_input", {
      directInputAssets: { image: [image("d")] },
      run: { status: "completed", outputAssetIds: ["gone"] },
    });
    const { copied, copy } = recordingCopier();
    await expect(copyClipboardMedia([node], new Map(), "/w/B/B.zvw", copy)).rejects.toThrow(
      new Error(`${CLIPBOARD_MEDIA_UNAVAILABLE}gone`),
    );
    expect(copied).toEqual([]);
  });
});
