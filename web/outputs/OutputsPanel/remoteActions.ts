// Check and repair of the remote copies of the active workflow's outputs; the
// results are stored on the records, never raised.

import { useOutputsStore, type OutputAsset } from "../outputsStore";
import { uploadOutputAsset, verifyRemoteAvailability } from "../remoteAvailability";

const CHECK_FAILED = "Remote asset check failed.";
const REPAIR_FAILED = "Remote asset repair failed.";

function messageOf(error: unknown, fallback: string): string {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return text.trim() === "" ? fallback : text;
}

async function checkOne(output: OutputAsset): Promise<void> {
  const { updateOutput } = useOutputsStore.getState();
  try {
    const result = await verifyRemoteAvailability(output);
    updateOutput(output.id, {
      remoteCheckedAt: result.checkedAt,
      remoteMissingKeys: result.missingKeys,
      remoteStatus: result.status,
      remoteError: undefined,
    });
  } catch (error) {
    updateOutput(output.id, {
      remoteCheckedAt: new Date().toISOString(),
      remoteError: messageOf(error, CHECK_FAILED),
      remoteStatus: "error",
    });
  }
}

/** Checks every output at once. */
export async function checkRemoteOutputs(outputs: readonly OutputAsset[]): Promise<void> {
  const { updateOutput } = useOutputsStore.getState();
  await Promise.all(
    outputs.map((output) => {
      updateOutput(output.id, { remoteStatus: "checking", remoteError: undefined });
      return checkOne(output);
    }),
  );
}

const latest = (output: OutputAsset): OutputAsset =>
  useOutputsStore.getState().outputs.find((record) => record.id === output.id) ?? output;

/** Uploads one output after the other, each checked again from its latest record. */
export async function repairRemoteOutputs(outputs: readonly OutputAsset[]): Promise<void> {
  const { updateOutput } = useOutputsStore.getState();
  for (const output of outputs) {
    updateOutput(output.id, { remoteStatus: "repairing" });
    try {
      await uploadOutputAsset({ ...latest(output) });
      await checkOne(latest(output));
    } catch (error) {
      updateOutput(output.id, {
        remoteCheckedAt: new Date().toISOString(),
        remoteError: messageOf(error, REPAIR_FAILED),
        remoteStatus: "error",
      });
    }
  }
}
