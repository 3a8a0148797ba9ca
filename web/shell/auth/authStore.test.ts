import { beforeEach, describe, expect, it } from "vitest";

import { AUTH_STORAGE_KEYS, readStoredUser, storeAuthTokens } from "../api/authStorage";
import { DEMO_EMAIL, DEMO_PASSWORD, pointApiAt, useFakeCloud } from "../api/testing/fakeCloud";
import { useAuthStore } from "./authStore";
import type { StudioUser } from "./studioUser";

const cloud = useFakeCloud();

const ALL_KEYS = Object.values(AUTH_STORAGE_KEYS);
const storedKeys = () => ALL_KEYS.filter((key) => localStorage.getItem(key) !== null);
const snapshot = () => Object.fromEntries(ALL_KEYS.map((key) => [key, localStorage.getItem(key)]));

const CACHED: StudioUser = {
  adminRole: "reviewer",
  avatar: "",
  credits: 12,
  email: DEMO_EMAIL,
  id: 1001,
  initials: "OC",
  name: "Offline Cache",
};

const requestsSeen = async () => (await cloud.control.requests()).map((entry) => `${entry.method} ${entry.path}`);

beforeEach(() => {
  useAuthStore.setState({ user: null, isAuthenticated: false, isLoading: false, error: null });
});

describe("initializeSession", () => {
  it("answers false without any request when nothing is stored", async () => {
    expect(await useAuthStore.getState().initializeSession()).toBe(false);
    expect(useAuthStore.getState()).toMatchObject({ user: null, isAuthenticated: false, isLoading: false });
    expect(await requestsSeen()).toEqual([]);
  });

  it("with only the refresh pair stored, renews once and then loads the profile", async () => {
    const { refreshToken } = await cloud.signIn();
    storeAuthTokens({ email: DEMO_EMAIL, refreshToken });

    expect(await useAuthStore.getState().initializeSession()).toBe(true);
    expect(await requestsSeen()).toEqual(["POST /auth/refresh", "GET /user/profile"]);
    expect(useAuthStore.getState()).toMatchObject({
      isAuthenticated: true,
      isLoading: false,
      error: null,
      user: { email: DEMO_EMAIL, name: "Demo Creator", credits: 2480, initials: "DC", adminRole: null },
    });
    expect(localStorage.getItem("jwt")).toMatch(/\S/);
    expect(readStoredUser()).toMatchObject({ name: "Demo Creator" });
  });

  it("with only the refresh pair stored, a refused renewal removes the keys and needs the login screen", async () => {
    storeAuthTokens({ email: DEMO_EMAIL, refreshToken: "revoked-long-ago" });
    localStorage.setItem("user", JSON.stringify(CACHED));

    expect(await useAuthStore.getState().initializeSession()).toBe(false);
    expect(await requestsSeen()).toEqual(["POST /auth/refresh"]);
    expect(storedKeys()).toEqual([]);
    expect(useAuthStore.getState()).toMatchObject({ user: null, isAuthenticated: false, isLoading: false });
  });

  it("shows the cached user at once, then the profile merged with it", async () => {
    const { jwt, refreshToken } = await cloud.signIn();
    storeAuthTokens({ email: DEMO_EMAIL, jwt, refreshToken, user: CACHED });
    await cloud.control.setKnobs({ delays: { "/user/profile": 100 } });

    const restoring = useAuthStore.getState().initializeSession();
    expect(useAuthStore.getState()).toMatchObject({ user: CACHED, isAuthenticated: true, isLoading: true });
    expect(await restoring).toBe(true);
    expect(useAuthStore.getState().user).toMatchObject({ name: "Demo Creator", credits: 2480, adminRole: "reviewer" });
  });

  it("opens with the cached user when the service is down and a token is stored", async () => {
    pointApiAt("http://127.0.0.1:1");
    storeAuthTokens({ email: DEMO_EMAIL, jwt: "stored-jwt", refreshToken: "stored-refresh", user: CACHED });
    const before = snapshot();

    expect(await useAuthStore.getState().initializeSession()).toBe(true);
    expect(useAuthStore.getState()).toMatchObject({ user: CACHED, isAuthenticated: true, isLoading: false, error: null });
    expect(snapshot()).toEqual(before);
  });

  it.each([
    ["no cached user", null],
    ["an unreadable cached user", "{not json"],
  ])("removes the keys when the service is down and there is %s", async (_name, userText) => {
    pointApiAt("http://127.0.0.1:1");
    storeAuthTokens({ email: DEMO_EMAIL, jwt: "stored-jwt", refreshToken: "stored-refresh" });
    if (userText !== null) localStorage.setItem("user", userText);

    expect(await useAuthStore.getState().initializeSession()).toBe(false);
    expect(storedKeys()).toEqual([]);
    expect(useAuthStore.getState()).toMatchObject({ user: null, isAuthenticated: false, isLoading: false, error: null });
  });

  it("ends signed out when the profile call ends in an expired session, cached user or not", async () => {
    storeAuthTokens({ email: DEMO_EMAIL, jwt: "expired-jwt", refreshToken: "expired-refresh", user: CACHED });

    expect(await useAuthStore.getState().initializeSession()).toBe(false);
    expect(await requestsSeen()).toEqual(["GET /user/profile", "POST /auth/refresh"]);
    expect(storedKeys()).toEqual([]);
    expect(useAuthStore.getState().user).toBeNull();
  });
});

describe("login", () => {
  it("signs in, stores the four keys and loads the profile", async () => {
    expect(await useAuthStore.getState().login(`  ${DEMO_EMAIL} `, DEMO_PASSWORD)).toBe(true);

    const [login] = await cloud.control.requests({ path: "/auth/login" });
    expect(login?.body).toEqual({ email: DEMO_EMAIL, password: DEMO_PASSWORD });
    expect(storedKeys()).toEqual(ALL_KEYS);
    expect(localStorage.getItem("refreshEmail")).toBe(DEMO_EMAIL);
    expect(useAuthStore.getState()).toMatchObject({
      isAuthenticated: true,
      isLoading: false,
      error: null,
      user: { email: DEMO_EMAIL, name: "Demo Creator", initials: "DC", credits: 2480, id: 1001 },
    });
    const [profile] = await cloud.control.requests({ path: "/user/profile" });
    expect(profile?.headers.authorization).toBe(`Bearer ${localStorage.getItem("jwt")}`);
  });

  it("shows the service's message for a refused sign-in and leaves the stored keys alone", async () => {
    localStorage.setItem("refreshEmail", "earlier@zuvi.studio");
    expect(await useAuthStore.getState().login(DEMO_EMAIL, "wrong")).toBe(false);
    expect(useAuthStore.getState()).toMatchObject({
      error: "Invalid email or password",
      user: null,
      isAuthenticated: false,
      isLoading: false,
    });
    expect(snapshot()).toMatchObject({ refreshEmail: "earlier@zuvi.studio", jwt: null });
    expect(await cloud.control.requests({ path: "/auth/refresh" })).toEqual([]);

    useAuthStore.getState().clearError();
    expect(useAuthStore.getState().error).toBeNull();
  });

  it("does not store a made-up access token when the reply has no jwt", async () => {
    await cloud.control.setKnobs({
      faults: [
        {
          path: "/auth/login",
          times: 1,
          reply: { status: 200, json: { user: { id: 9, email: DEMO_EMAIL, username: "No Token", credits: 3 } } },
        },
      ],
    });
    expect(await useAuthStore.getState().login(DEMO_EMAIL, DEMO_PASSWORD)).toBe(true);

    expect(localStorage.getItem("jwt")).toBeNull();
    const bearers = (await cloud.control.requests()).map((entry) => entry.headers.authorization);
    expect(bearers.every((value) => value === undefined)).toBe(true);
    // The profile could not load, so the sign-in reply's user stays and is cached.
    expect(useAuthStore.getState().user).toMatchObject({ name: "No Token", credits: 3 });
    expect(readStoredUser()).toMatchObject({ name: "No Token" });
  });

  it("keeps the sign-in reply's user when the profile fails", async () => {
    await cloud.control.setKnobs({ faults: [{ path: "/user/profile", reply: { status: 500, json: { error: "down" } } }] });
    expect(await useAuthStore.getState().login(DEMO_EMAIL, DEMO_PASSWORD)).toBe(true);
    expect(useAuthStore.getState().user).toMatchObject({ name: "Demo Creator", credits: 2480 });
    expect(readStoredUser()).toMatchObject({ name: "Demo Creator" });
    expect(localStorage.getItem("jwt")).toMatch(/\S/);
  });

  it.each([
    ["a network failure", () => pointApiAt("http://127.0.0.1:1"), /\S/],
    ["a reply without message", () => cloud.control.setKnobs({ faults: [{ path: "/auth/login", reply: { status: 502, raw: "" } }] }), /^Request failed \(502\)$/],
  ])("reports %s as the error", async (_name, arrange, message) => {
    await arrange();
    expect(await useAuthStore.getState().login(DEMO_EMAIL, DEMO_PASSWORD)).toBe(false);
    expect(useAuthStore.getState().error).toMatch(message);
  });
});

describe("logout", () => {
  it("forgets everything without a request, also offline", async () => {
    expect(await useAuthStore.getState().login(DEMO_EMAIL, DEMO_PASSWORD)).toBe(true);
    await cloud.control.clearRequests();
    pointApiAt("http://127.0.0.1:1");

    useAuthStore.getState().logout();
    expect(storedKeys()).toEqual([]);
    expect(useAuthStore.getState()).toMatchObject({ user: null, isAuthenticated: false, isLoading: false, error: null });
    expect(await cloud.control.requests()).toEqual([]);
  });
});
