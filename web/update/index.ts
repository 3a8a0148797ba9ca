export { UPDATE_CLIENT_ID_KEY, updateClientId } from "./clientId";
export type { StudioUpdate, StudioUpdateEvent } from "./studioUpdate";
export { CURRENT_VERSION, UPDATE_CHECK_TIMEOUT_MS, checkForUpdate, downloadPercentage, installStudioUpdate, updateService } from "./updateClient";
