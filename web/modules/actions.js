// What a button's data-action does. By default an action is sent to the launcher as
// {action, id, ...extra} (extra: the button's data-item and data-enabled), the profiles are read
// again and the launcher's message is shown; while it runs every control is off, so no second
// action can start. An action that needs more of the page registers its behaviour here, next to
// the page that shows its button:
//   pending      a notice shown while the launcher works
//   cancellable  the action downloads inside its request: its pending notice carries a button
//                that sends "cancel-download", which the launcher takes even while the action runs
//   local(data)  the whole action, done in the page; it sends nothing itself but may go on with
//                runAction (after asking the player, say)
//   before(data) runs first: false sends nothing, an object is the extra fields to send, anything
//                else sends the default fields
//   after(reply, sent, message)  runs on success before the profiles are read again; sent is
//                {id, extra}; it may return the message to show instead of the launcher's
//   failed(error, sent)  runs after a refusal, once its red notice is up and the controls are
//                on again, so the page can point at what the refusal was about
//   reload       false: neither read the profiles again nor show a message afterwards
import { sendAction, loadProfiles } from "./launcher.js";
import { showNotice, showPendingDownload } from "./notice.js";
import { activeId, changed, state } from "./store.js";

const registry = new Map();

export function registerAction(name, behaviour) {
  if (registry.has(name)) throw new Error("action registered twice: " + name);
  registry.set(name, behaviour);
}

// A click on a button naming the action, with the button's data attributes.
export function handleAction(name, data = {}) {
  const behaviour = registry.get(name) ?? {};
  if (behaviour.local) {
    behaviour.local(data);
    return;
  }
  let extra = null;
  if (behaviour.before) {
    const outcome = behaviour.before(data);
    if (outcome === false) return;
    if (outcome && typeof outcome === "object") extra = outcome;
  }
  if (!extra) {
    extra = {};
    if (data.item !== undefined) extra.item = data.item;
    if (data.enabled !== undefined) extra.enabled = data.enabled === "true";
  }
  runAction(name, extra);
}

// Asks the launcher to stop the download of the action in flight; its answer replaces the
// pending notice until the action itself ends.
async function cancelDownload() {
  try {
    const reply = await sendAction("cancel-download");
    if (typeof reply?.message === "string" && state.busy) showNotice(reply.message);
  } catch (error) {
    if (state.busy) showNotice(error.message, true);
  }
}

// Sends an action with these extra fields. Resolves with the launcher's reply once the page is
// drawn again, or null when nothing was sent or the launcher refused, so that a local action can
// go on from what the launcher answered.
export async function runAction(name, extra = {}) {
  if (state.busy) return null;
  const behaviour = registry.get(name) ?? {};
  state.busy = true;
  changed("page");
  if (behaviour.pending && behaviour.cancellable) showPendingDownload(behaviour.pending, cancelDownload);
  else if (behaviour.pending) showNotice(behaviour.pending);
  const sent = { id: activeId(), extra };
  let refusal = null;
  let reply = null;
  try {
    reply = await sendAction(name, extra);
    let message = typeof reply?.message === "string" ? reply.message : "";
    if (behaviour.after) message = behaviour.after(reply, sent, message) ?? message;
    // After quitting there is no launcher left to read from, and the page says goodbye.
    if (state.quit) return reply;
    if (behaviour.reload !== false) {
      await loadProfiles();
      if (message) showNotice(message);
    }
  } catch (error) {
    showNotice(error.message, true);
    refusal = error;
    reply = null;
  }
  state.busy = false;
  changed("page");
  if (refusal && behaviour.failed) behaviour.failed(refusal, sent);
  return reply;
}
