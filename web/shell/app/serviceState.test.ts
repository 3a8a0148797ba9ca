// @vitest-environment node
import { describe, expect, it } from "vitest";

import { translate } from "../../i18n/i18n";
import type { WorkerStatus } from "../api/workers";
import { availableKindsOf, serviceState } from "./serviceState";

const t = translate;

describe("serviceState", () => {
  it.each<{ name: string; reply: WorkerStatus | undefined; failed: boolean; state: string; detail: string }>([
    { name: "no reply yet", reply: undefined, failed: false, state: "connecting", detail: "Connecting" },
    { name: "no reply and failed", reply: undefined, failed: true, state: "offline", detail: "The generation service is not answering." },
    {
      name: "nobody online although some are free",
      reply: { onlineCount: 0, availableCount: 3 },
      failed: false,
      state: "offline",
      detail: "GPU 0 / External 0 / 3 of 0 available",
    },
    { name: "online but none free", reply: { onlineCount: 2, availableCount: 0 }, failed: false, state: "busy", detail: "GPU 0 / External 0 / 0 of 2 available" },
    { name: "an empty reply", reply: {}, failed: false, state: "offline", detail: "GPU 0 / External 0 / 0 of 0 available" },
    {
      name: "a later failure keeps the last reply",
      reply: {
        onlineCount: 6,
        availableCount: 4,
        availableByExecutorKind: { zuviTask: 2, externalImage: 1, externalVideo: 3, externalAudio: 0, otherKind: 9 },
      },
      failed: true,
      state: "available",
      detail: "GPU 2 / External 3 / 4 of 6 available",
    },
  ])("$name: $state", ({ reply, failed, state, detail }) => {
    expect(serviceState(reply, failed, t)).toEqual({ state, detail });
  });

  it("lists the executor kinds with free workers in a stable order", () => {
    expect(availableKindsOf({ availableByExecutorKind: { zuviTask: 0, externalVideo: 2, externalImage: "1" } })).toEqual([
      "externalImage",
      "externalVideo",
    ]);
    expect(availableKindsOf(undefined)).toEqual([]);
  });
});
