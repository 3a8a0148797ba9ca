// Where the cloud API lives. The desktop shell injects the address it was
// built or started with; the browser preview takes it from the dev server's
// environment, else calls its own origin.

import { hostConfig } from "../../bridge/host";

function configuredBase(): string {
  const fromHost = hostConfig()?.apiBase;
  if (typeof fromHost === "string" && fromHost !== "") return fromHost;
  const fromEnv: unknown = import.meta.env.VITE_ZUVI_API_BASE;
  return typeof fromEnv === "string" ? fromEnv : "";
}

/** The API base without a trailing slash ("" means the page's own origin). */
export function apiBase(): string {
  return configuredBase().replace(/\/+$/, "");
}
