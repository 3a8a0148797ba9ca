import type { Mirror } from "../../types";
import type { workflow as en } from "../en/workflow";

export const workflow: Mirror<typeof en> = {
  actions: {
    defaultAspectRatio: "預設長寬比",
    defaultResolution: "預設解析度",
    hideAllPrompts: "隱藏所有節點提示詞",
    menu: "工作流程動作",
    runAllNodes: "執行所有節點",
    showAllPrompts: "顯示所有節點提示詞",
  },
};
