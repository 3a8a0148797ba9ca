// The signed-in user's media kept by the service: the cached outputs list and
// how long they are kept.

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

export const assetRoutes = [
  { method: "GET", path: "/assets/cache", auth: true, handle: cachedOutputs },
  { method: "GET", path: "/user/output-retention", auth: true, handle: outputRetention },
];
