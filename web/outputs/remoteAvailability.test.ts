import { Blob as PlatformBlob } from "node:buffer";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { storeAuthTokens } from "../shell";
import { useFakeCloud } from "../shell/api/testing/fakeCloud";
import { fileBytesReply, installHostMock, MOCK_ASSET_ORIGIN, type HostMock } from "../test/hostMock";
import { useOutputsStore, type OutputAsset } from "./outputsStore";
import {
  prepareRemoteInputs,
  recoverTaskMetadata,
  storageUrlForKey,
  uploadOutputAsset,
  verifyRemoteAvailability,
  type RunInputBinding,
  type RunRequest,
} from "./remoteAvailability";

const cloud = useFakeCloud();

// The test page's Blob and FormData are the DOM emulation's, which the
// platform's fetch cannot put into a multipart body; in the window, fetch,
// FormData and Blob are one implementation. The platform's FormData is the
// class of a form that its own Response reads.
beforeAll(async () => {
  const platformForm = await new Response("", { headers: { "content-type": "application/x-www-form-urlencoded" } }).formData();
  vi.stubGlobal("Blob", PlatformBlob);
  vi.stubGlobal("FormData", platformForm.constructor);
});
afterAll(() => {
  vi.unstubAllGlobals();
});
const FLOW = "/w/Flow/Flow.zvw";
const LOCAL_PREVIEW = `${MOCK_ASSET_ORIGIN}/%2Fw%2FFlow%2Foutputs%2Fclip.mp4`;
const initial = useOutputsStore.getState();
let host: HostMock;

beforeEach(async () => {
  useOutputsStore.setState(initial, true);
  const tokens = await cloud.signIn();
  storeAuthTokens({ email: "demo@zuvi.studio", jwt: tokens.jwt, refreshToken: tokens.refreshToken, user: { adminRole: null, avatar: "", credits: 1, email: "demo@zuvi.studio", id: 1001, initials: "D", name: "Demo" } });
  host = installHostMock({ config: { apiBase: cloud.url } });
  host.reply("read_project_output_metadata_for_media", null);
  host.reply("write_workflow_asset_metadata_file", (call) => ({ path: `/w/Flow/outputs/.zuvi/metadata/outputs/${String(call.wire?.name)}`, name: call.wire?.name, kind: "document", sizeBytes: 1 }));
});

const request = (bindings: Partial<RunInputBinding>[]): RunRequest => ({
  id: "req-7",
  nodeId: "n9",
  definition: { id: "img2vid" },
  variant: { id: "fast" },
  inputBindings: bindings.map((binding) => ({
    targetPortId: "sourceImage",
    sourcePortId: "result",
    sourceOutputAssetIds: [],
    ...binding,
  })),
});

function fileBytes(name: string, bytes: number[], contentType: string) {
  return fileBytesReply(name, bytes, contentType);
}

async function uploadsLogged() {
  return cloud.control.requests({ path: "/assets/upload" });
}

describe("storageUrlForKey", () => {
  it("gives one URL for a key with and without a leading slash, and none for a blank key", () => {
    expect(storageUrlForKey("/a/b.png")).toBe(storageUrlForKey("a/b.png"));
    expect(storageUrlForKey("a/b.png")).toBe(`${cloud.url}/s/zuvi/a/b.png`);
    expect(storageUrlForKey("  ")).toBeUndefined();
  });
});

describe("prepareRemoteInputs", () => {
  it("resolves before uploading and does not upload a key the service still holds; a local preview URL stays", async () => {
    const clip: OutputAsset = { id: "o-clip", kind: "video", name: "clip.mp4", key: "fixtures/clip.mp4", path: "/w/Flow/outputs/clip.mp4", url: LOCAL_PREVIEW };
    const held: OutputAsset = { id: "o-cat", kind: "image", name: "cat.png", key: "/fixtures/cat.png", url: "https://old.example/cat.png" };
    useOutputsStore.getState().addOutput(clip);
    useOutputsStore.getState().addOutput(held);
    const prepared = await prepareRemoteInputs(
      request([
        { kind: "video", sourceOutputAssetIds: ["o-clip"] },
        { kind: "image", sourceOutputAssetIds: ["o-cat", "nobody"] },
        { kind: "text", sourceOutputAssetIds: ["o-cat"] },
      ]),
      FLOW,
    );
    expect(prepared.map((input) => [input.assetId, input.asset.key, input.asset.url])).toEqual([
      ["o-clip", "fixtures/clip.mp4", `${cloud.url}/s/zuvi/fixtures/clip.mp4`],
      ["o-cat", "fixtures/cat.png", `${cloud.url}/s/zuvi/fixtures/cat.png`],
    ]);
    expect(await uploadsLogged()).toEqual([]);
    const records = new Map(useOutputsStore.getState().outputs.map((record) => [record.id, record]));
    expect(records.get("o-clip")?.url).toBe(LOCAL_PREVIEW);
    expect(records.get("o-cat")).toMatchObject({ key: "fixtures/cat.png", url: `${cloud.url}/s/zuvi/fixtures/cat.png` });
  });

  it("uploads a video's last frame for a lastFrameImage port as a typed, named file field with the run's header", async () => {
    const clip: OutputAsset = {
      id: "o-walk",
      kind: "video",
      name: "renders/walk.mp4",
      path: "/w/Flow/outputs/walk.mp4",
      url: LOCAL_PREVIEW,
      lastFrameKey: "gone/walk_last.png",
      lastFramePath: "/w/Flow/outputs/walk_lastFrame.png",
      firstFrameKey: "gone/walk_first.png",
      remoteTaskId: "task-veo",
    };
    useOutputsStore.getState().addOutput(clip);
    host.reply("read_output_file", (call) => {
      expect(call.wire?.path).toBe("/w/Flow/outputs/walk_lastFrame.png");
      return fileBytes("walk_lastFrame.png", [137, 80, 78, 71], "image/png");
    });
    const [input] = await prepareRemoteInputs(request([{ kind: "image", targetPortId: "lastFrameImage", sourceOutputAssetIds: ["o-walk"] }]), FLOW);

    const resolves = await cloud.control.requests({ path: "/assets/resolve" });
    const [upload] = await uploadsLogged();
    expect(resolves.map((entry) => entry.body)).toEqual([{ key: "gone/walk_last.png" }]);
    expect(resolves[0]?.seq).toBeLessThan(upload?.seq ?? 0);
    expect(upload?.query).toBe("?assetId=o-walk&kind=image");
    expect(upload?.headers["x-zuvi-node-request"]).toBe("req-7");
    expect(String(upload?.headers["content-type"])).toMatch(/^multipart\/form-data; boundary=/);
    expect(String(upload?.body)).toMatch(/Content-Disposition: form-data; name="file"; filename="walk_last_frame.png"\r\nContent-Type: image\/png\r\n/);

    const key = "uploads/o-walk/1-walk_last_frame.png";
    expect(input?.asset).toMatchObject({ key, kind: "image", path: "/w/Flow/outputs/walk_lastFrame.png", url: `${cloud.url}/s/zuvi/${key}` });
    const served = new Uint8Array(await (await fetch(`${cloud.url}/s/zuvi/${key}`)).arrayBuffer());
    expect(Array.from(served)).toEqual([137, 80, 78, 71]);
    expect(useOutputsStore.getState().outputs[0]).toMatchObject({
      lastFrameKey: key,
      lastFrameUrl: `${cloud.url}/s/zuvi/${key}`,
      url: LOCAL_PREVIEW,
      externalTaskId: "ext-veo-9",
      modelName: "veo3.1-quality",
      metadataPath: "/w/Flow/outputs/.zuvi/metadata/outputs/o-walk.json",
    });
    const document = JSON.parse(String(host.lastCall("write_workflow_asset_metadata_file").wire?.content));
    expect(document).toMatchObject({
      kind: "zuvi-studio.output-metadata",
      assetId: "o-walk",
      localPath: "/w/Flow/outputs/walk.mp4",
      request: { definitionId: "img2vid", nodeId: "n9", requestId: "req-7", variantId: "fast" },
      remote: { key, status: "available", url: `${cloud.url}/s/zuvi/${key}` },
      createdBy: { taskId: "task-veo" },
      asset: { id: "o-walk", remote: { lastFrameKey: key, lastFrameUrl: `${cloud.url}/s/zuvi/${key}`, firstFrameKey: "gone/walk_first.png" } },
    });
    expect(document.asset.remote.url).toBeUndefined();
  });

  it("falls back to the video itself for an image input when it has no frames", async () => {
    useOutputsStore.getState().addOutput({ id: "o-bare", kind: "video", name: "bare.mp4", key: "fixtures/clip.mp4" });
    const [input] = await prepareRemoteInputs(request([{ kind: "image", sourceOutputAssetIds: ["o-bare"] }]), FLOW);
    expect(input?.asset).toMatchObject({ kind: "image", key: "fixtures/clip.mp4" });
  });

  it("uploads an output that only has a remote URL from the page's fetch, then carries the new key", async () => {
    await cloud.control.setKnobs({ faults: [{ path: "/s/zuvi/elsewhere/poster.png", reply: { status: 200, raw: "PNG-ish", contentType: "image/png" } }] });
    const remote: OutputAsset = { id: "o-web", kind: "image", name: "poster.png", url: `${cloud.url}/s/zuvi/elsewhere/poster.png` };
    useOutputsStore.getState().addOutput(remote);
    const [input] = await prepareRemoteInputs(request([{ kind: "image", sourceOutputAssetIds: ["o-web"] }]), FLOW);
    expect(input?.asset.key).toBe("uploads/o-web/1-poster.png");
    expect(useOutputsStore.getState().outputs[0]?.key).toBe("uploads/o-web/1-poster.png");
    const [upload] = await uploadsLogged();
    expect(String(upload?.body)).toContain('filename="poster.png"\r\nContent-Type: image/png\r\n\r\nPNG-ish\r\n');
    expect(host.callsOf("write_workflow_asset_metadata_file")).toHaveLength(1);
  });

  it("fails with the service's message when an upload is refused, and keeps no half result", async () => {
    useOutputsStore.getState().addOutput({ id: "o-x", kind: "image", name: "x.png", path: "/w/x.png" });
    host.reply("read_output_file", fileBytes("x.png", [1], "image/png"));
    await cloud.control.setKnobs({ faults: [{ path: "/assets/upload", reply: { status: 413, json: { error: "Upload too large" } } }] });
    await expect(prepareRemoteInputs(request([{ kind: "image", sourceOutputAssetIds: ["o-x"] }]), FLOW)).rejects.toThrow();
    expect(useOutputsStore.getState().outputs[0]?.key).toBeUndefined();
    expect(host.callsOf("write_workflow_asset_metadata_file")).toEqual([]);
  });

  it("fails when no source gives bytes", async () => {
    useOutputsStore.getState().addOutput({ id: "o-y", kind: "image", name: "y.png", path: "/w/y.png" });
    host.fail("read_output_file", "Output file does not exist.");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await expect(uploadOutputAsset({ id: "o-y", kind: "image", name: "y.png", path: "/w/y.png" }, FLOW)).rejects.toThrow(
      "Input media is not available locally or remotely.",
    );
    expect(warn.mock.calls[0]?.[0]).toBe("[Assets] Failed to read local output file, trying remote URL fallback");
    await expect(uploadOutputAsset({ id: "o-z", kind: "image", name: "z.png" }, FLOW)).rejects.toThrow(
      "Output has no local media or remote fallback to upload.",
    );
  });
});

describe("verifyRemoteAvailability and task metadata", () => {
  it.each([
    ["with a file", { path: "/w/a.png" }, "local-only"],
    ["without a file", {}, "unknown"],
  ])("answers an output without keys %s as %s", async (_name, extra, status) => {
    const result = await verifyRemoteAvailability({ id: "k", kind: "image", name: "a.png", ...extra });
    expect(result).toMatchObject({ availableKeys: [], missingKeys: [], status });
  });

  it("marks held keys available, others missing, and a failed request an error", async () => {
    const output: OutputAsset = { id: "v", kind: "video", name: "c.mp4", key: "fixtures/clip.mp4", thumbnailKey: "gone/t.jpg" };
    await expect(verifyRemoteAvailability(output)).resolves.toMatchObject({
      availableKeys: ["fixtures/clip.mp4"],
      missingKeys: ["gone/t.jpg"],
      status: "missing",
    });
    await cloud.control.setKnobs({ faults: [{ path: "/assets/resolve", times: 1, reply: { status: 500, json: { error: "down" } } }] });
    await expect(verifyRemoteAvailability({ ...output, thumbnailKey: undefined })).resolves.toMatchObject({ status: "error", missingKeys: ["fixtures/clip.mp4"] });
  });

  it("recovers the provider task and model of a record, and logs a failed request", async () => {
    useOutputsStore.getState().addOutput({ id: "c", kind: "image", name: "cat.png", remoteTaskId: "task-cat" });
    const recovered = await recoverTaskMetadata({ id: "c", kind: "image", name: "cat.png", remoteTaskId: "task-cat" });
    expect(recovered).toMatchObject({ externalTaskId: "ext-cat-1", modelName: "Flux Pro", metadata: { modelName: "Flux Pro", veo3Remixable: false } });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const missing: OutputAsset = { id: "m", kind: "image", name: "m.png", remoteTaskId: "task-nobody" };
    await expect(recoverTaskMetadata(missing)).resolves.toBe(missing);
    expect(warn.mock.calls[0]?.[0]).toBe("[Assets] Failed to recover output task metadata");
  });
});

describe("the repaired document", () => {
  // The document a run wrote for its result, as the lookup reads it back: media paths absolute.
  const generated = {
    asset: {
      externalTaskId: "ext-veo-9",
      id: "o-gen",
      kind: "image",
      localFrames: { thumbnailPath: "/w/Flow/outputs/gen_thumbnail.jpg" },
      localPath: "/w/Flow/outputs/gen.png",
      mimeType: "image/png",
      name: "gen.png",
      remote: { key: "expired/gen.png", status: "available", url: "https://cdn.example/expired/gen.png", verifiedAt: "2026-01-02T03:04:05.000Z" },
      sha256: "a".repeat(64),
      sizeBytes: 4,
    },
    createdBy: { nodeId: "n1", nodeTitle: "Text to Image", taskId: "task-gen" },
    kind: "zuvi-studio.output-metadata",
    nodeId: "n1",
    nodeTitle: "Text to Image",
    request: { id: "req-1", nodeId: "n1", definition: { id: "t2i" }, variant: { id: "default" }, inputBindings: [] },
    schemaVersion: "1.0",
    task: { status: "COMPLETED", taskId: "task-gen", outputKey: "expired/gen.png" },
    taskPlan: { executorKind: "zuviTask", create: { method: "POST", path: "/ai/tasks", body: { workflow: "t2i" } } },
    writtenAt: "2026-01-02T03:04:05.000Z",
  };
  const record: OutputAsset = {
    id: "o-gen",
    kind: "image",
    name: "gen.png",
    path: "/w/Flow/outputs/gen.png",
    key: "expired/gen.png",
    remoteTaskId: "task-gen",
    remoteStatus: "missing",
  };
  const written = () => JSON.parse(String(host.lastCall("write_workflow_asset_metadata_file").wire?.content));

  beforeEach(() => {
    useOutputsStore.getState().addOutput(record);
    host.reply("read_output_file", fileBytes("gen.png", [137, 80, 78, 71], "image/png"));
    host.reply("read_project_output_metadata_for_media", (call) =>
      call.wire?.path === record.path ? { path: "/w/Flow/outputs/.zuvi/metadata/outputs/o-gen.json", name: "o-gen.json", content: JSON.stringify(generated) } : null,
    );
  });

  it("keeps how the output was made when the Outputs panel repairs it, and records the upload", async () => {
    const upload = await uploadOutputAsset(record, FLOW);
    const document = written();
    expect(host.lastCall("write_workflow_asset_metadata_file").wire).toMatchObject({ workflowPath: FLOW, name: "o-gen.json" });
    expect(document).toMatchObject({
      task: generated.task,
      taskPlan: generated.taskPlan,
      request: generated.request,
      nodeId: "n1",
      nodeTitle: "Text to Image",
      writtenAt: generated.writtenAt,
      createdBy: generated.createdBy,
      assetId: "o-gen",
      localPath: record.path,
      remote: { key: upload.key, status: "available", url: upload.url },
      sizeBytes: 4,
      asset: {
        mimeType: "image/png",
        sha256: generated.asset.sha256,
        sizeBytes: 4,
        localFrames: generated.asset.localFrames,
        remote: { key: upload.key, url: upload.url, status: "available" },
      },
    });
    expect(typeof document.repairedAt).toBe("string");
    expect(typeof document.updatedAt).toBe("string");
  });

  it("keeps the run that made the output when a later run uploads it again as its input", async () => {
    await prepareRemoteInputs(request([{ kind: "image", sourceOutputAssetIds: ["o-gen"] }]), FLOW);
    const document = written();
    expect(document.request).toEqual(generated.request);
    expect(document).toMatchObject({ task: generated.task, taskPlan: generated.taskPlan, asset: { sha256: generated.asset.sha256, mimeType: "image/png" } });
    expect(document.asset.remote.key).toMatch(/^uploads\/o-gen\//);
  });

  // Two outputs can name one media file (a copy, an import of the same bytes),
  // and the lookup answers the newest document of either.
  it.each([
    ["leaves out another output's document for the same file", "o-gen", undefined, false],
    ["leaves out another output's document, though the record was read from one of its own", "o-gen", "/w/Flow/outputs/.zuvi/metadata/outputs/o-gen.json", false],
    ["merges the document that a record listed from disk was read from", "workflow-output-1x", "/w/Flow/outputs/.zuvi/metadata/outputs/o-other.json", true],
  ])("%s", async (_case, id, metadataPath, merged) => {
    const other = { ...generated, asset: { ...generated.asset, id: "o-other" }, nodeId: "n5", request: { ...generated.request, id: "req-other" } };
    host.reply("read_project_output_metadata_for_media", { path: "/w/Flow/outputs/.zuvi/metadata/outputs/o-other.json", name: "o-other.json", content: JSON.stringify(other) });
    const own: OutputAsset = { ...record, id, ...(metadataPath === undefined ? {} : { metadataPath }) };
    useOutputsStore.getState().addOutput(own);
    const upload = await uploadOutputAsset(own, FLOW);
    expect(host.lastCall("write_workflow_asset_metadata_file").wire).toMatchObject({ name: `${own.id}.json` });
    const document = written();
    expect(document).toMatchObject({ assetId: own.id, asset: { id: own.id, remote: { key: upload.key, url: upload.url } } });
    if (merged) {
      expect(document).toMatchObject({ nodeId: "n5", request: other.request, task: other.task, asset: { sha256: other.asset.sha256 } });
    } else {
      for (const member of ["nodeId", "nodeTitle", "request", "task", "taskPlan", "writtenAt"]) expect(document).not.toHaveProperty(member);
      expect(document.asset).not.toHaveProperty("sha256");
    }
  });

  it("writes no document when the earlier one cannot be looked up, so that nothing of it is lost", async () => {
    host.fail("read_project_output_metadata_for_media", "Failed to read workflow metadata folder");
    await expect(uploadOutputAsset(record, FLOW)).rejects.toThrow("Failed to read workflow metadata folder");
    expect(host.callsOf("write_workflow_asset_metadata_file")).toEqual([]);
  });
});
