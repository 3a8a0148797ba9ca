import { FolderOpen } from "lucide-react";
import type { MouseEvent } from "react";

import type { MediaKind } from "../../bridge";
import { useSettingsTranslation } from "../../i18n";
import { useWorkflowGraphStore } from "../graphStore";
import { clearDirectInput, directDragClasses, pickDirectInput, type DirectDrop } from "./directInput";
import { KindIcon } from "./KindIcon";
import type { InputPortView, NodeView } from "./nodeView";

function LocalPicker({ nodeId, kind, running }: { nodeId: string; kind: MediaKind; running: boolean }) {
  const { t } = useSettingsTranslation();
  const kindKey = kind === "audio" ? "audio" : kind === "video" ? "video" : "image";
  const kindName = t(`workflowCanvas.localInput.${kindKey}`);
  const lowerKind = kindName.toLocaleLowerCase();
  return (
    <button
      type="button"
      className="graph-node-local-picker nodrag"
      disabled={running}
      title={t(running ? "workflowCanvas.localInput.selecting" : "workflowCanvas.localInput.selectLocal", { kind: lowerKind })}
      onClick={(event: MouseEvent) => {
        event.stopPropagation();
        useWorkflowGraphStore.getState().runNodePreview(nodeId);
      }}
    >
      <KindIcon kind={kind} size={13} />
      <span>{t("workflowCanvas.localInput.select", { kind: kindName })}</span>
    </button>
  );
}

function InputRow({ nodeId, input, running, drop }: { nodeId: string; input: InputPortView; running: boolean; drop: DirectDrop }) {
  const { t } = useSettingsTranslation();
  const { port, label, direct, bound } = input;
  const classes = [
    "node-port-input-row",
    direct ? "direct-enabled" : "",
    bound !== undefined ? "direct-bound" : "",
    ...directDragClasses(drop.hover, port.id),
  ].filter((name) => name !== "");
  return (
    <div className={classes.join(" ")} data-port-id={port.id} {...drop.handlersFor({ id: port.id, kind: port.kind, direct })}>
      <span className="node-port-label" title={label}>
        {label}
      </span>
      {direct && bound !== undefined && (
        <span className="node-port-direct nodrag">
          <span className="node-port-direct-name" title={bound.name}>
            {bound.name}
          </span>
          <button
            type="button"
            className="node-port-direct-clear"
            aria-label={t("workflowCanvas.directInput.clear")}
            title={t("workflowCanvas.directInput.clear")}
            onClick={(event) => {
              event.stopPropagation();
              clearDirectInput(nodeId, port.id);
            }}
          >
            x
          </button>
        </span>
      )}
      {direct && bound === undefined && (
        <button
          type="button"
          className="node-port-direct-pick nodrag"
          aria-label={t("workflowCanvas.directInput.select", { port: label })}
          title={t("workflowCanvas.directInput.select", { port: label })}
          disabled={running}
          onClick={(event) => {
            event.stopPropagation();
            void pickDirectInput(nodeId, { id: port.id, kind: port.kind, direct });
          }}
        >
          {port.kind === "text" ? <FolderOpen size={12} aria-hidden="true" /> : <KindIcon kind={port.kind} size={12} />}
        </button>
      )}
    </div>
  );
}

export function NodePorts({ nodeId, view, drop }: { nodeId: string; view: NodeView; drop: DirectDrop }) {
  return (
    <div className="graph-node-io">
      <div className="graph-node-inputs">
        {view.showLocalPicker && view.localInputKind !== undefined ? (
          <LocalPicker nodeId={nodeId} kind={view.localInputKind} running={view.running} />
        ) : (
          view.inputs.map((input) => (
            <InputRow key={input.port.id} nodeId={nodeId} input={input} running={view.running} drop={drop} />
          ))
        )}
      </div>
      <div className="graph-node-outputs">
        {view.outputs.map(({ port, label }) => (
          <div key={port.id} className="node-port-output-row" title={label}>
            {label}
          </div>
        ))}
      </div>
    </div>
  );
}
