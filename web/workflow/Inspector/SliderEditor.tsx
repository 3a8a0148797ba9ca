import { useState, type KeyboardEvent } from "react";

import { numericValue } from "../../bridge";
import { useSettingsTranslation } from "../../i18n";
import {
  allowsAuto,
  committedSliderValue,
  isAutoValue,
  numberFieldChars,
  printSliderNumber,
  shownSliderValue,
  sliderBounds,
  typedWholeNumber,
  type SliderSpec,
} from "./sliderModel";

export interface SliderEditorProps {
  id: string;
  /** Names the range when the label names the number field. */
  label: string;
  spec: SliderSpec;
  current: unknown;
  /** A number field beside the range, for values users copy between runs. */
  editable: boolean;
  write(value: number | ""): void;
}

export function SliderEditor({ id, label, spec, current, editable, write }: SliderEditorProps) {
  const { t } = useSettingsTranslation();
  const bounds = sliderBounds(spec);
  const shown = shownSliderValue(spec, current, bounds);
  const auto = isAutoValue(spec, current);
  const print = (value: number) => printSliderNumber(value, bounds.step);
  const commit = (value: number) => write(committedSliderValue(value, bounds));

  return (
    <div className="inspector-slider">
      <div className="inspector-slider-row">
        <input
          id={editable ? `${id}-range` : id}
          type="range"
          className="inspector-range"
          min={bounds.min}
          max={bounds.max}
          step={bounds.step}
          value={shown}
          aria-label={editable ? label : undefined}
          onChange={(event) => commit(Number(event.currentTarget.value))}
        />
        {editable ? (
          <TypedNumberField
            id={id}
            shownText={print(shown)}
            width={numberFieldChars(bounds)}
            commit={commit}
            typed={(text) => {
              const whole = typedWholeNumber(text, bounds);
              if (whole !== undefined) write(whole);
            }}
          />
        ) : (
          <output className="inspector-slider-value" htmlFor={id}>
            {auto ? t("inspector.labels.auto") : print(shown)}
          </output>
        )}
      </div>
      {editable ? (
        <p className="inspector-hint">{t("inspector.hints.seedBehavior")}</p>
      ) : (
        <div className="inspector-slider-bounds">
          <span>{print(bounds.min)}</span>
          {allowsAuto(spec) && (
            <button type="button" className="inspector-auto-button" disabled={auto} onClick={() => write("")}>
              {t("inspector.labels.auto")}
            </button>
          )}
          <span>{print(bounds.max)}</span>
        </div>
      )}
    </div>
  );
}

interface TypedNumberFieldProps {
  id: string;
  shownText: string;
  width: number;
  typed(text: string): void;
  commit(value: number): void;
}

/**
 * The typed text stays as typed while the field has focus; a whole number is
 * written at each keystroke, anything else only when the field is left, so a
 * half-typed "-" or "1." never reaches the node.
 */
function TypedNumberField({ id, shownText, width, typed, commit }: TypedNumberFieldProps) {
  const [text, setText] = useState<string | null>(null);
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") event.currentTarget.blur();
  };
  return (
    <input
      id={id}
      type="text"
      inputMode="numeric"
      className="inspector-number-field"
      style={{ width: `calc(${width}ch + 12px)` }}
      value={text ?? shownText}
      onFocus={() => setText(shownText)}
      onChange={(event) => {
        setText(event.currentTarget.value);
        typed(event.currentTarget.value);
      }}
      onKeyDown={onKeyDown}
      onBlur={() => {
        const value = text === null ? undefined : numericValue(text);
        setText(null);
        if (value !== undefined) commit(value);
      }}
    />
  );
}
