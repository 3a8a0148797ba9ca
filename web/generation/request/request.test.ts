import { afterEach, describe, expect, it } from "vitest";

import type { OutputAsset } from "../../model";
import { defaultStudioSettings, useSettingsStore } from "../../shell";
import { getNodeDefinition, getNodeVariant, type NodeDefinition } from "../catalogue";
import { connectGenerationPorts } from "../ports";
import { outputAssetsForPort, outputMatchesPort } from "./outputPorts";
import { outputAssetText } from "./outputText";
import { resolveParameters, type WorkflowDefaults } from "./parameters";
import { connectStudioSettingsPerTest } from "../testing/studioSettings";

connectStudioSettingsPerTest();

function definition(id: string): NodeDefinition {
  const found = getNodeDefinition(id);
  if (!found) throw new Error(`no definition ${id}`);
  return found;
}

describe("resolveParameters", () => {
  afterEach(() => useSettingsStore.setState({ defaultAspectRatio: "16:9", defaultResolution: "720p" }));

  it.each<[string, string, string | null, Record<string, unknown>, WorkflowDefaults, string, unknown]>([
    ["a stored value wins over the workflow default", "zuvi.video.veo3_edit", null, { resolution: "720p" }, { resolution: "1080p" }, "resolution", "720p"],
    ["an absent key takes the workflow default an option accepts", "zuvi.video.veo3_edit", null, {}, { resolution: "1080p" }, "resolution", "1080p"],
    ["a workflow default no option accepts leaves the earlier value", "zuvi.video.veo3_edit", null, {}, { resolution: "2k" }, "resolution", "720p"],
    ["a settings aspect ratio among the options", "zuvi.image.qwen_image_2_1", null, {}, {}, "aspectRatio", "16:9"],
    ["a workflow aspect ratio no option accepts", "zuvi.image.qwen_image_2_1", null, {}, { aspectRatio: "auto" }, "aspectRatio", "16:9"],
    ["the settings default in the option's own spelling", "zuvi.video.happyhorse", "happyhorse.1_0.standard", {}, {}, "resolution", "720P"],
    ["the settings default over a variant default", "zuvi.video.grok_imagine", "grok_imagine.1_5.video", {}, {}, "quality", "720p"],
    ["a variant default over the definition's", "zuvi.video.image_to_video", "i2v.general.first_last_frame_a", {}, {}, "prompt", "Create a smooth transition from the first frame to the last frame"],
    ["a stored key the definition does not know", "zuvi.image.input", null, { legacyKey: 3 }, {}, "legacyKey", 3],
  ])("%s", (_name, definitionId, variantId, stored, workflowDefaults, key, value) => {
    const owner = definition(definitionId);
    const variant = variantId === null ? owner.variants[0] : getNodeVariant(definitionId, variantId);
    expect(resolveParameters(owner, variant, stored, workflowDefaults)[key]).toEqual(value);
  });

  it("takes the settings the studio hands it, not a store it was not given", () => {
    const disconnect = connectGenerationPorts({ settings: () => ({ ...defaultStudioSettings(), defaultResolution: "1080p" }) });
    try {
      expect(useSettingsStore.getState().defaultResolution).not.toBe("1080p");
      const veo3 = definition("zuvi.video.veo3_edit");
      expect(resolveParameters(veo3, veo3.variants[0], {}, {}).resolution).toBe("1080p");
    } finally {
      disconnect();
    }
  });

  it("reads the settings at the moment it resolves", () => {
    useSettingsStore.setState({ defaultResolution: "1080p" });
    const veo3 = definition("zuvi.video.veo3_edit");
    expect(resolveParameters(veo3, veo3.variants[0], {}, {}).resolution).toBe("1080p");
  });
});

describe("outputs of one port", () => {
  const records: OutputAsset[] = [
    { id: "a1", kind: "audio", name: "a1.mp3", metadata: { stemType: "Vocals" } },
    { id: "a2", kind: "audio", name: "a2.mp3", metadata: { outputPortId: "output_instrumental" } },
    { id: "img-1", kind: "image", name: "first.png" },
    { id: "vid-1", kind: "video", name: "clip.mp4" },
    { id: "run-x-last-frame", kind: "image", name: "last.png" },
  ];

  it.each<[string, string[], Record<string, string> | undefined, string | undefined, string[]]>([
    ["all ids without a port, blank and repeated ids dropped", ["a1", " ", "a1", "a2"], undefined, undefined, ["a1", "a2"]],
    ["the port map decides, also on nothing", ["a1", "a2"], { a1: "vocals", a2: "vocals" }, "instrumental", []],
    ["the port map with an output_ prefix", ["a1", "a2"], { a1: "vocals", a2: "output_instrumental" }, "instrumental", ["a2"]],
    ["metadata ports and stems", ["a1", "a2"], undefined, "vocals", ["a1"]],
    ["the kind a port name stands for", ["img-1", "vid-1"], undefined, "video", ["vid-1"]],
    ["the id suffix", ["img-1", "run-x-last-frame"], undefined, "last-frame", ["run-x-last-frame"]],
    ["all ids when nothing decides", ["img-1", "unknown-id"], undefined, "firstFrame", ["img-1", "unknown-id"]],
  ])("%s", (_name, ids, ports, port, expected) => {
    expect(outputAssetsForPort(ids, ports, port, records)).toEqual(expected);
  });

  it.each<[OutputAsset, string, boolean]>([
    [{ id: "x", kind: "audio", name: "x", metadata: { stemType: "vocals" } }, "Vocals", true],
    [{ id: "x", kind: "image", name: "x" }, "image_output", true],
    [{ id: "api-output-n-t-instrumental", kind: "audio", name: "x" }, "instrumental", true],
    [{ id: "x", kind: "audio", name: "x", metadata: { stemType: "vocals" } }, "instrumental", false],
    [{ id: "x", kind: "audio", name: "x", metadata: { stemType: "vocals" } }, "audio", false],
  ])("%j belongs to %s: %s", (asset, port, matches) => {
    expect(outputMatchesPort(asset, port)).toBe(matches);
  });
});

describe("outputAssetText", () => {
  const text = (metadata: Record<string, unknown>): OutputAsset => ({ id: "t", kind: "text", name: "t.txt", metadata });

  it.each<[string, OutputAsset, string | undefined]>([
    ["the transcript before other members", text({ outputText: "late", transcript: "first" }), "first"],
    ["an empty text counts as found", text({ transcript: "", text: "later" }), ""],
    ["the result payload's members", text({ resultPayload: { output_text: "from payload" } }), "from payload"],
    ["the payload's first text in a list", text({ resultPayload: [{ content: "deep" }, "second"] }), "deep"],
    ["the payload itself as text", text({ resultPayload: "plain" }), "plain"],
    ["nothing for a text output without text", text({ resultPayload: { count: 3 } }), undefined],
    ["nothing for other kinds", { id: "i", kind: "image", name: "i.png", metadata: { text: "caption" } }, undefined],
  ])("%s", (_name, asset, expected) => {
    expect(outputAssetText(asset)).toBe(expected);
  });
});
