// The gallery of outputs: this workflow's, every workflow's on this computer,
// and what the cloud service still keeps for the signed-in user.

import {
  ArrowDownWideNarrow,
  ArrowUpNarrowWide,
  Cloud,
  FolderOpen,
  HardDrive,
  RefreshCw,
  Wrench,
  type LucideIcon,
} from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent } from "react";

import { workflowOutputsFolder } from "../../bridge";
import { useSettingsTranslation } from "../../i18n";
import { startGraphDrag, startTimelineDrag, useActiveWorkflowPath } from "../../model";
import { WorkspacePanel, useSettingsStore } from "../../shell";
import { loadCloudOutputs, useCloudOutputsStore } from "../cloudOutputs";
import { refreshLocalOutputs, useLocalOutputsStore, withLocalCopy } from "../localOutputs";
import {
  CLOUD_OUTPUT_CACHE_CHANGED_EVENT,
  PROJECT_OUTPUT_WRITTEN_EVENT,
  refreshWorkflowOutputs,
  useOutputsStore,
  type OutputAsset,
} from "../outputsStore";
import { outputsPorts } from "../ports";
import { OutputContextMenu } from "./OutputContextMenu";
import { OutputPreviewDialog } from "./OutputPreviewDialog";
import { OutputTileContent, type FailedUrlMemory } from "./OutputTileFace";
import { checkRemoteOutputs, repairRemoteOutputs } from "./remoteActions";
import {
  isDraggableKind,
  outputsToRepair,
  shownOutputs,
  workflowViewOutputs,
  type KindFilter,
  type OutputsView,
  type SortOrder,
} from "./shownOutputs";
import { bindSmoothWheel } from "./smoothWheel";
import { useTileWindow } from "./tileWindow";
import "./outputsPanel.css";

const VIEWS: readonly { id: OutputsView; icon: LucideIcon }[] = [
  { id: "workflow", icon: FolderOpen },
  { id: "local", icon: HardDrive },
  { id: "cloud", icon: Cloud },
];

const FILTERS: readonly { id: KindFilter; key: "all" | "images" | "video" | "audio" | "text" }[] = [
  { id: "all", key: "all" },
  { id: "image", key: "images" },
  { id: "video", key: "video" },
  { id: "audio", key: "audio" },
  { id: "text", key: "text" },
];

function refreshAll(): void {
  refreshWorkflowOutputs().catch((error: unknown) => console.error("[Outputs] Failed to refresh workflow outputs", error));
}

function useLocalRefresh(): [boolean, () => void] {
  const [running, setRunning] = useState(false);
  const refresh = useCallback(() => {
    setRunning(true);
    refreshLocalOutputs()
      .catch((error: unknown) => console.error("[Outputs] Failed to list local outputs", error))
      .finally(() => setRunning(false));
  }, []);
  return [running, refresh];
}

type RemoteAction = "checking" | "repairing" | null;

export function OutputsPanel() {
  const { t } = useSettingsTranslation();
  const [view, setView] = useState<OutputsView>("workflow");
  const [filter, setFilter] = useState<KindFilter>("all");
  const [sort, setSort] = useState<SortOrder>("newest");
  const [remoteAction, setRemoteAction] = useState<RemoteAction>(null);
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const [preview, setPreview] = useState<OutputAsset | null>(null);
  const activePath = useActiveWorkflowPath();
  const [localRunning, refreshLocal] = useLocalRefresh();
  const fit = useSettingsStore((state) => state.fitOutputThumbnails);

  const outputs = useOutputsStore((state) => state.outputs);
  const localIds = useOutputsStore((state) => state.localOutputIds);
  const selectedId = useOutputsStore((state) => state.selectedOutputId);
  const local = useLocalOutputsStore((state) => state.local);
  const byKey = useLocalOutputsStore((state) => state.byKey);
  const cloud = useCloudOutputsStore();

  const workflowOutputs = useMemo(() => workflowViewOutputs(outputs, localIds), [outputs, localIds]);
  const cloudOutputs = useMemo(
    () => (cloud.lists[filter]?.items ?? []).map((output) => withLocalCopy(output, byKey)),
    [cloud.lists, filter, byKey],
  );
  const viewOutputs = view === "workflow" ? workflowOutputs : view === "local" ? local : cloudOutputs;
  const shown = useMemo(() => shownOutputs(viewOutputs, filter, sort), [viewOutputs, filter, sort]);
  const toRepair = useMemo(() => outputsToRepair(workflowOutputs), [workflowOutputs]);

  useEffect(() => {
    refreshAll();
    refreshLocal();
  }, [activePath, refreshLocal]);
  useEffect(() => {
    const onWritten = () => {
      refreshAll();
      refreshLocal();
    };
    window.addEventListener(PROJECT_OUTPUT_WRITTEN_EVENT, onWritten);
    return () => window.removeEventListener(PROJECT_OUTPUT_WRITTEN_EVENT, onWritten);
  }, [refreshLocal]);
  useEffect(() => {
    if (view !== "cloud") return undefined;
    const load = () => void loadCloudOutputs(filter);
    load();
    window.addEventListener(CLOUD_OUTPUT_CACHE_CHANGED_EVENT, load);
    window.addEventListener("online", load);
    return () => {
      window.removeEventListener(CLOUD_OUTPUT_CACHE_CHANGED_EVENT, load);
      window.removeEventListener("online", load);
    };
  }, [view, filter]);

  const grid = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = grid.current;
    return element === null ? undefined : bindSmoothWheel(element);
  }, [view, filter, sort]);
  const tiles = useMemo(() => withOccurrences(shown), [shown]);
  const { window: rows, onScroll } = useTileWindow(grid, tiles.length);
  // Tiles unmount when they leave the view; what failed to show is kept here so it is not asked for again.
  const failedUrls = useRef<FailedUrlMemory>(new Map());

  const runRemote = (action: Exclude<RemoteAction, null>, work: () => Promise<void>) => {
    if (remoteAction !== null) return;
    setRemoteAction(action);
    void work().finally(() => setRemoteAction(null));
  };

  const select = (output: OutputAsset) => {
    outputsPorts.current().clearClipSelection();
    useOutputsStore.getState().selectOutput(output.id, output);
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
  const loadingCloud = view === "cloud" && cloud.loading;

  return (
    <WorkspacePanel className="outputs-panel">
      <header className="outputs-heading">
        <h2 className="outputs-title">{t("outputs.title")}</h2>
        <div className="outputs-heading-actions">
          {view === "cloud" ? (
            <RefreshButton
              busy={loadingCloud}
              label={t("outputs.actions.refreshCloudAssets")}
              onClick={() => void loadCloudOutputs(filter)}
            />
          ) : null}
          {view === "local" ? (
            <RefreshButton busy={localRunning} label={t("outputs.actions.refreshLocalOutputs")} onClick={refreshLocal} />
          ) : null}
          {view === "workflow" ? (
            <>
              <button
                type="button"
                className="outputs-heading-button"
                aria-label={t("outputs.actions.checkRemoteAssets")}
                title={t("outputs.actions.checkRemoteAssetsTitle")}
                disabled={remoteAction !== null || workflowOutputs.length === 0}
                onClick={() => runRemote("checking", () => checkRemoteOutputs(workflowOutputs))}
              >
                <RefreshCw size={13} aria-hidden="true" className={remoteAction === "checking" ? "spinning" : undefined} />
                <span>{remoteAction === "checking" ? t("outputs.actions.checking") : t("outputs.actions.check")}</span>
              </button>
              <button
                type="button"
                className="outputs-heading-button"
                aria-label={t("outputs.actions.repairRemoteAssets")}
                title={toRepair.length > 0 ? t("outputs.actions.repairCount", { count: toRepair.length }) : t("outputs.actions.noRepair")}
                disabled={remoteAction !== null || toRepair.length === 0}
                onClick={() => runRemote("repairing", () => repairRemoteOutputs(toRepair))}
              >
                <Wrench size={13} aria-hidden="true" />
                <span>{remoteAction === "repairing" ? t("outputs.actions.repairing") : t("outputs.actions.repair")}</span>
              </button>
            </>
          ) : null}
          <button
            type="button"
            className="outputs-heading-button"
            aria-label={sort === "newest" ? t("outputs.sort.newestAria") : t("outputs.sort.oldestAria")}
            title={sort === "newest" ? t("outputs.sort.newestTitle") : t("outputs.sort.oldestTitle")}
            onClick={() => setSort((before) => (before === "newest" ? "oldest" : "newest"))}
          >
            {sort === "newest" ? <ArrowDownWideNarrow size={13} aria-hidden="true" /> : <ArrowUpNarrowWide size={13} aria-hidden="true" />}
            <span>{sort === "newest" ? t("outputs.sort.newest") : t("outputs.sort.oldest")}</span>
          </button>
        </div>
      </header>
      <div className="outputs-views" role="tablist">
        {VIEWS.map(({ id, icon: Icon }) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={view === id}
            className={view === id ? "outputs-view active" : "outputs-view"}
            onClick={() => setView(id)}
          >
            <Icon size={13} aria-hidden="true" />
            <span>{t(`outputs.views.${id}`)}</span>
          </button>
        ))}
      </div>
      <ViewNote view={view} activePath={activePath} keptDays={cloud.keptDays} />
      <div className="outputs-filters" role="group">
        {FILTERS.map(({ id, key }) => (
          <button
            key={id}
            type="button"
            aria-pressed={filter === id}
            className={filter === id ? "outputs-filter active" : "outputs-filter"}
            onClick={() => setFilter(id)}
          >
            {t(`outputs.filters.${key}`)}
          </button>
        ))}
      </div>
      {view === "cloud" && cloud.error !== null ? (
        <p className="outputs-error" role="alert">
          {cloud.error.trim() === "" ? t("outputs.errors.cloudLoadFailed") : cloud.error}
        </p>
      ) : null}
      <div
        ref={grid}
        className={`outputs-grid ${fit ? "fit-contain" : "fit-cover"}`}
        data-output-count={tiles.length}
        onScroll={onScroll}
      >
        {tiles.length > 0 ? (
          <div
            className="outputs-grid-rows"
            style={{
              height: rows.height,
              paddingTop: rows.offset,
              gridTemplateColumns: `repeat(${rows.columns}, minmax(0, 1fr))`,
              gridAutoRows: rows.rowHeight,
            }}
          >
            {tiles.slice(rows.start, rows.end).map(({ output, key }) => (
              <OutputTile
                key={key}
                output={output}
                view={view}
                onThisComputerText={t("outputs.states.onThisComputer")}
                selected={output.id === selectedId}
                failedUrls={failedUrls.current}
                onSelect={select}
                onOpen={setPreview}
                onMenu={(event) => {
                  event.preventDefault();
                  select(output);
                  setMenu({ id: output.id, x: event.clientX, y: event.clientY });
                }}
                onDragStart={onDragStart}
              />
            ))}
          </div>
        ) : (
          <EmptyState view={view} loading={loadingCloud} hasList={cloud.lists[filter] !== undefined} error={cloud.error} />
        )}
      </div>
      {menu !== null && menuOutput !== undefined ? (
        <OutputContextMenu output={menuOutput} x={menu.x} y={menu.y} allowDelete={view === "workflow"} onClose={() => setMenu(null)} />
      ) : null}
      {preview !== null ? <OutputPreviewDialog output={preview} onDismiss={() => setPreview(null)} /> : null}
    </WorkspacePanel>
  );
}

// The cloud may list one medium twice; each listing still needs its own key.
function withOccurrences(outputs: readonly OutputAsset[]): { output: OutputAsset; key: string }[] {
  const seen = new Map<string, number>();
  return outputs.map((output) => {
    const count = seen.get(output.id) ?? 0;
    seen.set(output.id, count + 1);
    return { output, key: count === 0 ? output.id : `${output.id}#${count}` };
  });
}

function RefreshButton({ busy, label, onClick }: { busy: boolean; label: string; onClick: () => void }) {
  const { t } = useSettingsTranslation();
  return (
    <button type="button" className="outputs-heading-button" aria-label={label} title={label} disabled={busy} onClick={onClick}>
      <RefreshCw size={13} aria-hidden="true" className={busy ? "spinning" : undefined} />
      <span>{busy ? t("outputs.actions.refreshing") : t("outputs.actions.refresh")}</span>
    </button>
  );
}

function ViewNote({ view, activePath, keptDays }: { view: OutputsView; activePath: string | null; keptDays: number | null }) {
  const { t } = useSettingsTranslation();
  if (view === "workflow") {
    const folder = activePath === null ? undefined : workflowOutputsFolder(activePath);
    const text = folder ?? t("outputs.states.noOutputDirectory");
    return (
      <p className="outputs-note" title={text}>
        {text}
      </p>
    );
  }
  if (view === "local") return <p className="outputs-note">{t("outputs.states.localEverywhere")}</p>;
  return keptDays === null ? (
    <p className="outputs-note" />
  ) : (
    <p className="outputs-note notice" role="note">
      {t("outputs.states.cloudRetention", { count: keptDays })}
    </p>
  );
}

function EmptyState({ view, loading, hasList, error }: { view: OutputsView; loading: boolean; hasList: boolean; error: string | null }) {
  const { t } = useSettingsTranslation();
  if (view !== "cloud") return <p className="outputs-empty">{t("outputs.states.emptyLocal")}</p>;
  if (loading && !hasList) return <p className="outputs-empty">{t("outputs.states.loadingCloud")}</p>;
  if (loading || error !== null) return null;
  return <p className="outputs-empty">{t("outputs.states.emptyCloud")}</p>;
}

interface OutputTileProps {
  output: OutputAsset;
  view: OutputsView;
  /** Translated once for the whole grid rather than by each of hundreds of tiles. */
  onThisComputerText: string;
  selected: boolean;
  failedUrls: FailedUrlMemory;
  onSelect: (output: OutputAsset) => void;
  onOpen: (output: OutputAsset) => void;
  onMenu: (event: MouseEvent<HTMLButtonElement>) => void;
  onDragStart: (event: DragEvent<HTMLButtonElement>, output: OutputAsset) => void;
}

function OutputTile({ output, view, onThisComputerText, selected, failedUrls, onSelect, onOpen, onMenu, onDragStart }: OutputTileProps) {
  const onThisComputer = view === "cloud" && output.path !== undefined;
  const tooltip =
    view === "local" && output.meta !== undefined
      ? `${output.name} · ${output.meta}`
      : onThisComputer
        ? `${output.name} · ${onThisComputerText}`
        : output.name;
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key !== "Enter" || event.repeat) return;
    event.preventDefault();
    onSelect(output);
    onOpen(output);
  };
  return (
    <button
      type="button"
      className={`output-tile ${output.kind}${selected ? " selected" : ""}${onThisComputer ? " on-this-computer" : ""}`}
      aria-label={output.name}
      aria-pressed={selected}
      aria-haspopup="dialog"
      title={tooltip}
      draggable={isDraggableKind(output.kind)}
      data-output-id={output.id}
      onClick={() => onSelect(output)}
      onDoubleClick={() => onOpen(output)}
      onKeyDown={onKeyDown}
      onContextMenu={onMenu}
      onDragStart={(event) => onDragStart(event, output)}
    >
      <OutputTileContent output={output} failedUrls={failedUrls} />
    </button>
  );
}
