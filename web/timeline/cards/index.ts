export { ClipInspectorCard, type ClipInspectorCardProps } from "./ClipInspectorCard";
export { DirectorClipInspectorCard, type DirectorClipInspectorCardProps } from "./DirectorClipInspectorCard";
