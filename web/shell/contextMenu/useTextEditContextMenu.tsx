// The editing menu of a text field. The field stays the owner of its text:
// the menu never writes into it but hands the new text and caret to the
// owner's change callback.

import { useCallback, useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { copyText, readText, type TextField } from "./clipboardText";
import { TextEditContextMenu, type TextEditAction } from "./TextEditContextMenu";

export interface TextSelectionRange {
  start: number;
  end: number;
  direction: "forward" | "backward" | "none";
}

export interface UseTextEditContextMenuOptions {
  onChange(value: string, selection: TextSelectionRange): void;
}

interface OpenMenu {
  canEdit: boolean;
  hasSelection: boolean;
  target: TextField;
  x: number;
  y: number;
}

export interface TextEditContextMenuHandle {
  onContextMenu(event: MouseEvent<TextField>): void;
  /** The menu element while it is open, else null. */
  menu: ReactNode;
  closeMenu(): void;
}

const MENU_SELECTOR = ".text-edit-context-menu";

function selectionOf(field: TextField): { start: number; end: number } {
  const start = field.selectionStart ?? 0;
  const end = field.selectionEnd ?? start;
  return { start, end };
}

export function useTextEditContextMenu({ onChange }: UseTextEditContextMenuOptions): TextEditContextMenuHandle {
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;

  const closeMenu = useCallback(() => setMenu(null), []);

  const onContextMenu = useCallback((event: MouseEvent<TextField>) => {
    const field = event.currentTarget;
    if (field.disabled) return;
    event.preventDefault();
    event.stopPropagation();
    field.focus();
    const { start, end } = selectionOf(field);
    setMenu({ canEdit: !field.readOnly, hasSelection: start !== end, target: field, x: event.clientX, y: event.clientY });
  }, []);

  const isOpen = menu !== null;
  useEffect(() => {
    if (!isOpen) return undefined;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target;
      if (target instanceof Element && target.closest(MENU_SELECTOR) !== null) return;
      setMenu(null);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") setMenu(null);
    };
    const onBlur = () => setMenu(null);
    window.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("blur", onBlur);
    };
  }, [isOpen]);

  const replaceSelection = useCallback((field: TextField, inserted: string) => {
    const { start, end } = selectionOf(field);
    const value = field.value.slice(0, start) + inserted + field.value.slice(end);
    const caret = start + inserted.length;
    onChangeRef.current(value, { start: caret, end: caret, direction: "none" });
    // The owner shows the new text on its next render; put the caret back after it.
    requestAnimationFrame(() => {
      field.focus();
      field.setSelectionRange(caret, caret, "none");
    });
  }, []);

  const runAction = useCallback(
    async (state: OpenMenu, action: Exclude<TextEditAction, "selectAll">) => {
      const field = state.target;
      try {
        const { start, end } = selectionOf(field);
        const selected = field.value.slice(start, end);
        if (action === "copy") {
          await copyText(selected, field);
        } else if (action === "cut") {
          if (!state.canEdit || !state.hasSelection) return;
          await copyText(selected, field);
          replaceSelection(field, "");
        } else {
          if (!state.canEdit) return;
          const text = await readText();
          if (text !== "") replaceSelection(field, text);
        }
      } catch (error) {
        console.error("[TextEditContextMenu] Text action failed", error);
      } finally {
        setMenu(null);
      }
    },
    [replaceSelection],
  );

  const onAction = useCallback(
    (action: TextEditAction) => {
      if (menu === null) return;
      if (action === "selectAll") {
        setMenu(null);
        menu.target.focus();
        menu.target.setSelectionRange(0, menu.target.value.length, "none");
        return;
      }
      void runAction(menu, action);
    },
    [menu, runAction],
  );

  const element =
    menu === null ? null : (
      <TextEditContextMenu
        x={menu.x}
        y={menu.y}
        canCut={menu.canEdit && menu.hasSelection}
        canCopy={menu.hasSelection}
        canPaste={menu.canEdit}
        canSelectAll={menu.target.value.length > 0}
        onAction={onAction}
      />
    );

  return { onContextMenu, menu: element, closeMenu };
}
