// The prompt box owns its text while the user types: an input method's
// unfinished composition never reaches the store, and the caret stays where
// it was when the store's answer redraws the box.

import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ChangeEvent,
  type CompositionEvent,
  type RefObject,
} from "react";

import type { TextSelectionRange } from "../../shell";

function selectionOf(field: HTMLTextAreaElement): TextSelectionRange {
  const start = field.selectionStart ?? field.value.length;
  return { start, end: field.selectionEnd ?? start, direction: field.selectionDirection ?? "none" };
}

export interface PromptEditor {
  ref: RefObject<HTMLTextAreaElement | null>;
  text: string;
  /** Writes a whole new text, as the text menu does. */
  replace(value: string, selection: TextSelectionRange): void;
  onChange(event: ChangeEvent<HTMLTextAreaElement>): void;
  onCompositionStart(): void;
  onCompositionEnd(event: CompositionEvent<HTMLTextAreaElement>): void;
  onBlur(): void;
}

export function usePromptEditor(storeText: string, write: (text: string) => void): PromptEditor {
  const ref = useRef<HTMLTextAreaElement | null>(null);
  const [text, setText] = useState(storeText);
  const composing = useRef(false);
  const remembered = useRef<TextSelectionRange | null>(null);
  const latestStoreText = useRef(storeText);
  latestStoreText.current = storeText;

  const hasFocus = (): boolean => ref.current !== null && ref.current.ownerDocument.activeElement === ref.current;

  // Another editor (the inspector, an undo) changed the prompt: show it unless the user is typing here.
  useEffect(() => {
    if (!composing.current && !hasFocus()) setText(storeText);
  }, [storeText]);

  useLayoutEffect(() => {
    const field = ref.current;
    const selection = remembered.current;
    if (field === null || selection === null || composing.current || !hasFocus()) return;
    remembered.current = null;
    const length = field.value.length;
    field.setSelectionRange(Math.min(selection.start, length), Math.min(selection.end, length), selection.direction);
  }, [storeText]);

  const commit = useCallback(
    (value: string, selection: TextSelectionRange) => {
      remembered.current = selection;
      write(value);
    },
    [write],
  );

  return {
    ref,
    text,
    replace: (value, selection) => {
      setText(value);
      commit(value, selection);
    },
    onChange: (event) => {
      const field = event.currentTarget;
      setText(field.value);
      if (composing.current) return;
      commit(field.value, selectionOf(field));
    },
    onCompositionStart: () => {
      composing.current = true;
    },
    onCompositionEnd: (event) => {
      composing.current = false;
      const field = event.currentTarget;
      setText(field.value);
      commit(field.value, selectionOf(field));
    },
    onBlur: () => {
      if (!composing.current) setText(latestStoreText.current);
    },
  };
}
