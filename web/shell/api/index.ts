export {
  API_TIMEOUT_MS,
  AUTH_RETRY_STATUSES,
  ApiClientError,
  NETWORK_ERROR_MESSAGE,
  REQUEST_TIMED_OUT_MESSAGE,
  SESSION_EXPIRED_MESSAGE,
  UPLOAD_TOO_LARGE_MESSAGE,
  apiErrorMessage,
  apiRequest,
  apiUrl,
  readReplyBody,
  refreshSession,
} from "./apiClient";
export { apiBase } from "./apiBase";
export {
  AUTH_STORAGE_KEYS,
  clearStoredAuth,
  hasStoredRefreshPair,
  readAccessToken,
  readRefreshEmail,
  readRefreshToken,
  readStoredUser,
  storeAuthTokens,
  storeUser,
} from "./authStorage";
export type { StoredAuth } from "./authStorage";
export { availableExecutorKinds, fetchWorkerStatus, workerCount } from "./workers";
export type { WorkerStatus } from "./workers";
