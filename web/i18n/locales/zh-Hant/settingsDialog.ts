import type { Mirror } from "../../types";
import type * as en from "../en/settingsDialog";

export const dialogLabel: Mirror<typeof en.dialogLabel> = "設定";

export const header: Mirror<typeof en.header> = {
  sectionSettings: "{{section}}設定",
};

export const languageNames: Mirror<typeof en.languageNames> = {
  en: "英文",
  zhHant: "繁體中文",
};

export const productName: Mirror<typeof en.productName> = "ZUVI Studio";

export const sidebarLabel: Mirror<typeof en.sidebarLabel> = "設定分類";

export const tabs: Mirror<typeof en.tabs> = {
  user: "用戶",
  general: "通用",
  storage: "儲存",
  appearance: "外觀",
  controls: "操作",
};

export const tabsLabel: Mirror<typeof en.tabsLabel> = "設定分頁";
