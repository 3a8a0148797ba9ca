// One parameter of the node card: its label, the editor its type asks for,
// and the hints under it.

import type { NodeParameterView } from "../../generation";
import { useSettingsTranslation } from "../../i18n";
import { CheckBoxEditor, ChoiceEditor, TextAreaEditor } from "./FieldEditors";
import { SliderEditor } from "./SliderEditor";
import { FRAME_SOURCE_KEYS, hasTypedSeed, localizedChoices, shownChoice, type ChoiceOption } from "./nodeCardModel";

const isFrameSourceKey = (key: string): boolean => (FRAME_SOURCE_KEYS as readonly string[]).includes(key);

export interface ParameterFieldProps {
  nodeId: string;
  definitionId: string | undefined;
  parameter: NodeParameterView;
  label: string;
  current: unknown;
  hint: string;
  /** Whether a wire feeds the prompt, which then is not typed here. */
  promptConnected: boolean;
  /** The frame-source choices of a node that picks frames from its inputs. */
  frameChoices: readonly ChoiceOption[] | null;
  write: (value: unknown) => void;
}

export function ParameterField(props: ParameterFieldProps) {
  const { t } = useSettingsTranslation();
  const { parameter, label } = props;
  const id = `inspector-${props.nodeId}-${parameter.key}`;
  const lockedPrompt = parameter.key === "prompt" && props.promptConnected;
  return (
    <div className={`inspector-field inspector-field-${parameter.type}`}>
      <label htmlFor={id} className="inspector-label">
        {label}
      </label>
      <ParameterEditor {...props} id={id} />
      {lockedPrompt && <p className="inspector-hint">{t("inspector.hints.promptConnected")}</p>}
      {props.hint !== "" && <p className="inspector-hint">{props.hint}</p>}
    </div>
  );
}

function ParameterEditor({ id, parameter, label, current, promptConnected, frameChoices, definitionId, write }: ParameterFieldProps & { id: string }) {
  const { t } = useSettingsTranslation();
  switch (parameter.type) {
    case "text": {
      const isPrompt = parameter.key === "prompt";
      return (
        <TextAreaEditor
          id={id}
          text={typeof current === "string" ? current : String(current ?? "")}
          rows={parameter.multiline ? 5 : 1}
          placeholder={isPrompt ? t("inspector.placeholders.prompt") : undefined}
          disabled={isPrompt && promptConnected}
          noWrap={isPrompt}
          editMenu={isPrompt}
          write={write}
        />
      );
    }
    case "select": {
      const choices: readonly ChoiceOption[] =
        frameChoices !== null && isFrameSourceKey(parameter.key) ? frameChoices : localizedChoices(parameter.key, parameter.options, t);
      return (
        <ChoiceEditor
          id={id}
          value={shownChoice(current, parameter.defaultValue, choices)}
          choices={choices}
          numeric={typeof parameter.defaultValue === "number"}
          write={write}
        />
      );
    }
    case "number":
    case "slider":
      return (
        <SliderEditor
          id={id}
          label={label}
          spec={parameter}
          current={current}
          editable={hasTypedSeed(definitionId, parameter.key)}
          write={write}
        />
      );
    default:
      return <CheckBoxEditor id={id} checked={current === true || current === "true"} write={write} />;
  }
}
