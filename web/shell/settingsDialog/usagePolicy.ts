// The art guidelines on the service's web site, opened in the system browser.

import { hostConfig, openExternalUrl } from "../../bridge";

export const USAGE_POLICY_PATH = "/acceptable-use";
export const USAGE_POLICY_FRAGMENT = "nsfw-art";

/**
 * The guidelines' address under the web address the host was started with.
 * Outside the desktop application no address is configured, so the path is
 * taken relative to the page.
 */
export function usagePolicyUrl(): string {
  const base = (hostConfig()?.webBase ?? "").trim().replace(/\/+$/, "");
  return `${base}${USAGE_POLICY_PATH}#${USAGE_POLICY_FRAGMENT}`;
}

/** Opens the guidelines; a failure changes nothing on screen and is only logged. */
export async function openUsagePolicy(): Promise<void> {
  try {
    await openExternalUrl(usagePolicyUrl());
  } catch (error) {
    console.error("[Settings] Could not open usage policy", error);
  }
}
