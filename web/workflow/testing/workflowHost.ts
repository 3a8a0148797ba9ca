// The host a component test of the canvas or a node runs against: an open
// workflow whose media previews resolve to the file itself, with no metadata
// beside any media, and whose imports land in its "inputs" folder.

import { setActiveWorkflowPath } from "../../model";
import { useOutputsStore } from "../../outputs";
import { destinationOf, installHostMock, type HostMock } from "../../test/hostMock";

export const TEST_WORKFLOW_PATH = "/w/Flow/Flow.zvw";

export function installWorkflowHost(): HostMock {
  const host = installHostMock();
  const folder = TEST_WORKFLOW_PATH.slice(0, TEST_WORKFLOW_PATH.lastIndexOf("/"));
  host.reply("resolve_media_preview_path", (call) => call.wire?.path);
  host.reply("read_project_output_metadata_for_media", null);
  host.reply("import_workflow_bytes", (call) => {
    const [, name] = destinationOf(call, "x-workflow-import");
    return `${folder}/inputs/${name}`;
  });
  setActiveWorkflowPath(TEST_WORKFLOW_PATH);
  useOutputsStore.setState({ outputs: [], selectedOutput: null, selectedOutputId: null });
  return host;
}
