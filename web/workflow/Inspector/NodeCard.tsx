// The Inspector's card of the selected graph node: what it is, how its run
// went, what it costs, its editors and its technical details.

import { AlertCircle } from "lucide-react";
import { useMemo } from "react";

import {
  formatPrice,
  localizedInstanceDescription,
  localizedInstanceTitle,
  nodePrice,
  runFailureNotice,
  taskStatusLabels,
  usePricingStore,
} from "../../generation";
import { useSettingsTranslation } from "../../i18n";
import type { GraphNode } from "../../model";
import { useWorkflowGraphStore } from "../graphStore";
import { FailureBlock } from "./FailureBlock";
import { NodeDetails } from "./NodeDetails";
import { NodeParameterForm } from "./NodeParameterForm";
import { NodeSummary } from "./NodeSummary";
import { executorOf, nodeCatalogue, nodeInputPorts } from "./nodeCardModel";

export function NodeCard({ node }: { node: GraphNode }) {
  const { t } = useSettingsTranslation();
  const edges = useWorkflowGraphStore((state) => state.edges);
  const workflowDefaults = useWorkflowGraphStore((state) => state.workflowDefaults);
  const priceEntries = usePricingStore((state) => state.entries);
  const { data } = node;
  const { templateType, definitionId, variantId, parameters, run } = data;

  const catalogue = useMemo(
    () => nodeCatalogue({ templateType, definitionId, variantId }),
    [templateType, definitionId, variantId],
  );
  const { nodeType, definition, variant } = catalogue;
  const ports = useMemo(() => nodeInputPorts(node, nodeType, edges), [node, nodeType, edges]);
  const executor = executorOf(catalogue);

  const texts = {
    title: data.title ?? nodeType?.title ?? "",
    description: data.description ?? nodeType?.description ?? "",
  };
  const title = definitionId === undefined ? texts.title : localizedInstanceTitle(t, { definitionId, variantId: variantId ?? null, ...texts });
  const description =
    definitionId === undefined ? texts.description : localizedInstanceDescription(t, { definitionId, variantId: variantId ?? null, ...texts });

  const price = useMemo(
    () => formatPrice(nodePrice(definition, variant, parameters, workflowDefaults, priceEntries), t, false),
    [definition, variant, parameters, workflowDefaults, priceEntries, t],
  );
  const failureMessage = runFailureNotice(run, taskStatusLabels(t))?.message ?? run?.error;

  return (
    <div className="inspector-node-card">
      <header className="inspector-node-header">
        <div className="inspector-node-title-row">
          <strong className="inspector-node-title">{title}</strong>
          {run?.status === "failed" && (
            <AlertCircle className="inspector-node-error-icon" size={14} aria-label={t("inspector.fields.error")} />
          )}
        </div>
        {description !== "" && <p className="inspector-node-description">{description}</p>}
      </header>
      <NodeSummary nodeId={node.id} run={run} executorKind={executor.kind} price={price} />
      {(failureMessage !== undefined && failureMessage !== "") || run?.errorCode ? (
        <FailureBlock message={failureMessage} code={run?.errorCode} />
      ) : null}
      <NodeParameterForm node={node} catalogue={catalogue} ports={ports} edges={edges} workflowDefaults={workflowDefaults} />
      <NodeDetails node={node} catalogue={catalogue} executor={executor} inputPortCount={nodeType === undefined ? undefined : ports.length} />
    </div>
  );
}
