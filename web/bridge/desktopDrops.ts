// Files dragged in from outside the window. The engine gives the page no File
// objects for a desktop drag, so the window shell takes such a drag itself and
// tells of each step here, with the files' local paths and the pointer. Each
// step is replayed as the engine plays a drag: drag events on the element
// under the pointer, whose transfer carries files backed by their paths. Every
// drop target's own code handles them, and its imports copy each file from
// its source path, so no file's bytes cross into the page.

import { requireHost } from "./host";

export type DesktopDragPhase = "over" | "leave" | "drop";
type Effect = DataTransfer["dropEffect"];

export interface DesktopDraggedFile {
  path: string;
  name: string;
  /** The MIME type its name suggests, or empty. */
  type: string;
  /** Known at the drop; null for what is not a regular file. */
  size: number | null;
}

export interface DesktopDragMessage {
  phase: DesktopDragPhase;
  x: number;
  y: number;
  files: DesktopDraggedFile[];
  /** Entries of the drag that name nothing on this machine. */
  refused: number;
}

const EFFECTS: readonly Effect[] = ["none", "copy", "move", "link"];

/** A dropped file that carries its absolute path, which the import commands copy from. */
export function pathBackedFile(file: DesktopDraggedFile): File {
  const made = new File([], file.name, { type: file.type });
  Object.defineProperty(made, "path", { value: file.path, enumerable: true });
  Object.defineProperty(made, "size", { value: file.size ?? 0 });
  return made;
}

/**
 * The transfer of a desktop drag as drop targets read it: the files, and the
 * drop effect that their handlers set and the shell reads back.
 */
class PathDropTransfer {
  dropEffectValue: Effect = "copy";
  readonly effectAllowed: DataTransfer["effectAllowed"] = "copy";
  readonly files: File[];
  readonly items: { kind: "file"; type: string; getAsFile: () => File }[];
  readonly types: readonly string[] = ["Files"];

  constructor(files: File[]) {
    this.files = files;
    this.items = files.map((file) => ({ kind: "file", type: file.type, getAsFile: () => file }));
  }

  get dropEffect(): Effect {
    return this.dropEffectValue;
  }

  set dropEffect(effect: Effect) {
    if (EFFECTS.includes(effect)) this.dropEffectValue = effect;
  }

  getData(): string {
    return "";
  }

  setData(): void {}

  clearData(): void {}

  setDragImage(): void {}
}

function dispatchDrag(
  type: "dragenter" | "dragover" | "dragleave" | "drop",
  target: EventTarget,
  message: DesktopDragMessage,
  transfer: PathDropTransfer,
  relatedTarget: EventTarget | null,
): Event {
  // Read when a drag happens, not when the module loads: a page without a DOM imports it too.
  const DragEventKind: typeof MouseEvent = typeof DragEvent === "function" ? DragEvent : MouseEvent;
  const event = new DragEventKind(type, {
    bubbles: true,
    cancelable: type !== "dragleave",
    composed: true,
    clientX: message.x,
    clientY: message.y,
    screenX: message.x + window.screenX,
    screenY: message.y + window.screenY,
    relatedTarget,
  });
  Object.defineProperty(event, "dataTransfer", { value: transfer });
  target.dispatchEvent(event);
  return event;
}

/** One desktop drag as the page sees it, from its first step over the page to its drop or leaving. */
export class DesktopDragReplay {
  private target: Element | null = null;
  private transfer: PathDropTransfer | null = null;
  private paths = "";

  /** Plays one step; answers the drop effect the page took it with. */
  step(message: DesktopDragMessage): Effect {
    if (message.phase === "leave") {
      this.leave();
      return "none";
    }
    const effect = this.over(message);
    if (message.phase === "over") return effect;
    const target = this.target;
    const transfer = this.transfer;
    this.target = null;
    this.transfer = null;
    this.paths = "";
    if (target === null || transfer === null) return "none";
    if (effect === "none") {
      dispatchDrag("dragleave", target, message, transfer, null);
      return "none";
    }
    const drop = dispatchDrag("drop", target, message, transfer, null);
    return drop.defaultPrevented ? effect : "none";
  }

  private transferFor(message: DesktopDragMessage): PathDropTransfer {
    // The drop brings the files' sizes: from then on files are read afresh.
    const paths = JSON.stringify(message.files);
    if (this.transfer === null || paths !== this.paths) {
      this.transfer = new PathDropTransfer(message.files.map(pathBackedFile));
      this.paths = paths;
    }
    return this.transfer;
  }

  private over(message: DesktopDragMessage): Effect {
    const transfer = this.transferFor(message);
    const under = document.elementFromPoint(message.x, message.y);
    const before = this.target;
    if (under !== before) {
      if (under !== null) dispatchDrag("dragenter", under, message, transfer, before);
      if (before !== null) dispatchDrag("dragleave", before, message, transfer, under);
      this.target = under;
    }
    if (under === null) return "none";
    transfer.dropEffect = "copy";
    const over = dispatchDrag("dragover", under, message, transfer, null);
    return over.defaultPrevented ? transfer.dropEffect : "none";
  }

  private leave(): void {
    if (this.target !== null && this.transfer !== null) {
      dispatchDrag("dragleave", this.target, { phase: "leave", x: -1, y: -1, files: [], refused: 0 }, this.transfer, null);
    }
    this.target = null;
    this.transfer = null;
    this.paths = "";
  }
}

/** Lets the page's drop targets take files dragged in from outside the window; nothing outside the desktop app. */
export function takeDesktopDrops(): void {
  let host;
  try {
    host = requireHost();
  } catch {
    return;
  }
  const replay = new DesktopDragReplay();
  host.onDesktopDrag((message) => replay.step(message));
}
