import type { Mirror } from "../../types";
import type { workflowDocs as en } from "../en/workflowDocs";

export const workflowDocs: Mirror<typeof en> = {
  waitForTasks: "請等這個工作流程的任務完成後，再另存獨立副本。",
  imported: "匯入的工作流程",
  untitled: "未命名工作流程",
  missingDirectory: "缺少工作流程資料夾。",
};
