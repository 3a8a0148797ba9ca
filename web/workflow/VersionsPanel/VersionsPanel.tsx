// A static sample of a version history graph, marked as one: zoom with the
// wheel about the pointer, pan with the middle button, pick a snapshot to see
// its card.

import { useCallback, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type PointerEvent, type WheelEvent } from "react";

import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { SampleNotice, WorkspacePanel } from "../../shell";
import {
  DEFAULT_VIEW,
  SAMPLE_SNAPSHOTS,
  branchClass,
  branchLabel,
  centredView,
  currentSnapshot,
  layoutVersions,
  zoomView,
  zoomed,
  type GraphDirection,
  type GraphView,
  type VersionSnapshot,
} from "./versionGraph";
import "./versionsPanel.css";

const DIRECTIONS: readonly { id: GraphDirection; text: string; title: "leftRight" | "topDown" | "bottomUp" }[] = [
  { id: "left-right", text: "LR", title: "leftRight" },
  { id: "top-down", text: "TD", title: "topDown" },
  { id: "bottom-up", text: "BU", title: "bottomUp" },
];

const MIDDLE_BUTTON = 1;

interface PanStart {
  pointerX: number;
  pointerY: number;
  view: GraphView;
}

export function VersionsPanel({ snapshots = SAMPLE_SNAPSHOTS }: { snapshots?: readonly VersionSnapshot[] }) {
  const { t } = useSettingsTranslation();
  const current = currentSnapshot(snapshots);
  const [direction, setDirection] = useState<GraphDirection>("left-right");
  const [selectedId, setSelectedId] = useState(current?.id);
  const [view, setView] = useState<GraphView>(DEFAULT_VIEW);
  const [pan, setPan] = useState<PanStart | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const layout = useMemo(() => layoutVersions(snapshots, direction), [snapshots, direction]);

  const resetView = useCallback(() => {
    setSelectedId(current?.id);
    const point = layout.nodes.find((node) => node.snapshot.id === current?.id);
    const area = scroller.current;
    setView(point === undefined || area === null ? DEFAULT_VIEW : centredView(point, area.clientWidth, area.clientHeight));
  }, [current?.id, layout]);

  // A new layout (a change of direction) recentres on the current snapshot.
  useLayoutEffect(resetView, [resetView]);

  const onWheel = (event: WheelEvent<HTMLDivElement>) => {
    event.preventDefault();
    const rect = event.currentTarget.getBoundingClientRect();
    setView((before) => zoomView(before, event.deltaY, event.clientX - rect.left, event.clientY - rect.top));
  };
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== MIDDLE_BUTTON) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    setPan({ pointerX: event.clientX, pointerY: event.clientY, view });
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (pan === null) return;
    setView({
      ...pan.view,
      panX: Math.round(pan.view.panX + event.clientX - pan.pointerX),
      panY: Math.round(pan.view.panY + event.clientY - pan.pointerY),
    });
  };
  const endPan = () => setPan(null);

  const { zoom } = view;
  const side = Math.round(24 * zoom);
  const sizes = {
    "--version-node-size": `${side}px`,
    "--version-node-border": `${zoomed(2, zoom, 1)}px`,
    "--version-node-font": `${zoomed(9, zoom, 9)}px`,
    "--version-node-inset": `${zoomed(1, zoom, 1)}px`,
    "--version-label-gap": `${zoomed(6, zoom, 4)}px`,
    "--version-label-width": `${zoomed(96, zoom, 86)}px`,
    "--version-label-padding-x": `${zoomed(6, zoom, 6)}px`,
    "--version-label-padding-y": `${zoomed(2, zoom, 2)}px`,
    "--version-node-ring": `${zoomed(5, zoom, 3)}px`,
  } as CSSProperties;
  const selected = snapshots.find((snapshot) => snapshot.id === selectedId);
  const touchesSelected = (from: string, to: string) => from === selectedId || to === selectedId;

  return (
    <WorkspacePanel className="versions-panel">
      <SampleNotice>{t("versions.sample")}</SampleNotice>
      <div className="version-summary graph-view-toolbar">
        <div className="graph-direction-toggle" role="group" aria-label={t("versions.aria.direction")}>
          {DIRECTIONS.map((option) => (
            <button
              key={option.id}
              type="button"
              className={option.id === direction ? "active" : undefined}
              aria-pressed={option.id === direction}
              title={t(`versions.directions.${option.title}`)}
              onClick={() => setDirection(option.id)}
            >
              {option.text}
            </button>
          ))}
        </div>
        <button type="button" className="graph-reset-button" title={t("versions.actions.resetGraphView")} onClick={resetView}>
          {t("versions.actions.reset")}
        </button>
      </div>
      <div className={`version-graph-shell ${direction}${pan === null ? "" : " panning"}`}>
        <div
          ref={scroller}
          className="version-graph-scroller"
          aria-label={t("versions.aria.graph")}
          onWheel={onWheel}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={endPan}
          onPointerCancel={endPan}
          onAuxClick={(event) => event.preventDefault()}
        >
          <div
            className="version-graph-canvas"
            style={{
              ...sizes,
              transform: `translate(${view.panX}px, ${view.panY}px)`,
              width: Math.round(layout.width * zoom),
              height: Math.round(layout.height * zoom),
            }}
          >
            <svg
              className="version-graph-lines"
              width={Math.round(layout.width * zoom)}
              height={Math.round(layout.height * zoom)}
              viewBox={`0 0 ${layout.width} ${layout.height}`}
              aria-hidden="true"
            >
              {layout.edges.map((edge) => (
                <path
                  key={edge.id}
                  className={`version-edge ${branchClass(edge.branch)}${touchesSelected(edge.from, edge.to) ? " active" : ""}`}
                  d={edge.path}
                />
              ))}
            </svg>
            <div className="version-node-layer">
              {layout.nodes.map(({ snapshot, x, y, label }) => (
                <button
                  key={snapshot.id}
                  type="button"
                  className={`version-node-button ${branchClass(snapshot.branch)}${snapshot.id === selectedId ? " selected" : ""}`}
                  style={{ left: Math.round(x * zoom - side / 2), top: Math.round(y * zoom - side / 2), width: side, height: side }}
                  aria-current={snapshot.current === true ? "step" : undefined}
                  aria-pressed={snapshot.id === selectedId}
                  title={snapshot.title}
                  onClick={() => setSelectedId(snapshot.id)}
                >
                  <span className="version-node-dot" />
                  {label === undefined ? null : (
                    <span className="version-node-label">
                      {label === "current" ? t("versions.current") : branchLabel(snapshot.branch)}
                    </span>
                  )}
                </button>
              ))}
            </div>
          </div>
        </div>
      </div>
      {selected === undefined ? null : <SnapshotCard snapshot={selected} />}
    </WorkspacePanel>
  );
}

function SnapshotCard({ snapshot }: { snapshot: VersionSnapshot }) {
  const { t } = useSettingsTranslation();
  const symbol = snapshot.thumbnailTone === "video" ? "▶" : "▣";
  return (
    <article className={`snapshot-detail-card ${branchClass(snapshot.branch)}`}>
      <div className={`snapshot-thumb ${snapshot.thumbnailTone}`} aria-hidden="true">
        {symbol}
      </div>
      <div className="snapshot-branch">
        {branchLabel(snapshot.branch)}
        {snapshot.current === true ? ` / ${t("versions.current")}` : ""}
      </div>
      <h3 className="snapshot-title">{snapshot.title}</h3>
      <div className="snapshot-meta">{`${snapshot.createdAt} / ${snapshot.author}`}</div>
      <p className="snapshot-summary">{snapshot.summary}</p>
      <ul className="snapshot-tags">
        {snapshot.tags.map((tag) => (
          <li key={tag}>{tag}</li>
        ))}
      </ul>
      {/* The sample has nothing to restore or compare. */}
      <div className="snapshot-actions">
        <button type="button" disabled title={t("versions.actions.unavailable")}>
          {t("versions.actions.restore")}
        </button>
        <button type="button" disabled title={t("versions.actions.unavailable")}>
          {t("versions.actions.compare")}
        </button>
      </div>
    </article>
  );
}
