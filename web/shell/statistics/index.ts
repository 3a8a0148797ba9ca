export * from "./generationStats";
export * from "./deviceSources";
export * from "./useGenerationStatsSource";
export { ActivityHeatmap } from "./ActivityHeatmap";
export { ProfilePanel, type ProfileUser } from "./ProfilePanel";
export { STAT_KINDS, StatCards, type StatKind } from "./StatCards";
export { StatsSourceToggle, type StatsSourceToggleProps } from "./StatsSourceToggle";
export { UserStatistics } from "./UserStatistics";
