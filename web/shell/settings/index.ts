export * from "./settingsStore";
export { LanguageSync } from "./LanguageSync";
