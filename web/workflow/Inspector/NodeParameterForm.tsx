// The node card's editors: the prompt, the variant, every other parameter in
// rank order, then the note.

import { useEffect, useMemo, type ReactNode } from "react";

import {
  localizedOptionHint,
  localizedParameterLabel,
  localizedVariantTitle,
  qwenImageSize,
  type NodeParameterView,
  type NodeTypePort,
} from "../../generation";
import { useSettingsTranslation, type Translate } from "../../i18n";
import type { GraphEdge, GraphNode, WorkflowDefaults } from "../../model";
import { useSettingsStore } from "../../shell";
import { useWorkflowGraphStore } from "../graphStore";
import { CheckBoxEditor, ChoiceEditor, TextAreaEditor } from "./FieldEditors";
import { SliderEditor } from "./SliderEditor";
import {
  FRAME_SOURCE_KEYS,
  MINIMAX_H3,
  NOT_ASSIGNED,
  QWEN_IMAGE_2_1,
  connectedImageInputs,
  currentParameterValue,
  frameSourceChoices,
  hasTypedSeed,
  localizedChoices,
  nodeParameters,
  promptConnected,
  shownChoice,
  staleFrameSources,
  type ChoiceOption,
  type NodeCatalogue,
} from "./nodeCardModel";
import { sortParameters } from "./parameterOrder";

export interface NodeParameterFormProps {
  node: GraphNode;
  catalogue: NodeCatalogue;
  ports: readonly NodeTypePort[];
  edges: readonly GraphEdge[];
  workflowDefaults: WorkflowDefaults;
}

const isFrameSourceKey = (key: string): boolean => (FRAME_SOURCE_KEYS as readonly string[]).includes(key);

interface HintFacts {
  definitionId: string | undefined;
  stored: Readonly<Record<string, unknown>>;
  imageInputs: readonly NodeTypePort[];
  aspectRatio: string;
}

/** The line under an editor: the pixel size, a camera hint, or the chosen option's own hint. */
function parameterHint(parameter: NodeParameterView, value: unknown, facts: HintFacts, t: Translate): string {
  if (facts.definitionId === QWEN_IMAGE_2_1 && parameter.key === "resolution") {
    const { width, height } = qwenImageSize(String(value ?? ""), facts.aspectRatio);
    return `${width} × ${height}`;
  }
  if (parameter.type !== "select") return "";
  const chosen = String(value ?? "");
  if (chosen === "none") return "";
  if (parameter.key === "cameraAngle" && facts.imageInputs.length === 0) return t("inspector.hints.cameraAngleNeedsImage");
  const firstFrame = facts.stored.firstFrameSource;
  if (
    parameter.key === "cameraMove" &&
    facts.imageInputs.length > 0 &&
    (firstFrame === undefined || String(firstFrame) === NOT_ASSIGNED)
  ) {
    return t("inspector.hints.cameraMoveFirstFrame");
  }
  return localizedOptionHint(t, parameter.key, chosen);
}

export function NodeParameterForm({ node, catalogue, ports, edges, workflowDefaults }: NodeParameterFormProps) {
  const { t, i18n } = useSettingsTranslation();
  const settingsAspectRatio = useSettingsStore((state) => state.defaultAspectRatio);
  const { definition, variant } = catalogue;
  const definitionId = definition?.id;
  const nodeId = node.id;
  const stored = node.data.parameters ?? {};
  const store = useWorkflowGraphStore.getState;
  const write = (key: string) => (value: unknown) => store().updateNodeParameter(nodeId, key, value);

  const labelOf = (parameter: NodeParameterView) => localizedParameterLabel(t, parameter);
  const parameters = useMemo(
    () => sortParameters(nodeParameters(catalogue), (parameter) => localizedParameterLabel(t, parameter), i18n.language),
    [catalogue, t, i18n.language],
  );
  const imageInputs = useMemo(() => connectedImageInputs(node, ports, edges), [node, ports, edges]);
  const frameChoices = useMemo(
    () => (definitionId === MINIMAX_H3 ? frameSourceChoices(imageInputs, t) : null),
    [definitionId, imageInputs, t],
  );

  // A frame source that names an input no longer connected would make the run fail; it falls back to none.
  useEffect(() => {
    if (frameChoices === null) return;
    for (const key of staleFrameSources(stored, frameChoices)) store().updateNodeParameter(nodeId, key, NOT_ASSIGNED);
  }, [frameChoices, stored, nodeId, store]);

  const connected = promptConnected(nodeId, ports, edges);
  const storedAspect = stored.aspectRatio;
  const facts: HintFacts = {
    definitionId,
    stored,
    imageInputs,
    aspectRatio:
      typeof storedAspect === "string" && storedAspect !== ""
        ? storedAspect
        : (workflowDefaults.aspectRatio ?? settingsAspectRatio),
  };

  const editorOf = (parameter: NodeParameterView): ReactNode => {
    const id = `inspector-${nodeId}-${parameter.key}`;
    const current = currentParameterValue(parameter, stored, catalogue, workflowDefaults);
    const hint = parameterHint(parameter, current, facts, t);
    let editor: ReactNode;
    let extraHint: string | undefined;
    switch (parameter.type) {
      case "text": {
        const isPrompt = parameter.key === "prompt";
        editor = (
          <TextAreaEditor
            id={id}
            text={typeof current === "string" ? current : String(current ?? "")}
            rows={parameter.multiline ? 5 : 1}
            placeholder={isPrompt ? t("inspector.placeholders.prompt") : undefined}
            disabled={isPrompt && connected}
            noWrap={isPrompt}
            editMenu={isPrompt}
            write={write(parameter.key)}
          />
        );
        if (isPrompt && connected) extraHint = t("inspector.hints.promptConnected");
        break;
      }
      case "select": {
        const choices: readonly ChoiceOption[] =
          frameChoices !== null && isFrameSourceKey(parameter.key)
            ? frameChoices
            : localizedChoices(parameter.key, parameter.options, t);
        editor = (
          <ChoiceEditor
            id={id}
            value={shownChoice(current, parameter.defaultValue, choices)}
            choices={choices}
            numeric={typeof parameter.defaultValue === "number"}
            write={write(parameter.key)}
          />
        );
        break;
      }
      case "number":
      case "slider":
        editor = (
          <SliderEditor
            id={id}
            label={labelOf(parameter)}
            spec={parameter}
            current={current}
            editable={hasTypedSeed(definitionId, parameter.key)}
            write={write(parameter.key)}
          />
        );
        break;
      default:
        editor = <CheckBoxEditor id={id} checked={current === true || current === "true"} write={write(parameter.key)} />;
    }
    return (
      <div key={parameter.key} className={`inspector-field inspector-field-${parameter.type}`}>
        <label htmlFor={id} className="inspector-label">
          {labelOf(parameter)}
        </label>
        {editor}
        {extraHint !== undefined && <p className="inspector-hint">{extraHint}</p>}
        {hint !== "" && <p className="inspector-hint">{hint}</p>}
      </div>
    );
  };

  const prompts = parameters.filter((parameter) => parameter.key === "prompt");
  const others = parameters.filter((parameter) => parameter.key !== "prompt");
  const variants = definition?.variants ?? [];
  const variantId = `inspector-${nodeId}-variant`;
  const noteId = `inspector-${nodeId}-note`;

  return (
    <form className="inspector-form" onSubmit={(event) => event.preventDefault()}>
      {prompts.map(editorOf)}
      {variants.length > 1 && (
        <div className="inspector-field inspector-field-variant">
          <label htmlFor={variantId} className="inspector-label">
            {t("inspector.fields.variant")}
          </label>
          <select
            id={variantId}
            className="inspector-select"
            value={variant?.id ?? ""}
            onChange={(event) => store().updateNodeVariant(nodeId, event.currentTarget.value)}
          >
            {variants.map((candidate) => (
              <option key={candidate.id} value={candidate.id}>
                {localizedVariantTitle(t, candidate)}
              </option>
            ))}
          </select>
        </div>
      )}
      {others.map(editorOf)}
      <div className="inspector-field inspector-field-note">
        <label htmlFor={noteId} className="inspector-label">
          {t("inspector.fields.note")}
        </label>
        <TextAreaEditor
          id={noteId}
          text={node.data.note ?? ""}
          rows={5}
          placeholder={t("inspector.placeholders.note")}
          write={(note) => store().updateNodeNote(nodeId, note)}
        />
      </div>
    </form>
  );
}
