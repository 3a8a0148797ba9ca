// @vitest-environment node
import { describe, expect, it } from "vitest";

import {
  PLACEHOLDER_INITIALS,
  PLACEHOLDER_USER,
  creditsOf,
  initialsOf,
  userFromLogin,
  userFromProfile,
  type CachedStudioUser,
  type LoginReply,
  type ProfileReply,
} from "./studioUser";

describe("initialsOf", () => {
  it.each([
    ["Demo Creator", "", "DC"],
    ["ada.lovelace", "", "AL"],
    ["mary_jane-watson", "", "MJ"],
    ["  grace   hopper ", "", "GH"],
    ["  Ada  ", "x@y.z", "AD"],
    ["x", "", "X"],
    ["émile zola", "", "ÉZ"],
    ["張小明", "", "張小"],
    ["", "sam.lee@zuvi.studio", "SL"],
    ["   ", "bob@example", "BO"],
    ["", "", PLACEHOLDER_INITIALS],
    [" ", "  ", PLACEHOLDER_INITIALS],
    ["---", "", "--"],
  ])("name %j, e-mail %j gives %j", (name, email, initials) => {
    expect(initialsOf(name, email)).toBe(initials);
  });

  it("has a placeholder of two capital letters", () => {
    expect(PLACEHOLDER_INITIALS).toMatch(/^[A-Z]{2}$/);
    expect(PLACEHOLDER_USER).toEqual({ credits: 0, email: "", initials: PLACEHOLDER_INITIALS, name: "ZUVI User" });
  });
});

describe("creditsOf", () => {
  it.each<[string, { credits?: unknown; balance?: unknown }, number]>([
    ["a number", { credits: 12 }, 12],
    ["a numeric text", { credits: "42.5" }, 42.5],
    ["a text that is no number", { credits: "lots" }, 0],
    ["null credits falling back to the balance", { credits: null, balance: 7 }, 7],
    ["0 credits over a balance", { credits: 0, balance: 9 }, 0],
    ["a balance text alone", { balance: "3" }, 3],
    ["nothing", {}, 0],
    ["an overflowing text", { credits: "1e999" }, 0],
    ["an object", { credits: { amount: 5 } }, 0],
  ])("%s", (_name, input, credits) => {
    expect(creditsOf(input)).toBe(credits);
  });
});

describe("userFromLogin", () => {
  it.each<[string, LoginReply, string, Record<string, unknown>]>([
    [
      "a full reply",
      {
        jwt: "j",
        adminRole: "editor",
        email: "top@zuvi.studio",
        user: { id: 7, email: "inner@zuvi.studio", username: "Inner Name", avatar: "a.png", credits: 5, isVerified: true },
      },
      "typed@zuvi.studio",
      { id: 7, email: "inner@zuvi.studio", name: "Inner Name", initials: "IN", avatar: "a.png", credits: 5, isVerified: true, adminRole: "editor" },
    ],
    [
      "no user object",
      { email: "reply@zuvi.studio", username: "reply_user", credits: "11" },
      "typed@zuvi.studio",
      { email: "reply@zuvi.studio", name: "reply_user", initials: "RU", avatar: "", credits: 11, adminRole: null },
    ],
    [
      "no user object and no name",
      { balance: 4 },
      "ops.team@zuvi.studio",
      { email: "ops.team@zuvi.studio", name: "ops.team", initials: "OT", credits: 4 },
    ],
    [
      "an address without a local part",
      { user: { email: "@zuvi.studio" } },
      "",
      { email: "@zuvi.studio", name: "ZUVI User", initials: "ZU" },
    ],
    [
      "the user's balance over the reply's credits",
      { credits: null, user: { balance: 9 } },
      "t@zuvi.studio",
      { credits: 9 },
    ],
  ])("%s", (_name, reply, typed, expected) => {
    expect(userFromLogin(reply, typed)).toMatchObject(expected);
  });
});

describe("userFromProfile", () => {
  const cached: CachedStudioUser = {
    adminRole: "owner",
    avatar: "old.png",
    credits: 50,
    email: "cached@zuvi.studio",
    id: 3,
    initials: "CN",
    isVerified: false,
    name: "Cached Name",
  };

  it.each<[string, ProfileReply, CachedStudioUser | null, Record<string, unknown>]>([
    [
      "profile fields win",
      { id: 4, email: "p@zuvi.studio", username: "Pro File", avatar: "p.png", credits: 8, isVerified: true },
      cached,
      { id: 4, email: "p@zuvi.studio", name: "Pro File", initials: "PF", avatar: "p.png", credits: 8, isVerified: true },
    ],
    [
      "a profile without username keeps the cached name and e-mail",
      { username: "", email: "" },
      cached,
      { name: "Cached Name", email: "cached@zuvi.studio", avatar: "old.png", id: 3, isVerified: false },
    ],
    [
      "a cached record with only username supplies the name",
      {},
      { username: "legacy_user", email: "l@zuvi.studio" },
      { name: "legacy_user", initials: "LU" },
    ],
    [
      "the cached admin role survives a different one in the profile",
      { adminRole: "nobody" } as ProfileReply,
      cached,
      { adminRole: "owner" },
    ],
    ["no cached record gives no admin role", { adminRole: "x" } as ProfileReply, null, { adminRole: null }],
    ["a cached null admin role stays null", {}, { adminRole: null }, { adminRole: null }],
    ["0 credits in the profile win over cached credits", { credits: 0 }, cached, { credits: 0 }],
    ["cached credits before the profile's balance", { balance: 99 }, cached, { credits: 50 }],
    ["the profile's balance before the cached balance", { balance: 99 }, { balance: 1 }, { credits: 99 }],
    ["the cached balance last", {}, { balance: "6" }, { credits: 6 }],
    ["nothing at all", {}, null, { email: "", name: "ZUVI User", avatar: "", credits: 0, adminRole: null }],
    ["the e-mail's local part as name", { email: "kim.park@zuvi.studio" }, null, { name: "kim.park", initials: "KP" }],
  ])("%s", (_name, profile, before, expected) => {
    expect(userFromProfile(profile, before)).toMatchObject(expected);
  });
});
