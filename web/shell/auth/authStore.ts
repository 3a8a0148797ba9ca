// Who is signed in, for this run of the application only: the stored tokens
// live in browser storage (see ../api/authStorage), the store restores from
// them once at start.

import { create } from "zustand";

import { refreshSession } from "../api/apiClient";
import {
  clearStoredAuth,
  hasStoredRefreshPair,
  readAccessToken,
  readStoredUser,
  storeAuthTokens,
  storeUser,
} from "../api/authStorage";
import { authApi, refreshProfile } from "./authApi";
import { userFromLogin, type StudioUser } from "./studioUser";

export const SIGN_IN_FAILED_MESSAGE = "Sign in failed";

export interface AuthState {
  user: StudioUser | null;
  isAuthenticated: boolean;
  isLoading: boolean;
  error: string | null;
  /** Restores the stored sign-in; true when the studio may open. Never fails. */
  initializeSession(): Promise<boolean>;
  /** Signs in; false with the message in `error` when refused. */
  login(email: string, password: string): Promise<boolean>;
  logout(): void;
  clearError(): void;
}

const SIGNED_OUT = { user: null, isAuthenticated: false, isLoading: false } as const;

const hasText = (value: string | null): boolean => value !== null && value !== "";

export const useAuthStore = create<AuthState>()((set) => ({
  user: null,
  isAuthenticated: false,
  isLoading: false,
  error: null,

  async initializeSession() {
    set({ error: null, isLoading: true });
    const cached = readStoredUser();
    const hasToken = hasText(readAccessToken());
    if (!hasToken && !hasStoredRefreshPair()) {
      set(SIGNED_OUT);
      return false;
    }
    if (cached && hasToken) {
      // Show the cached user while the profile loads.
      set({ isAuthenticated: true, user: cached as StudioUser });
    }
    if (!hasToken) {
      if (!(await refreshSession())) {
        clearStoredAuth();
        set(SIGNED_OUT);
        return false;
      }
    }
    try {
      const user = await refreshProfile(cached);
      set({ isAuthenticated: true, isLoading: false, user });
      return true;
    } catch {
      // Offline start: a token that is still stored keeps the cached user.
      if (cached && hasText(readAccessToken())) {
        set({ isAuthenticated: true, isLoading: false, user: cached as StudioUser });
        return true;
      }
      clearStoredAuth();
      set(SIGNED_OUT);
      return false;
    }
  },

  async login(email, password) {
    set({ error: null, isLoading: true });
    const typedEmail = email.trim();
    let user: StudioUser;
    try {
      const reply = await authApi.login({ email: typedEmail, password });
      user = userFromLogin(reply, typedEmail);
      storeAuthTokens({ email: user.email, jwt: reply.jwt, refreshToken: reply.refreshToken, user });
    } catch (error) {
      const message = error instanceof Error ? error.message : "";
      set({ ...SIGNED_OUT, error: message !== "" ? message : SIGN_IN_FAILED_MESSAGE });
      return false;
    }
    try {
      user = await refreshProfile(user);
    } catch {
      // The sign-in stands without a profile; its own user is kept and cached.
      storeUser(user);
    }
    set({ isAuthenticated: true, isLoading: false, user });
    return true;
  },

  logout() {
    clearStoredAuth();
    set({ ...SIGNED_OUT, error: null });
  },

  clearError() {
    set({ error: null });
  },
}));
