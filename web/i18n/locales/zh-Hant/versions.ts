import type { Mirror } from "../../types";
import type { versions as en } from "../en/versions";

export const versions: Mirror<typeof en> = {
  current: "目前",
  sample: "範例歷程：尚未記錄此工作流程的版本。",
  actions: {
    compare: "比較",
    reset: "重設",
    resetGraphView: "重設圖表檢視",
    restore: "還原",
    unavailable: "範例歷程中無法使用",
  },
  aria: {
    direction: "版本圖方向",
    graph: "版本節點圖",
  },
  directions: {
    bottomUp: "由下而上",
    leftRight: "由左至右",
    topDown: "由上而下",
  },
};
