export const workspace = {
  modes: {
    edit: {
      description: "Preview and timeline first, for editing video.",
      label: "Edit",
    },
    hybrid: {
      description: "Graph, timeline and task log in one workspace.",
      label: "Hybrid",
    },
    node: {
      description: "The node graph first, with the library, versions, inspector and logs nearby.",
      label: "Node",
    },
  },
  tabs: {
    addHeading: "Add a panel",
    closePanel: "Close {{name}}",
    dragPanel: "Drag to move this panel",
    menu: "Panel options",
    close: "Close",
    closeTabset: "Close this group",
    hidden: "Hidden tabs",
    maximize: "Maximize this group",
    modified: "Unsaved changes",
    moveTab: "Move tab",
    moveTabset: "Move this group",
    restore: "Restore this group",
  },
  closeTab: {
    cancel: "Cancel",
    discard: "Don't Save",
    message: "Changes made since the workflow was last saved are lost if you close it without saving.",
    save: "Save",
    title: "Save changes to \"{{title}}\" before closing?",
  },
  closeWindow: {
    closeAnyway: "Close Anyway",
    keepOpen: "Keep Open",
    message:
      "The workspace recovery file could not be written ({{error}}), so the open workflows will not be restored. Changes not saved to a workflow file are lost if you close now.",
    title: "The workspace could not be saved",
  },
  canvas: {
    controls: "Canvas controls",
    fitView: "Fit to view",
    lock: "Lock or unlock the canvas",
    minimap: "Mini map",
    zoomIn: "Zoom in",
    zoomOut: "Zoom out",
  },
  panels: {
    inspector: "Inspector",
    logs: "Logs",
    nodeLibrary: "Node Library",
    outputs: "Outputs",
    preview: "Preview",
    projects: "Files",
    queue: "Task Log",
    timeline: "Timeline",
    versions: "Versions",
    workflow: "Workflow Graph",
  },
};
