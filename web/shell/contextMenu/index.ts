export {
  useTextEditContextMenu,
  type TextEditContextMenuHandle,
  type TextSelectionRange,
  type UseTextEditContextMenuOptions,
} from "./useTextEditContextMenu";
export { TextEditContextMenu, type TextEditAction, type TextEditContextMenuProps } from "./TextEditContextMenu";
export { CLIPBOARD_COPY_FAILED, COPY_FIELD_UNAVAILABLE, copyText, copyTextToClipboard, readText, type TextField } from "./clipboardText";
export { useDismissOnOutsidePress } from "./useDismissOnOutsidePress";
export { useMenuInViewport } from "./useMenuInViewport";
