import { describe, expect, it } from "vitest";

import { ApiClientError } from "./apiClient";
import { storeAuthTokens } from "./authStorage";
import { DEMO_EMAIL, useFakeCloud } from "./testing/fakeCloud";
import { availableExecutorKinds, fetchWorkerStatus, type WorkerStatus } from "./workers";

const cloud = useFakeCloud();

describe("fetchWorkerStatus", () => {
  it("asks the task service with the bearer token and answers its counts", async () => {
    const { jwt, refreshToken } = await cloud.signIn();
    storeAuthTokens({ email: DEMO_EMAIL, jwt, refreshToken });
    const workers = {
      availableByExecutorKind: { zuviTask: 0, externalImage: 2 },
      onlineByExecutorKind: { zuviTask: 1, externalImage: 2 },
      availableCount: 2,
      onlineCount: 3,
    };
    await cloud.control.setKnobs({ workers });

    expect(await fetchWorkerStatus()).toEqual(workers);
    const [call] = await cloud.control.requests({ path: "/ai/tasks/workers/status" });
    expect(call?.method).toBe("GET");
    expect(call?.headers.authorization).toBe(`Bearer ${jwt}`);
  });

  it("reads an empty reply as no workers and passes failures on", async () => {
    storeAuthTokens({ email: DEMO_EMAIL, jwt: "x", refreshToken: "y" });
    await cloud.control.setKnobs({ faults: [{ path: "/ai/tasks/workers/status", times: 1, reply: { status: 204 } }] });
    expect(await fetchWorkerStatus()).toEqual({});

    await cloud.control.setKnobs({ faults: [{ path: "/ai/tasks/workers/status", reply: { status: 503, text: "maintenance" } }] });
    const error: unknown = await fetchWorkerStatus().catch((reason: unknown) => reason);
    expect(error).toBeInstanceOf(ApiClientError);
    expect(error).toMatchObject({ status: 503, message: "maintenance" });
  });
});

describe("availableExecutorKinds", () => {
  it.each<[string, WorkerStatus | null | undefined, string[]]>([
    ["keeps the reply's key order", { availableByExecutorKind: { zuviTask: 1, externalImage: 3, externalAudio: 2 } }, ["zuviTask", "externalImage", "externalAudio"]],
    ["reads numeric texts as numbers", { availableByExecutorKind: { externalVideo: "2", zuviTask: " 1 ", externalText: "0" } }, ["externalVideo", "zuviTask"]],
    [
      "counts nothing that is not a number above zero",
      { availableByExecutorKind: { a: -1, b: "many", c: "", d: Number.NaN, e: true, f: null } as unknown as Record<string, number> },
      [],
    ],
    ["answers no kinds without the field or the status", { onlineByExecutorKind: { zuviTask: 3 } }, []],
    ["answers no kinds for no status", undefined, []],
  ])("%s", (_name, status, kinds) => {
    expect(availableExecutorKinds(status)).toEqual(kinds);
  });
});
