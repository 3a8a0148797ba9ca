export { STUDIO_PANELS, composeStudio, composeStudioServices, type ComposedStudio, type StudioPanels } from "./composeStudio";
export { Studio } from "./Studio";
export { TEST_ENTRY_MODULES, createTestEntry, installTestEntry, type StudioTestEntry, type TestEntryModules } from "./testEntry";
