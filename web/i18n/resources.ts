import * as en from "./locales/en";
import type { TextTree } from "./types";

export const SETTINGS_NAMESPACE = "settings";

// A module namespace is copied into a plain object: the library may add to
// its resource tables, which a frozen namespace would refuse.
const tableOf = (module: TextTree): TextTree => ({ ...module });

// English is the fallback of every other language, so it comes with the
// first chunk; every other language is fetched when it is first needed.
export const englishTable: TextTree = tableOf(en);

/** The tables of the languages beyond English, each in a chunk of its own. */
export const languageLoaders: Readonly<Record<string, () => Promise<TextTree>>> = {
  "zh-Hant": () => import("./locales/zh-Hant").then(tableOf),
};

export const resources = {
  en: { [SETTINGS_NAMESPACE]: englishTable },
};
