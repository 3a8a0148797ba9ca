export const versions = {
  current: "Current",
  sample: "Sample history: versions of this workflow are not recorded yet.",
  actions: {
    compare: "Compare",
    reset: "Reset",
    resetGraphView: "Reset graph view",
    restore: "Restore",
    unavailable: "Not available in the sample history",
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
