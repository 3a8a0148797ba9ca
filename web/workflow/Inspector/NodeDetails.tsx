import { localizedVariantTitle, type NodeExecutor } from "../../generation";
import { useSettingsTranslation } from "../../i18n";
import type { GraphNode } from "../../model";
import { useWorkflowGraphStore } from "../graphStore";
import { InfoRow } from "./InfoRow";
import { executorText, type NodeCatalogue } from "./nodeCardModel";

const SHORT_ID_LENGTH = 8;

export interface NodeDetailsProps {
  node: GraphNode;
  catalogue: NodeCatalogue;
  executor: NodeExecutor;
  /** Visible input ports; none without a node type. */
  inputPortCount: number | undefined;
}

export function NodeDetails({ node, catalogue, executor, inputPortCount }: NodeDetailsProps) {
  const { t } = useSettingsTranslation();
  const links = useWorkflowGraphStore((state) => {
    let inputs = 0;
    let outputs = 0;
    for (const edge of state.edges) {
      if (edge.target === node.id) inputs += 1;
      if (edge.source === node.id) outputs += 1;
    }
    return `${inputs}/${outputs}`;
  });
  const [linksIn, linksOut] = links.split("/").map(Number);
  const { data } = node;
  const { nodeType, variant } = catalogue;
  const variantText =
    variant !== undefined ? localizedVariantTitle(t, variant) : (data.variantId ?? t("inspector.labels.defaultVariant"));
  const ports =
    nodeType === undefined || inputPortCount === undefined
      ? t("inspector.labels.unknown")
      : t("inspector.labels.ports", { inputs: inputPortCount, outputs: nodeType.outputs.length });
  const remoteTaskId = data.run?.remoteTaskId;
  return (
    <details className="inspector-details">
      <summary>{t("inspector.fields.details")}</summary>
      <dl className="inspector-rows">
        <InfoRow label={t("inspector.fields.template")} value={data.templateType} />
        <InfoRow label={t("inspector.fields.variant")} value={variantText} />
        <InfoRow label={t("inspector.fields.executor")} value={executorText(executor, t)} />
        <InfoRow label={t("inspector.fields.output")} value={data.outputType || t("statusBar.none")} />
        <InfoRow label={t("inspector.fields.ports")} value={ports} />
        <InfoRow label={t("inspector.fields.links")} value={t("inspector.labels.links", { inputs: linksIn, outputs: linksOut })} />
        <InfoRow label={t("inspector.fields.nodeId")} value={node.id.slice(0, SHORT_ID_LENGTH)} title={node.id} />
        {remoteTaskId !== undefined && remoteTaskId !== "" && (
          <InfoRow label={t("inspector.fields.remoteTask")} value={remoteTaskId} />
        )}
      </dl>
    </details>
  );
}
