export const general = {
  defaultAspectRatio: "Default Aspect Ratio",
  defaultResolution: "Default Resolution",
  enableNsfwNodes: "Enable NSFW Nodes",
  nsfwArtAudience: "For artists aged 18 or older working with adult themes.",
  nsfwArtRules: "Read the art guidelines",
  enableThirdPartyModels: "Use Third-Party Models",
  thirdPartyModelsDisabled:
    "Third-party models are disabled. Enable them in General Settings before running this node.",
  globalDefaults: "Global Defaults",
  language: "Language",
  modelAccess: "Model Access",
  modelAvailability: "Global generation model availability",
  updateChannel: "Update Channel",
  usedWhenNoOverride: "Used when a workflow does not override them",
  updateChannels: {
    beta: "Beta",
    internal: "Internal",
    public: "Public",
  },
};
