// @vitest-environment node
// The workflow documents shared with the native save check: each one's
// verdict on both sides, read from the same folder. The native suite holds
// the native side to its verdicts; this one holds the front end to its own
// and checks that the front end never accepts what the native save refuses,
// but for files that are simply not there.

import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import { parseWorkflowDocument } from "./parse";

const FOLDER = fileURLToPath(new URL("../../../tests/fixtures/workflow-documents", import.meta.url));
const MISSING_DEPENDENCY = "Missing or external workflow dependency: ";

interface Verdict {
  frontEnd: string;
  native: string;
}

const verdicts = (JSON.parse(readFileSync(path.join(FOLDER, "verdicts.json"), "utf8")) as { documents: Record<string, Verdict> })
  .documents;

function frontEndVerdict(file: string): string {
  try {
    parseWorkflowDocument(readFileSync(path.join(FOLDER, file), "utf8"), path.join(FOLDER, file));
    return "accepted";
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

describe("the shared workflow documents", () => {
  it("give every document in the folder a verdict", () => {
    const documents = readdirSync(FOLDER).filter((name) => name.endsWith(".zvw"));
    expect(Object.keys(verdicts).sort()).toEqual(documents.sort());
  });

  it.each(Object.entries(verdicts))("%s: the front end's reading", (file, verdict) => {
    expect(frontEndVerdict(file)).toBe(verdict.frontEnd);
  });

  it.each(Object.entries(verdicts).filter(([, verdict]) => verdict.frontEnd === "accepted"))(
    "%s: accepted by the front end, so the native check refuses at most a file that is not there",
    (_file, verdict) => {
      if (verdict.native === "accepted") return;
      expect(verdict.native.startsWith(MISSING_DEPENDENCY)).toBe(true);
      const named = path.join(FOLDER, verdict.native.slice(MISSING_DEPENDENCY.length));
      expect(existsSync(named) && statSync(named).isFile()).toBe(false);
    },
  );
});
