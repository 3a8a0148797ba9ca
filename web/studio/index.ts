export { STUDIO_PANELS, composeStudio, composeStudioServices, type ComposedStudio, type StudioPanels } from "./composeStudio";
export { Studio } from "./Studio";
