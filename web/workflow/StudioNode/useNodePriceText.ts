import { useMemo } from "react";

import { formatPrice, getNodeDefinition, getNodeVariant, nodePrice, usePricingStore } from "../../generation";
import { useSettingsTranslation } from "../../i18n";
import type { StudioNodeData, WorkflowDefaults } from "../../model";

/** The header's estimate ("Est. …"); empty for input and output nodes and whenever no price is known. */
export function useNodePriceText(data: StudioNodeData, isInputOrOutput: boolean, workflowDefaults: WorkflowDefaults): string {
  const { t } = useSettingsTranslation();
  const entries = usePricingStore((state) => state.entries);
  const { definitionId, variantId, parameters } = data;
  return useMemo(() => {
    if (isInputOrOutput) return "";
    const definition = definitionId === undefined ? undefined : getNodeDefinition(definitionId);
    const variant = definition === undefined || variantId === undefined ? undefined : getNodeVariant(definition.id, variantId);
    return formatPrice(nodePrice(definition, variant, parameters, workflowDefaults, entries), t);
  }, [isInputOrOutput, definitionId, variantId, parameters, workflowDefaults, entries, t]);
}
