export { NodeMediaPreview, type NodeMediaPreviewProps } from "./NodeMediaPreview";
