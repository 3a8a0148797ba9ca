// The body of an outside model's video task. Seedance and Veo each take
// their own members; a Veo remix continues a finished provider task and
// must name the model that made it.

import { isPlainObject, withoutUndefined } from "../../bridge";
import type { ExecutionRequest } from "../request";
import { inputsOfKind, urlsOfKind } from "./inputs";
import { flagOf, numberOf, objectOr, seedOf, textOf } from "./readers";
import type { PlanBody, PlanInput } from "./types";

export const REMIX_WITHOUT_SOURCE_TASK =
  "Veo3 Edit can only remix a completed Veo3 Generate output. Local videos need Studio metadata with the original generation task id.";
export const REMIX_NOT_REMIXABLE =
  "Veo3 Edit needs a remixable Veo3 Generate result. Generate the source with Official Fallback enabled, then connect that output.";

const SEEDANCE = "doubao-seedance-2.0";
const SEEDANCE_FAST = "doubao-seedance-2.0-fast";
const SEEDANCE_RESOLUTIONS = new Set(["480p", "720p", "1080p", "4k"]);
const VEO_LITE = "veo3.1-lite";
const VEO_QUALITY = "veo3.1-quality";
const IMAGE_ROLES = new Set(["first_frame", "last_frame", "reference_image"]);

type Parameters = Readonly<Record<string, unknown>>;


/** The provider's Veo model a model name stands for, or nothing for a model that is not Veo. */
export function veoModelOf(name: unknown): string | undefined {
  if (typeof name !== "string") return undefined;
  const lower = name.trim().toLowerCase();
  if (lower.includes("quality")) return VEO_QUALITY;
  if (lower.includes("lite")) return VEO_LITE;
  if (lower.includes("fast")) return "veo3.1-fast";
  return lower.startsWith("veo3") ? lower : undefined;
}

interface RemixSource {
  input: PlanInput | undefined;
  taskId: string | undefined;
  model: string | undefined;
}

function remixSourceOf(inputs: readonly PlanInput[]): RemixSource {
  const input = inputsOfKind(inputs, "video")[0];
  const executor = input?.binding.sourceExecutor;
  const executorModel = executor?.kind === "externalVideo" ? executor.model : undefined;
  return { input, taskId: input?.asset?.externalTaskId || undefined, model: input?.asset?.modelName || executorModel };
}

/** Only a generation made with the official fallback can be remixed by the provider, and never a Lite one. */
function isRemixable(input: PlanInput): boolean {
  const metadata = objectOr(input.asset?.metadata);
  if (metadata.veo3Remixable === true) return true;
  const request = metadata.requestPayload;
  if (isPlainObject(request)) {
    const model = veoModelOf(request.model ?? metadata.modelName);
    return model !== undefined && model !== VEO_LITE && (request.veoMode ?? request.veo_mode) === "generate" && request.official_fallback === true;
  }
  const { binding } = input;
  const executor = binding.sourceExecutor;
  const sourceModel = executor && "model" in executor ? veoModelOf(executor.model) : undefined;
  return (
    binding.sourcePortId === "video" &&
    binding.sourceDefinitionId === "zuvi.video.veo3_generate" &&
    sourceModel !== undefined &&
    sourceModel !== VEO_LITE &&
    flagOf(binding.sourceParameters ?? {}, "official_fallback") !== false
  );
}

function seedanceResolution(model: string, resolution: string): string {
  if (!SEEDANCE_RESOLUTIONS.has(resolution)) return "720p";
  // The fast model renders 720p at most.
  if ((resolution === "1080p" || resolution === "4k") && model !== SEEDANCE) return "720p";
  return resolution;
}

function sentGenerationType(parameters: Parameters, model: string): string | undefined {
  const type = textOf(parameters, "generation_type", "").trim().toLowerCase();
  if (type === "frame" || (type === "reference" && model !== VEO_QUALITY)) return type;
  return undefined;
}

function roleOfPort(portId: string, imageRole: string): string {
  const port = portId.toLowerCase();
  if (port.includes("lastframe") || port.includes("last_frame")) return "last_frame";
  if (port.includes("firstframe") || port.includes("first_frame")) return "first_frame";
  if (port.includes("reference")) return "reference_image";
  return imageRole;
}

export function externalVideoBody(request: ExecutionRequest, inputs: readonly PlanInput[]): PlanBody {
  const { executor, parameters } = request;
  if (executor.kind !== "externalVideo") throw new Error("Invalid executor for external video payload.");
  const seedance = /seedance|doubao/i.test(executor.model);
  const veo = executor.model.toLowerCase().startsWith("veo3.");
  const remix =
    request.definition.id === "zuvi.video.veo3_edit" ||
    (request.variant?.id.includes(".remix") ?? false) ||
    textOf(parameters, "veo_mode", "") === "remix";
  const imageRoleParameter = textOf(parameters, "image_role", "first_frame");
  const imageRole = IMAGE_ROLES.has(imageRoleParameter) ? imageRoleParameter : "input_image";

  const source = remix ? remixSourceOf(inputs) : undefined;
  let model = executor.model;
  if (source) {
    model = (source.model === undefined ? undefined : veoModelOf(source.model)) ?? executor.model;
  } else if (seedance) {
    model = textOf(parameters, "seedance_speed", "normal") === "fast" || executor.model.includes("fast") ? SEEDANCE_FAST : SEEDANCE;
  }
  if (source && source.taskId === undefined) throw new Error(REMIX_WITHOUT_SOURCE_TASK);
  if (source?.input && !isRemixable(source.input)) throw new Error(REMIX_NOT_REMIXABLE);

  let resolution = textOf(parameters, "resolution", "720p").trim().toLowerCase();
  if (seedance) resolution = seedanceResolution(model, resolution);
  const lite = veo && model === VEO_LITE;

  const images = inputsOfKind(inputs, "image").flatMap((input) =>
    input.asset?.url
      ? [{ role: roleOfPort(input.binding.targetPortId, imageRole), targetPortId: input.binding.targetPortId, url: input.asset.url }]
      : [],
  );
  const withRoles = images.filter((image) => image.role !== "input_image").map(({ role, url }) => ({ role, url }));
  const imageUrls = urlsOfKind(inputs, "image");
  const videoUrls = urlsOfKind(inputs, "video");
  const audioUrls = urlsOfKind(inputs, "audio");
  const size = textOf(parameters, "size", seedance ? "16:9" : textOf(parameters, "aspectRatio", "16:9"));
  const hasMedia = imageUrls.length > 0 || videoUrls.length > 0;
  const generateAudio = flagOf(parameters, "generate_audio");

  return withoutUndefined<PlanBody>({
    audioSetting: textOf(parameters, "audio_setting", "auto"),
    duration: veo ? 8 : numberOf(parameters, "duration", 5),
    enable_gif: flagOf(parameters, "enable_gif"),
    raw: flagOf(parameters, "raw"),
    return_last_frame: flagOf(parameters, "return_last_frame"),
    watermark: flagOf(parameters, "watermark"),
    firstFrameImage: lite ? undefined : images.find((image) => image.role === "first_frame")?.url,
    generate_audio: seedance ? (generateAudio ?? true) : generateAudio,
    generation_type: veo && !remix && !lite ? sentGenerationType(parameters, model) : undefined,
    imageInputs: lite || images.length === 0 ? undefined : images,
    imageRole,
    imageWithRoles: lite || withRoles.length === 0 ? undefined : withRoles,
    inputAudioUrls: audioUrls.length > 0 ? audioUrls : undefined,
    inputImageUrls: lite || imageUrls.length === 0 ? undefined : imageUrls,
    inputVideoUrls: videoUrls.length > 0 ? videoUrls : undefined,
    model,
    official_fallback: lite ? undefined : flagOf(parameters, "official_fallback"),
    prompt: textOf(parameters, "prompt", ""),
    quality: textOf(parameters, "quality", ""),
    resolution,
    seed: seedOf(parameters),
    seedanceSpeed: textOf(parameters, "seedance_speed", "normal"),
    service: executor.service,
    size: seedance && (size === "adaptive" || size === "auto") ? (hasMedia ? "adaptive" : "16:9") : size,
    sourceModel: source?.model,
    sourceTaskId: source?.taskId,
    type: "video_generation",
    veoMode: remix ? "remix" : veo ? "generate" : undefined,
  });
}
