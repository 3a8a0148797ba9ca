// An editable text output. Every keystroke reaches the outputs store at once
// (the Inspector and the timeline show it); the file follows within the
// workspace session's bound, and at once on leaving the box or when the box
// goes away. The writes live outside the box, which may go before they end.

import { FileText } from "lucide-react";
import { useEffect, useRef, useState, type PointerEvent, type WheelEvent } from "react";

import { useSettingsTranslation } from "../../i18n";
import { getActiveWorkflowPath, type OutputAsset } from "../../model";
import { useTextEditContextMenu, type TextSelectionRange } from "../../shell";
import { outputTextOf } from "../../outputs";
import { shownLanguageOf, textEditPatch } from "./previewModel";
import { textOutputWrites } from "./textOutputWrites";
import { workflowOutputs } from "../ports";

const stop = (event: PointerEvent | WheelEvent) => event.stopPropagation();

export function TextPreview({ output, fallbackText }: { output: OutputAsset | undefined; fallbackText?: string }) {
  const { t } = useSettingsTranslation();
  const field = useRef<HTMLTextAreaElement | null>(null);
  const stored = (output === undefined ? undefined : outputTextOf(output)) ?? fallbackText ?? "";
  const language = shownLanguageOf(output);
  const outputId = output?.id;
  // The box's text belongs to one output: shown another, it takes that one's
  // text in the same render, so no key lands on the old text under the new id.
  const [shown, setShown] = useState({ outputId, text: stored });
  if (shown.outputId !== outputId) setShown({ outputId, text: stored });
  const text = shown.text;

  // While the focus is away the box follows its output; under the focus its own text is the newest.
  useEffect(() => {
    if (field.current === null || field.current.ownerDocument.activeElement !== field.current) setShown({ outputId, text: stored });
  }, [outputId, stored]);

  // Whatever took the box away (its node, its tab, the output it shows) leaves no edit behind.
  useEffect(() => {
    if (outputId === undefined) return undefined;
    return () => void textOutputWrites.flush(outputId);
  }, [outputId]);

  const apply = (value: string) => {
    setShown({ outputId, text: value });
    if (outputId === undefined) return;
    const current = workflowOutputs().find(outputId);
    if (current === undefined) return;
    // Only a text with a file can be written; the mark says the file is behind.
    workflowOutputs().update(outputId, { ...textEditPatch(current, value), ...(current.path === undefined ? {} : { editUnwritten: true }) });
    // The box shows a node of the active workflow: the edit belongs to its folder.
    textOutputWrites.edit(outputId, value, getActiveWorkflowPath());
  };

  const menu = useTextEditContextMenu({
    onChange: (value: string, selection: TextSelectionRange) => {
      apply(value);
      requestAnimationFrame(() => {
        field.current?.setSelectionRange(selection.start, selection.end, selection.direction);
      });
    },
  });

  return (
    <div className="graph-node-text-preview">
      <div className="graph-node-text-header">
        <FileText size={13} aria-hidden="true" />
        <span>{t("workflowCanvas.preview.generatedText")}</span>
        {language !== undefined ? (
          <span className="graph-node-text-language">{t("workflowCanvas.preview.language", { language })}</span>
        ) : null}
      </div>
      <textarea
        ref={field}
        className="graph-node-text-box nodrag nowheel nopan"
        aria-label={t("workflowCanvas.preview.generatedText")}
        placeholder={t("workflowCanvas.preview.textDescription")}
        spellCheck={false}
        readOnly={outputId === undefined}
        value={text}
        onPointerDown={stop}
        onWheel={stop}
        onChange={(event) => apply(event.currentTarget.value)}
        onBlur={() => {
          if (outputId !== undefined) void textOutputWrites.flush(outputId);
        }}
        onContextMenu={menu.onContextMenu}
      />
      {menu.menu}
    </div>
  );
}
