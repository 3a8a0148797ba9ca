// One tile of the gallery: a button over the output's face that selects,
// opens, drags and offers the context menu.

import type { DragEvent, KeyboardEvent, MouseEvent } from "react";

import type { OutputAsset } from "../outputsStore";
import { OutputTileContent, type FailedUrlMemory } from "./OutputTileFace";
import { isDraggableKind, type OutputsView } from "./shownOutputs";

export interface OutputTileProps {
  output: OutputAsset;
  view: OutputsView;
  /** Translated once for the whole grid rather than by each of hundreds of tiles. */
  onThisComputerText: string;
  selected: boolean;
  failedUrls: FailedUrlMemory;
  onSelect: (output: OutputAsset) => void;
  onOpen: (output: OutputAsset) => void;
  onMenu: (event: MouseEvent<HTMLButtonElement>, output: OutputAsset) => void;
  onDragStart: (event: DragEvent<HTMLButtonElement>, output: OutputAsset) => void;
}

export function OutputTile({ output, view, onThisComputerText, selected, failedUrls, onSelect, onOpen, onMenu, onDragStart }: OutputTileProps) {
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
      onContextMenu={(event) => onMenu(event, output)}
      onDragStart={(event) => onDragStart(event, output)}
    >
      <OutputTileContent output={output} failedUrls={failedUrls} />
    </button>
  );
}
