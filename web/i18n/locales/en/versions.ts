export const versions = {
  current: "Current",
  actions: {
    compare: "Compare",
    reset: "Reset",
    resetGraphView: "Reset graph view",
    restore: "Restore",
  },
  aria: {
    direction: "Version graph direction",
    graph: "Version node graph",
  },
  directions: {
    bottomUp: "Bottom to top",
    leftRight: "Left to right",
    topDown: "Top to bottom",
  },
};
