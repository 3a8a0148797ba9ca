// The gallery of outputs: this workflow's, every workflow's on this computer,
// and what the cloud service still keeps for the signed-in user.

import { useState, type DragEvent, type MouseEvent } from "react";

import { useSettingsTranslation } from "../../i18n";
import { startGraphDrag, startTimelineDrag } from "../../model";
import { WorkspacePanel } from "../../shell";
import { loadCloudOutputs, useCloudOutputsStore } from "../cloudOutputs";
import { useOutputsStore, type OutputAsset } from "../outputsStore";
import { outputsPorts } from "../ports";
import { OutputContextMenu } from "./OutputContextMenu";
import { OutputPreviewDialog } from "./OutputPreviewDialog";
import { OutputsGrid } from "./OutputsGrid";
import { OutputsHeading, type RemoteAction } from "./OutputsHeading";
import { OutputsViewBar } from "./OutputsViewBar";
import { checkRemoteOutputs, repairRemoteOutputs } from "./remoteActions";
import { isDraggableKind, type KindFilter, type OutputsView, type SortOrder } from "./shownOutputs";
import { useOutputsRefresh } from "./useOutputsRefresh";
import { useViewOutputs } from "./useViewOutputs";
import "./outputsPanel.css";

function select(output: OutputAsset): void {
  outputsPorts.current().clearClipSelection();
  useOutputsStore.getState().selectOutput(output.id, output);
}

export function OutputsPanel() {
  const [view, setView] = useState<OutputsView>("workflow");
  const [filter, setFilter] = useState<KindFilter>("all");
  const [sort, setSort] = useState<SortOrder>("newest");
  const [remoteAction, setRemoteAction] = useState<RemoteAction>(null);
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const [preview, setPreview] = useState<OutputAsset | null>(null);
  const { localRunning, refreshLocal } = useOutputsRefresh(view, filter);
  const { workflowOutputs, toRepair, shown } = useViewOutputs(view, filter, sort);
  const selectedId = useOutputsStore((state) => state.selectedOutputId);
  const cloudLoading = useCloudOutputsStore((state) => view === "cloud" && state.loading);
  const keptDays = useCloudOutputsStore((state) => state.keptDays);

  const runRemote = (action: Exclude<RemoteAction, null>, work: () => Promise<void>) => {
    if (remoteAction !== null) return;
    setRemoteAction(action);
    void work().finally(() => setRemoteAction(null));
  };

  const onMenu = (event: MouseEvent<HTMLButtonElement>, output: OutputAsset) => {
    event.preventDefault();
    select(output);
    setMenu({ id: output.id, x: event.clientX, y: event.clientY });
  };
  const onDragStart = (event: DragEvent<HTMLButtonElement>, output: OutputAsset) => {
    if (!isDraggableKind(output.kind)) {
      event.preventDefault();
      return;
    }
    select(output);
    const store = useOutputsStore.getState();
    // Drop targets look outputs up by id, so one they cannot know yet goes into the store first.
    if (view === "cloud" || !store.outputs.some((record) => record.id === output.id)) store.addOutput(output);
    startGraphDrag(event.dataTransfer, { kind: "output", outputId: output.id }, output.name, {
      element: event.currentTarget,
      clientX: event.clientX,
      clientY: event.clientY,
    });
    startTimelineDrag(event.dataTransfer, { kind: "output", outputId: output.id }, output.name);
  };

  const menuOutput = menu === null ? undefined : shown.find((output) => output.id === menu.id);

  return (
    <WorkspacePanel className="outputs-panel">
      <OutputsHeading
        view={view}
        sort={sort}
        onToggleSort={() => setSort((before) => (before === "newest" ? "oldest" : "newest"))}
        cloudLoading={cloudLoading}
        onReloadCloud={() => void loadCloudOutputs(filter)}
        localRunning={localRunning}
        onRescanLocal={refreshLocal}
        remoteAction={remoteAction}
        workflowCount={workflowOutputs.length}
        repairCount={toRepair.length}
        onCheck={() => runRemote("checking", () => checkRemoteOutputs(workflowOutputs))}
        onRepair={() => runRemote("repairing", () => repairRemoteOutputs(toRepair))}
      />
      <OutputsViewBar view={view} onView={setView} filter={filter} onFilter={setFilter} keptDays={keptDays} />
      {view === "cloud" ? <CloudError /> : null}
      <OutputsGrid
        view={view}
        filter={filter}
        sort={sort}
        shown={shown}
        selectedId={selectedId}
        onSelect={select}
        onOpen={setPreview}
        onMenu={onMenu}
        onDragStart={onDragStart}
        empty={<EmptyState view={view} filter={filter} />}
      />
      {menu !== null && menuOutput !== undefined ? (
        <OutputContextMenu output={menuOutput} x={menu.x} y={menu.y} allowDelete={view === "workflow"} onClose={() => setMenu(null)} />
      ) : null}
      {preview !== null ? <OutputPreviewDialog output={preview} onDismiss={() => setPreview(null)} /> : null}
    </WorkspacePanel>
  );
}

function CloudError() {
  const { t } = useSettingsTranslation();
  const error = useCloudOutputsStore((state) => state.error);
  if (error === null) return null;
  return (
    <p className="outputs-error" role="alert">
      {error.trim() === "" ? t("outputs.errors.cloudLoadFailed") : error}
    </p>
  );
}

function EmptyState({ view, filter }: { view: OutputsView; filter: KindFilter }) {
  const { t } = useSettingsTranslation();
  const loading = useCloudOutputsStore((state) => state.loading);
  const hasList = useCloudOutputsStore((state) => state.lists[filter] !== undefined);
  const error = useCloudOutputsStore((state) => state.error);
  if (view !== "cloud") return <p className="outputs-empty">{t("outputs.states.emptyLocal")}</p>;
  if (loading && !hasList) return <p className="outputs-empty">{t("outputs.states.loadingCloud")}</p>;
  if (loading || error !== null) return null;
  return <p className="outputs-empty">{t("outputs.states.emptyCloud")}</p>;
}
