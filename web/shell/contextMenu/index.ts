export {
  useTextEditContextMenu,
  type TextEditContextMenuHandle,
  type TextSelectionRange,
  type UseTextEditContextMenuOptions,
} from "./useTextEditContextMenu";
export { TextEditContextMenu, type TextEditAction, type TextEditContextMenuProps } from "./TextEditContextMenu";
export { CLIPBOARD_COPY_FAILED, COPY_FIELD_UNAVAILABLE, copyText, copyTextToClipboard, readText, type TextField } from "./clipboardText";
export { COPY_FEEDBACK_MS, useCopyFeedback, type CopyFeedback, type CopyFeedbackState } from "./useCopyFeedback";
export { useDismissOnOutsidePress } from "./useDismissOnOutsidePress";
export { useMenuInViewport } from "./useMenuInViewport";
