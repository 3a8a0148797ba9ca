// The settings dialog's frame: its labels, tabs and the language captions.

export const dialogLabel = "Settings";

export const header = {
  sectionSettings: "{{section}} Settings",
};

export const languageNames = {
  en: "English",
  zhHant: "Traditional Chinese",
};

export const productName = "ZUVI Studio";

export const sidebarLabel = "Settings sections";

export const tabs = {
  user: "User",
  general: "General",
  storage: "Storage",
  appearance: "Appearance",
  controls: "Controls",
};

export const tabsLabel = "Settings tabs";
