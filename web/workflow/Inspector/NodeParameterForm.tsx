// The node card's editors: the prompt, the variant, every other parameter in
// rank order, then the note.

import { useEffect, useMemo } from "react";

import { localizedParameterLabel, localizedVariantTitle, type NodeParameterView, type NodeTypePort } from "../../generation";
import { useSettingsTranslation } from "../../i18n";
import type { GraphEdge, GraphNode, WorkflowDefaults } from "../../model";
import { useSettingsStore } from "../../shell";
import { useWorkflowGraphStore } from "../graphStore";
import { TextAreaEditor } from "./FieldEditors";
import { ParameterField } from "./ParameterField";
import { hintAspectRatio, parameterHint, type HintFacts } from "./parameterHints";
import {
  MINIMAX_H3,
  NOT_ASSIGNED,
  connectedImageInputs,
  currentParameterValue,
  frameSourceChoices,
  nodeParameters,
  promptConnected,
  staleFrameSources,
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

const store = useWorkflowGraphStore.getState;

/** The inputs a frame source can name; one naming an input no longer connected falls back to none, else the run would fail. */
function useFrameSources(node: GraphNode, definitionId: string | undefined, imageInputs: readonly NodeTypePort[]) {
  const { t } = useSettingsTranslation();
  const frameChoices = useMemo(
    () => (definitionId === MINIMAX_H3 ? frameSourceChoices(imageInputs, t) : null),
    [definitionId, imageInputs, t],
  );
  const nodeId = node.id;
  const stored = node.data.parameters ?? {};
  useEffect(() => {
    if (frameChoices === null) return;
    for (const key of staleFrameSources(stored, frameChoices)) store().updateNodeParameter(nodeId, key, NOT_ASSIGNED);
  }, [frameChoices, stored, nodeId]);
  return frameChoices;
}

export function NodeParameterForm({ node, catalogue, ports, edges, workflowDefaults }: NodeParameterFormProps) {
  const { t, i18n } = useSettingsTranslation();
  const settingsAspectRatio = useSettingsStore((state) => state.defaultAspectRatio);
  const { definition, variant } = catalogue;
  const definitionId = definition?.id;
  const nodeId = node.id;
  const stored = node.data.parameters ?? {};

  const parameters = useMemo(
    () => sortParameters(nodeParameters(catalogue), (parameter) => localizedParameterLabel(t, parameter), i18n.language),
    [catalogue, t, i18n.language],
  );
  const imageInputs = useMemo(() => connectedImageInputs(node, ports, edges), [node, ports, edges]);
  const frameChoices = useFrameSources(node, definitionId, imageInputs);
  const connected = promptConnected(nodeId, ports, edges);
  const facts: HintFacts = { definitionId, stored, imageInputs, aspectRatio: hintAspectRatio(stored, workflowDefaults, settingsAspectRatio) };

  const fieldOf = (parameter: NodeParameterView) => {
    const current = currentParameterValue(parameter, stored, catalogue, workflowDefaults);
    return (
      <ParameterField
        key={parameter.key}
        nodeId={nodeId}
        definitionId={definitionId}
        parameter={parameter}
        label={localizedParameterLabel(t, parameter)}
        current={current}
        hint={parameterHint(parameter, current, facts, t)}
        promptConnected={connected}
        frameChoices={frameChoices}
        write={(value) => store().updateNodeParameter(nodeId, parameter.key, value)}
      />
    );
  };

  return (
    <form className="inspector-form" onSubmit={(event) => event.preventDefault()}>
      {parameters.filter((parameter) => parameter.key === "prompt").map(fieldOf)}
      <VariantField nodeId={nodeId} variants={definition?.variants ?? []} variantId={variant?.id ?? ""} />
      {parameters.filter((parameter) => parameter.key !== "prompt").map(fieldOf)}
      <NoteField nodeId={nodeId} note={node.data.note ?? ""} />
    </form>
  );
}

type Variant = NonNullable<NodeCatalogue["definition"]>["variants"][number];

/** The variant picker, shown only where there is a choice. */
function VariantField({ nodeId, variants, variantId }: { nodeId: string; variants: readonly Variant[]; variantId: string }) {
  const { t } = useSettingsTranslation();
  if (variants.length <= 1) return null;
  const id = `inspector-${nodeId}-variant`;
  return (
    <div className="inspector-field inspector-field-variant">
      <label htmlFor={id} className="inspector-label">
        {t("inspector.fields.variant")}
      </label>
      <select id={id} className="inspector-select" value={variantId} onChange={(event) => store().updateNodeVariant(nodeId, event.currentTarget.value)}>
        {variants.map((candidate) => (
          <option key={candidate.id} value={candidate.id}>
            {localizedVariantTitle(t, candidate)}
          </option>
        ))}
      </select>
    </div>
  );
}

function NoteField({ nodeId, note }: { nodeId: string; note: string }) {
  const { t } = useSettingsTranslation();
  const id = `inspector-${nodeId}-note`;
  return (
    <div className="inspector-field inspector-field-note">
      <label htmlFor={id} className="inspector-label">
        {t("inspector.fields.note")}
      </label>
      <TextAreaEditor id={id} text={note} rows={5} placeholder={t("inspector.placeholders.note")} write={(text) => store().updateNodeNote(nodeId, text)} />
    </div>
  );
}
