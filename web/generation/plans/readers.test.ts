import { describe, expect, it } from "vitest";

import { flagOf, numberOf, optionalNumberOf, optionalTrimmedText, seedOf, textOf } from "./readers";

// Stored values come from documents of several versions: numbers as text, flags as text, blanks.
const stored = { spaced: "  a b  ", blank: "   ", zero: 0, nan: Number.NaN, yes: "true", no: "false", on: true, numeric: " 12.5 ", word: "lucky", list: ["x"] };

describe("parameter readers", () => {
  it.each<[string, (parameters: Record<string, unknown>) => unknown, unknown]>([
    ["text keeps a filled text unchanged", (p) => textOf(p, "spaced", "f"), "  a b  "],
    ["text falls back on a blank", (p) => textOf(p, "blank", "f"), "f"],
    ["text writes a number as text", (p) => textOf(p, "zero", "f"), "0"],
    ["text falls back on a number that is not finite", (p) => textOf(p, "nan", "f"), "f"],
    ["text falls back on a list", (p) => textOf(p, "list", "f"), "f"],
    ["optional text is trimmed", (p) => optionalTrimmedText(p, "spaced"), "a b"],
    ["optional text is absent when blank", (p) => optionalTrimmedText(p, "blank"), undefined],
    ["a flag reads the text true", (p) => flagOf(p, "yes"), true],
    ["a flag reads any other text as false", (p) => flagOf(p, "no"), false],
    ["a flag keeps a boolean", (p) => flagOf(p, "on"), true],
    ["a flag is absent for a number", (p) => flagOf(p, "zero"), undefined],
    ["an optional number parses a filled text", (p) => optionalNumberOf(p, "numeric"), 12.5],
    ["an optional number is absent for a word", (p) => optionalNumberOf(p, "word"), undefined],
    ["a number falls back on a blank", (p) => numberOf(p, "blank", 5), 5],
    ["a seed parses a numeric text", (p) => seedOf(p, "numeric"), 12.5],
    ["a seed keeps another text for the model to judge", (p) => seedOf(p, "word"), "lucky"],
    ["a seed is absent when blank", (p) => seedOf(p, "blank"), undefined],
    ["a seed keeps 0", (p) => seedOf(p, "zero"), 0],
  ])("%s", (_name, read, expected) => {
    expect(read(stored)).toBe(expected);
  });
});
