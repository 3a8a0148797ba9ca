// The drag payloads that panels hand to the graph canvas, and the import of dropped outputs.

export { inputTemplateTypeForKind, outputThumbnailUrl } from "./dropTargets";
export { dropOutputOnCanvas, importPercent, useDropImportStore, type DropImport, type DropPreview } from "./dropImport";
export { useLocalMediaUrl, type LocalMediaUrl } from "./useLocalMediaUrl";
export { openProjectWorkflow, type ProjectWorkflowOpenDetail } from "./openProjectWorkflow";
export {
  FloatingDragPreview,
  GraphDropPreview,
  PendingImportPreviews,
  type FloatingDragPreviewProps,
  type GraphDropPreviewProps,
} from "./DropPreviews";
