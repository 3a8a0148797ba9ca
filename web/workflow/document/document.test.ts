// @vitest-environment node
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

import type { GraphNode, OutputAsset } from "../../model";
import { createTimeline, type Timeline } from "../../timeline";
import { graphEdge, graphNode } from "../testing/graph";
import { buildWorkflowDocument, workflowDocumentText } from "./build";
import { parseWorkflowDocument, parseWorkflowGraph } from "./parse";
import { relocateAssetPaths, relativePathIn } from "./relocate";
import { serializeWorkflowGraph, serializeWorkflowNode } from "./serialize";
import { parseDocumentTimeline } from "./timeline";
import type { WorkflowDocument, WorkflowNode } from "./types";
import { validateWorkflowDocument } from "./validate";
import { workflowFolderOf, workflowOutputsFolder } from "../../bridge";

const FLOW = "/w/Flow/Flow.zvw";
// The bytes a new native draft starts with; the native suite holds its writer to this file.
const NATIVE_DRAFT = readFileSync(new URL("../../../tests/fixtures/workflow-documents/native-draft.zvw", import.meta.url), "utf8");

const image = (id: string, path?: string, extra: Partial<OutputAsset> = {}): OutputAsset => ({
  id,
  kind: "image",
  name: `${id}.png`,
  ...(path === undefined ? {} : { path }),
  ...extra,
});

function documentWith(parts: { assets?: unknown[]; nodes?: unknown[]; timeline?: unknown }): WorkflowDocument {
  return {
    graph: { defaults: {}, edges: [], nodes: (parts.nodes ?? []) as WorkflowNode[], schemaVersion: "1.0" },
    assets: (parts.assets ?? []) as OutputAsset[],
    kind: "zuvi.workflow",
    schemaVersion: "1.0",
    ...(parts.timeline === undefined ? {} : { timeline: parts.timeline as Timeline }),
  };
}

const storedNode = (id: string, run: Record<string, unknown>, extra: Record<string, unknown> = {}) => ({
  definitionId: "zuvi.image.input",
  definitionVersion: "1.0.0",
  id,
  parameters: {},
  position: { x: 0, y: 0 },
  run,
  ui: {},
  variantId: "default",
  ...extra,
});

describe("workflow folders", () => {
  it.each<[string, string | undefined, string | undefined]>([
    ["/w/Flow/Flow.zvw", "/w/Flow", "/w/Flow/outputs"],
    ["/w.zvw", "/", "/outputs"],
    ["  /w/Flow/Flow.zvw  ", "/w/Flow", "/w/Flow/outputs"],
    ["project|/p|Flow/Flow.zvw", "/p/Flow", "/p/Flow/outputs"],
    ["C:\\Work\\Flow\\Flow.zvw", "C:/Work/Flow", "C:\\Work\\Flow\\outputs"],
    ["Flow.zvw", undefined, undefined],
    ["blob:zuvi://localhost/1", undefined, undefined],
    ["", undefined, undefined],
  ])("%j lies in %j with outputs %j", (path, folder, outputs) => {
    expect([workflowFolderOf(path), workflowOutputsFolder(path)]).toEqual([folder, outputs]);
  });

  it.each<[string, string | undefined]>([
    ["/w/Flow/outputs/a.png", "outputs/a.png"],
    ["/w/Flow/outputs/sub/A.png", "outputs/sub/A.png"],
    ["/w/flow/outputs/a.png", "/w/flow/outputs/a.png"],
    ["/w/FlowX/outputs/a.png", "/w/FlowX/outputs/a.png"],
    ["project|/w|Flow/inputs/a.png", "inputs/a.png"],
    ["outputs/already.png", "outputs/already.png"],
    ["", undefined],
  ])("%j is stored as %j", (path, stored) => {
    expect(relativePathIn("/w/Flow", path)).toBe(stored);
  });
});

describe("validation", () => {
  const refused = (path: string) => `Media is not owned by this workflow: ${path}`;

  it.each<[string, unknown, string | null]>([
    ["a path below outputs", image("a", "outputs/sub/a.png"), null],
    ["a backslash", image("a", "outputs\\a.png"), refused("outputs\\a.png")],
    ["a doubled separator", image("a", "outputs//a.png"), refused("outputs//a.png")],
    ["a dot segment", image("a", "inputs/./a.png"), refused("inputs/./a.png")],
    ["a capital first segment", image("a", "Outputs/a.png"), refused("Outputs/a.png")],
    ["an absolute path", image("a", "/w/flow/outputs/a.png"), refused("/w/flow/outputs/a.png")],
    ["a thumbnail outside", image("a", "outputs/a.png", { thumbnailPath: "../t.png" }), refused("../t.png")],
    ["a text output without a file", { id: "t", kind: "text", name: "note.txt" }, null],
    ["an image without a file", image("a"), "Media has no local file: a.png"],
  ])("an asset with %s", (_name, asset, error) => {
    const check = () => validateWorkflowDocument(documentWith({ assets: [asset] }));
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(new Error(error));
  });

  it.each<[string, string, string | null]>([
    ["completed", "completed", "Missing asset record for node: n1"],
    ["failed", "failed", null],
  ])("a %s node whose output is not recorded", (_name, status, error) => {
    const node = storedNode("n1", { status, outputAssetIds: ["gone"] });
    const check = () => validateWorkflowDocument(documentWith({ nodes: [node] }));
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(new Error(error));
  });

  it("checks direct inputs and the timeline's media", () => {
    const direct = storedNode("n1", { status: "idle" }, { directInputAssets: { image: [image("d", "/tmp/d.png")] } });
    expect(() => validateWorkflowDocument(documentWith({ nodes: [direct] }))).toThrow(refused("/tmp/d.png"));
    const timeline = {
      tracks: [{ kind: "video", clips: [{ kind: "video", source: { type: "output", metadataPath: "outputs/../x.json" } }] }],
      directorClips: [],
    };
    expect(() => validateWorkflowDocument(documentWith({ timeline }))).toThrow(refused("outputs/../x.json"));
    const badClips = { tracks: [{ kind: "video", clips: {} }] };
    expect(() => validateWorkflowDocument(documentWith({ timeline: badClips }))).toThrow(TypeError);
  });
});

describe("reading documents", () => {
  it.each<[string, string, string]>([
    ["text that is not JSON", "{nope", "JSON"],
    ["a document of another kind", '{"kind":"zuvi.other","schemaVersion":"1.0","graph":{"schemaVersion":"1.0","nodes":[],"edges":[]}}', "Unsupported workflow document"],
    ["a document of another version", NATIVE_DRAFT.replace('"schemaVersion":"1.0","graph"', '"schemaVersion":"2.0","graph"'), "Unsupported workflow document"],
    ["a path climbing out before any joining", JSON.stringify(documentWith({ assets: [image("a", "inputs/../x.png")] })), "Media is not owned by this workflow: inputs/../x.png"],
  ])("refuses %s", (_name, text, message) => {
    expect(() => parseWorkflowDocument(text, FLOW)).toThrow(message);
  });

  it("reads the native empty draft as an empty workflow", () => {
    const parsed = parseWorkflowDocument(NATIVE_DRAFT, FLOW);
    expect(parsed).toEqual({
      assets: [],
      graph: { schemaVersion: "1.0", nodes: [], edges: [] },
      timeline: undefined,
    });
    expect(parseWorkflowGraph(parsed.graph)).toEqual({ nodes: [], edges: [], defaults: {}, viewport: undefined });
  });

  it("makes stored paths absolute from the document's folder", () => {
    const stored = image("a", "outputs/a.png", { thumbnailPath: "outputs/a_thumbnail.jpg", url: "https://cdn/a.png" });
    const parsed = parseWorkflowDocument(JSON.stringify(documentWith({ assets: [stored] })), FLOW);
    expect(parsed.assets).toEqual([
      { ...stored, path: "/w/Flow/outputs/a.png", thumbnailPath: "/w/Flow/outputs/a_thumbnail.jpg" },
    ]);
  });

  it.each<[string, string, boolean]>([
    ["the same path", "outputs/x.png", true],
    ["a path of another case", "outputs/X.png", false],
    ["another file", "outputs/y.png", false],
  ])("a stored output whose id is known keeps it only for %s", (_name, path, kept) => {
    const known = [image("a", "/w/outputs/x.png")];
    const node = storedNode("n1", { status: "completed", outputAssetIds: ["a"], outputAssetPorts: { a: "image" } });
    const clip = { id: "c", kind: "image", asset: { id: "a", kind: "image", outputId: "a" }, source: { type: "output", outputId: "a" } };
    const timeline = { tracks: [{ id: "V1", kind: "video", clips: [clip] }] };
    const text = JSON.stringify(documentWith({ assets: [image("a", path)], nodes: [node], timeline }));
    const parsed = parseWorkflowDocument(text, "/w/w.zvw", known);
    const id = parsed.assets[0]?.id;
    if (kept) expect(id).toBe("a");
    else expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(parsed.graph.nodes[0]?.run).toMatchObject({ outputAssetIds: [id], outputAssetPorts: { [id as string]: "image" } });
    const parsedClip = parsed.timeline?.tracks[0]?.clips[0];
    expect([parsedClip?.asset?.id, parsedClip?.asset?.outputId, parsedClip?.source?.outputId]).toEqual([id, id, id]);
  });
});

describe("nodes in documents", () => {
  it.each<[number, number, number]>([
    [300, 322, 300],
    [246, 268, 246],
  ])("a prompt width of %d is stored as %d and read back as %d", (promptWidth, stored, read) => {
    const written = serializeWorkflowNode(graphNode("n", "text_input", { promptWidth }));
    expect(written.ui.width).toBe(stored);
    expect(parseWorkflowGraph(serializeWorkflowGraph([graphNode("n", "text_input", { promptWidth })], [])).nodes[0]?.data.promptWidth).toBe(read);
  });

  it("reads a stored width below the smallest prompt as the smallest", () => {
    const graph = { schemaVersion: "1.0", nodes: [storedNode("n", { status: "idle" }, { ui: { width: 200 } })], edges: [] };
    expect(parseWorkflowGraph(graph).nodes[0]?.data.promptWidth).toBe(246);
  });

  it("keeps a node of a definition this build lacks and writes it back unchanged", () => {
    const legacy = {
      definitionId: "legacy.sketch",
      definitionVersion: "legacy",
      directInputAssets: { image: [{ ...image("d", "/w/Flow/inputs/d.png"), createdAt: "2026-01-01T00:00:00.000Z", meta: "m", status: "used", tone: "image" }] },
      id: "old",
      note: "kept",
      parameters: { strength: 0.4 },
      position: { x: 12, y: 34 },
      run: { outputAssetIds: ["x"], status: "completed", taskId: "node-run-9" },
      ui: { previewHeight: 90, promptHeight: 50, promptHidden: true, width: 400 },
      variantId: "v2",
    };
    const restored = parseWorkflowGraph({ schemaVersion: "1.0", nodes: [legacy], edges: [] }).nodes[0] as GraphNode;
    expect(restored.data).toMatchObject({ missingDefinition: true, templateType: "missing.legacy.sketch", previewReady: true });
    expect(serializeWorkflowNode(restored)).toEqual(legacy);
  });

  it("completes stored direct inputs and drops those it cannot show", () => {
    const node = storedNode("n", { status: "idle" }, {
      directInputAssets: {
        image: [image("keep", "/a.png", { status: "weird" }), { id: "bad", kind: "document", name: "x.pdf" }],
        empty: [{ id: "", kind: "image", name: "x" }],
      },
    });
    const restored = parseWorkflowGraph({ schemaVersion: "1.0", nodes: [node], edges: [] }).nodes[0];
    expect(restored?.data.directInputAssets).toEqual({
      image: [{ ...image("keep", "/a.png"), status: "new", meta: "Direct image input", tone: "image", createdAt: expect.any(String) }],
    });
  });

  it("writes only edges with both ports, and restores only edges between its nodes", () => {
    const nodes = [graphNode("a", "image_input"), graphNode("b", "image_output")];
    const edges = [graphEdge("e1", "a", "image", "b", "image"), { id: "e2", source: "a", sourceHandle: "image", target: "b" }];
    const graph = serializeWorkflowGraph(nodes, edges);
    expect(graph.edges.map((edge) => edge.id)).toEqual(["e1"]);
    const parsed = parseWorkflowGraph({ ...graph, edges: [...graph.edges, { ...graph.edges[0], id: "e3", targetNodeId: "gone" }] });
    expect(parsed.edges).toEqual([
      { animated: true, id: "e1", reconnectable: "target", source: "a", sourceHandle: "image", target: "b", targetHandle: "image" },
    ]);
  });

  it.each<[string, unknown, string]>([
    ["text that is not JSON", "{", "Workflow JSON could not be parsed."],
    ["an object that is no graph", { nodes: [] }, "Unsupported workflow graph format."],
    ["a graph of another version", { schemaVersion: "2.0", nodes: [], edges: [] }, "Unsupported workflow graph format."],
  ])("refuses %s as a graph", (_name, input, message) => {
    expect(() => parseWorkflowGraph(input)).toThrow(new Error(message));
  });
});

describe("building documents", () => {
  it("stores media paths relative to the folder and leaves preview URLs out", () => {
    const direct = {
      ...image("d", "/w/Flow/inputs/d.png"),
      url: "blob:zuvi://localhost/7",
      thumbnailUrl: "https://cdn.example/t.png",
    };
    const node = graphNode("n", "image_output", { directInputAssets: { image: [direct] }, note: "  hi  " });
    const graph = serializeWorkflowGraph([node], []);
    expect(graph.nodes[0]?.directInputAssets?.image?.[0]).not.toHaveProperty("url");
    expect(graph.nodes[0]?.note).toBe("hi");

    const asset = image("a", "/w/Flow/outputs/a.png", {
      url: "http://asset.localhost:41234/secret/%2Fw%2FFlow%2Foutputs%2Fa.png",
      firstFrameUrl: "asset://localhost/f.png",
      lastFrameUrl: "https://cdn.example/l.png",
      metadataPath: "/w/Flow/outputs/.zuvi/metadata/outputs/a.json",
    });
    const outside = image("b", "/w/flow/outputs/a.png");
    const document = buildWorkflowDocument(graph, null, { workflowPath: FLOW, assets: [asset, outside] });
    expect(document.assets).toEqual([
      {
        id: "a",
        kind: "image",
        name: "a.png",
        path: "outputs/a.png",
        lastFrameUrl: "https://cdn.example/l.png",
        metadataPath: "outputs/.zuvi/metadata/outputs/a.json",
      },
      outside,
    ]);
    expect(document.graph.nodes[0]?.directInputAssets?.image?.[0]).toMatchObject({
      path: "inputs/d.png",
      thumbnailUrl: "https://cdn.example/t.png",
    });
    expect(Object.keys(document)).toEqual(["graph", "assets", "kind", "savedAt", "schemaVersion"]);
    expect(() => validateWorkflowDocument(document)).toThrow(new Error("Media is not owned by this workflow: /w/flow/outputs/a.png"));
  });

  it("cleans the timeline's media for the document", () => {
    const timeline: Timeline = {
      ...createTimeline(),
      tracks: [
        {
          id: "V1",
          kind: "video",
          name: "Video 1",
          clips: [
            {
              id: "c1",
              kind: "video",
              name: "Clip",
              durationSeconds: 2,
              startSeconds: 0,
              asset: {
                kind: "video",
                path: "/w/Flow/outputs/c.mp4",
                url: "blob:zuvi://localhost/1",
                metadata: { thumbnailUrl: "asset://t", frames: ["blob:x", "https://cdn/f.jpg"], nested: { only: "blob:y" } },
              },
              source: { type: "output", metadataPath: "/w/Flow/outputs/.zuvi/metadata/outputs/c.json" },
            },
          ],
        },
      ],
      directorClips: [
        {
          id: "d1",
          name: "Shot",
          durationSeconds: 1,
          startSeconds: 0,
          sources: [
            {
              id: "s1",
              kind: "image",
              name: "Frame",
              durationSeconds: 1,
              startSeconds: 0,
              asset: { kind: "image", path: "/w/Flow/inputs/f.png", url: "asset://localhost/f.png" },
            },
          ],
        },
      ],
    };
    const stored = buildWorkflowDocument(serializeWorkflowGraph([], []), timeline, { workflowPath: FLOW }).timeline;
    expect(stored?.directorClips[0]?.sources[0]?.asset).toStrictEqual({ kind: "image", path: "inputs/f.png" });
    expect(stored?.tracks[0]?.clips[0]).toMatchObject({
      asset: { kind: "video", path: "outputs/c.mp4", metadata: { frames: ["https://cdn/f.jpg"] } },
      source: { metadataPath: "outputs/.zuvi/metadata/outputs/c.json" },
    });
    expect(stored?.tracks[0]?.clips[0]?.asset).not.toHaveProperty("url");
    expect(stored?.tracks[0]?.clips[0]?.asset?.metadata).toEqual({ frames: ["https://cdn/f.jpg"] });
  });

  it("gives back the same graph after build, text and parse", () => {
    const nodes = [
      graphNode("in", "image_input", {
        directInputAssets: { image: [{ ...image("d", "/w/Flow/inputs/d.png"), createdAt: "2026-01-01T00:00:00.000Z", meta: "Direct image input", status: "new", tone: "image" }] },
        run: { status: "completed", taskId: "node-run-1", outputAssetIds: ["a"], outputAssetPorts: { a: "image" }, progress: 100 },
        previewReady: true,
        note: "source",
      }, { x: 10, y: 20 }),
      graphNode("gen", "qwen_image_2_1", { promptHidden: true, promptWidth: 300 }, { x: 300, y: 20 }),
      graphNode("out", "image_output", {}, { x: 600, y: 20 }),
    ];
    const edges = [graphEdge("e1", "in", "image", "gen", "sourceImages"), graphEdge("e2", "gen", "image", "out", "image")];
    const before = parseWorkflowGraph(serializeWorkflowGraph(nodes, edges, undefined, { resolution: "1080p" }));
    const document = buildWorkflowDocument(serializeWorkflowGraph(nodes, edges, undefined, { resolution: "1080p" }), createTimeline(), {
      workflowPath: FLOW,
      assets: [image("a", "/w/Flow/outputs/a.png")],
    });
    const text = workflowDocumentText(document);
    expect(text.endsWith("}")).toBe(true);
    expect(text).toContain('\n  "graph": {\n    "defaults": {\n      "resolution": "1080p"');
    const parsed = parseWorkflowDocument(text, FLOW);
    expect(parseWorkflowGraph(parsed.graph)).toEqual(before);
    expect(parsed.assets).toEqual([image("a", "/w/Flow/outputs/a.png")]);
  });
});

describe("reading a document's timeline", () => {
  const track = (kind: string, clips: unknown[] = []) => ({ id: `${kind}-1`, kind, name: kind, clips });

  it("reads a timeline of only subtitle tracks as none", () => {
    expect(parseDocumentTimeline({ tracks: [track("subtitle", [{ kind: "text" }])] }, FLOW)).toBeUndefined();
    expect(parseDocumentTimeline({ tracks: "V1" }, FLOW)).toBeUndefined();
  });

  it.each<[unknown, number]>([
    ["2.5", 2.5],
    [0, 0.1],
    [" ", 1],
    [Number.POSITIVE_INFINITY, 1],
    [undefined, 1],
  ])("reads a clip duration of %j as %d", (durationSeconds, read) => {
    const timeline = parseDocumentTimeline({ tracks: [track("video", [{ kind: "video", durationSeconds }])] }, FLOW);
    expect(timeline?.tracks[0]?.clips[0]?.durationSeconds).toBe(read);
  });

  it("fills the defaults and measures the length by its content", () => {
    const clips = [{ kind: "audio", startSeconds: "4", durationSeconds: 3, asset: { kind: "audio", path: "outputs/s.wav" } }];
    const timeline = parseDocumentTimeline(
      { fps: 0, durationSeconds: 2, tracks: [track("audio", clips)], directorClips: [{ startSeconds: 1, sources: [{ kind: "image" }] }] },
      FLOW,
    );
    expect(timeline).toMatchObject({
      aspectRatio: "16:9",
      durationSeconds: 7,
      fps: 1,
      name: "Edit Video",
      playheadSeconds: 0,
      resolution: "1080p",
      directorClips: [{ durationSeconds: 1, name: "Shot", sources: [{ durationSeconds: 1, kind: "image", name: "image" }] }],
    });
    expect(timeline?.id).toMatch(/^timeline-[0-9a-z]+$/);
    expect(timeline?.tracks[0]?.clips[0]?.asset).toEqual({ kind: "audio", name: "Asset", path: "/w/Flow/outputs/s.wav" });
  });

  it("relocates a single asset both ways", () => {
    const asset = image("a", "/w/Flow/outputs/a.png", { url: "blob:1" });
    const stored = relocateAssetPaths(asset, FLOW, true);
    expect(stored).toEqual(image("a", "outputs/a.png"));
    expect(relocateAssetPaths(stored, FLOW, false)).toEqual(image("a", "/w/Flow/outputs/a.png"));
  });

  it("keeps a text's mark of an edit not yet on its file out of a document, written or read", () => {
    const text: OutputAsset = { id: "t", kind: "text", name: "t.txt", path: "/w/Flow/outputs/t.txt", metadata: { text: "Words" }, editUnwritten: true };
    const document = buildWorkflowDocument(serializeWorkflowGraph([], []), null, { workflowPath: FLOW, assets: [text] });
    expect(document.assets).toEqual([{ id: "t", kind: "text", name: "t.txt", path: "outputs/t.txt", metadata: { text: "Words" } }]);
    // A document that carries one anyway (written by hand) would bring an old text over the file on the next restore.
    const parsed = parseWorkflowDocument(JSON.stringify(documentWith({ assets: [{ ...text, path: "outputs/t.txt" }] })), FLOW);
    expect(parsed.assets).toEqual([{ id: "t", kind: "text", name: "t.txt", path: "/w/Flow/outputs/t.txt", metadata: { text: "Words" } }]);
  });
});
