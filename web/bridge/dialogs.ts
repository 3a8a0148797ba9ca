// Warnings and delete confirmations: native message dialogs on the desktop,
// the browser's alert and confirm boxes elsewhere.

import { isDesktopApp, showMessageDialog } from "./host";

const DELETE_LABEL = "Delete";
const CANCEL_LABEL = "Cancel";

export async function showWarningDialog(title: string, message: string): Promise<void> {
  if (!isDesktopApp()) {
    window.alert(`${title}\n\n${message}`);
    return;
  }
  await showMessageDialog({ title, message, kind: "warning", buttons: [] });
}

async function confirmWarning(title: string, message: string, okLabel: string, cancelLabel: string): Promise<boolean> {
  if (!isDesktopApp()) {
    return window.confirm(message);
  }
  const pressed = await showMessageDialog({ title, message, kind: "warning", buttons: [okLabel, cancelLabel] });
  return pressed === okLabel;
}

export function deleteOutputMessage(name: string): string {
  return `Delete output "${name}"? This cannot be undone.`;
}

export function confirmDeleteOutput(name: string): Promise<boolean> {
  return confirmWarning("Delete Output", deleteOutputMessage(name), DELETE_LABEL, CANCEL_LABEL);
}

export interface DeleteConfirmationOptions {
  message?: string;
  title?: string;
  okLabel?: string;
  cancelLabel?: string;
}

export function deleteProjectItemMessage(name: string, kind: string): string {
  return `Delete ${kind === "folder" ? "folder" : "file"} "${name}"? This cannot be undone.`;
}

export function deleteProjectItemsMessage(count: number): string {
  return `Delete ${count} project items? This cannot be undone.`;
}

/** One item: its name and kind. */
export function confirmDeleteProjectItems(name: string, kind: string, options?: DeleteConfirmationOptions): Promise<boolean>;
/** Several items: their number. */
export function confirmDeleteProjectItems(count: number, options?: DeleteConfirmationOptions): Promise<boolean>;
export function confirmDeleteProjectItems(
  nameOrCount: string | number,
  kindOrOptions?: string | DeleteConfirmationOptions,
  maybeOptions?: DeleteConfirmationOptions,
): Promise<boolean> {
  const single = typeof nameOrCount === "string";
  const options = (single ? maybeOptions : (kindOrOptions as DeleteConfirmationOptions | undefined)) ?? {};
  const message =
    options.message ??
    (single ? deleteProjectItemMessage(nameOrCount, String(kindOrOptions ?? "")) : deleteProjectItemsMessage(nameOrCount));
  const title = options.title ?? (single ? "Delete Project Item" : "Delete Project Items");
  return confirmWarning(title, message, options.okLabel ?? DELETE_LABEL, options.cancelLabel ?? CANCEL_LABEL);
}
