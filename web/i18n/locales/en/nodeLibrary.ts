export const nodeLibrary = {
  empty: "No nodes in this category",
  search: "Search nodes",
  title: "Node Library",
  filters: {
    all: "All",
    audio: "Audio",
    image: "Image",
    text: "Text",
    video: "Video",
  },
  groups: {
    audio: "Generate audio",
    image: "Generate images",
    input: "Inputs",
    output: "Outputs and tools",
    text: "Generate text",
    video: "Generate video",
  },
  hidden: {
    both: 'Turn on "Enable NSFW Nodes" or "Use Third-Party Models" to list them.',
    count: "Nodes not shown: {{count}}",
    nsfw: 'Turn on "Enable NSFW Nodes" to list them.',
    openSettings: "Open settings",
    thirdParty: 'Turn on "Use Third-Party Models" to list them.',
  },
  outputKinds: {
    audio: "Audio",
    image: "Image",
    text: "Text",
    video: "Video",
  },
};
