// Text to and from the system clipboard through the page's asynchronous
// clipboard, with the document's copy command where writing is refused.

export type TextField = HTMLInputElement | HTMLTextAreaElement;

function asyncClipboard(): Clipboard | undefined {
  return typeof navigator === "undefined" ? undefined : navigator.clipboard;
}

/** The document's copy command copies the field's current selection. */
function copyWithCommand(field: TextField): void {
  field.focus();
  if (typeof document.execCommand === "function") {
    document.execCommand("copy");
  }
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
