// The storage settings as one cached value that the settings dialog and the
// studio root share (the root takes the default workflow folder for drafts).

import { useQuery } from "@tanstack/react-query";

import { getAppStorageSettings } from "../bridge/storageCommands";

export const STORAGE_SETTINGS_QUERY_KEY = ["app-storage-settings"] as const;
export const STORAGE_SETTINGS_FRESH_MS = 60_000;

export function useStorageSettingsQuery(enabled: boolean) {
  return useQuery({
    queryKey: STORAGE_SETTINGS_QUERY_KEY,
    queryFn: getAppStorageSettings,
    enabled,
    staleTime: STORAGE_SETTINGS_FRESH_MS,
    refetchOnWindowFocus: false,
  });
}
