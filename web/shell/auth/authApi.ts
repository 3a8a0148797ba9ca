// The sign-in and user calls of the cloud service.

import { apiRequest } from "../api/apiClient";
import { storeUser } from "../api/authStorage";
import { userFromProfile, type CachedStudioUser, type LoginReply, type ProfileReply, type StudioUser } from "./studioUser";

export interface LoginCredentials {
  email: string;
  password: string;
}

const asObject = <T extends object>(value: unknown): T =>
  (value !== null && typeof value === "object" && !Array.isArray(value) ? value : {}) as T;

export const authApi = {
  async login(credentials: LoginCredentials): Promise<LoginReply> {
    const reply = await apiRequest<unknown>("/auth/login", { method: "POST", body: JSON.stringify(credentials) });
    return asObject<LoginReply>(reply);
  },
};

export const userApi = {
  async getProfile(): Promise<ProfileReply> {
    return asObject<ProfileReply>(await apiRequest<unknown>("/user/profile"));
  },
  /** The raw statistics reply; the statistics page reduces it. */
  getGenerationStats(): Promise<unknown> {
    return apiRequest<unknown>("/user/generation-stats");
  },
};

/** Loads the profile, merges it with the cached record and caches the result. */
export async function refreshProfile(cached: CachedStudioUser | null | undefined): Promise<StudioUser> {
  const user = userFromProfile(await userApi.getProfile(), cached);
  storeUser(user);
  return user;
}
