// Text to and from the system clipboard through the page's asynchronous
// clipboard, with the document's copy command where writing is refused.

export type TextField = HTMLInputElement | HTMLTextAreaElement;

function asyncClipboard(): Clipboard | undefined {
  return typeof navigator === "undefined" ? undefined : navigator.clipboard;
}

/** The document's copy command copies the field's selection, or all of it; answers whether it copied. */
function copyWithCommand(field: TextField, whole = false): boolean {
  field.focus();
  if (whole) field.select();
  return typeof document.execCommand === "function" && document.execCommand("copy");
}

/** Copies `text`; falls back to copying the field's own selection. An empty text copies nothing. */
export async function copyText(text: string, field: TextField): Promise<void> {
  if (text === "") return;
  const clipboard = asyncClipboard();
  if (typeof clipboard?.writeText !== "function") {
    copyWithCommand(field);
    return;
  }
  try {
    await clipboard.writeText(text);
  } catch {
    copyWithCommand(field);
  }
}

/** The clipboard's text; empty where it cannot be read. */
export async function readText(): Promise<string> {
  const clipboard = asyncClipboard();
  if (typeof clipboard?.readText !== "function") return "";
  try {
    const text = await clipboard.readText();
    return typeof text === "string" ? text : "";
  } catch {
    return "";
  }
}

export const COPY_FIELD_UNAVAILABLE = "Copy field unavailable";
export const CLIPBOARD_COPY_FAILED = "Clipboard copy failed";

/**
 * Copies `text` and tells whether that worked: through the page's clipboard,
 * else by selecting the fallback field, which must hold the text, and
 * running the document's copy command. Rejects with "Copy field
 * unavailable" or "Clipboard copy failed", so that the caller can ask the
 * user to copy by hand.
 */
export async function copyTextToClipboard(text: string, field: TextField | null | undefined): Promise<void> {
  const clipboard = asyncClipboard();
  if (typeof clipboard?.writeText === "function") {
    try {
      await clipboard.writeText(text);
      return;
    } catch {
      // Refused (no permission, no focus): the copy command may still work.
    }
  }
  if (!field) throw new Error(COPY_FIELD_UNAVAILABLE);
  if (!copyWithCommand(field, true)) throw new Error(CLIPBOARD_COPY_FAILED);
}
