import { afterEach, describe, expect, it } from "vitest";
import { i18n, translate } from "../../i18n";
import { getNodeDefinition, getNodeVariant, type NodeDefinition } from "../catalogue";
import { formatPrice, nodePrice, nodePriceRange, usePricingStore, type PriceEntry, type PriceRange } from "./index";

function definition(id: string): NodeDefinition {
  const found = getNodeDefinition(id);
  if (found === undefined) throw new Error(`no definition ${id}`);
  return found;
}

// Entries for every key the catalogue could name: without a built-in row none
// of them may price a node.
const entries: readonly PriceEntry[] = [
  { workflowName: "seedance.2_0.standard", resolution: "720p", cost: 3 },
  { nodeId: "t2i_general_natural_b", resolution: null, cost: "2" },
];

describe("node prices", () => {
  it.each([
    ["a local text node", "zuvi.text.chinese_variant_convert", "chinese.variant_convert", { min: 0, max: 0 }],
    ["a node without variants", "zuvi.text.input", undefined, { min: 0, max: 0 }],
    ["an input node", "zuvi.image.input", undefined, { min: 0, max: 0 }],
    ["a node on the own task service", "zuvi.image.text_to_image", "t2i.general.natural_b", null],
    ["a node on an outside model", "zuvi.video.seedance", "seedance.2_0.standard", null],
  ] satisfies [string, string, string | undefined, PriceRange | null][])(
    "%s: node and library entry agree",
    (_name, definitionId, variantId, expected) => {
      const found = definition(definitionId);
      const variant = variantId === undefined ? found.variants[0] : getNodeVariant(definitionId, variantId);
      if (variantId !== undefined) expect(variant?.id).toBe(variantId);
      expect(nodePrice(found, variant, { resolution: "1080p", duration: 5 }, { resolution: "720p" }, entries)).toEqual(
        expected,
      );
      expect(nodePriceRange(found, variant, entries)).toEqual(expected);
    },
  );

  it("knows no price without a definition, and prices a definition without a variant as free", () => {
    expect(nodePrice(undefined, undefined, {}, null, entries)).toBeNull();
    expect(nodePriceRange(null, null, entries)).toBeNull();
    const seedance = definition("zuvi.video.seedance");
    expect(nodePrice(seedance, undefined, {}, null, entries)).toEqual({ min: 0, max: 0 });
    expect(nodePriceRange(seedance, null, entries)).toEqual({ min: 0, max: 0 });
  });

  it("starts with no server entries", () => {
    expect(usePricingStore.getState().entries).toEqual([]);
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
