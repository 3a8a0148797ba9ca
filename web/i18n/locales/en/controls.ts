export const controls = {
  customBindings: "Customizable command bindings",
  duplicateShortcut: "{{shortcut}} is already assigned to {{command}}.",
  keyboardShortcuts: "Keyboard Shortcuts",
  pressShortcut: "Press shortcut...",
  shortcuts: {
    copyNodes: "Copy selected nodes",
    pasteNodes: "Paste nodes",
    deleteSelection: "Delete selection",
    frameSelectedNodes: "Frame selected nodes",
    newWorkflow: "New workflow",
    runSelectedNode: "Run selected node",
    runWorkflow: "Run workflow",
    saveWorkflow: "Save workflow",
    togglePromptVisibility: "Toggle prompt visibility",
    zoomToFit: "Zoom to fit",
  },
};
