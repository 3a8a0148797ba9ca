export const toolbar = {
  aria: {
    commands: "Project, workflow, and layout commands",
    currentUser: "Current user",
    modes: "Workspace modes",
  },
  window: {
    close: "Close",
    maximize: "Maximize",
    minimize: "Minimize",
    restore: "Restore",
  },
  commands: {
    layoutExport: {
      hint: "Export the current layout profile",
      label: "Export Layout",
      status: "Layout export requested",
    },
    layoutImport: {
      hint: "Import an ZUVI Studio layout file",
      label: "Import Layout",
      status: "Layout import requested",
    },
    layoutReset: {
      hint: "Restore the selected built-in mode layout",
      label: "Reset Built-in Layout",
      status: "Layout reset requested",
    },
    layoutSave: {
      hint: "Update the selected custom layout",
      label: "Save Layout",
      status: "Layout save requested",
    },
    layoutSaveAs: {
      hint: "Create a new custom layout profile",
      label: "Save Layout As",
      status: "Layout save as requested",
    },
    workflowExport: {
      hint: "Save an independent copy with its media",
      label: "Save Workflow As…",
      status: "Workflow export requested",
    },
    workflowNew: {
      hint: "Open a blank workflow document",
      label: "New Workflow",
      status: "Workflow create requested",
    },
    workflowOpen: {
      hint: "Open a workflow from the local folder",
      label: "Open Workflow",
      status: "Workflow open requested",
    },
    workflowSave: {
      hint: "Save the active workflow graph",
      label: "Save Workflow",
      status: "Workflow save requested",
    },
  },
  groups: {
    layout: "Layout",
    project: "Project",
    workflow: "Workflow",
  },
  layoutProfile: {
    saved: "Saved layouts",
  },
};
