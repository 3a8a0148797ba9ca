// The Inspector: the details of what the user selected last. An output
// outranks a timeline clip, which outranks a graph node; selecting on the
// canvas clears the other two, so the node card comes back.

import { taskLogLiveList } from "../../generation";
import { useSettingsTranslation } from "../../i18n";
import type { OutputAsset } from "../../model";
import { OutputDetailsCard, useOutputsStore } from "../../outputs";
import { WorkspacePanel } from "../../shell";
import { useTimelineStore } from "../../timeline";
import { useSelectedNode, useWorkflowGraphStore } from "../graphStore";
import { NodeCard } from "./NodeCard";
import { timelineSelectionCard } from "./timelineCards";
import "./inspector.css";

// The output card's total time also reads the runs of this session's log.
const runLog = taskLogLiveList();

/** The selected output's card, which also searches the open graph's runs for the output's run. */
function OutputCard({ output }: { output: OutputAsset }) {
  const nodes = useWorkflowGraphStore((state) => state.nodes);
  return <OutputDetailsCard output={output} runLog={runLog} nodes={nodes} />;
}

function InspectorCard() {
  const { t } = useSettingsTranslation();
  const selectedOutput = useOutputsStore((state) => state.selectedOutput);
  const timeline = useTimelineStore((state) => state.timeline);
  const selectedClipId = useTimelineStore((state) => state.selectedClipId);
  const node = useSelectedNode();
  if (selectedOutput !== null) return <OutputCard output={selectedOutput} />;
  const clipCard = timelineSelectionCard(timeline, selectedClipId);
  if (clipCard !== null) return clipCard;
  // Keyed by node, so that a copy in progress or a half-typed value never carries over to another node.
  if (node !== null) return <NodeCard key={node.id} node={node} />;
  return <p className="inspector-empty">{t("inspector.empty.noNode")}</p>;
}

export function InspectorPanel() {
  return (
    <WorkspacePanel className="inspector-panel">
      <div className="inspector-scroll">
        <InspectorCard />
      </div>
    </WorkspacePanel>
  );
}
