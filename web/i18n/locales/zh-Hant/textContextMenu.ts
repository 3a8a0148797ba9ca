import type { Mirror } from "../../types";
import type { textContextMenu as en } from "../en/textContextMenu";

export const textContextMenu: Mirror<typeof en> = {
  copy: "複製",
  cut: "剪下",
  paste: "貼上",
  selectAll: "全選",
};
