export const storage = {
  cacheDescription: "Local cache and temporary files used by previews, imports, and generated media.",
  cacheDir: "Cache Folder",
  cacheLimitGb: "Cache Size Limit (GB)",
  cacheLimitHint: "At least 0.1 GB. Over the limit, the files unused the longest are removed first.",
  cacheTitle: "Cache And Temp",
  defaultWorkflowDir: "Default Workflow Folder",
  loading: "Loading storage settings...",
  outputMode: "Output Location",
  saving: "Saving storage settings...",
  settingsPath: "Settings File",
  tempDir: "Temp Folder",
  workflowDescription: "New workflows and generated outputs are organized as portable workflow folders.",
  workflowTitle: "Workflow Storage",
  actions: {
    browse: "Browse",
  },
  errors: {
    loadFailed: "Storage settings could not be loaded.",
    saveFailed: "Storage settings could not be saved.",
  },
  lowDisk: {
    advice: "Studio needs at least 1 GB free. Free up space, or move the folder to another disk in Settings › Storage.",
    cache: "{{disk}} has {{free}} GB left: cloud media is not kept in the cache.",
    downloadRefused: "Not downloaded: the disk has less than 1 GB free.",
    title: "Low Disk Space",
    workflow: "{{disk}} has {{free}} GB left: nodes cannot run, and cloud media cannot be downloaded into the workflow.",
  },
  outputModes: {
    workflowSidecar: "Workflow folder outputs",
  },
  pickers: {
    cacheDir: "Select Cache Folder",
    defaultWorkflowDir: "Select Default Workflow Folder",
    tempDir: "Select Temp Folder",
  },
};
