export const layoutDialog = {
  customLayout: "Custom Layout",
  defaultFileName: "ZUVI Studio Layout",
  importedLayout: "Imported Layout",
  layoutName: "{{mode}} Layout",
  saveAsPrompt: "Save custom layout as",
};
