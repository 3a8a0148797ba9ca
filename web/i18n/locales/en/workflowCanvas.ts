// Texts drawn on the graph canvas's nodes.
export const workflowCanvas = {
  directInput: {
    clear: "Clear direct input",
    select: "Select file for {{port}}",
  },
  localInput: {
    audio: "Audio",
    image: "Image",
    select: "Select {{kind}}",
    selecting: "Selecting {{kind}}",
    selectLocal: "Select local {{kind}}",
    video: "Video",
  },
  node: {
    hidePrompt: "Hide prompt",
    hidePromptFor: "Hide prompt for {{title}}",
    isRunning: "Node is running",
    prompt: "Prompt",
    promptPlaceholder: "Enter prompt...",
    run: "Run node",
    runNode: "Run {{title}}",
    showPrompt: "Show prompt",
    showPromptFor: "Show prompt for {{title}}",
    text: "Text",
  },
  preview: {
    importProgress: "Loading input media",
  },
};
