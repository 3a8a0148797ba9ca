// Workflow packages the desktop tests start from, as another user would hand
// them over.
import { cpSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const FIXTURES = fileURLToPath(new URL("../../fixtures/workflow-documents", import.meta.url));

/**
 * The saved package with a picture, a clip and a timeline, copied into
 * `folder` with its document named `<name>.zvw`; answers the document's path.
 */
export function copyCompletePackage(folder, name) {
  cpSync(path.join(FIXTURES, "inputs"), path.join(folder, "inputs"), { recursive: true });
  cpSync(path.join(FIXTURES, "outputs"), path.join(folder, "outputs"), { recursive: true });
  const document = path.join(folder, `${name}.zvw`);
  cpSync(path.join(FIXTURES, "complete.zvw"), document);
  return document;
}
