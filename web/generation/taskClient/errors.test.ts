import { describe, expect, it } from "vitest";

import { ApiClientError } from "../../shell";
import {
  TASK_ERROR_CODES,
  TASK_ERROR_MESSAGES,
  TaskRunError,
  classifyTaskError,
  toTaskRunError,
  validTaskErrorCode,
  type TaskErrorCode,
} from "./errors";

const DEFAULT = { code: "EXTERNAL_GENERATION_FAILED", message: "the default" } as const;
const classify = (text: string | null | undefined) => classifyTaskError(text, DEFAULT.code, DEFAULT.message);

describe("classifyTaskError", () => {
  it.each<[string, string | null | undefined, TaskErrorCode]>([
    ["1 credits", "Your credit BALANCE is too low", "INSUFFICIENT_CREDITS"],
    ["1 before 2", "quota exceeded: too many requests", "INSUFFICIENT_CREDITS"],
    ["2 rate limit", "HTTP 429 from upstream", "PROVIDER_RATE_LIMITED"],
    ["2 throttling", "Request throttled upstream", "PROVIDER_RATE_LIMITED"],
    ["3 remix source", "Veo3 source task expired", "VEO3_SOURCE_TASK_UNAVAILABLE"],
    ["3 the task does not exist, in Chinese", "错误：任务不存在", "VEO3_SOURCE_TASK_UNAVAILABLE"],
    ["3 before 8", "remix of source timed out", "VEO3_SOURCE_TASK_UNAVAILABLE"],
    ["4 auth", "Invalid API key supplied", "PROVIDER_AUTH_FAILED"],
    ["4 auth by status", "upstream said 403", "PROVIDER_AUTH_FAILED"],
    ["5 resources", "CUDA out of memory", "GENERATION_RESOURCE_LIMIT"],
    ["6 provider time-out", "External model deadline exceeded", "PROVIDER_TIMEOUT"],
    ["7 provider failure", "TASK_FAILED: bad input", "PROVIDER_TASK_FAILED"],
    ["8 time-out", "The job timed out", "GENERATION_TIMEOUT"],
    ["9 engine", "ComfyUI went away", "GENERATION_ENGINE_UNAVAILABLE"],
    ["9 a host and port", "connect ECONNREFUSED 10.0.0.5:8188", "GENERATION_ENGINE_UNAVAILABLE"],
    ["9 port inside a word", "see the support page", "GENERATION_ENGINE_UNAVAILABLE"],
  ])("pattern %s", (_name, text, code) => {
    expect(classify(text)).toEqual({ code, message: TASK_ERROR_MESSAGES[code] });
  });

  it.each([
    ["3 with only its first expression", "veo3 clip too long"],
    ["3 with only its second expression", "the source image is blurry"],
    ["6 with only its first expression", "provider refused the prompt"],
    ["429 inside a longer number", "job 14290 rejected"],
    ["no text", null],
    ["empty text", ""],
    ["a text no pattern knows", "prompt rejected by the safety filter"],
  ])("%s keeps the defaults", (_name, text) => {
    expect(classify(text)).toEqual(DEFAULT);
  });

  it("has a message people can read for every code", () => {
    // The key set is also held by the type; the texts are not: a blank one
    // would show an empty failure on the node.
    expect(Object.keys(TASK_ERROR_MESSAGES).sort()).toEqual([...TASK_ERROR_CODES].sort());
    for (const code of TASK_ERROR_CODES) expect(TASK_ERROR_MESSAGES[code].trim(), code).not.toBe("");
  });
});

describe("validTaskErrorCode", () => {
  it.each<[unknown, TaskErrorCode]>([
    [" INSUFFICIENT_CREDITS ", "INSUFFICIENT_CREDITS"],
    ["DISK_SPACE_LOW", "DISK_SPACE_LOW"],
    ["insufficient_credits", "NODE_EXECUTION_FAILED"],
    ["LOCAL_TEXT_EXECUTION_FAILED", "NODE_EXECUTION_FAILED"],
    ["toString", "NODE_EXECUTION_FAILED"],
    [42, "NODE_EXECUTION_FAILED"],
    [undefined, "NODE_EXECUTION_FAILED"],
  ])("%j", (code, expected) => {
    expect(validTaskErrorCode(code, "NODE_EXECUTION_FAILED")).toBe(expected);
  });
});

describe("toTaskRunError", () => {
  it("gives a TaskRunError its task id once, and otherwise leaves it alone", () => {
    const bare = new TaskRunError({ code: "GENERATION_TIMEOUT", message: "m", rawMessage: "r" });
    expect(toTaskRunError(bare)).toBe(bare);
    const withId = toTaskRunError(bare, { taskId: "task-9" });
    expect(withId).toBeInstanceOf(TaskRunError);
    expect(withId).toMatchObject({ code: "GENERATION_TIMEOUT", message: "m", rawMessage: "r", taskId: "task-9" });
    expect(toTaskRunError(withId, { taskId: "task-10" })).toBe(withId);
  });

  it.each<[string, unknown, object, object]>([
    [
      "a client error whose body names an unknown code is a generation failure, unclassified",
      new ApiClientError("quota exceeded on worker localhost:8188", 400, { errorCode: "WHATEVER", error: "quota exceeded on worker localhost:8188" }),
      { taskId: "task-3" },
      { code: "GENERATION_FAILED", message: "quota exceeded on worker localhost:8188", rawMessage: "quota exceeded on worker localhost:8188", taskId: "task-3" },
    ],
    [
      "a client error whose body names a known code keeps it",
      new ApiClientError("Not enough credits left", 402, { errorCode: "INSUFFICIENT_CREDITS" }),
      {},
      { code: "INSUFFICIENT_CREDITS", message: "Not enough credits left" },
    ],
    [
      "a client error without a code is classified",
      new ApiClientError("Request timed out. Please try again.", 408),
      { defaultCode: "NODE_EXECUTION_FAILED", defaultMessage: "Node execution failed. Please try again." },
      { code: "GENERATION_TIMEOUT", message: "Generation timed out. Please try again.", rawMessage: "Request timed out. Please try again." },
    ],
    [
      "a plain error no pattern knows takes the given defaults",
      new Error("ZUVI task creation did not return taskId."),
      { defaultCode: "NODE_EXECUTION_FAILED", defaultMessage: "Node execution failed. Please try again." },
      { code: "NODE_EXECUTION_FAILED", message: "Node execution failed. Please try again.", rawMessage: "ZUVI task creation did not return taskId." },
    ],
    [
      "a string is its own text",
      "Too many requests",
      {},
      { code: "PROVIDER_RATE_LIMITED", message: "Generation service is busy. Please try again later.", rawMessage: "Too many requests" },
    ],
    ["anything else has no text and takes the general default", { reason: 42 }, {}, { code: "GENERATION_FAILED", message: "Generation failed. Please try again." }],
  ])("%s", (_name, error, options, expected) => {
    const converted = toTaskRunError(error, options);
    expect(converted).toBeInstanceOf(TaskRunError);
    expect(converted).toMatchObject({ name: "TaskRunError", ...expected });
  });

  it("leaves rawMessage out when there was no text", () => {
    expect(toTaskRunError(null)).not.toHaveProperty("rawMessage");
  });
});
