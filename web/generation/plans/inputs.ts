// The inputs of a plan: one per output flowing into the run, with the
// remote description the runner resolved for it, and what is missing.

import type { ExecutionRequest } from "../request";
import type { MediaKind } from "../catalogue";
import type { BuildTaskPlanOptions, PlanInput } from "./types";

const MEDIA_KINDS: ReadonlySet<string> = new Set(["image", "video", "audio", "text"]);

export function buildPlanInputs(request: ExecutionRequest, options: BuildTaskPlanOptions): PlanInput[] {
  const inputs: PlanInput[] = [];
  for (const binding of request.inputBindings) {
    for (const assetId of binding.sourceOutputAssetIds) {
      const asset = options.resolveAsset(assetId, binding) ?? undefined;
      inputs.push(asset === undefined ? { binding, assetId } : { binding, assetId, asset });
    }
  }
  return inputs;
}

/** The binding's kind, else its source's output kind; only a media kind counts. */
export function inputKindOf(input: PlanInput): MediaKind | undefined {
  const kind = input.binding.kind ?? input.binding.sourceOutputKind;
  return kind !== undefined && MEDIA_KINDS.has(kind) ? (kind as MediaKind) : undefined;
}

export function inputsOfKind(inputs: readonly PlanInput[], kind: MediaKind): PlanInput[] {
  return inputs.filter((input) => inputKindOf(input) === kind);
}

/** The URLs of the inputs of one kind that have one, in input order. */
export function urlsOfKind(inputs: readonly PlanInput[], kind: MediaKind): string[] {
  return urlsOf(inputsOfKind(inputs, kind));
}

export function urlsOf(inputs: readonly PlanInput[]): string[] {
  return inputs.flatMap((input) => (input.asset?.url ? [input.asset.url] : []));
}

/** What each input lacks for the executor that will receive it. */
export function inputWarnings(inputs: readonly PlanInput[], ownTask: boolean): string[] {
  const warnings: string[] = [];
  for (const input of inputs) {
    const { asset, assetId } = input;
    if (asset === undefined) {
      warnings.push(`Input asset ${assetId} for port ${input.binding.targetPortId} could not be resolved.`);
      continue;
    }
    const kind = inputKindOf(input);
    if (ownTask) {
      if (kind === "image" && !asset.key) warnings.push(`Input asset ${assetId} has no gallery key for ZUVI task submission.`);
      if (kind === "audio" && !asset.url) warnings.push(`Input asset ${assetId} has no URL for ZUVI audio submission.`);
    } else if ((kind === "image" || kind === "video" || kind === "audio") && !asset.url) {
      warnings.push(`Input asset ${assetId} has no URL for external AI submission.`);
    }
  }
  return warnings;
}
