export const logs = {
  sample: "Sample lines: the studio's own log is not shown here yet.",
  entries: {
    backendWaiting: "render queue waiting for backend runner",
    graphHydrated: "graph store hydrated from mock project",
    presetLoaded: "workspace preset loaded: hybrid",
  },
};
