import type { Mirror } from "../../types";
import type { logs as en } from "../en/logs";

export const logs: Mirror<typeof en> = {
  entries: {
    backendWaiting: "算圖佇列正在等待後端執行器",
    graphHydrated: "已從範例專案載入節點圖狀態",
    presetLoaded: "已載入工作區預設：hybrid",
  },
};
