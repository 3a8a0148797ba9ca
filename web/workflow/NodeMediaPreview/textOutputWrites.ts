// The page's one set of text-output writes: the boxes hand their edits to
// it, the window's close waits for it through the workspace session service,
// and a restored session hands it the edits that never reached their files.

import { outputTextOf } from "../../outputs";
import { referencedAssetIds, type WorkspaceSession } from "../../session";
import { createEditedTextWrites, type EditedTextWrites } from "./editedTextWrites";
import { persistEditedText } from "./persistEditedText";
import { workflowOutputs } from "../ports";

export const textOutputWrites: EditedTextWrites = createEditedTextWrites(persistEditedText);

const workflowPathOf = (workflow: WorkspaceSession["workflows"][number]): string | null => {
  if (typeof workflow.path === "string" && workflow.path !== "") return workflow.path;
  return typeof workflow.storagePath === "string" && workflow.storagePath !== "" ? workflow.storagePath : null;
};

/**
 * Writes, at once, every text a restored session marks as not yet on its
 * file, into the folder of the workflow that refers to it. An output of a
 * workflow with no folder keeps its mark until its next edit.
 */
export function writeRestoredTextEdits(session: WorkspaceSession, writes: EditedTextWrites = textOutputWrites): Promise<void> {
  const started: Promise<void>[] = [];
  for (const workflow of session.workflows) {
    const workflowPath = workflowPathOf(workflow);
    if (workflowPath === null) continue;
    for (const id of referencedAssetIds([workflow])) {
      const record = workflowOutputs().find(id);
      const text = record?.editUnwritten === true ? outputTextOf(record) : undefined;
      if (text === undefined || writes.isPending(id)) continue;
      writes.edit(id, text, workflowPath);
      started.push(writes.flush(id));
    }
  }
  return Promise.all(started).then(() => undefined);
}
