// An editable text output. Every keystroke reaches the outputs store at once
// (the Inspector and the timeline show it); the disk is written on leaving.

import { FileText } from "lucide-react";
import { useEffect, useRef, useState, type PointerEvent, type WheelEvent } from "react";

import { useSettingsTranslation } from "../../i18n";
import { type OutputAsset } from "../../model";
import { useTextEditContextMenu, type TextSelectionRange } from "../../shell";
import { persistEditedText } from "./persistEditedText";
import { shownLanguageOf, shownTextOf, textEditPatch } from "./previewModel";
import { workflowOutputs } from "../ports";

const stop = (event: PointerEvent | WheelEvent) => event.stopPropagation();

export function TextPreview({ output, fallbackText }: { output: OutputAsset | undefined; fallbackText?: string }) {
  const { t } = useSettingsTranslation();
  const field = useRef<HTMLTextAreaElement | null>(null);
  const stored = shownTextOf(output) ?? fallbackText ?? "";
  const [text, setText] = useState(stored);
  const language = shownLanguageOf(output);
  const outputId = output?.id;

  useEffect(() => {
    if (field.current === null || field.current.ownerDocument.activeElement !== field.current) setText(stored);
  }, [stored]);

  const apply = (value: string) => {
    setText(value);
    if (outputId === undefined) return;
    const current = workflowOutputs().find(outputId);
    if (current !== undefined) workflowOutputs().update(outputId, textEditPatch(current, value));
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
          if (outputId !== undefined) void persistEditedText(outputId, text);
        }}
        onContextMenu={menu.onContextMenu}
      />
      {menu.menu}
    </div>
  );
}
