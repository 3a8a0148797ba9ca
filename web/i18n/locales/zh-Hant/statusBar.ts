import type { Mirror } from "../../types";
import type { statusBar as en } from "../en/statusBar";

export const statusBar: Mirror<typeof en> = {
  none: "無",
  ready: "就緒",
  tasksRunning: "{{count}} 個任務執行中",
  tasksRunning_other: "{{count}} 個任務執行中",
  workers: "GPU {{gpu}} / 外部 {{external}} / {{online}} 個中有 {{available}} 個可用",
  aria: {
    scale: "介面縮放",
    status: "Studio 狀態",
  },
  scale: {
    decrease: "縮小介面",
    increase: "放大介面",
    title: "按住 Ctrl 並轉動滑鼠滾輪也能調整介面縮放",
  },
  service: {
    available: "服務可用",
    busy: "服務忙碌中",
    connecting: "連線中",
    offline: "服務離線",
    unreachable: "生成服務沒有回應。",
  },
};
