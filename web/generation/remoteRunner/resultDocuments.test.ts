// The metadata document written beside each result, byte for byte, from the
// status reply as the service sends it: the reply goes through the task
// client and the output records into the stored document. The documents are
// read back by older and newer builds alike, so their text is pinned by
// fixtures, not rebuilt from the code under test.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { WORKFLOW_OUTPUT_HEADER, type DownloadedMedia, type ProjectFileEntry } from "../../bridge";
import { outputAssetsFromRemoteTask, persistGeneratedOutput, useOutputsStore, type OutputRunContext } from "../../outputs";
import { apiRequest } from "../../shell";
import { destinationOf, installHostMock, type HostMock, type RecordedCall } from "../../test/hostMock";
import { createTaskClient } from "../taskClient";
import replies from "./fixtures/replies.json";

vi.mock("../../shell/api/apiClient", async (importOriginal) => ({
  ...(await importOriginal<Record<string, unknown>>()),
  apiRequest: vi.fn(),
}));

const FLOW = "/w/Flow/Flow.zvw";
const OUTPUTS = "/w/Flow/outputs";
const POLLED_ID = "polled-7";
const NOW = new Date("2026-01-31T09:08:07.123Z");
const initialOutputs = useOutputsStore.getState();
let host: HostMock;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  useOutputsStore.setState(initialOutputs, true);
  host = installHostMock({ config: { apiBase: "http://127.0.0.1:8123/api" } });
  host.reply("resolve_media_preview_path", (call) => call.wire?.path);
  host.reply("download_output_media", (call: RecordedCall): DownloadedMedia => {
    const name = String(call.wire?.name);
    const url = String(call.wire?.url);
    return {
      file: { path: `${OUTPUTS}/${name}`, name, kind: String(call.wire?.kind), sizeBytes: 1000 + url.length },
      mimeType: url.includes(".mp4") ? "video/mp4" : url.includes(".mp3") ? "audio/mpeg" : "image/png",
      sha256: "cd".repeat(32),
    };
  });
  host.reply("write_workflow_output_binary_file", (call): ProjectFileEntry => {
    const [, name] = destinationOf(call, WORKFLOW_OUTPUT_HEADER);
    return { path: `${OUTPUTS}/${name}`, name, kind: "text", sizeBytes: call.body?.length ?? 0 };
  });
  host.reply("write_workflow_asset_metadata_file", (call): ProjectFileEntry => ({
    path: `${OUTPUTS}/.zuvi/metadata/outputs/${String(call.wire?.name)}`,
    name: String(call.wire?.name),
    kind: "document",
    sizeBytes: String(call.wire?.content).length,
  }));
});

afterEach(() => {
  vi.useRealTimers();
  vi.mocked(apiRequest).mockReset();
});

type ReplyName = keyof typeof replies;

/** Follows the task to the reply given, then stores every result as a finished run does. */
async function documentsOf(name: ReplyName): Promise<string> {
  vi.mocked(apiRequest).mockImplementation((path: string) =>
    path === `/ai/tasks/${POLLED_ID}/status` ? Promise.resolve(structuredClone(replies[name])) : Promise.reject(new Error(path)),
  );
  const finished = await createTaskClient({ sleep: () => Promise.resolve() }).syncRemoteTask(POLLED_ID, "zuviTask");
  const context: OutputRunContext = {
    nodeId: "node-1",
    nodeTitle: "Scene One",
    kind: "image",
    workflowPath: FLOW,
    executionRequest: { id: "req-1", nodeId: "node-1", definition: { id: "gen" }, variant: null },
    apiTaskPlan: { executorKind: "zuviTask", create: { method: "POST", path: "/ai/tasks", body: { model: "plan-model" } } },
    remoteTask: finished,
  };
  const records = outputAssetsFromRemoteTask(context);
  const settled = await Promise.allSettled(records.map((record) => persistGeneratedOutput(record, context)));
  const written = new Map(
    host.callsOf("write_workflow_asset_metadata_file").map((call) => [String(call.wire?.name), String(call.wire?.content)]),
  );
  // One section per record, in record order: its document, or why none was written.
  return records
    .map((record, index) => {
      const outcome = settled[index];
      const body =
        outcome?.status === "rejected" ? `failed: ${(outcome.reason as Error).message}` : (written.get(`${record.id}.json`) ?? "missing");
      return `=== ${record.id}.json\n${body}\n`;
    })
    .join("");
}

describe("the metadata document of a finished run", () => {
  it.each(Object.keys(replies) as ReplyName[])("keeps its text for the %s reply", async (name) => {
    await expect(await documentsOf(name)).toMatchFileSnapshot(`./fixtures/documents/${name}.txt`);
  });
});
