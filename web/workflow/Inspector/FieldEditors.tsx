// The single-value editors of the node card. Each writes through the graph
// store at once; the store's answer redraws it.

import { useCallback } from "react";

import { useTextEditContextMenu } from "../../shell";
import { usePromptEditor } from "../StudioNode/usePromptEditor";
import type { ChoiceOption } from "./nodeCardModel";

export interface TextAreaEditorProps {
  id: string;
  text: string;
  rows: number;
  placeholder?: string;
  disabled?: boolean;
  /** A prompt is one long line that the user scrolls through. */
  noWrap?: boolean;
  /** Offers cut, copy and paste on the right button. */
  editMenu?: boolean;
  write(text: string): void;
}

/** A text area whose typing survives an input method's composition; the store's value shows whenever no composition runs. */
export function TextAreaEditor({ id, text, rows, placeholder, disabled, noWrap, editMenu, write }: TextAreaEditorProps) {
  const editor = usePromptEditor(text, write);
  const menu = useTextEditContextMenu({ onChange: editor.replace });
  return (
    <>
      <textarea
        id={id}
        ref={editor.ref}
        className="inspector-textarea"
        rows={rows}
        value={editor.text}
        placeholder={placeholder}
        disabled={disabled}
        spellCheck={false}
        wrap={noWrap ? "off" : undefined}
        onChange={editor.onChange}
        onCompositionStart={editor.onCompositionStart}
        onCompositionEnd={editor.onCompositionEnd}
        onBlur={editor.onBlur}
        onContextMenu={editMenu ? menu.onContextMenu : undefined}
      />
      {editMenu && menu.menu}
    </>
  );
}

export interface ChoiceEditorProps {
  id: string;
  value: string;
  choices: readonly ChoiceOption[];
  /** Catalogue defaults that are numbers make numeric values: the service expects them as numbers. */
  numeric: boolean;
  write(value: string | number): void;
}

export function ChoiceEditor({ id, value, choices, numeric, write }: ChoiceEditorProps) {
  // A stored value the catalogue no longer offers stays visible rather than silently showing another.
  const offered = numeric && value !== "" && !choices.some((choice) => choice.value === value)
    ? [...choices, { value, label: value }]
    : choices;
  const onChange = useCallback(
    (next: string) => write(numeric ? Number(next) : next),
    [numeric, write],
  );
  return (
    <select
      id={id}
      className="inspector-select"
      value={value}
      disabled={choices.length <= 1}
      onChange={(event) => onChange(event.currentTarget.value)}
    >
      {offered.map((choice) => (
        <option key={choice.value} value={choice.value}>
          {choice.label}
        </option>
      ))}
    </select>
  );
}

export function CheckBoxEditor({ id, checked, write }: { id: string; checked: boolean; write(value: boolean): void }) {
  return (
    <input
      id={id}
      type="checkbox"
      className="inspector-checkbox"
      checked={checked}
      onChange={(event) => write(event.currentTarget.checked)}
    />
  );
}
