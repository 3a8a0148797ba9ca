// Starts node runs: chooses the runner by the node's category and executor
// and reports through the run's callbacks only. No runner throws at its
// caller; every run ends with exactly one terminal report.

import { importWorkflowMedia, pickMediaFile } from "../../bridge";
import { getActiveWorkflowPath, type NodeRun, type OutputAsset, type RunCallbacks, type RunTarget } from "../../model";
import {
  copyAssetIntoWorkflow,
  createInputOutputAsset,
  createLocalTextOutputAsset,
  createMockOutputAsset,
  persistLocalTextOutput,
  persistMockOutput,
  previewUrlOf,
  readOutputMetadataForMedia,
} from "../../outputs";
import { delay, randomId } from "../../shell";
import { getNodeDefinition } from "../catalogue";
import { buildTaskPlan, type TaskPlan } from "../plans";
import { generationOutputs } from "../ports";
import { boundRecord, failureText, inputAssetRef, prepareRemoteRun, reportRunUpdate, runRemoteNode, syncRemoteNode } from "../remoteRunner";
import {
  conversionTargetLanguage,
  convertChineseVariant,
  loadChineseConversion,
  normalizeConversionDirection,
  outputAssetText,
  outputAssetsForPort,
  outputMatchesPort,
  resolveExecutionRequest,
  type ExecutionRequest,
  type InputBinding,
} from "../request";

export const REQUEST_FAILED_MESSAGE = "Node execution request could not be built.";
export const SYNC_FAILED_MESSAGE = "Node task status could not be synchronized.";
export const NO_REMOTE_EXECUTOR_MESSAGE = "Node task cannot be synchronized because it has no remote executor.";
export const BLANK_TEXT_INPUT_MESSAGE = "Enter text before running Text Input.";
export const MISSING_STORAGE_MESSAGE = "Missing workflow storage path";
export const OUTPUT_NOT_READY_MESSAGE = "Connected output asset is not available yet.";
export const LOCAL_TEXT_FAILED_MESSAGE = "Local text operation failed.";

const TEXT_INPUT_MS = 60;
const OUTPUT_PREVIEW_MS = 80;
const LOCAL_TEXT_PROCESSING_MS = 40;
const LOCAL_TEXT_RESULT_MS = 90;
const MOCK_PROCESSING_MS = 120;
const MOCK_RESULT_MS: Readonly<Record<string, number>> = { video: 900, image: 620, audio: 520 };
const MOCK_OTHER_MS = 420;

const MEDIA_INPUTS = {
  "zuvi.image.input": { kind: "image", label: "Image" },
  "zuvi.audio.input": { kind: "audio", label: "Audio" },
  "zuvi.video.input": { kind: "video", label: "Video" },
} as const;

const nextTurn = (): Promise<void> => delay(0);
const isBlank = (value: unknown): boolean => typeof value !== "string" || value.trim() === "";

function fail(callbacks: RunCallbacks, taskId: string, error: string, extra: Partial<NodeRun> = {}, request?: ExecutionRequest): void {
  reportRunUpdate(
    callbacks,
    { previewReady: false, ...(request ? { request } : {}), run: { ...extra, error, progress: 100, status: "failed", taskId } },
    "error",
  );
}

function completed(callbacks: RunCallbacks, taskId: string, ids: string[], request?: ExecutionRequest, extra: Partial<NodeRun> = {}): void {
  reportRunUpdate(
    callbacks,
    {
      outputAssetIds: ids,
      previewReady: true,
      ...(request ? { request } : {}),
      run: { ...extra, outputAssetIds: ids, progress: 100, status: "completed", taskId },
    },
    "complete",
  );
}

export function newNodeRunId(): string {
  return `node-run-${randomId(8)}`;
}

// ------------------------------------------------------------ text inputs

/** The text an input binding carries, or nothing. */
function bindingText(binding: InputBinding): string | undefined {
  if (binding.sourceDefinitionId === "zuvi.text.input") {
    const parameters = binding.sourceParameters ?? {};
    const first = [parameters.prompt, parameters.text].find((value) => typeof value === "string");
    return typeof first === "string" && first.trim() !== "" ? first : undefined;
  }
  for (const id of binding.sourceOutputAssetIds) {
    const record = boundRecord(id, binding);
    const text = record === undefined ? undefined : outputAssetText(record);
    if (text !== undefined) return text;
  }
  return undefined;
}

function textParameterKey(request: ExecutionRequest, targetPortId: string): string {
  const texts = (getNodeDefinition(request.definition.id)?.parameters ?? []).filter((parameter) => parameter.type === "text");
  return (
    texts.find((parameter) => parameter.inputPortId === targetPortId)?.key ??
    texts.find((parameter) => parameter.key === targetPortId)?.key ??
    (targetPortId === "prompt" ? texts.find((parameter) => parameter.role === "prompt")?.key : undefined) ??
    targetPortId
  );
}

/** Puts the text of every text input into the parameter it stands in for; later bindings win. */
export function fillTextParameters(request: ExecutionRequest): ExecutionRequest {
  const parameters = { ...request.parameters };
  for (const binding of request.inputBindings) {
    if ((binding.kind ?? binding.sourceOutputKind) !== "text") continue;
    const text = bindingText(binding);
    if (text !== undefined) parameters[textParameterKey(request, binding.targetPortId)] = text;
  }
  return { ...request, parameters };
}

function buildRequest(target: RunTarget): ExecutionRequest {
  return fillTextParameters(resolveExecutionRequest(target.node, target.nodes, target.edges, target.workflowDefaults));
}

// ------------------------------------------------------------ runners

export interface RunnerArgs {
  callbacks: RunCallbacks;
  request: ExecutionRequest;
  target: RunTarget;
  taskId: string;
}

const errorText = (error: unknown): string => (error instanceof Error ? `${error.name}: ${error.message}` : String(error));

async function runTextInput({ callbacks, request, target, taskId }: RunnerArgs): Promise<void> {
  reportRunUpdate(callbacks, { previewReady: false, request, run: { progress: 50, status: "processing", taskId } });
  await delay(TEXT_INPUT_MS);
  const prompt = request.parameters.prompt;
  if (typeof prompt !== "string" || prompt.trim() === "") {
    fail(callbacks, taskId, BLANK_TEXT_INPUT_MESSAGE, {}, request);
    return;
  }
  const options = { nodeId: request.nodeId, nodeTitle: request.nodeTitle, operation: "textInput", text: prompt };
  const record = createLocalTextOutputAsset(options);
  generationOutputs().add(record);
  try {
    await persistLocalTextOutput(record, { ...options, workflowPath: target.workflowPath });
  } catch (error) {
    // The record stays listed; the run says why its file is missing.
    callbacks.onUpdate({ previewReady: false, request, run: { error: errorText(error), progress: 100, status: "failed", taskId } });
    return;
  }
  completed(callbacks, taskId, [record.id], request);
}

async function runMediaInput(
  { callbacks, request, target, taskId }: RunnerArgs,
  input: (typeof MEDIA_INPUTS)[keyof typeof MEDIA_INPUTS],
): Promise<void> {
  try {
    const picked = await pickMediaFile(input.kind);
    if (picked === null) {
      reportRunUpdate(callbacks, { previewReady: false, request, run: { progress: 100, status: "cancelled", taskId } }, "error");
      return;
    }
    reportRunUpdate(callbacks, { previewReady: false, request, run: { progress: 45, status: "processing", taskId } });
    const workflowPath = target.workflowPath;
    if (!workflowPath) throw new Error(MISSING_STORAGE_MESSAGE);
    const chosenPath = "sourcePath" in picked ? picked.sourcePath : undefined;
    const bytes = "bytes" in picked ? picked.bytes : undefined;
    const copy = await importWorkflowMedia(workflowPath, picked.name, chosenPath, bytes);
    const metadata = (chosenPath === undefined ? null : await readOutputMetadataForMedia(chosenPath)) ?? (await readOutputMetadataForMedia(copy));
    const record = createInputOutputAsset(input.kind, {
      file: { path: copy, name: picked.name, sizeBytes: bytes?.byteLength ?? 0 },
      metadata,
      nodeId: request.nodeId,
      nodeTitle: request.nodeTitle,
      previewUrl: await previewUrlOf(copy),
    });
    const stored = await copyAssetIntoWorkflow(record, workflowPath);
    generationOutputs().add(stored);
    completed(callbacks, taskId, [stored.id], request);
  } catch (error) {
    fail(callbacks, taskId, failureText(error, `${input.label} could not be loaded.`), {}, request);
  }
}

function runInputNode(args: RunnerArgs): Promise<void> {
  const { callbacks, request, taskId } = args;
  reportRunUpdate(callbacks, { previewReady: false, request, run: { progress: 5, status: "queued", taskId } });
  const id = request.definition.id;
  if (id === "zuvi.text.input") return runTextInput(args);
  if (id in MEDIA_INPUTS) return runMediaInput(args, MEDIA_INPUTS[id as keyof typeof MEDIA_INPUTS]);
  fail(callbacks, taskId, `${request.definition.title} is not implemented yet.`, {}, request);
  return Promise.resolve();
}

/** The ids of existing outputs that an input binding of an output node shows. */
function shownOutputIds(binding: InputBinding, target: RunTarget): string[] {
  const outputs = generationOutputs().all();
  const byId = new Map(outputs.map((output) => [output.id, output]));
  const existing = binding.sourceOutputAssetIds.filter((id) => byId.has(id));
  const source = target.nodes.find((node) => node.id === binding.sourceNodeId);
  const picked = outputAssetsForPort(existing, source?.data.run?.outputAssetPorts, binding.sourcePortId, outputs);
  const matching = picked.filter((id) => {
    const output = byId.get(id);
    return output !== undefined && outputMatchesPort(output, binding.sourcePortId);
  });
  return (matching.length > 0 ? matching : picked).filter((id) => byId.has(id));
}

async function runOutputNode({ callbacks, request, target, taskId }: RunnerArgs): Promise<void> {
  reportRunUpdate(callbacks, { previewReady: false, request, run: { progress: 5, status: "queued", taskId } });
  await delay(OUTPUT_PREVIEW_MS);
  const bindings = request.inputBindings;
  let preview: OutputAsset | undefined;
  let previewOptions: Parameters<typeof createLocalTextOutputAsset>[0] | undefined;
  if (request.definition.id === "zuvi.text.output") {
    const first = bindings.find((binding) => (binding.kind ?? binding.sourceOutputKind) === "text");
    const text = first?.sourceDefinitionId === "zuvi.text.input" ? bindingText(first) : undefined;
    if (text !== undefined && !isBlank(text)) {
      previewOptions = { nodeId: request.nodeId, nodeTitle: request.nodeTitle, operation: "textOutputPreview", text };
      preview = createLocalTextOutputAsset(previewOptions);
    }
  }
  const ids = preview ? [preview.id] : [...new Set(bindings.flatMap((binding) => shownOutputIds(binding, target)))];
  if (ids.length === 0) {
    const reason =
      bindings.length === 0
        ? `Connect a ${request.definition.outputKind || "media"} output before previewing.`
        : (request.warnings[0] ?? OUTPUT_NOT_READY_MESSAGE);
    fail(callbacks, taskId, reason, {}, request);
    return;
  }
  if (preview && previewOptions) {
    generationOutputs().add(preview);
    persistLocalTextOutput(preview, { ...previewOptions, workflowPath: getActiveWorkflowPath() }).catch((error: unknown) =>
      console.warn("[TextOutput] Failed to persist direct text preview output", error),
    );
  }
  completed(callbacks, taskId, ids, request, bindings[0] ? { previewSourcePortId: bindings[0].sourcePortId } : {});
}

async function runLocalTextNode({ callbacks, request, target, taskId }: RunnerArgs): Promise<void> {
  reportRunUpdate(callbacks, { previewReady: false, request, run: { progress: 8, status: "queued", taskId } });
  // Loads while the runner waits; a failed load ends the run like any other failure.
  const conversion = loadChineseConversion();
  conversion.catch(() => undefined);
  try {
    await delay(LOCAL_TEXT_PROCESSING_MS);
    reportRunUpdate(callbacks, { previewReady: false, request, run: { progress: 55, status: "processing", taskId } });
    await delay(LOCAL_TEXT_RESULT_MS);
    const executor = request.executor;
    if (executor.kind !== "localText") throw new Error("Invalid executor for local text execution.");
    if (executor.operation !== "chineseVariantConversion") throw new Error(`Unsupported local text operation: ${String(executor.operation)}`);
    const direction = normalizeConversionDirection(request.parameters.conversionDirection);
    const inputText = request.parameters.prompt;
    if (typeof inputText !== "string" || inputText.trim() === "") throw new Error("Enter text before running Chinese variant conversion.");
    await conversion;
    const outputText = convertChineseVariant(inputText, direction);
    const language = conversionTargetLanguage(direction);
    const options = {
      inputText,
      language,
      metadata: {
        conversionDirection: direction,
        resultPayload: { conversionDirection: direction, inputText, outputLanguage: language, outputText, output_text: outputText, transcript: outputText },
      },
      nodeId: request.nodeId,
      nodeTitle: request.nodeTitle,
      operation: "chineseVariantConversion",
      text: outputText,
    };
    const record = createLocalTextOutputAsset(options);
    generationOutputs().add(record);
    await persistLocalTextOutput(record, { ...options, workflowPath: target.workflowPath });
    completed(callbacks, taskId, [record.id], request);
  } catch (error) {
    fail(callbacks, taskId, failureText(error, LOCAL_TEXT_FAILED_MESSAGE), { errorCode: "LOCAL_TEXT_EXECUTION_FAILED" }, request);
  }
}

/** The placeholder run of a node that has no backend: a made-up result after a believable wait. */
export const MockRunner = {
  async run({ callbacks, request, target, taskId }: RunnerArgs, taskPlan?: TaskPlan): Promise<void> {
    await delay(MOCK_PROCESSING_MS);
    reportRunUpdate(callbacks, { previewReady: false, request, ...(taskPlan ? { taskPlan } : {}), run: { progress: 45, status: "processing", taskId } });
    const kind = String(target.node.data.outputType ?? request.definition.outputKind);
    await delay(MOCK_RESULT_MS[kind] ?? MOCK_OTHER_MS);
    const record = createMockOutputAsset({ kind, nodeId: request.nodeId, nodeTitle: request.nodeTitle });
    if (record !== null) {
      generationOutputs().add(record);
      try {
        await persistMockOutput(record, {
          apiTaskPlan: taskPlan,
          executionRequest: request,
          kind,
          nodeId: request.nodeId,
          nodeTitle: request.nodeTitle,
          workflowPath: target.workflowPath,
        });
      } catch (error) {
        console.warn("[MockRunner] Failed to persist mock output", error);
      }
    }
    completed(callbacks, taskId, record === null ? [] : [record.id], request);
  },
};

// ------------------------------------------------------------ entry points

/** Runs a request already built: by the node's category, then by its executor. */
export async function runRequest(args: RunnerArgs): Promise<void> {
  const { callbacks, request, taskId } = args;
  const category = request.definition.category;
  if (category === "output") return runOutputNode(args);
  if (category === "input") return runInputNode(args);
  reportRunUpdate(callbacks, { previewReady: false, request, run: { progress: 4, remoteStatus: "MEDIA_PREPARING", status: "queued", taskId } });
  if (request.executor.kind === "localText") return runLocalTextNode(args);
  const prepared = await prepareRemoteRun(args);
  if (!prepared.ok) return;
  if (prepared.plan) return runRemoteNode({ ...args, taskPlan: prepared.plan });
  return MockRunner.run(args);
}

/** Starts a run and answers its task id at once; the first report may come before the answer. */
export function runNode(target: RunTarget, callbacks: RunCallbacks): string {
  const taskId = newNodeRunId();
  let request: ExecutionRequest;
  try {
    request = buildRequest(target);
  } catch (error) {
    const message = failureText(error, REQUEST_FAILED_MESSAGE);
    void nextTurn().then(() => fail(callbacks, taskId, message));
    return taskId;
  }
  runRequest({ callbacks, request, target, taskId }).catch((error: unknown) => fail(callbacks, taskId, failureText(error, REQUEST_FAILED_MESSAGE), {}, request));
  return taskId;
}

/** Re-attaches a node to the remote task its run names; nothing without one. */
export function syncNodeTask(target: RunTarget, callbacks: RunCallbacks): string | undefined {
  const stored = target.node.data.run;
  const remoteTaskId = stored?.remoteTaskId;
  if (!remoteTaskId) return undefined;
  const taskId = newNodeRunId();
  const progress = Math.min(95, Math.max(8, stored.progress ?? 18));
  void (async () => {
    await nextTurn();
    let request: ExecutionRequest;
    let taskPlan: TaskPlan;
    try {
      request = buildRequest(target);
      if (request.executor.kind === "none") throw new Error(NO_REMOTE_EXECUTOR_MESSAGE);
      // A speech prompt is converted while the plan is built, and a sync may
      // be the first thing after start-up that needs the dictionaries.
      await loadChineseConversion();
      taskPlan = buildTaskPlan(request, { resolveAsset: inputAssetRef });
    } catch (error) {
      fail(callbacks, taskId, failureText(error, SYNC_FAILED_MESSAGE), { remoteTaskId });
      return;
    }
    reportRunUpdate(callbacks, { previewReady: false, request, taskPlan, run: { progress, remoteStatus: "SYNCING", remoteTaskId, status: "processing", taskId } });
    await syncRemoteNode({ callbacks, request, remoteTaskId, target, taskId, taskPlan });
  })();
  return taskId;
}
