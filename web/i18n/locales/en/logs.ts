export const logs = {
  entries: {
    backendWaiting: "render queue waiting for backend runner",
    graphHydrated: "graph store hydrated from mock project",
    presetLoaded: "workspace preset loaded: hybrid",
  },
};
