import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { i18n, translate } from "../../i18n";
import { useSettingsStore } from "../../shell";
import { getNodeDefinition, getNodeVariant, type NodeDefinition, type NodeVariant } from "../catalogue";
import type { WorkflowDefaults } from "../request";
import { formatPrice, nodePrice, nodePriceRange, type PriceEntry, type PriceRange } from "./index";
import { connectStudioSettingsPerTest } from "../testing/studioSettings";

connectStudioSettingsPerTest();

function definition(id: string): NodeDefinition {
  const found = getNodeDefinition(id);
  if (found === undefined) throw new Error(`no definition ${id}`);
  return found;
}

function variantOf(definitionId: string, variantId: string | undefined): NodeVariant | undefined {
  const found = definition(definitionId);
  if (variantId === undefined) return found.variants[0];
  const variant = getNodeVariant(definitionId, variantId);
  if (variant?.id !== variantId) throw new Error(`no variant ${variantId}`);
  return variant;
}

const SEEDANCE = ["zuvi.video.seedance", "seedance.2_0.standard"] as const;
const seedanceEntry = (cost: number | string, resolution: string | null | undefined = "720p"): PriceEntry => ({
  workflowName: "seedance.2_0.standard",
  resolution,
  cost,
});

describe("node prices", () => {
  beforeEach(() => {
    useSettingsStore.setState({ defaultResolution: "720p" });
  });

  it.each<[string, readonly [string, string | undefined], Record<string, unknown>, WorkflowDefaults | null, readonly PriceEntry[], PriceRange | null]>([
    ["Seedance at 720p for 5 s", SEEDANCE, { resolution: "720p", duration: "5" }, null, [], { min: 20, max: 20 }],
    ["Seedance with a server entry of 3", SEEDANCE, { resolution: "720p", duration: "5" }, null, [seedanceEntry(3)], { min: 15, max: 15 }],
    ["an entry without resolution applies at 720p", SEEDANCE, { resolution: "720p", duration: "5" }, null, [seedanceEntry("3", null)], { min: 15, max: 15 }],
    ["an entry of another resolution does not apply", SEEDANCE, { resolution: "720p", duration: "5" }, null, [seedanceEntry(3, "1080p")], { min: 20, max: 20 }],
    ["an entry's resolution is compared normalised", SEEDANCE, { resolution: "4K", duration: "10" }, null, [seedanceEntry(" 20 ", " 4k ")], { min: 200, max: 200 }],
    ["a non-numeric cost falls back to the built-in row", SEEDANCE, { resolution: "720p", duration: "5" }, null, [seedanceEntry("a lot")], { min: 20, max: 20 }],
    ["the first matching entry decides", SEEDANCE, { duration: 5 }, null, [{ nodeId: "seedance.2_0.standard", cost: 2 }, seedanceEntry(9)], { min: 10, max: 10 }],
    ["Seedance takes the workflow's default resolution", SEEDANCE, { duration: "5" }, { resolution: "1080p" }, [], { min: 40, max: 40 }],
    ["a duration is rounded", SEEDANCE, { duration: "5.6" }, null, [], { min: 24, max: 24 }],
    ["HappyHorse at a stored 480p costs the 720p cell", ["zuvi.video.happyhorse", "happyhorse.1_0.standard"], { resolution: "480p" }, null, [], { min: 15, max: 15 }],
    ["Veo3 Edit costs its remix row times its output duration", ["zuvi.video.veo3_edit", "veo3.1.fast.remix"], {}, null, [], { min: 120, max: 120 }],
    ["a quality Veo3 Edit", ["zuvi.video.veo3_edit", "veo3.1.quality.remix"], { resolution: "1080p" }, null, [], { min: 270, max: 270 }],
    ["Veo3.1 Lite generates at its own row", ["zuvi.video.veo3_generate", "veo3.1.lite.generate"], {}, null, [], { min: 40, max: 40 }],
    ["an own GPU image is priced per run", ["zuvi.image.text_to_image", undefined], { resolution: "1080p" }, null, [], { min: 20, max: 20 }],
    ["GPT Image 2 at 2k", ["zuvi.image.external_image", "external.gpt_image_2"], { resolution: "2K" }, null, [], { min: 30, max: 30 }],
    ["a resolution the row lacks takes the 720p cell, else the first cell", ["zuvi.image.external_image", "external.nanobanana.gemini_3_pro_image"], { resolution: "8k" }, null, [], { min: 15, max: 15 }],
    ["Suno Stem Split", ["zuvi.audio.suno_stem_split", undefined], {}, null, [], { min: 4, max: 4 }],
    ["Suno music with the default server entry", ["zuvi.audio.suno_music", undefined], {}, null, [{ nodeId: "suno.music", resolution: null, cost: 12 }], { min: 12, max: 12 }],
    ["Grok 4.3 chat", ["zuvi.text.grok_4_3", undefined], {}, null, [], { min: 1, max: 1 }],
    ["Chinese Variant Convert is free", ["zuvi.text.chinese_variant_convert", "chinese.variant_convert"], {}, null, [], { min: 0, max: 0 }],
    ["Qwen Image 2.1 has no price", ["zuvi.image.qwen_image_2_1", undefined], {}, null, [{ workflowName: "t2i_qwen_image_2_1_base_nsfw_a", cost: 5 }], null],
    ["an input node is free", ["zuvi.image.input", undefined], {}, null, [], { min: 0, max: 0 }],
  ])("%s", (_name, [definitionId, variantId], stored, defaults, entries, expected) => {
    expect(nodePrice(definition(definitionId), variantOf(definitionId, variantId), stored, defaults, entries)).toEqual(expected);
  });

  it("reads the Seedance header as Est. 20 credits", () => {
    const price = nodePrice(definition(SEEDANCE[0]), variantOf(...SEEDANCE), { resolution: "720p", duration: "5" }, null, []);
    expect(formatPrice(price, translate)).toBe("Est. 20 credits");
  });

  it("knows no price without a definition, and prices a definition without a variant as free", () => {
    expect(nodePrice(undefined, undefined, {}, null, [])).toBeNull();
    expect(nodePriceRange(null, null, [])).toBeNull();
    const seedance = definition("zuvi.video.seedance");
    expect(nodePrice(seedance, undefined, {}, null, [])).toEqual({ min: 0, max: 0 });
    expect(nodePriceRange(seedance, null, [])).toEqual({ min: 0, max: 0 });
  });

  it("ignores whatever in the entry list is not an entry", () => {
    const junk = [null, 7, "x", { workflowName: "seedance.2_0.standard", cost: 1 }] as unknown as PriceEntry[];
    expect(nodePrice(definition(SEEDANCE[0]), variantOf(...SEEDANCE), { duration: "5" }, null, junk)).toEqual({ min: 5, max: 5 });
  });
});

describe("node price ranges", () => {
  it.each<[string, readonly [string, string | undefined], readonly PriceEntry[], string]>([
    ["Seedance over 480p..4k and 4..15 s", SEEDANCE, [], "8-240 credits"],
    ["Seedance with an entry of 20 at 4k", SEEDANCE, [seedanceEntry(20, "4k")], "8-300 credits"],
    ["an entry at a resolution the node does not offer changes nothing", SEEDANCE, [seedanceEntry(1, "1k")], "8-240 credits"],
    ["HappyHorse", ["zuvi.video.happyhorse", "happyhorse.1_0.standard"], [], "9-90 credits"],
    ["Veo3 Edit at its one output duration", ["zuvi.video.veo3_edit", "veo3.1.fast.remix"], [], "120-360 credits"],
    ["an own GPU image over its resolutions", ["zuvi.image.text_to_image", undefined], [], "5-20 credits"],
    ["a one-cell row", ["zuvi.audio.suno_cover", undefined], [], "10 credits"],
    ["Chinese Variant Convert", ["zuvi.text.chinese_variant_convert", "chinese.variant_convert"], [], "Free"],
    ["Qwen Image 2.1", ["zuvi.image.qwen_image_2_1", undefined], [], ""],
  ])("%s: %s", (_name, [definitionId, variantId], entries, text) => {
    expect(formatPrice(nodePriceRange(definition(definitionId), variantOf(definitionId, variantId), entries), translate, false)).toBe(text);
  });
});

describe("price texts", () => {
  afterEach(async () => {
    await i18n.changeLanguage("en");
  });

  const cases: [string, PriceRange | null, boolean, string, string][] = [
    ["unknown", null, true, "", ""],
    ["free", { min: 0, max: 0 }, false, "Free", "免費"],
    ["below zero reads free", { min: -2, max: 0 }, false, "Free", "免費"],
    ["fixed", { min: 20, max: 20 }, false, "20 credits", "20 點"],
    ["range", { min: 8, max: 240 }, false, "8-240 credits", "8-240 點"],
    ["estimate of a fixed price", { min: 20, max: 20 }, true, "Est. 20 credits", "預估 20 點"],
    ["estimate of free", { min: 0, max: 0 }, true, "Est. Free", "預估 免費"],
  ];

  it.each(cases)("%s", async (_name, price, estimate, english, chinese) => {
    expect(formatPrice(price, translate, estimate)).toBe(english);
    await i18n.changeLanguage("zh-Hant");
    expect(formatPrice(price, translate, estimate)).toBe(chinese);
  });

  it("wraps the text as an estimate unless told not to", () => {
    expect(formatPrice({ min: 4, max: 4 }, translate)).toBe("Est. 4 credits");
  });
});
