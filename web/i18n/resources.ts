import * as en from "./locales/en";
import * as zhHant from "./locales/zh-Hant";
import type { TextTree } from "./types";

export const SETTINGS_NAMESPACE = "settings";

// Module namespaces are copied into plain objects: the library may add to
// its resource tables, which a frozen namespace would refuse.
export const englishTable: TextTree = { ...en };
export const traditionalChineseTable: TextTree = { ...zhHant };

export const resources = {
  en: { [SETTINGS_NAMESPACE]: englishTable },
  "zh-Hant": { [SETTINGS_NAMESPACE]: traditionalChineseTable },
};
