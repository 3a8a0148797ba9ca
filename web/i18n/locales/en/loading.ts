export const loading = {
  bootDetail: "Checking session...",
  bootLabel: "Starting workspace",
  workspaceDetail: "Loading projects, workflows, and outputs...",
  workspaceLabel: "Loading workspace",
};
