import { describe, expect, it, vi } from "vitest";

// Every converter the module builds, wrapped so that its calls are seen.
const built = vi.hoisted(() => ({ options: [] as unknown[], converters: [] as { calls: number }[] }));

vi.mock("opencc-js", async (importOriginal) => {
  const actual = await importOriginal<typeof import("opencc-js")>();
  return {
    ...actual,
    Converter: (options: { from: string; to: string }) => {
      const convert = actual.Converter(options);
      const seen = { calls: 0 };
      built.options.push(options);
      built.converters.push(seen);
      return (text: string) => {
        seen.calls += 1;
        return convert(text);
      };
    },
  };
});

const { conversionTargetLanguage, convertChineseVariant, loadChineseConversion, normalizeConversionDirection } = await import("./chineseVariant");

describe("convertChineseVariant", () => {
  it("answers an empty text without building or calling a converter", () => {
    expect(convertChineseVariant("", "traditional_to_simplified")).toBe("");
    expect(convertChineseVariant("", "simplified_to_traditional")).toBe("");
    expect(built.options).toEqual([]);
  });

  it("refuses to convert before the dictionaries load, then loads them once", async () => {
    expect(() => convertChineseVariant("汉字", "simplified_to_traditional")).toThrow("Chinese script conversion is not loaded yet.");
    const first = loadChineseConversion();
    expect(loadChineseConversion()).toBe(first);
    await first;
  });

  it("converts with the Taiwan standard's phrases both ways, building each direction once", () => {
    expect(convertChineseVariant("汉字 软件 自行车", "simplified_to_traditional")).toBe("漢字 軟體 腳踏車");
    expect(convertChineseVariant("漢字 軟體 腳踏車", "traditional_to_simplified")).toBe("汉字 软件 自行车");
    expect(convertChineseVariant("软件", "anything else")).toBe("軟體");
    expect(built.options).toEqual([
      { from: "cn", to: "twp" },
      { from: "twp", to: "cn" },
    ]);
    expect(built.converters.map((converter) => converter.calls)).toEqual([2, 1]);
    expect(convertChineseVariant("", "simplified_to_traditional")).toBe("");
    expect(built.converters.map((converter) => converter.calls)).toEqual([2, 1]);
  });

  it.each([
    ["traditional_to_simplified", "traditional_to_simplified", "Simplified Chinese"],
    ["simplified_to_traditional", "simplified_to_traditional", "Traditional Chinese"],
    ["Traditional_To_Simplified", "simplified_to_traditional", "Traditional Chinese"],
    [undefined, "simplified_to_traditional", "Traditional Chinese"],
  ])("reads the direction %j as %s towards %s", (value, direction, language) => {
    expect(normalizeConversionDirection(value)).toBe(direction);
    expect(conversionTargetLanguage(value)).toBe(language);
  });
});
