// The pictures of a drag under way: the ghost of the node a drop will make,
// the same ghost with a progress ring while a dropped output is copied in,
// and the card that follows the pointer outside the canvas.

import { Play } from "lucide-react";
import { useState, type CSSProperties } from "react";

import {
  getNodeDefinition,
  localizedInputPortLabels,
  localizedInputProfileLabel,
  localizedInstanceDescription,
  localizedInstanceTitle,
  localizedOutputPortLabel,
  type NodeType,
} from "../../generation";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import type { DragSourceSnapshot, GraphDragPayload } from "../../model";
import { OutputTileContent, mediaAspectRatioFor, rememberImageAspectRatio, useOutputsStore } from "../../outputs";
import { nodeTypeForVariant } from "../nodeTypes";
import { useDropImportStore, type DropPreview } from "./dropImport";
import { KindIcon } from "../StudioNode/KindIcon";
import "./dropPreviews.css";

const PORT_TOP = 62;
const PORT_STEP = 24;
const RING_RADIUS = 34;
const FLOATING_OFFSET = 14;
const PROFILE_LABELS_SHOWN = 3;

const portTop = (index: number): CSSProperties => ({ top: PORT_TOP + PORT_STEP * index });

function PreviewStage({ url, kind, caption }: { url: string | undefined; kind: string | undefined; caption: string }) {
  // The remembered ratio keeps the ghost from jumping when the picture arrives.
  const [ratio, setRatio] = useState<string | undefined>(() => mediaAspectRatioFor(url));
  if (url === undefined) {
    return (
      <div className="graph-drop-node-preview-stage empty">
        <KindIcon kind={kind} size={18} />
        <span className="graph-drop-node-preview-caption">{caption}</span>
      </div>
    );
  }
  return (
    <div className="graph-drop-node-preview-stage" style={ratio === undefined ? undefined : { aspectRatio: ratio }}>
      <img
        alt=""
        draggable={false}
        src={url}
        onLoad={(event) => setRatio(rememberImageAspectRatio(event.currentTarget))}
      />
    </div>
  );
}

function ImportRing({ percent }: { percent: number | null }) {
  const { t } = useSettingsTranslation();
  const known = percent !== null;
  return (
    <div
      className="graph-drop-node-preview-progress"
      role="progressbar"
      aria-label={t("workflowCanvas.preview.importProgress")}
      aria-valuemin={0}
      aria-valuemax={100}
      {...(known ? { "aria-valuenow": percent } : {})}
    >
      <svg viewBox="0 0 80 80" className={known ? undefined : "indeterminate"}>
        <circle className="graph-drop-node-preview-track" cx={40} cy={40} r={RING_RADIUS} pathLength={100} />
        <circle
          className="graph-drop-node-preview-arc"
          cx={40}
          cy={40}
          r={RING_RADIUS}
          pathLength={100}
          transform="rotate(-90 40 40)"
          strokeDasharray={known ? "100 100" : "26 74"}
          strokeDashoffset={known ? 100 - percent : 0}
        />
      </svg>
      {known && <span className="graph-drop-node-preview-percent">{`${percent}%`}</span>}
    </div>
  );
}

export interface GraphDropPreviewProps {
  preview: DropPreview;
  /** Set while the preview stands for a running import. */
  importing?: { percent: number | null };
}

/** The ghost of the node a drop makes, drawn in flow coordinates. */
export function GraphDropPreview({ preview, importing }: GraphDropPreviewProps) {
  const { t } = useSettingsTranslation();
  const { template } = preview;
  const kind = preview.outputKind ?? template.outputType;
  const typeClass = template.outputType ?? preview.outputKind ?? "utility";
  const title = localizedInstanceTitle(t, template);
  const inputLabels = localizedInputPortLabels(t, template.inputs);
  const classes = ["graph-drop-node-preview", "graph-node", typeClass, importing ? "importing" : ""].filter(Boolean);
  return (
    <div
      className={classes.join(" ")}
      style={{ transform: `translate(${preview.position.x}px,${preview.position.y}px)` }}
      aria-hidden={importing ? undefined : true}
    >
      <div className="graph-drop-node-preview-header">
        <KindIcon kind={kind} size={14} />
        <span className="graph-drop-node-preview-title">{title}</span>
        {!importing && (
          <span className="graph-drop-node-preview-run" aria-hidden="true">
            <Play size={12} />
          </span>
        )}
      </div>
      {preview.outputName !== undefined && <div className="graph-drop-node-preview-note">{preview.outputName}</div>}
      {template.inputs.map((port, index) => (
        <div key={`in-${port.id}`} className="graph-drop-node-preview-port input" style={portTop(index)}>
          <span className="graph-drop-node-preview-dot" />
          <span>{inputLabels[index]}</span>
        </div>
      ))}
      {template.outputs.map((port, index) => (
        <div key={`out-${port.id}`} className="graph-drop-node-preview-port output" style={portTop(index)}>
          <span>{localizedOutputPortLabel(t, port)}</span>
          <span className="graph-drop-node-preview-dot" />
        </div>
      ))}
      <div
        className="graph-drop-node-preview-media"
        style={{ marginTop: PORT_STEP * Math.max(template.inputs.length, template.outputs.length, 1) }}
      >
        <PreviewStage
          url={preview.outputThumbnailUrl}
          kind={kind}
          caption={preview.kind === "output" ? (preview.outputName ?? title) : title}
        />
        {importing && <ImportRing percent={importing.percent} />}
      </div>
    </div>
  );
}

/** One ghost per output being copied in after a drop. */
export function PendingImportPreviews() {
  const imports = useDropImportStore((state) => state.imports);
  return (
    <>
      {imports.map((entry) => (
        <GraphDropPreview key={entry.id} preview={entry.preview} importing={{ percent: entry.percent }} />
      ))}
    </>
  );
}

export interface FloatingDragPreviewProps {
  payload: GraphDragPayload;
  pointer: { x: number; y: number };
  source: DragSourceSnapshot | null;
}

function floatingStyle(pointer: { x: number; y: number }, source: DragSourceSnapshot | null): CSSProperties {
  const left = Math.round(source === null ? pointer.x + FLOATING_OFFSET : pointer.x - source.offsetX);
  const top = Math.round(source === null ? pointer.y + FLOATING_OFFSET : pointer.y - source.offsetY);
  return source === null ? { left, top } : { left, top, width: source.width, height: source.height };
}

function inputProfileLabels(t: Parameters<typeof localizedInputProfileLabel>[0], nodeType: NodeType): string[] {
  const profiles = getNodeDefinition(nodeType.definitionId)?.inputProfiles ?? [];
  return nodeType.inputProfileIds
    .map((id) => profiles.find((profile) => profile.id === id))
    .filter((profile) => profile !== undefined)
    .slice(0, PROFILE_LABELS_SHOWN)
    .map((profile) => localizedInputProfileLabel(t, profile));
}

/** What a graph drag looks like while it is over a panel other than the canvas. */
export function FloatingDragPreview({ payload, pointer, source }: FloatingDragPreviewProps) {
  const { t } = useSettingsTranslation();
  const output = useOutputsStore((state) =>
    payload.kind === "output" ? state.outputs.find((candidate) => candidate.id === payload.outputId) : undefined,
  );
  const style = floatingStyle(pointer, source);
  if (payload.kind === "output") {
    if (output === undefined) return null;
    return (
      <div className={`studio-floating-drag-preview output-tile ${output.kind}`} style={style} aria-hidden="true">
        <OutputTileContent output={output} />
      </div>
    );
  }
  if (payload.kind === "project-item") {
    return (
      <div className={`studio-floating-drag-preview output-card ${payload.mediaKind} local`} style={style} aria-hidden="true">
        <KindIcon kind={payload.mediaKind} size={18} />
        <span className="studio-floating-drag-preview-status">{t("outputs.status.local")}</span>
        <span className="studio-floating-drag-preview-name">{payload.name}</span>
        <span className="studio-floating-drag-preview-line">{t("workflowCanvas.drag.projectMedia")}</span>
      </div>
    );
  }
  const nodeType = nodeTypeForVariant(payload.templateType, payload.variantId);
  if (nodeType === undefined) return null;
  return (
    <div className={`studio-floating-drag-preview node ${nodeType.outputType ?? "utility"}`} style={style} aria-hidden="true">
      <div className="studio-floating-drag-preview-title">
        <KindIcon kind={nodeType.outputType} size={14} />
        <span>{localizedInstanceTitle(t, nodeType)}</span>
      </div>
      <p className="studio-floating-drag-preview-description">{localizedInstanceDescription(t, nodeType)}</p>
      <div className="studio-floating-drag-preview-profiles">
        {inputProfileLabels(t, nodeType).map((label) => (
          <span key={label}>{label}</span>
        ))}
      </div>
    </div>
  );
}
