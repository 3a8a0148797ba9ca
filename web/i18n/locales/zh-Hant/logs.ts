import type { Mirror } from "../../types";
import type { logs as en } from "../en/logs";

export const logs: Mirror<typeof en> = {
  sample: "範例內容：此處尚未顯示工作室本身的記錄。",
  entries: {
    backendWaiting: "算圖佇列正在等待後端執行器",
    graphHydrated: "已從範例專案載入節點圖狀態",
    presetLoaded: "已載入工作區預設：hybrid",
  },
};
