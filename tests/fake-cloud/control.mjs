// Helpers for tests that drive a running fake cloud through its control
// endpoints (in-process or started as a separate program).

async function call(baseUrl, method, path, body) {
  const response = await fetch(`${baseUrl}${path}`, {
    method,
    headers: body === undefined ? undefined : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const value = text ? JSON.parse(text) : null;
  if (!response.ok) throw new Error(`fake cloud control ${method} ${path}: ${value?.error ?? response.status}`);
  return value;
}

export function controlClient(baseUrl) {
  return {
    setKnobs: (knobs) => call(baseUrl, "POST", "/__control/knobs", knobs),
    knobs: () => call(baseUrl, "GET", "/__control/knobs"),
    requests: (filter = {}) => {
      const query = new URLSearchParams();
      if (filter.path) query.set("path", filter.path);
      if (filter.method) query.set("method", filter.method);
      const suffix = query.size > 0 ? `?${query}` : "";
      return call(baseUrl, "GET", `/__control/requests${suffix}`);
    },
    registerMedia: (file) => call(baseUrl, "POST", "/__control/media", file),
    clearRequests: () => call(baseUrl, "DELETE", "/__control/requests"),
    reset: () => call(baseUrl, "POST", "/__control/reset", {}),
    revokeTokens: (which = { access: true }) => call(baseUrl, "POST", "/__control/revoke-tokens", which),
    releaseTask: (taskId) => call(baseUrl, "POST", `/__control/tasks/${encodeURIComponent(taskId)}/release`, {}),
    heldMedia: (name) => call(baseUrl, "GET", `/__control/media/${encodeURIComponent(name)}/held`),
    releaseMedia: (name) => call(baseUrl, "POST", `/__control/media/${encodeURIComponent(name)}/release`, {}),
  };
}
