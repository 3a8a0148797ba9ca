// The generation task service.

const DEFAULT_AVAILABLE = { zuviTask: 2, externalImage: 4, externalVideo: 2, externalAudio: 2, externalText: 4 };
const DEFAULT_ONLINE = { zuviTask: 3, externalImage: 4, externalVideo: 2, externalAudio: 2, externalText: 4 };

const sum = (counts) => Object.values(counts).reduce((total, n) => total + n, 0);

export function demoWorkerStatus() {
  return {
    availableByExecutorKind: { ...DEFAULT_AVAILABLE },
    onlineByExecutorKind: { ...DEFAULT_ONLINE },
    availableCount: sum(DEFAULT_AVAILABLE),
    onlineCount: sum(DEFAULT_ONLINE),
  };
}

function workerStatus({ state }) {
  return { status: 200, json: state.knobs.workers ?? demoWorkerStatus() };
}

export const taskRoutes = [{ method: "GET", path: "/ai/tasks/workers/status", auth: true, handle: workerStatus }];
