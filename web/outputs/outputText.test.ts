import { describe, expect, it } from "vitest";

import { outputTextOf } from "./outputText";

describe("the exact text of a text output", () => {
  const edit = (text: string) => ({ outputText: text, output_text: text, text, transcript: text });

  it.each<[string, Record<string, unknown>, string | undefined]>([
    ["an edit's text with its blanks", { ...edit(" Hi\n"), result: "Old words" }, " Hi\n"],
    ["an emptied text, not another member of the result", { ...edit(""), resultPayload: { outputLanguage: "en" } }, ""],
    ["a stored text as it is", { transcript: "Story\n", outputText: "Story" }, "Story\n"],
    ["past a blank member of a text no edit made", { transcript: "  ", outputText: "Story" }, "Story"],
    ["in depth, down to the result", { resultPayload: [{ content: "" }], result: { value: "Deep\n" } }, "Deep\n"],
    ["nothing for blanks alone", { transcript: "", outputText: " " }, undefined],
  ])("is %s", (_name, metadata, text) => {
    expect(outputTextOf({ metadata })).toBe(text);
  });
});
