export {
  useTextEditContextMenu,
  type TextEditContextMenuHandle,
  type TextSelectionRange,
  type UseTextEditContextMenuOptions,
} from "./useTextEditContextMenu";
export { TextEditContextMenu, type TextEditAction, type TextEditContextMenuProps } from "./TextEditContextMenu";
export { copyText, readText, type TextField } from "./clipboardText";
export { useDismissOnOutsidePress } from "./useDismissOnOutsidePress";
