export const workflow = {
  actions: {
    defaultAspectRatio: "Default Aspect Ratio",
    defaultResolution: "Default Resolution",
    hideAllPrompts: "Hide All Node Prompts",
    menu: "Workflow actions",
    runAllNodes: "Run All Nodes",
    showAllPrompts: "Show All Node Prompts",
  },
};
