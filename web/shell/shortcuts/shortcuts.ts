// Rebindable keyboard shortcuts: the command list with default bindings and
// the canonical text form "Ctrl+Alt+Shift+Meta+Key" that bindings are stored,
// compared and shown in.

import type { TextKey } from "../../i18n";

export type ShortcutId =
  | "runSelectedNode"
  | "runWorkflow"
  | "saveWorkflow"
  | "newWorkflow"
  | "copyNodes"
  | "pasteNodes"
  | "deleteSelection"
  | "togglePromptVisibility";

export interface ShortcutDefinition {
  id: ShortcutId;
  labelKey: TextKey;
  defaultShortcut: string;
}

/** In this order: the rows of the controls tab and the order of the conflict search. */
export const shortcutDefinitions: readonly ShortcutDefinition[] = [
  { id: "runSelectedNode", labelKey: "controls.shortcuts.runSelectedNode", defaultShortcut: "Ctrl+Enter" },
  { id: "runWorkflow", labelKey: "controls.shortcuts.runWorkflow", defaultShortcut: "Ctrl+R" },
  { id: "saveWorkflow", labelKey: "controls.shortcuts.saveWorkflow", defaultShortcut: "Ctrl+S" },
  { id: "newWorkflow", labelKey: "controls.shortcuts.newWorkflow", defaultShortcut: "Ctrl+N" },
  { id: "copyNodes", labelKey: "controls.shortcuts.copyNodes", defaultShortcut: "Ctrl+C" },
  { id: "pasteNodes", labelKey: "controls.shortcuts.pasteNodes", defaultShortcut: "Ctrl+V" },
  { id: "deleteSelection", labelKey: "controls.shortcuts.deleteSelection", defaultShortcut: "Delete" },
  {
    id: "togglePromptVisibility",
    labelKey: "controls.shortcuts.togglePromptVisibility",
    defaultShortcut: "Ctrl+P",
  },
];

/** Shortcut id to binding text. Ids the list does not hold may be present and are kept. */
export type ShortcutBindings = Record<string, string>;

export const defaultShortcuts: Readonly<Record<ShortcutId, string>> = Object.freeze(
  Object.fromEntries(shortcutDefinitions.map((definition) => [definition.id, definition.defaultShortcut])) as Record<
    ShortcutId,
    string
  >,
);

const MODIFIER_ORDER = ["Ctrl", "Alt", "Shift", "Meta"] as const;
type Modifier = (typeof MODIFIER_ORDER)[number];

const PART_ALIASES: Readonly<Record<string, string>> = {
  control: "Ctrl",
  ctrl: "Ctrl",
  cmd: "Ctrl",
  command: "Ctrl",
  option: "Alt",
  alt: "Alt",
  shift: "Shift",
  meta: "Meta",
  win: "Meta",
  esc: "Escape",
  del: "Delete",
  spacebar: "Space",
};

const MODIFIER_KEY_VALUES = new Set(["Alt", "Control", "Meta", "Shift"]);

function isModifier(part: string): part is Modifier {
  return (MODIFIER_ORDER as readonly string[]).includes(part);
}

export function normalizeShortcutPart(part: string): string {
  const trimmed = part.trim();
  if (trimmed.length === 0) {
    return "";
  }
  const alias = PART_ALIASES[trimmed.toLowerCase()];
  if (alias !== undefined) {
    return alias;
  }
  return trimmed.length === 1 ? trimmed.toUpperCase() : trimmed.charAt(0).toUpperCase() + trimmed.slice(1);
}

/** The canonical form of a binding; anything that is not text gives the empty binding. */
export function normalizeShortcut(binding: string | null | undefined): string {
  if (typeof binding !== "string") {
    return "";
  }
  const modifiers = new Set<Modifier>();
  let key = "";
  for (const piece of binding.split(/[+\s]+/)) {
    const part = normalizeShortcutPart(piece);
    if (part.length === 0) {
      continue;
    }
    if (isModifier(part)) {
      modifiers.add(part);
    } else {
      key = part;
    }
  }
  return [...MODIFIER_ORDER.filter((modifier) => modifiers.has(modifier)), key].filter((part) => part.length > 0).join("+");
}

export type ShortcutKeyEvent = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

/**
 * The binding a key press gives, or null for a modifier key alone. The
 * Windows/Command key counts as Ctrl, so an event never yields "Meta".
 */
export function shortcutFromKeyEvent(event: ShortcutKeyEvent): string | null {
  if (MODIFIER_KEY_VALUES.has(event.key)) {
    return null;
  }
  const key = normalizeShortcutPart(event.key === " " ? "Space" : event.key);
  if (key.length === 0) {
    return null;
  }
  const parts: string[] = [];
  if (event.ctrlKey || event.metaKey) parts.push("Ctrl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  parts.push(key);
  return parts.join("+");
}

export function matchesShortcut(binding: string | null | undefined, event: ShortcutKeyEvent): boolean {
  const wanted = normalizeShortcut(binding);
  if (wanted.length === 0) {
    return false;
  }
  const pressed = shortcutFromKeyEvent(event);
  return pressed !== null && normalizeShortcut(pressed) === wanted;
}

/** The first other command whose current binding equals the candidate. */
export function findShortcutConflict(
  bindings: Readonly<ShortcutBindings>,
  id: string,
  candidate: string,
): ShortcutDefinition | null {
  const wanted = normalizeShortcut(candidate);
  if (wanted.length === 0) {
    return null;
  }
  return (
    shortcutDefinitions.find(
      (definition) => definition.id !== id && normalizeShortcut(bindings[definition.id]) === wanted,
    ) ?? null
  );
}

/** Display text: "Ctrl+Enter" is shown as "Ctrl Enter". */
export function formatShortcut(binding: string | null | undefined): string {
  return normalizeShortcut(binding).replaceAll("+", " ");
}

const TEXT_ENTRY_SELECTOR = "input, textarea, select, [contenteditable]:not([contenteditable='false'])";

/** Whether a key event's target is a text field, where most shortcuts are left to the field. */
export function isTextEntryTarget(target: EventTarget | null | undefined): boolean {
  return target instanceof Element && target.closest(TEXT_ENTRY_SELECTOR) !== null;
}
