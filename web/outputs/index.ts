// The outputs subsystem as the other features see it.

export { isLocalPreviewUrl, type OutputAsset } from "./outputsStore";
