export { NodeLibraryPanel } from "./NodeLibraryPanel";
