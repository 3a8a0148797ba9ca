export * from "./settingsRecord";
export * from "./settingsStore";
