export { authApi, refreshProfile, userApi } from "./authApi";
export type { LoginCredentials } from "./authApi";
export { SIGN_IN_FAILED_MESSAGE, useAuthStore } from "./authStore";
export type { AuthState } from "./authStore";
export {
  DEFAULT_USER_NAME,
  PLACEHOLDER_INITIALS,
  PLACEHOLDER_USER,
  creditsOf,
  initialsOf,
  userFromLogin,
  userFromProfile,
} from "./studioUser";
export type { CachedStudioUser, LoginReply, ProfileReply, StudioUser } from "./studioUser";
export { BrandMark } from "./BrandMark";
export { LOGIN_EMAIL_PLACEHOLDER, LoginScreen } from "./LoginScreen";
export type { LoginScreenProps } from "./LoginScreen";
