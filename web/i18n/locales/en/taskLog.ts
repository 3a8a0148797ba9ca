export const taskLog = {
  empty: "No task history",
  actions: {
    clearFinished: "Clear finished tasks",
    copyTaskId: "Copy Task ID",
    openRemoteUrl: "Open Remote URL",
    revealOutput: "Reveal Output",
    selectNode: "Select Node",
    selectNodeAndOutput: "Select Node & Output",
  },
};
