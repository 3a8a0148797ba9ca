import type { Mirror } from "../../types";
import type { actions as en } from "../en/actions";

export const actions: Mirror<typeof en> = {
  close: "關閉設定",
  edit: "編輯",
  cancel: "取消",
  recharge: "儲值",
};
