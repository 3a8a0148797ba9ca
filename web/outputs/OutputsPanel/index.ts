export { OutputsPanel } from "./OutputsPanel";
export { OutputTileContent, OutputTileFace } from "./OutputTileFace";
export { OutputContextMenu, type OutputContextMenuProps } from "./OutputContextMenu";
export { OutputPreviewDialog } from "./OutputPreviewDialog";
export { useVisibility } from "./useVisibility";
