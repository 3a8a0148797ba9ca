// Writes an edited text output back to disk. A text under the workflow's
// `inputs` folder is content-addressed, so an edit becomes a new file there
// and the output moves to it; any other file is overwritten in place with a
// fresh metadata document beside it.

import { importWorkflowMedia, writeTextFile } from "../../bridge";
import { notifyProjectOutputWritten, type OutputAsset } from "../../model";
import { outputTextOf, requireActiveWorkflowPath, serializeOutputDocument, writeOutputMetadataDocument } from "../../outputs";
import { isUnderInputs, textEditPatch } from "./previewModel";
import { workflowOutputs } from "../ports";

const fileNameOf = (path: string): string => path.split(/[\\/]/).pop() ?? path;

function remoteStatusOf(output: OutputAsset): string {
  if (output.remoteStatus) return output.remoteStatus;
  return output.key || output.url ? "available" : "local-only";
}

/** The output metadata document of an edited text output. */
export function editedTextDocument(output: OutputAsset, now: string): Record<string, unknown> {
  const metadata = output.metadata ?? {};
  return {
    kind: "zuvi-studio.output-metadata",
    schemaVersion: "1.0",
    writtenAt: now,
    asset: {
      id: output.id,
      kind: "text",
      externalTaskId: output.externalTaskId,
      localPath: output.path,
      metadata,
      modelName: output.modelName,
      name: output.name,
      sizeBytes: output.sizeBytes,
      remote: { key: output.key, status: remoteStatusOf(output), url: output.url, verifiedAt: now },
    },
    createdBy: { taskId: output.remoteTaskId },
    task: {
      externalTaskId: output.externalTaskId,
      modelName: output.modelName,
      outputKey: output.key,
      outputUrl: output.url,
      resultPayload: metadata.resultPayload,
      taskId: output.remoteTaskId,
    },
  };
}

/** Puts what a write changed into the record, and drops its mark of an unwritten edit unless a newer text is on its way. */
function markWritten(outputId: string, text: string, patch: Partial<OutputAsset> = {}): void {
  const current = workflowOutputs().find(outputId);
  if (current === undefined) return;
  const settled = current.editUnwritten === true && outputTextOf(current) === text;
  const change = settled ? { ...patch, editUnwritten: undefined } : patch;
  if (Object.keys(change).length > 0) workflowOutputs().update(outputId, change);
}

/**
 * Stores a text of the output in its file, in the folder of the workflow it
 * was edited in (the active one when that is not known). Never throws: the
 * edit stays in the store whatever happens on disk.
 */
export async function persistEditedText(outputId: string, text: string, editedIn: string | null = null): Promise<void> {
  // The record as it is when the write starts, for the file's place and the document's other members.
  const output = workflowOutputs().find(outputId);
  if (output === undefined) return;
  try {
    const workflowPath = editedIn ?? (await requireActiveWorkflowPath());
    if (output.path !== undefined && isUnderInputs(output.path)) {
      const path = await importWorkflowMedia(workflowPath, output.name, null, new TextEncoder().encode(text));
      markWritten(outputId, text, { path });
      return;
    }
    if (output.path === undefined) return;
    await writeTextFile(output.path, text);
    notifyProjectOutputWritten(output.path);
    if (output.metadataPath !== undefined) {
      // The document holds what the file now holds, whichever text the record held.
      const document = editedTextDocument({ ...output, ...textEditPatch(output, text) }, new Date().toISOString());
      await writeOutputMetadataDocument(workflowPath, fileNameOf(output.metadataPath), serializeOutputDocument(document));
    }
    markWritten(outputId, text);
  } catch (error) {
    console.error("[TextPreview] Failed to persist edited text output", error);
  }
}
