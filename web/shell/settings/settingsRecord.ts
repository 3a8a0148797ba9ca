// Where the interface preferences live in browser storage. Kept apart from the
// store so that start-up code can read the record before the store exists.

export const SETTINGS_STORAGE_KEY = "zuvi-studio-settings";
export const SETTINGS_RECORD_VERSION = 1;
