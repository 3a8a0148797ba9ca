import type { Mirror } from "../../types";
import type { taskLog as en } from "../en/taskLog";

export const taskLog: Mirror<typeof en> = {
  empty: "尚無任務記錄",
  actions: {
    clearFinished: "清除已完成的任務",
    copyTaskId: "複製任務 ID",
    openRemoteUrl: "開啟遠端網址",
    revealOutput: "顯示輸出檔案",
    selectNode: "選取節點",
    selectNodeAndOutput: "選取節點與輸出",
  },
};
