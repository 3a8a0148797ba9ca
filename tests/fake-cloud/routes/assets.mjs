// The signed-in user's media kept by the service: the cached outputs list,
// how long they are kept, whether a key is still held, uploads, and the
// status records of finished tasks.

import { createdTaskStatus } from "./generation.mjs";
import { storageHas, storageUrl } from "./storage.mjs";

const INTERNAL = "http://minio.internal:9000/zuvi";

/** The demo account's cloud items, in the service's order (newest first). */
export function demoCloudItems() {
  return [
    {
      id: "asset-cat",
      key: "fixtures/cat.png",
      kind: "image",
      url: `${INTERNAL}/fixtures/cat.png?X-Amz-Signature=1`,
      name: "cat.png",
      source: "generated",
      lastModified: "2026-12-01T10:00:00.000Z",
      sizeBytes: 2048,
      taskId: "task-cat",
      modelName: " flux-pro ",
      requestPayload: { prompt: "a cat", model: "flux-pro" },
    },
    {
      key: "fixtures/poster.png",
      kind: "image",
      url: `${INTERNAL}/fixtures/poster.png`,
      source: "uploaded",
      lastModified: "2026-11-30T09:00:00.000Z",
    },
    {
      id: "asset-clip",
      key: "fixtures/clip.mp4",
      kind: "video",
      url: "http://minio.internal:9100/zuvi/fixtures/clip.mp4",
      thumbnailKey: "fixtures/clip_first.jpg",
      firstFrameUrl: `${INTERNAL}/fixtures/clip_first.jpg`,
      modelName: "veo3.1-fast",
      requestPayload: { model: "veo3.1-fast", veoMode: " generate ", official_fallback: true, prompt: "walk" },
      resultPayload: { studioNodeElapsedMs: 81000, metadata: { gpuGenerationMs: 60000 } },
    },
    {
      id: "asset-song",
      key: "fixtures/tone.wav",
      kind: "audio",
      url: `${INTERNAL}/fixtures/tone.wav`,
      resultPayload: {
        data: { data: [{ title: "Tone", tags: "calm", lyrics: "[00:01.00]First\n[00:03.50]Second", duration: 0.5 }] },
      },
    },
    { key: "shared/one.png", kind: "image", url: "https://cdn.example/one.png" },
    { key: "shared/one.png", kind: "image", url: "https://cdn.example/one-again.png" },
    { key: "docs/readme.pdf", kind: "document", url: `${INTERNAL}/docs/readme.pdf` },
    { key: "fixtures/nokind.png", url: `${INTERNAL}/fixtures/nokind.png` },
    { kind: "image", url: `${INTERNAL}/fixtures/nokey.png` },
    { key: "fixtures/nourl.png", kind: "image", url: "  " },
  ];
}

function cachedOutputs({ query }) {
  const kind = query.get("kind") ?? "all";
  const limit = Number(query.get("limit") ?? "180");
  const items = demoCloudItems().filter((item) => kind === "all" || item.kind === kind);
  return { status: 200, json: { items: items.slice(0, Number.isFinite(limit) ? limit : items.length) } };
}

function outputRetention() {
  return { status: 200, json: { days: 30 } };
}

const siteOf = (headers) => `http://${headers.host}`;

function resolveKey({ json, headers, state }) {
  const key = typeof json?.key === "string" ? json.key.trim().replace(/^\/+/, "") : "";
  if (key === "") return { status: 400, json: { error: "key is required" } };
  if (!storageHas(state, key)) return { status: 200, json: { available: false } };
  return { status: 200, json: { available: true, key, url: storageUrl(siteOf(headers), key) } };
}

const UPLOAD_KINDS = new Set(["image", "video", "audio", "text"]);

async function upload({ query, headers, rawBody, state }) {
  const assetId = query.get("assetId") ?? "";
  const kind = query.get("kind") ?? "";
  if (assetId === "" || !UPLOAD_KINDS.has(kind)) return { status: 400, json: { error: "assetId and a media kind are required" } };
  let form;
  try {
    // The platform's own multipart reader, so the fake reads forms as strictly as a real server would.
    form = await new Request("http://upload.local/", { method: "POST", headers: { "content-type": String(headers["content-type"] ?? "") }, body: rawBody }).formData();
  } catch {
    return { status: 400, json: { error: "Expected a multipart form" } };
  }
  const file = form.get("file");
  if (!(file instanceof Blob) || [...form.keys()].length !== 1) return { status: 400, json: { error: "Expected one form field named file" } };
  const bytes = new Uint8Array(await file.arrayBuffer());
  const name = (file.name || "upload").replace(/[^A-Za-z0-9._-]+/g, "_");
  const key = `uploads/${assetId.replace(/[^A-Za-z0-9_-]+/g, "-")}/${state.nextUploadSerial()}-${name}`;
  state.uploads.set(key, { bytes, contentType: file.type || "application/octet-stream" });
  return {
    status: 200,
    json: { key, url: storageUrl(siteOf(headers), key), uploadedAt: new Date().toISOString(), sizeBytes: bytes.length },
  };
}

/** Status records of finished tasks that outputs may point back to. */
export const DEMO_TASKS = {
  "task-cat": { taskId: "task-cat", status: "COMPLETED", model: "flux-pro", modelName: "Flux Pro", externalTaskId: "ext-cat-1", requestPayload: { prompt: "a cat", model: "flux-pro" } },
  "task-veo": { taskId: "task-veo", status: "COMPLETED", modelName: " veo3.1-quality ", externalTaskId: "ext-veo-9", requestPayload: { veoMode: " generate ", official_fallback: true } },
};

/** Tasks created since the last reset first, then the records of finished ones. */
function taskStatus({ params, state }) {
  const created = createdTaskStatus(state, params.id);
  if (created !== null) return { status: 200, json: created };
  const task = DEMO_TASKS[params.id];
  return task === undefined || !Object.hasOwn(DEMO_TASKS, params.id) ? { status: 404, json: { error: "Task not found" } } : { status: 200, json: task };
}

export const assetRoutes = [
  { method: "POST", path: "/assets/resolve", auth: true, handle: resolveKey },
  { method: "POST", path: "/assets/upload", auth: true, handle: upload },
  // Listed after the worker status, whose path this pattern also matches.
  { method: "GET", path: "/ai/tasks/:id/status", auth: true, handle: taskStatus },
  { method: "GET", path: "/assets/cache", auth: true, handle: cachedOutputs },
  { method: "GET", path: "/user/output-retention", auth: true, handle: outputRetention },
];
