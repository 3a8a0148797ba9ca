// @vitest-environment node
import { execFile } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { controlClient, type TaskScript } from "./control.mjs";
import { COLD_START_TIMEOUT_MS } from "./programRun";
import { prepareStorageMedia } from "./routes/storage.mjs";
import { DEMO_EMAIL, DEMO_PASSWORD, startFakeCloud, type RunningFakeCloud } from "./server.mjs";

let cloud: RunningFakeCloud;
let control: ReturnType<typeof controlClient>;
let jwt = "";

// The outputs' media are made by one FFmpeg run, here as a cold start's
// work rather than inside the case that first fetches one.
beforeAll(async () => {
  cloud = await startFakeCloud();
  control = controlClient(cloud.url);
  await prepareStorageMedia();
}, COLD_START_TIMEOUT_MS);
afterAll(async () => {
  await cloud.close();
});
beforeEach(async () => {
  await control.reset();
  const reply = await fetch(`${cloud.url}/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: DEMO_EMAIL, password: DEMO_PASSWORD }),
  });
  jwt = ((await reply.json()) as { jwt: string }).jwt;
});

type Reply = Record<string, unknown>;

async function call(method: string, path: string, body?: unknown, token: string | null = jwt): Promise<[number, Reply]> {
  const reply = await fetch(`${cloud.url}${path}`, {
    method,
    headers: { "Content-Type": "application/json", ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return [reply.status, (await reply.json()) as Reply];
}

const poll = async (id: string, prefix = "/ai/tasks/") => (await call("GET", `${prefix}${id}/status`))[1];
const words = async (id: string, count: number, prefix?: string) => {
  const seen: unknown[] = [];
  for (let i = 0; i < count; i += 1) seen.push((await poll(id, prefix)).status);
  return seen;
};
const createImage = (body: object = {}) => call("POST", "/v2/ai/images/generations", { model: "gpt-image-2", prompt: "x", ...body });

describe("generation tasks", () => {
  it("needs the bearer token on every generation path", async () => {
    for (const [method, path] of [
      ["POST", "/ai/tasks"],
      ["POST", "/v2/ai/videos/generations"],
      ["GET", "/v2/ai/tasks/task-1/status"],
      ["POST", "/ai/tasks/task-1/client-timing"],
      ["GET", "/pricing"],
    ] as const) {
      expect((await call(method, path, method === "POST" ? {} : undefined, null))[0], path).toBe(401);
    }
  });

  it("counts task ids across both families and starts again after a reset", async () => {
    expect((await call("POST", "/ai/tasks", { workflow: "t2i_general_base_nsfw_b", type: "text_to_image", imageCount: 0 }))[1]).toEqual({
      taskId: "task-1",
      status: "QUEUED",
      queuePosition: 1,
      queueTotal: 1,
    });
    expect((await createImage())[1].taskId).toBe("task-2");
    await control.reset();
    const [, fresh] = await call("POST", "/auth/login", { email: DEMO_EMAIL, password: DEMO_PASSWORD }, null);
    jwt = String(fresh.jwt);
    expect((await createImage())[1].taskId).toBe("task-1");
    expect((await call("GET", "/ai/tasks/task-2/status"))[0]).toBe(404);
  });

  it("keeps an own GPU task with images waiting for its gallery submission", async () => {
    const [, created] = await call("POST", "/ai/tasks", { workflow: "i2v_general_base_nsfw_a_input_1", type: "image_to_video", imageCount: 1 });
    expect(created).toMatchObject({ status: "WAITING_INPUT", inputKeys: ["inputs/task-1/image-1.png"] });
    expect(await words("task-1", 2)).toEqual(["WAITING_INPUT", "WAITING_INPUT"]);
    expect((await call("POST", "/ai/tasks/task-1/submit-from-gallery", { sourceKeys: "k" }))[0]).toBe(400);
    expect((await call("POST", "/ai/tasks/task-1/submit-from-gallery", { sourceKeys: ["gallery/a.png"] }))[1]).toMatchObject({ status: "QUEUED" });
    expect((await call("POST", "/ai/tasks/task-1/submit-from-gallery", { sourceKeys: ["gallery/a.png"] }))[0]).toBe(409);
    expect(await words("task-1", 3)).toEqual(["GPU_PROCESSING", "COMPLETED", "COMPLETED"]);
  });

  it("hands out media of the kind asked for, made by FFmpeg", async () => {
    const folder = await mkdtemp(join(tmpdir(), "fake-cloud-generation-"));
    try {
      await call("POST", "/ai/tasks", { workflow: "t2v_x", type: "text_to_video", imageCount: 0, prompt: "p" });
      await call("POST", "/v2/ai/audios/generations", { model: "suno", operation: "stem_split" });
      await call("POST", "/v2/ai/text/generations", { model: "grok-4.3", prompt: "hola", targetLanguage: "English" });
      const done = async (id: string) => {
        await poll(id);
        return poll(id);
      };
      const video = await done("task-1");
      expect(video).toMatchObject({ status: "COMPLETED", model: "t2v_x", requestPayload: { workflow: "t2v_x", prompt: "p" } });
      expect(video).not.toHaveProperty("externalTaskId");
      const bytes = Buffer.from(await (await fetch(String(video.outputUrl))).arrayBuffer());
      await writeFile(join(folder, "video.mp4"), bytes);
      const { stdout } = await promisify(execFile)("ffprobe", ["-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", join(folder, "video.mp4")]);
      expect(stdout.trim().split("\n")).toEqual(["h264", "aac"]);
      for (const field of ["firstFrameUrl", "lastFrameUrl", "thumbnailUrl"]) {
        const frame = await fetch(String(video[field]));
        expect([frame.status, frame.headers.get("content-type")], field).toEqual([200, "image/jpeg"]);
      }

      const stems = await done("task-2");
      expect(stems).toMatchObject({ externalTaskId: "ext-task-2", resultPayload: { metadata: { gpuGenerationMs: 1500 } } });
      expect((stems.outputs as Reply[]).map((output) => [output.portId, output.key])).toEqual([
        ["vocals", "generated/task-2/vocals.wav"],
        ["instrumental", "generated/task-2/instrumental.wav"],
      ]);

      expect(await done("task-3")).toMatchObject({ outputText: "Generated text for: hola", outputLanguage: "English" });
      expect((await fetch(`${cloud.url}/s/zuvi/generated/task-9/image.png`)).status).toBe(404);
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  });

  it.each<[string, TaskScript, readonly unknown[], Reply]>([
    [
      "statuses in order, then completion with the given outputs",
      { statuses: [{ status: "QUEUED", queuePosition: 2, queueTotal: 3 }, { status: "RUNNING", progress: 70 }], outputs: [{ kind: "image", key: "mine.png" }] },
      ["QUEUED", "RUNNING", "COMPLETED"],
      { status: "COMPLETED", outputs: [{ kind: "image", key: "mine.png" }], outputKey: "mine.png" },
    ],
    [
      "a failure",
      { statuses: [], failure: { errorCode: "GENERATION_RESOURCE_LIMIT", errorMessage: "CUDA out of memory" } },
      ["FAILED", "FAILED"],
      { status: "FAILED", errorCode: "GENERATION_RESOURCE_LIMIT", errorMessage: "CUDA out of memory" },
    ],
  ])("scripts a task: %s", async (_name, script, seen, last) => {
    await control.setKnobs({ tasks: [script] });
    await createImage();
    expect(await words("task-1", seen.length, "/v2/ai/tasks/")).toEqual(seen);
    expect(await poll("task-1", "/v2/ai/tasks/")).toMatchObject(last);
  });

  it("gives a named script to its task only, merges creation members, and holds until released", async () => {
    await control.setKnobs({ tasks: [{ id: "task-2", hold: true, statuses: [{ status: "RUNNING", progress: 10 }], creation: { queuePosition: 4, note: "x" } }] });
    expect((await createImage())[1]).toMatchObject({ taskId: "task-1", queuePosition: 1 });
    expect((await createImage())[1]).toMatchObject({ taskId: "task-2", queuePosition: 4, note: "x" });
    expect(await words("task-2", 4)).toEqual(["RUNNING", "RUNNING", "RUNNING", "RUNNING"]);
    await control.releaseTask("task-2");
    expect(await words("task-2", 1)).toEqual(["COMPLETED"]);
    await expect(control.releaseTask("task-7")).rejects.toThrow(/No task task-7/);
  });

  it("takes the client's timing into the result", async () => {
    await createImage();
    expect((await call("POST", "/ai/tasks/task-1/client-timing", { elapsedMs: "5" }))[0]).toBe(400);
    await words("task-1", 2);
    expect((await call("POST", "/ai/tasks/task-1/client-timing", { elapsedMs: 8123 }))[1]).toEqual({ taskId: "task-1", elapsedMs: 8123 });
    expect(await poll("task-1")).toMatchObject({ resultPayload: { studioNodeElapsedMs: 8123 } });
  });

  it("answers the pricing knob as it is", async () => {
    expect((await call("GET", "/pricing"))[1]).toContainEqual({ workflowName: "seedance.2_0.standard", resolution: "720p", cost: 4 });
    await control.setKnobs({ pricing: { not: "a list" } });
    expect((await call("GET", "/pricing"))[1]).toEqual({ not: "a list" });
  });
});
