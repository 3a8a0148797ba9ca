import type { Mirror } from "../../types";
import type { layoutDialog as en } from "../en/layoutDialog";

export const layoutDialog: Mirror<typeof en> = {
  customLayout: "自訂版面",
  defaultFileName: "ZUVI Studio 版面",
  importedLayout: "匯入的版面",
  layoutName: "{{mode}}版面",
  saveAsPrompt: "將自訂版面另存為",
};
