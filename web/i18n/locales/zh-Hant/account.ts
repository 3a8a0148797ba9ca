import type { Mirror } from "../../types";
import type { account as en } from "../en/account";

export const account: Mirror<typeof en> = {
  balance: "餘額",
  credits: "{{count}} 點",
  logout: "登出",
  profile: "個人資料",
  settings: "設定",
  aria: {
    currentUser: "目前使用者",
    menu: "帳號選單",
    profile: "帳號資料",
  },
  status: {
    rechargeRequested: "已送出儲值要求",
    settingsOpened: "已開啟設定",
  },
  update: {
    available: "有新版本 {{version}} 可以安裝。目前版本：{{currentVersion}}。",
    check: "檢查更新",
    checking: "正在檢查更新",
    downloading: "正在下載更新 {{progress}}",
    install: "安裝更新",
    installing: "正在安裝更新",
    unsupported: "僅限桌面版",
    upToDate: "ZUVI Studio 已是最新版本。目前版本：{{currentVersion}}。",
  },
};
