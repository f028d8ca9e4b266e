// Keeping the page's state in step with the launcher: the full read after changes, the action
// request on behalf of the selected profile, and the status poll that is the only way the page
// learns about background work (a job, a sign-in in the browser).
import { api, postAction } from "./api.js";
import { showNotice } from "./notice.js";
import { activeId, changed, jobActive, state, storedChoice } from "./store.js";

const POLL_INTERVAL = 1250;
const IDLE_POLL_INTERVAL = 15000;

// An action for the selected profile; extra fields may name another profile in "id".
export function sendAction(name, extra = {}) {
  return postAction(name, { id: activeId(), ...extra });
}

// Reads the profiles, servers, job and account, and the quick profiles that the selection or a
// saved server points at, since the state view lists only the built-in and stored profiles.
export async function loadProfiles() {
  const reply = await api("/api/state");
  const profiles = Array.isArray(reply?.profiles) ? reply.profiles : [];
  const servers = Array.isArray(reply?.servers) ? reply.servers : [];
  // The first read of a page whose browser kept no choice opens on the one the launcher kept.
  if (!state.loaded && !storedChoice && typeof reply?.selected === "string" && reply.selected) state.activeId = reply.selected;
  const wanted = new Set();
  for (const id of [state.activeId, ...servers.map((s) => s.profile)]) {
    if (typeof id === "string" && id.startsWith("quick-") && !profiles.some((p) => p.id === id)) wanted.add(id);
  }
  await Promise.all(
    [...wanted].map(async (id) => {
      try {
        state.quickProfiles[id] = await api("/api/profile?id=" + encodeURIComponent(id));
      } catch (error) {
        if (id === state.activeId && !state.quickProfiles[id]) showNotice(error.message, true);
      }
    }),
  );
  state.profiles = profiles;
  state.servers = servers;
  state.trash = Array.isArray(reply?.trash) ? reply.trash : [];
  state.memory = reply?.memory ?? null;
  state.launcherUpdate = reply?.update ?? null;
  state.settings = reply?.settings ?? null;
  applyState(reply);
}

// Takes the account and job of a state or status reply; only what changed is drawn again, and
// the page only when the job's phase changed under it.
export function applyState(reply) {
  if (!reply) return;
  if ("account" in reply) {
    const account = reply.account ?? {};
    if (JSON.stringify(account) !== JSON.stringify(state.account)) {
      state.account = account;
      changed("account");
    }
  }
  if ("job" in reply) {
    const job = reply.job ?? {};
    if (JSON.stringify(job) !== JSON.stringify(state.job)) {
      const phaseChanged = (state.job?.phase ?? "") !== (job.phase ?? "");
      state.job = job;
      changed("job");
      if (phaseChanged && !state.busy) changed("page");
    }
  }
}

let pollInFlight = false;
let lastPoll = 0;
let pollTimer = 0;

// Often while a job or a sign-in is under way, rarely otherwise, never while the page is hidden.
async function poll() {
  if (pollInFlight || !state.loaded || state.quit || document.hidden) return;
  const now = Date.now();
  if (!jobActive() && !state.account?.device && now - lastPoll < IDLE_POLL_INTERVAL) return;
  pollInFlight = true;
  lastPoll = now;
  const before = state.job?.phase ?? "";
  try {
    applyState(await api("/api/status"));
    const after = state.job?.phase ?? "";
    if (after !== before && (after === "ready" || after === "running")) {
      await loadProfiles();
      changed("page");
    }
  } catch {
    // The launcher may be closing; the next tick tries again.
  } finally {
    pollInFlight = false;
  }
}

export function startPolling() {
  pollTimer = setInterval(poll, POLL_INTERVAL);
}

export function stopPolling() {
  clearInterval(pollTimer);
}
