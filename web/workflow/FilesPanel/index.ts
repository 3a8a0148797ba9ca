export { FilesPanel, clearProjectClipboard } from "./FilesPanel";
