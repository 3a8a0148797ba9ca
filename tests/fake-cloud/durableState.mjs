// What the stand-in keeps across restarts when it is given a state file: the
// accounts, the tokens it issued and the counters that name new tokens, tasks
// and uploads. A person who signed in yesterday is still signed in today, as
// against the service, and no new token or task takes an old one's name.
// Tasks, uploads, knobs, the request log and the registered media belong to
// one run: a task that was running when the stand-in stopped is unknown
// afterwards, like a task the service lost.
//
// The file is replaced whole through a temporary file in its folder, so a
// crash leaves the old state or the new one, never half of either. A file
// that cannot be read is moved aside (never overwritten) and the stand-in
// starts afresh.

import { readFileSync, renameSync } from "node:fs";

import { writeFileAtomically } from "./atomicFile.mjs";

export const STATE_KIND = "zuvi-fake-cloud.state";
const STATE_VERSION = 1;

const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);
const isCount = (value) => Number.isSafeInteger(value) && value >= 0;
const isTextMap = (value) => isObject(value) && Object.values(value).every((each) => typeof each === "string");

/** The durable part of a FakeCloudState as a plain JSON value. */
function snapshotOf(state) {
  return {
    kind: STATE_KIND,
    version: STATE_VERSION,
    serial: state.serial,
    taskSerial: state.taskSerial,
    uploadSerial: state.uploadSerial,
    accounts: [...state.accounts.values()],
    accessTokens: Object.fromEntries(state.accessTokens),
    refreshTokens: Object.fromEntries(state.refreshTokens),
  };
}

/** Why a parsed file is no state of ours, or null when it is one. */
function snapshotProblem(value) {
  if (!isObject(value) || value.kind !== STATE_KIND) return "not a fake cloud state file";
  if (value.version !== STATE_VERSION) return `unknown state version ${JSON.stringify(value.version)}`;
  for (const counter of ["serial", "taskSerial", "uploadSerial"]) {
    if (!isCount(value[counter])) return `${counter} must be a whole number`;
  }
  const accountOk = (account) =>
    isObject(account) && typeof account.email === "string" && typeof account.password === "string" && isObject(account.profile);
  if (!Array.isArray(value.accounts) || !value.accounts.every(accountOk)) return "accounts must be a list of accounts";
  for (const map of ["accessTokens", "refreshTokens"]) {
    if (!isTextMap(value[map])) return `${map} must map texts to texts`;
  }
  return null;
}

/** Puts a checked snapshot's members into a state. */
function applySnapshot(state, snapshot) {
  state.serial = snapshot.serial;
  state.taskSerial = snapshot.taskSerial;
  state.uploadSerial = snapshot.uploadSerial;
  state.accounts = new Map(snapshot.accounts.map((account) => [account.email, account]));
  state.accessTokens = new Map(Object.entries(snapshot.accessTokens));
  state.refreshTokens = new Map(Object.entries(snapshot.refreshTokens));
}

/**
 * Reads the state file into `state`. Answers "loaded", "fresh" (no file) or
 * "set-aside" with the place the unreadable file was moved to.
 */
function loadStateFile(state, file) {
  let text;
  try {
    text = readFileSync(file, "utf8");
  } catch (error) {
    if (error?.code === "ENOENT") return { outcome: "fresh" };
    return setAside(file, error.message);
  }
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    return setAside(file, `not JSON: ${error.message}`);
  }
  const problem = snapshotProblem(parsed);
  if (problem !== null) return setAside(file, problem);
  applySnapshot(state, parsed);
  return { outcome: "loaded" };
}

function setAside(file, reason) {
  const aside = `${file}.unreadable-${Date.now()}`;
  renameSync(file, aside);
  return { outcome: "set-aside", aside, reason };
}

/**
 * Keeps `state` in `file`: `save()` writes it when the state marked a change
 * of its durable part since the last write (or the load), and does nothing
 * otherwise, so the requests that only read (a status poll, a medium) cost
 * no work here.
 */
export function stateKeeper(state, file) {
  const loaded = loadStateFile(state, file);
  // A fresh state is written once something in it changes.
  state.lastingChange = false;
  return {
    loaded,
    save() {
      if (!state.lastingChange) return false;
      writeFileAtomically(file, JSON.stringify(snapshotOf(state)));
      state.lastingChange = false;
      return true;
    },
  };
}
