// The task client against the fake cloud over loopback, with the fake's
// default task lives and the golden plans that the plan builder's own tests
// keep: what the service receives is exactly those files.

import { readFileSync } from "node:fs";
import path from "node:path";

import { beforeEach, describe, expect, it } from "vitest";

import { storeAuthTokens } from "../../shell";
import { DEMO_EMAIL, useFakeCloud } from "../../shell/api/testing/fakeCloud";
import type { TaskPlan } from "../plans";
import { createTaskClient, type TaskProgress } from "./client";
import { classifyTaskError } from "./errors";

const FOLDER = path.resolve(import.meta.dirname, "../../../tests/fixtures/task-plans");
const goldenPlan = (name: string): TaskPlan => JSON.parse(readFileSync(path.join(FOLDER, `${name}.json`), "utf8")) as TaskPlan;

const cloud = useFakeCloud();
let jwt = "";

// The service is real; only the waits between polls are left out.
const client = createTaskClient({ sleep: () => Promise.resolve() });

beforeEach(async () => {
  const tokens = await cloud.signIn();
  jwt = tokens.jwt;
  storeAuthTokens({ email: DEMO_EMAIL, jwt, refreshToken: tokens.refreshToken });
});

async function run(plan: TaskPlan) {
  const reports: TaskProgress[] = [];
  const result = await client.runTaskPlan(plan, { onProgress: (report) => reports.push(report) });
  return { result, reports, log: await cloud.control.requests() };
}

const bodyOf = (plan: TaskPlan) => JSON.parse(JSON.stringify(plan.create.body)) as unknown;

describe("the task client against the fake cloud", () => {
  it("runs the own GPU image-to-video plan with its gallery submission to completion", async () => {
    const plan = goldenPlan("zuvi-task");
    const { result, reports, log } = await run(plan);
    const status = `/ai/tasks/${encodeURIComponent("task-1")}/status`;
    expect(log.map((entry) => `${entry.method} ${entry.path}`)).toEqual([
      "GET /ai/tasks/workers/status",
      "POST /ai/tasks",
      "POST /ai/tasks/task-1/submit-from-gallery",
      `GET ${status}`,
      `GET ${status}`,
    ]);
    expect(log[1]?.body).toEqual(bodyOf(plan));
    expect(log[2]?.body).toEqual(plan.submitFromGallery?.body);
    for (const entry of log) expect(entry.headers.authorization).toBe(`Bearer ${jwt}`);
    expect(reports.map((report) => [report.remoteStatus, report.status, report.progress])).toEqual([
      ["WAITING_INPUT", "queued", 0],
      ["QUEUED", "queued", 0],
      ["GPU_PROCESSING", "processing", 40],
      ["COMPLETED", "completed", 100],
    ]);
    expect(result).toMatchObject({ taskId: "task-1", status: "COMPLETED", requestPayload: bodyOf(plan) });
    const video = await fetch(String(result.outputVideoUrl));
    expect([video.status, video.headers.get("content-type")]).toEqual([200, "video/mp4"]);
    expect(result.firstFrameKey).toBe("generated/task-1/video_first.jpg");
  });

  it("runs the provider video plan to completion without asking for workers", async () => {
    const plan = goldenPlan("external-video");
    const { result, log } = await run(plan);
    expect(log.map((entry) => `${entry.method} ${entry.path}`)).toEqual([
      `POST ${plan.create.path}`,
      "GET /v2/ai/tasks/task-1/status",
      "GET /v2/ai/tasks/task-1/status",
    ]);
    expect(log[0]?.body).toEqual(bodyOf(plan));
    for (const entry of log) expect(entry.headers.authorization).toBe(`Bearer ${jwt}`);
    expect(result).toMatchObject({ taskId: "task-1", status: "COMPLETED", externalTaskId: "ext-task-1", requestPayload: bodyOf(plan) });
    expect(result.outputs).toEqual([expect.objectContaining({ kind: "video", key: "generated/task-1/video.mp4" })]);
  });

  it("follows a task on /ai/tasks/ once its /v2 status path answers 404", async () => {
    await cloud.control.setKnobs({ faults: [{ path: "/v2/ai/tasks/task-1/status", reply: { status: 404, json: { error: "Not found" } } }] });
    const { result, log } = await run(goldenPlan("external-image"));
    expect(log.slice(1).map((entry) => entry.path)).toEqual([
      "/v2/ai/tasks/task-1/status",
      "/ai/tasks/task-1/status",
      "/ai/tasks/task-1/status",
    ]);
    expect(result).toMatchObject({ status: "COMPLETED", outputs: [expect.objectContaining({ kind: "image" })] });
  });

  it("reconnects through three 503s and completes", async () => {
    await cloud.control.setKnobs({
      faults: [{ path: "/v2/ai/tasks/task-1/status", times: 3, reply: { status: 503, json: { error: "Service busy" } } }],
    });
    const { result, reports, log } = await run(goldenPlan("external-audio"));
    expect(log.filter((entry) => entry.path === "/v2/ai/tasks/task-1/status")).toHaveLength(5);
    expect(reports.slice(1, 4).map((report) => [report.remoteStatus, report.progress])).toEqual([
      ["RECONNECTING", 20],
      ["RECONNECTING", 22],
      ["RECONNECTING", 24],
    ]);
    expect(result.status).toBe("COMPLETED");
  });

  it("answers the text of a text task, and a scripted failure with its code", async () => {
    const text = await run(goldenPlan("external-text"));
    expect(text.result).toMatchObject({ status: "COMPLETED", text: { transcript: expect.stringContaining("Generated text for: ") } });

    await cloud.control.setKnobs({ tasks: [{ failure: { errorCode: "INSUFFICIENT_CREDITS", errorMessage: "Not enough credits left." } }] });
    await expect(client.runTaskPlan(goldenPlan("external-video"))).rejects.toMatchObject({
      name: "TaskRunError",
      code: "INSUFFICIENT_CREDITS",
      taskId: "task-2",
    });
  });

  it("keeps the fake's own error texts clear of the failure patterns", async () => {
    const replies = await Promise.all(
      [
        ["GET", "/ai/tasks/task-99/status"],
        ["GET", "/v2/ai/tasks/task-99/status"],
        ["POST", "/ai/tasks", {}],
        ["POST", "/ai/tasks", { workflow: "t2i_general_base_nsfw_b", type: "painting" }],
        ["POST", "/v2/ai/images/generations", {}],
        ["POST", "/ai/tasks/task-99/submit-from-gallery", { sourceKeys: [] }],
        ["POST", "/ai/tasks/task-99/client-timing", { elapsedMs: 5 }],
        ["PUT", "/pricing"],
      ].map(async ([method, path, body]) => {
        const reply = await fetch(`${cloud.url}${String(path)}`, {
          method: String(method),
          headers: { Authorization: `Bearer ${jwt}`, "Content-Type": "application/json" },
          body: body === undefined ? undefined : JSON.stringify(body),
        });
        return [reply.status, ((await reply.json()) as { error: string }).error] as const;
      }),
    );
    for (const [status, error] of replies) {
      expect(status, error).toBeGreaterThanOrEqual(400);
      expect(classifyTaskError(error, "GENERATION_FAILED", "default"), error).toEqual({ code: "GENERATION_FAILED", message: "default" });
    }
  });
});
