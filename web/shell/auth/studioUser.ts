// The signed-in user as the studio shows it, and the rules that derive it
// from the service's sign-in and profile replies.

export interface StudioUser {
  adminRole: unknown;
  avatar: string;
  credits: number;
  email: string;
  id?: number | string;
  initials: string;
  isVerified?: boolean;
  name: string;
}

/**
 * A record read back from browser storage: written as a `StudioUser`, but
 * older records may carry `username` instead of `name` and a `balance`, and
 * nothing guarantees any field.
 */
export type CachedStudioUser = Partial<StudioUser> & { username?: unknown; balance?: unknown };

export const PLACEHOLDER_INITIALS = "ZS";
export const DEFAULT_USER_NAME = "ZUVI User";

/** What the shell shows while nobody is signed in. */
export const PLACEHOLDER_USER: Readonly<Pick<StudioUser, "credits" | "email" | "initials" | "name">> = Object.freeze({
  credits: 0,
  email: "",
  initials: PLACEHOLDER_INITIALS,
  name: DEFAULT_USER_NAME,
});

/** Reply of POST /auth/login; every field optional, unknown ones ignored. */
export interface LoginReply {
  jwt?: unknown;
  refreshToken?: unknown;
  adminRole?: unknown;
  email?: unknown;
  username?: unknown;
  credits?: unknown;
  balance?: unknown;
  user?: ProfileReply | null;
}

/** Reply of GET /user/profile (and the `user` object of a sign-in reply). */
export interface ProfileReply {
  id?: unknown;
  email?: unknown;
  username?: unknown;
  avatar?: unknown;
  credits?: unknown;
  balance?: unknown;
  isVerified?: unknown;
}

const present = (value: unknown): boolean => value !== undefined && value !== null;
const nonEmpty = (value: unknown): boolean => present(value) && value !== "";
const asText = (value: unknown): string => (typeof value === "string" ? value : String(value));

function firstPresent(...values: unknown[]): unknown {
  return values.find(present);
}

function firstNonEmpty(...values: unknown[]): unknown {
  return values.find(nonEmpty);
}

function localPart(email: string): string {
  const at = email.indexOf("@");
  return at < 0 ? email : email.slice(0, at);
}

function asId(value: unknown): number | string | undefined {
  if (typeof value === "number" || typeof value === "string") return value;
  return present(value) ? asText(value) : undefined;
}

function asFlag(value: unknown): boolean | undefined {
  return typeof value === "boolean" ? value : undefined;
}

/** One or two upper-case characters for avatar circles. */
export function initialsOf(name: string | null | undefined, email: string | null | undefined): string {
  const trimmedName = (name ?? "").trim();
  const source = trimmedName !== "" ? trimmedName : (email ?? "").trim();
  if (source === "") return PLACEHOLDER_INITIALS;
  const words = source.split(/[\s._-]+/).filter((word) => word !== "");
  const [first, second] = words;
  if (first !== undefined && second !== undefined) {
    return `${Array.from(first)[0] ?? ""}${Array.from(second)[0] ?? ""}`.toUpperCase();
  }
  return Array.from(source).slice(0, 2).join("").toUpperCase();
}

/** The credit balance: `credits`, else `balance`, else 0; never NaN. */
export function creditsOf({ credits, balance }: { credits?: unknown; balance?: unknown }): number {
  const value = firstPresent(credits, balance);
  if (value === undefined) return 0;
  const number = typeof value === "number" ? value : Number(value);
  return Number.isFinite(number) ? number : 0;
}

/** The user of a sign-in reply, given the e-mail address that was typed. */
export function userFromLogin(reply: LoginReply, typedEmail: string): StudioUser {
  const user: ProfileReply = reply.user !== null && typeof reply.user === "object" ? reply.user : {};
  const email = asText(firstPresent(user.email, reply.email, typedEmail));
  const username = firstPresent(user.username, reply.username);
  const name =
    username !== undefined ? asText(username) : localPart(email) !== "" ? localPart(email) : DEFAULT_USER_NAME;
  return {
    adminRole: present(reply.adminRole) ? reply.adminRole : null,
    avatar: present(user.avatar) ? asText(user.avatar) : "",
    credits: creditsOf({
      credits: firstPresent(user.credits, reply.credits),
      balance: firstPresent(user.balance, reply.balance),
    }),
    email,
    id: asId(user.id),
    initials: initialsOf(name, email),
    isVerified: asFlag(user.isVerified),
    name,
  };
}

/** The user of a profile reply, merged with the record cached before. */
export function userFromProfile(profile: ProfileReply, cached: CachedStudioUser | null | undefined): StudioUser {
  const before: CachedStudioUser = cached ?? {};
  const emailValue = firstNonEmpty(profile.email, before.email);
  const email = emailValue === undefined ? "" : asText(emailValue);
  const cachedName = "name" in before ? before.name : before.username;
  const nameValue = firstNonEmpty(profile.username, cachedName, localPart(email), DEFAULT_USER_NAME);
  const name = asText(nameValue);
  const avatar = firstPresent(profile.avatar, before.avatar);
  return {
    adminRole: "adminRole" in before ? (before.adminRole ?? null) : null,
    avatar: avatar === undefined ? "" : asText(avatar),
    credits: creditsOf({
      credits: firstPresent(profile.credits, before.credits),
      balance: firstPresent(profile.balance, before.balance),
    }),
    email,
    id: asId(firstPresent(profile.id, before.id)),
    initials: initialsOf(name, email),
    isVerified: asFlag(firstPresent(profile.isVerified, before.isVerified)),
    name,
  };
}
