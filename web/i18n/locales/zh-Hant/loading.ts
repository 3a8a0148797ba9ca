import type { Mirror } from "../../types";
import type { loading as en } from "../en/loading";

export const loading: Mirror<typeof en> = {
  bootDetail: "正在確認登入狀態...",
  bootLabel: "正在啟動工作區",
  workspaceDetail: "正在載入專案、工作流程與輸出...",
  workspaceLabel: "正在載入工作區",
};
