// Runs a generation node on the service and stores what it made.

export {
  DISK_LOW_MESSAGE,
  DOWNLOAD_FAILED_MESSAGE,
  NODE_FAILED_MESSAGE,
  NO_OUTPUT_MESSAGE,
  PLAN_FAILED_MESSAGE,
  boundRecord,
  failureText,
  inputAssetRef,
  prepareRemoteRun,
  recordClientTiming,
  reportRunUpdate,
  runRemoteNode,
  sumDownloadProgress,
  syncRemoteNode,
  type PreparedRun,
  type RemoteRunArgs,
  type RemoteTaskArgs,
  type SyncTaskArgs,
} from "./remoteRunner";
