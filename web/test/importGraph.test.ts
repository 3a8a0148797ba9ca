// @vitest-environment node
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import { featureCycles, importViolations, importsOf, readImportGraph, type FeatureOrder } from "./importGraph";

const webRoot = fileURLToPath(new URL("..", import.meta.url));

// The feature folders, lowest first. A feature imports only the features
// above it in this table (their index.ts), never one below it:
//
// | feature    | imports of the features                    |
// |------------|--------------------------------------------|
// | update     | none                                       |
// | ffmpeg     | none                                       |
// | outputs    | none                                       |
// | generation | outputs                                    |
// | timeline   | ffmpeg, outputs, generation                |
// | workflow   | ffmpeg, outputs, generation, timeline      |
//
// What more than one feature reads lives on the model floor below them all.
const FEATURE_ORDER: FeatureOrder = ["update", "ffmpeg", "outputs", "generation", "timeline", "workflow"];

// A small front end: the files that imports below may name.
const FIXTURE_FILES = new Set([
  "main.tsx",
  "bridge/index.ts",
  "bridge/host.ts",
  "i18n/index.ts",
  "session/index.ts",
  "shell/index.ts",
  "shell/settings/settingsStore.ts",
  "shell/api/testing/fakeCloud.ts",
  "studio/composeStudio.ts",
  "test/hostMock.ts",
  "model/index.ts",
  "model/activeWorkflowPath.ts",
  "outputs/index.ts",
  "outputs/outputsStore.ts",
  "outputs/outputsStore.test.ts",
  "generation/index.ts",
  "generation/catalogue/lookups.ts",
  "timeline/index.ts",
  "workflow/index.ts",
  "workflow/canvas/WorkflowCanvas.tsx",
  "nodeLibrary/previews/t2i.jpg",
  "nodeLibrary/previews/previews.test.ts",
  "extras/tool.ts",
]);

function violationsOf(from: string, specifier: string, glob?: true): string[] {
  return importViolations(FIXTURE_FILES, [{ file: from, imports: [{ specifier, line: 3, ...(glob ? { glob } : {}) }] }], FEATURE_ORDER);
}

describe("the dependency rule", () => {
  it("holds for the front end", () => {
    const { files, sources } = readImportGraph(webRoot);
    expect(sources.length).toBeGreaterThan(100);
    expect(importViolations(files, sources, FEATURE_ORDER)).toEqual([]);
  });

  it("finds no cycle between the feature folders of the front end", () => {
    const { files, sources } = readImportGraph(webRoot);
    expect(featureCycles(files, sources)).toEqual([]);
  });

  it("names each cycle between feature folders once, tests included", () => {
    const sources = [
      { file: "outputs/outputsStore.ts", imports: [{ specifier: "../generation", line: 1 }] },
      { file: "generation/catalogue/lookups.ts", imports: [{ specifier: "../../workflow", line: 1 }] },
      { file: "workflow/canvas/WorkflowCanvas.tsx", imports: [{ specifier: "../../outputs", line: 1 }, { specifier: "../../timeline", line: 2 }] },
      { file: "outputs/outputsStore.test.ts", imports: [{ specifier: "../timeline", line: 1 }] },
      { file: "timeline/index.ts", imports: [{ specifier: "../outputs", line: 1 }, { specifier: "../model", line: 2 }] },
    ];
    expect(featureCycles(FIXTURE_FILES, sources)).toEqual([
      "generation -> workflow -> outputs -> generation",
      "generation -> workflow -> timeline -> outputs -> generation",
      "outputs -> timeline -> outputs",
    ]);
    expect(featureCycles(FIXTURE_FILES, sources.slice(0, 2))).toEqual([]);
  });

  it.each([
    // features
    ["outputs/outputsStore.ts", "../bridge/host", null],
    ["outputs/outputsStore.ts", "../i18n", null],
    ["outputs/outputsStore.ts", "../session", null],
    ["outputs/outputsStore.ts", "../shell", null],
    ["outputs/outputsStore.ts", "../shell/settings/settingsStore", "a feature imports the shell through its index.ts only"],
    ["generation/catalogue/lookups.ts", "../../outputs", null],
    ["outputs/outputsStore.ts", "../generation", "web/outputs comes before web/generation in the feature order"],
    ["workflow/canvas/WorkflowCanvas.tsx", "../../timeline", null],
    ["timeline/index.ts", "../workflow", "web/timeline comes before web/workflow in the feature order"],
    ["outputs/outputsStore.test.ts", "../timeline", "web/outputs comes before web/timeline in the feature order"],
    ["outputs/outputsStore.ts", "../model", null],
    ["outputs/outputsStore.ts", "../model/activeWorkflowPath", "a feature imports the model floor through its index.ts only"],
    ["model/activeWorkflowPath.ts", "../session", null],
    ["model/activeWorkflowPath.ts", "../shell", "web/model does not import web/shell"],
    ["model/activeWorkflowPath.ts", "../outputs", "web/model does not import web/outputs"],
    ["shell/settings/settingsStore.ts", "../../model", null],
    ["outputs/outputsStore.ts", "../generation/catalogue/lookups", "a feature imports another feature through its index.ts only"],
    ["generation/catalogue/lookups.ts", "../../nodeLibrary/previews/t2i.jpg", null],
    ["nodeLibrary/previews/previews.test.ts", "../../generation", null],
    ["nodeLibrary/previews/previews.test.ts", "../../workflow", null],
    ["nodeLibrary/previews/previews.test.ts", "../../generation/catalogue/lookups", "a feature imports another feature through its index.ts only"],
    ["outputs/outputsStore.ts", "../studio/composeStudio", "only the entry imports the composition root"],
    // the shell and the layers below it
    ["shell/settings/settingsStore.ts", "../../outputs", "web/shell does not import web/outputs"],
    ["shell/settings/settingsStore.ts", "../../session", null],
    ["shell/settings/settingsStore.ts", "../../nodeLibrary/previews/t2i.jpg", "web/shell does not import web/nodeLibrary"],
    ["i18n/index.ts", "../shell/settings/settingsStore", "web/i18n does not import web/shell"],
    ["session/index.ts", "../shell", "web/session does not import web/shell"],
    ["bridge/index.ts", "../i18n", "web/bridge does not import web/i18n"],
    // the roots
    ["studio/composeStudio.ts", "../shell/settings/settingsStore", null],
    ["studio/composeStudio.ts", "../generation/catalogue/lookups", null],
    ["main.tsx", "./studio/composeStudio", null],
    // test support
    ["outputs/outputsStore.ts", "../test/hostMock", "only tests use test support"],
    ["shell/settings/settingsStore.ts", "../api/testing/fakeCloud", "only tests use test support"],
    ["outputs/outputsStore.test.ts", "../test/hostMock", null],
    ["outputs/outputsStore.test.ts", "../shell/api/testing/fakeCloud", null],
    ["test/hostMock.ts", "../shell/settings/settingsStore", null],
    // names that lead nowhere, and folders the rule does not know
    ["outputs/outputsStore.ts", "./missing", "names no file of the front end"],
    ["outputs/outputsStore.ts", "../../tests/fake-cloud/server.mjs", "reaches outside the front end"],
    ["outputs/outputsStore.test.ts", "../../tests/fake-cloud/server.mjs", null],
    ["extras/tool.ts", "../bridge", "web/extras has no place in the dependency rule"],
    ["outputs/outputsStore.ts", "../extras/tool", "web/extras has no place in the dependency rule"],
  ])("%s importing %j: %s", (from, specifier, reason) => {
    expect(violationsOf(from, specifier)).toEqual(reason === null ? [] : [`${from}:3 imports "${specifier}": ${reason}`]);
  });

  it.each([
    ["generation/catalogue/lookups.ts", "../../nodeLibrary/previews/*.jpg", null],
    ["outputs/outputsStore.ts", "../generation/catalogue/*.ts", "a feature imports another feature through its index.ts only"],
    ["outputs/outputsStore.ts", "../nodeLibrary/clips/*.mp4", "names no file of the front end"],
  ])("%s globbing %j: %s", (from, pattern, reason) => {
    expect(violationsOf(from, pattern, true)).toEqual(reason === null ? [] : [`${from}:3 imports "${pattern}": ${reason}`]);
  });

  it("leaves package imports alone", () => {
    expect(violationsOf("shell/settings/settingsStore.ts", "zustand")).toEqual([]);
  });

  it("reads every form of import, and no text that only looks like one", () => {
    const text = [
      'import type { A } from "./a";',
      'export * from "./b";',
      'export { c } from "./c";',
      'const d = await import("./d");',
      'import "./e.css";',
      '// import "./commented";',
      'const quoted = "import x from \'./quoted\'";',
      'export type { F } from "./f";',
      'const pictures = import.meta.glob<string>(["./g/*.jpg", "!./g/skip.jpg"], { eager: true });',
      'const clips = import.meta.glob("./h/*.mp4");',
    ].join("\n");
    expect(importsOf(text)).toEqual([
      { specifier: "./a", line: 1 },
      { specifier: "./b", line: 2 },
      { specifier: "./c", line: 3 },
      { specifier: "./d", line: 4 },
      { specifier: "./e.css", line: 5 },
      { specifier: "./f", line: 8 },
      { specifier: "./g/*.jpg", line: 9, glob: true },
      { specifier: "./h/*.mp4", line: 10, glob: true },
    ]);
  });

  it("finds a violation planted in a tree on disk", () => {
    const root = mkdtempSync(path.join(tmpdir(), "import-graph-"));
    try {
      const write = (file: string, text: string) => {
        mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
        writeFileSync(path.join(root, file), text);
      };
      write("shell/index.ts", 'export { useSettingsStore } from "./settings/settingsStore";\n');
      write("shell/settings/settingsStore.ts", "export const useSettingsStore = 1;\n");
      write("outputs/index.ts", 'export * from "./outputsStore";\n');
      write("outputs/outputsStore.ts", 'import { useSettingsStore } from "../shell";\nimport type { X } from "../shell/settings/settingsStore";\n');
      write("outputs/outputsPanel.ts", 'import { useWorkflowGraphStore } from "../workflow";\n');
      write("workflow/index.ts", 'export { useOutputsStore } from "../outputs";\n');
      const { files, sources } = readImportGraph(root);
      expect(importViolations(files, sources, FEATURE_ORDER)).toEqual([
        'outputs/outputsPanel.ts:1 imports "../workflow": web/outputs comes before web/workflow in the feature order',
        'outputs/outputsStore.ts:2 imports "../shell/settings/settingsStore": a feature imports the shell through its index.ts only',
      ]);
      expect(featureCycles(files, sources)).toEqual(["outputs -> workflow -> outputs"]);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});
