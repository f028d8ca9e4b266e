// What the page holds in memory: the launcher's last replies and what the user is doing here
// (the selected profile, drafts, searches, reports read). The only thing kept beyond the page's
// life is the selected profile: in local storage, and in the launcher's data folder too, so that
// a browser window that lost its storage still opens on it. A module that changes the state says which
// part changed with changed(topic); whoever draws that part has watched the topic and draws it
// again:
//   "page"     the whole current page
//   "job"      the job bar
//   "account"  the account button and dialog
//   "releases" the release list of the new-profile dialog

import { api } from "./api.js";

const STORAGE_KEY = "kestro-profile";
const ACTIVE_PHASES = ["planning", "download", "running"];

// A crash report being read: neither a report nor the null of "none stored".
export const LOADING = Symbol("loading");

// A crash report whose read failed, with the launcher's reason.
export class ReadFailure {
  constructor(message) {
    this.message = message;
  }
}

// The choice this browser kept; without one the launcher's kept choice counts (loadProfiles).
export const storedChoice = rememberedProfile();

export const state = {
  activeId: storedChoice || "client",
  profiles: [],
  servers: [],
  // The deleted profiles the launcher keeps, and the machine's memory ({physicalMB, warnAboveGB,
  // suggestedGB}).
  trash: [],
  memory: null,
  // The launcher's own update: {current, enabled, available: {version, notes} or null}.
  launcherUpdate: null,
  // The player's launcher settings ({HighPerformanceGPU}).
  settings: null,
  releases: [],
  account: null,
  job: null,
  quickProfiles: {},
  modrinthSearch: {},
  marketType: "mod",
  crashReports: {},
  updates: {},
  busy: false,
  selecting: false,
  editServer: "",
  serverDraft: null,
  loaded: false,
  loadError: "",
  quit: false,
};

const watchers = new Map();

export function watch(topic, draw) {
  if (!watchers.has(topic)) watchers.set(topic, []);
  watchers.get(topic).push(draw);
}

export function changed(topic) {
  for (const draw of watchers.get(topic) ?? []) draw();
}

function rememberedProfile() {
  try {
    return localStorage.getItem(STORAGE_KEY) || "";
  } catch {
    return "";
  }
}

// Makes a profile the selected one, here and after a reload.
export function chooseProfile(id) {
  state.activeId = id;
  try {
    localStorage.setItem(STORAGE_KEY, id);
  } catch {
    // Without storage the launcher's copy below still keeps it.
  }
  // Nothing waits for the answer: a choice the launcher could not keep is still this page's.
  api("/api/selection?id=" + encodeURIComponent(id), { method: "POST" }).catch(() => {});
}

export function findProfile(id) {
  return state.profiles.find((p) => p.id === id) ?? state.quickProfiles[id] ?? null;
}

// The selected profile, or the first one when the selected one is gone.
export function activeProfile() {
  return findProfile(state.activeId) ?? state.profiles[0] ?? null;
}

export function activeId() {
  return activeProfile()?.id ?? "";
}

export function release(version) {
  return state.releases.find((r) => r.id === version) ?? null;
}

export function jobActive() {
  return ACTIVE_PHASES.includes(state.job?.phase);
}

export function jobUses(id) {
  return jobActive() && state.job.profile === id;
}

export function accountName() {
  return state.account?.name ?? "";
}
