// The custom layouts and the one in use, mirrored into browser storage after
// every change, so the stored list is always the filtered, normalised one.

import { create } from "zustand";

import type { LayoutModel } from "./layoutModel";
import {
  ACTIVE_LAYOUT_PROFILE_KEY,
  LAYOUT_PROFILES_KEY,
  readLayoutProfiles,
  type LayoutProfile,
} from "./layoutProfiles";

export interface LayoutProfileState {
  profiles: LayoutProfile[];
  /** The profile in use; null while a built-in mode layout is shown. */
  activeProfileId: string | null;
  /** Reads both keys again and writes the cleaned list back. */
  load: () => void;
  appendProfile: (profile: LayoutProfile) => void;
  /** Replaces a profile's model and `updatedAt`; every other member stays as read. */
  updateProfile: (id: string, model: LayoutModel, updatedAt: string) => void;
  setActiveProfileId: (id: string | null) => void;
}

function storage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

function readText(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** The id in use only when a profile carries it. */
function validActiveId(profiles: readonly LayoutProfile[], id: string | null): string | null {
  return id !== null && profiles.some((profile) => profile.id === id) ? id : null;
}

function persist(profiles: readonly LayoutProfile[], activeProfileId: string | null): void {
  const store = storage();
  if (store === null) return;
  store.setItem(LAYOUT_PROFILES_KEY, JSON.stringify(profiles));
  if (activeProfileId === null) store.removeItem(ACTIVE_LAYOUT_PROFILE_KEY);
  else store.setItem(ACTIVE_LAYOUT_PROFILE_KEY, activeProfileId);
}

function loadState(): Pick<LayoutProfileState, "profiles" | "activeProfileId"> {
  const profiles = readLayoutProfiles(readText(LAYOUT_PROFILES_KEY));
  const activeProfileId = validActiveId(profiles, readText(ACTIVE_LAYOUT_PROFILE_KEY));
  try {
    persist(profiles, activeProfileId);
  } catch {
    // Start-up must not fail on a refused storage; the next change writes again.
  }
  return { profiles, activeProfileId };
}

export const useLayoutProfileStore = create<LayoutProfileState>()((set, get) => {
  const commit = (profiles: LayoutProfile[], requestedId: string | null) => {
    const activeProfileId = validActiveId(profiles, requestedId);
    // Written first: a storage that refuses the list fails the operation and changes nothing.
    persist(profiles, activeProfileId);
    set({ profiles, activeProfileId });
  };
  return {
    ...loadState(),
    load: () => set(loadState()),
    appendProfile: (profile) => commit([...get().profiles, profile], get().activeProfileId),
    updateProfile: (id, model, updatedAt) =>
      commit(
        get().profiles.map((profile) => (profile.id === id ? { ...profile, model, updatedAt } : profile)),
        get().activeProfileId,
      ),
    setActiveProfileId: (id) => {
      const activeProfileId = validActiveId(get().profiles, id);
      set({ activeProfileId });
      try {
        persist(get().profiles, activeProfileId);
      } catch {
        // Only the memory of the choice across restarts is lost.
      }
    },
  };
});

export function findLayoutProfile(id: string | null): LayoutProfile | undefined {
  if (id === null) return undefined;
  return useLayoutProfileStore.getState().profiles.find((profile) => profile.id === id);
}
