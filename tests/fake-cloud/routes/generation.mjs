// The generation side of the service: task creation (own GPU tasks and the
// provider paths), gallery submission, task status on both status paths,
// client timing and the price list.
//
// Without knobs every task runs the same short life, so that a person
// trying the application gets working runs: created QUEUED at place 1 of 1,
// processing at 40 on the first poll, COMPLETED on the second, with outputs
// of the kind asked for. An own GPU task that takes images first waits in
// WAITING_INPUT for its gallery submission. The `tasks` knob scripts other
// lives (see README.md).

import { storageUrl } from "./storage.mjs";

/** Price entries the service publishes by default: each equals a built-in cell. */
export function defaultPricing() {
  return [
    { workflowName: "seedance.2_0.standard", resolution: "720p", cost: 4 },
    { workflowName: "t2i_general_base_nsfw_b", resolution: "1080p", cost: "20" },
    { nodeId: "suno.music", resolution: null, cost: 10 },
  ];
}

const GPU_GENERATION_MS = 1500;
const NODE_ELAPSED_MS = 2400;

const siteOf = (headers) => `http://${headers.host}`;
const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);
const badRequest = (error) => ({ status: 400, json: { error } });
const NOT_FOUND = { status: 404, json: { error: "Task not found" } };

/** The media kind an own GPU task makes, from its type ("text_to_image" makes an image). */
function kindOfType(type) {
  const made = typeof type === "string" ? /_to_(image|video|audio|text)$/.exec(type) : null;
  return made ? made[1] : null;
}

/** The next script of the `tasks` knob for a new task: one naming it, else the first naming none. */
function takeScript(state, taskId) {
  const scripts = Array.isArray(state.knobs.tasks) ? state.knobs.tasks : [];
  let index = scripts.findIndex((script) => isObject(script) && script.id === taskId);
  if (index < 0) index = scripts.findIndex((script) => isObject(script) && script.id === undefined);
  if (index < 0) return {};
  const [script] = scripts.splice(index, 1);
  return script;
}

function createTask(ctx, { family, kind, operation }) {
  const { state, json } = ctx;
  const taskId = `task-${state.nextTaskSerial()}`;
  const script = takeScript(state, taskId);
  const imageCount = family === "zuvi" && typeof json.imageCount === "number" ? json.imageCount : 0;
  const inputKeys = Array.from({ length: Math.max(0, Math.floor(imageCount)) }, (_, i) => `inputs/${taskId}/image-${i + 1}.png`);
  const task = {
    taskId,
    family,
    kind,
    operation,
    body: json,
    site: siteOf(ctx.headers),
    script,
    step: 0,
    held: script.hold === true,
    inputKeys,
    waitingInput: inputKeys.length > 0,
    submission: null,
    elapsedMs: null,
  };
  state.tasks.set(taskId, task);
  const reply = {
    taskId,
    status: task.waitingInput ? "WAITING_INPUT" : "QUEUED",
    queuePosition: 1,
    queueTotal: 1,
    ...(task.waitingInput ? { inputKeys } : {}),
    ...(isObject(script.creation) ? script.creation : {}),
  };
  return { status: 200, json: reply };
}

function createZuviTask(ctx) {
  const body = ctx.json;
  if (!isObject(body) || typeof body.workflow !== "string" || body.workflow === "") return badRequest("workflow is required");
  const kind = kindOfType(body.type);
  if (kind === null) return badRequest("Unknown task type");
  return createTask(ctx, { family: "zuvi", kind });
}

const createProviderTask = (kind) => (ctx) => {
  const body = ctx.json;
  if (!isObject(body) || typeof body.model !== "string" || body.model === "") return badRequest("model is required");
  return createTask(ctx, { family: "provider", kind, operation: typeof body.operation === "string" ? body.operation : undefined });
};

function submitFromGallery({ params, state, json }) {
  const task = state.tasks.get(params.id);
  if (task === undefined) return NOT_FOUND;
  if (!isObject(json) || !Array.isArray(json.sourceKeys)) return badRequest("sourceKeys must be a list");
  if (!task.waitingInput) return { status: 409, json: { error: "Task takes no gallery input now" } };
  task.waitingInput = false;
  task.submission = json;
  return { status: 200, json: { taskId: task.taskId, status: "QUEUED", queuePosition: 1, queueTotal: 1 } };
}

// ------------------------------------------------------------ outputs

function stored(state, task, name, medium) {
  const key = `generated/${task.taskId}/${name}`;
  state.generatedKeys.set(key, medium);
  return { key, url: storageUrl(task.site, key) };
}

/** The result fields of a completed task: outputs by kind, frames for video, text for text. */
function resultOf(state, task) {
  const outputs = [];
  const fields = {};
  const want = task.script.outputs;
  if (want !== undefined) {
    // Scripted outputs: objects as given, the service's own members added.
    for (const each of Array.isArray(want) ? want : []) if (isObject(each)) outputs.push({ ...each });
  } else if (task.kind === "image") {
    outputs.push({ kind: "image", ...stored(state, task, "image.png", "generated/image.png") });
  } else if (task.kind === "video") {
    const video = stored(state, task, "video.mp4", "generated/video.mp4");
    const first = stored(state, task, "video_first.jpg", "generated/video_first.jpg");
    const last = stored(state, task, "video_last.jpg", "generated/video_last.jpg");
    const thumbnail = stored(state, task, "video_thumb.jpg", "generated/video_thumb.jpg");
    outputs.push({ kind: "video", ...video });
    Object.assign(fields, {
      outputVideoUrl: video.url,
      firstFrameKey: first.key,
      firstFrameUrl: first.url,
      lastFrameKey: last.key,
      lastFrameUrl: last.url,
      thumbnailKey: thumbnail.key,
      thumbnailUrl: thumbnail.url,
    });
  } else if (task.kind === "audio") {
    if (task.operation === "stem_split") {
      outputs.push({ kind: "audio", portId: "vocals", stemType: "vocals", ...stored(state, task, "vocals.wav", "generated/vocals.wav") });
      outputs.push({ kind: "audio", portId: "instrumental", stemType: "instrumental", ...stored(state, task, "instrumental.wav", "generated/instrumental.wav") });
    } else {
      outputs.push({ kind: "audio", ...stored(state, task, "audio.wav", "generated/audio.wav") });
    }
    fields.outputAudioUrl = outputs[0].url;
  } else if (task.kind === "text") {
    const prompt = typeof task.body.prompt === "string" ? task.body.prompt : "";
    fields.outputText = `Generated text for: ${prompt}`;
    fields.outputLanguage = typeof task.body.targetLanguage === "string" ? task.body.targetLanguage : "en";
  }
  if (outputs.length > 0) {
    fields.outputs = outputs;
    fields.outputKey = outputs[0].key;
    fields.outputUrl = outputs[0].url;
  }
  return fields;
}

function modelOf(task) {
  const body = task.body;
  return task.family === "zuvi" ? body.workflow : body.model;
}

function finalReply(state, task) {
  const common = {
    taskId: task.taskId,
    model: modelOf(task),
    modelName: modelOf(task),
    requestPayload: task.body,
    ...(task.family === "provider" ? { externalTaskId: `ext-${task.taskId}` } : {}),
  };
  const failure = task.script.failure;
  if (isObject(failure)) {
    return { ...common, status: "FAILED", ...failure };
  }
  return {
    ...common,
    status: "COMPLETED",
    progress: 100,
    ...resultOf(state, task),
    resultPayload: {
      metadata: { gpuGenerationMs: GPU_GENERATION_MS },
      studioNodeElapsedMs: task.elapsedMs ?? NODE_ELAPSED_MS,
    },
  };
}

/** Where a task stands now; every call is one poll and moves it on. */
function pollTask(state, task) {
  if (task.waitingInput) {
    return { taskId: task.taskId, status: "WAITING_INPUT", queuePosition: 1, queueTotal: 1, inputKeys: task.inputKeys };
  }
  if (task.final !== undefined) return task.final;
  const steps = Array.isArray(task.script.statuses)
    ? task.script.statuses
    : [{ status: task.family === "zuvi" ? "GPU_PROCESSING" : "PROCESSING", progress: 40 }];
  if (task.step < steps.length) {
    const step = steps[task.step];
    task.step += 1;
    return { taskId: task.taskId, ...(isObject(step) ? step : {}) };
  }
  if (task.held) {
    const last = steps.length > 0 && isObject(steps[steps.length - 1]) ? steps[steps.length - 1] : { status: "QUEUED", queuePosition: 1, queueTotal: 1 };
    return { taskId: task.taskId, ...last };
  }
  task.final = finalReply(state, task);
  return task.final;
}

/** The status reply of a created task, or null when there is none of that id. */
export function createdTaskStatus(state, taskId) {
  const task = state.tasks.get(taskId);
  return task === undefined ? null : pollTask(state, task);
}

/** Lets a held task end at its next poll; false when there is no such task. */
export function releaseTask(state, taskId) {
  const task = state.tasks.get(taskId);
  if (task === undefined) return false;
  task.held = false;
  return true;
}

function v2Status({ params, state }) {
  const reply = createdTaskStatus(state, params.id);
  return reply === null ? NOT_FOUND : { status: 200, json: reply };
}

function clientTiming({ params, state, json }) {
  const task = state.tasks.get(params.id);
  if (task === undefined) return NOT_FOUND;
  const elapsedMs = isObject(json) ? json.elapsedMs : undefined;
  if (typeof elapsedMs !== "number" || !Number.isFinite(elapsedMs) || elapsedMs < 0) return badRequest("elapsedMs must be a number of milliseconds");
  task.elapsedMs = elapsedMs;
  if (task.final?.resultPayload) task.final.resultPayload.studioNodeElapsedMs = elapsedMs;
  return { status: 200, json: { taskId: task.taskId, elapsedMs } };
}

function pricing({ state }) {
  return { status: 200, json: state.knobs.pricing };
}

export const generationRoutes = [
  { method: "POST", path: "/ai/tasks", auth: true, handle: createZuviTask },
  { method: "POST", path: "/ai/tasks/:id/submit-from-gallery", auth: true, handle: submitFromGallery },
  { method: "POST", path: "/ai/tasks/:id/client-timing", auth: true, handle: clientTiming },
  { method: "POST", path: "/v2/ai/images/generations", auth: true, handle: createProviderTask("image") },
  { method: "POST", path: "/v2/ai/videos/generations", auth: true, handle: createProviderTask("video") },
  { method: "POST", path: "/v2/ai/audios/generations", auth: true, handle: createProviderTask("audio") },
  { method: "POST", path: "/v2/ai/text/generations", auth: true, handle: createProviderTask("text") },
  { method: "GET", path: "/v2/ai/tasks/:id/status", auth: true, handle: v2Status },
  { method: "GET", path: "/pricing", auth: true, handle: pricing },
];
