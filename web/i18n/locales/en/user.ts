export const user = {
  activityDay: "{{day}}: {{count}} generations",
  balance: "Balance",
  credits: "{{count}} credits",
  dailyGeneration: "Daily Generation",
  generatedThisPeriod: "{{count}} generated this period",
  generationActivity: "Generation Activity",
  heatmapLabel: "Generation activity heatmap",
  nickname: "Nickname",
  outputCount: "Daily output count",
  statsSourceLabel: "Generation statistics source",
  sources: {
    local: "This Device",
    server: "Account",
  },
  stats: {
    audio: { detail: "{{count}} today", label: "Audio" },
    images: { detail: "{{count}} today", label: "Images" },
    text: { detail: "{{count}} today", label: "Text" },
    videos: { detail: "{{count}} today", label: "Videos" },
  },
};
