// The launcher's page. Everything it shows comes from the launcher's JSON replies, and every
// change goes through the launcher's API (modules/api.js). The modules are served as they are,
// under a policy that allows no inline script or style, so markup never carries style or on*
// attributes: buttons name their action in data-action, and the one click handler below
// dispatches every click of the page.
import { handleAction } from "./modules/actions.js";
import { api } from "./modules/api.js";
import { accountAction } from "./modules/dialogs/account.js";
import "./modules/dialogs/edit-profile.js";
import "./modules/dialogs/new-profile.js";
import { runQuick } from "./modules/dialogs/quick.js";
import "./modules/job.js";
import { loadProfiles, startPolling } from "./modules/launcher.js";
import { currentPage } from "./modules/navigation.js";
import { showNotice } from "./modules/notice.js";
import { chooseQuick } from "./modules/pages/home.js";
import { submitSearch } from "./modules/pages/discover.js";
import { keepDraft, submitServer } from "./modules/pages/servers.js";
import { activeProfile, changed, chooseProfile, state } from "./modules/store.js";
import { drawNav, focusHeading, render } from "./modules/view.js";

// The forms drawn inside the page, by id.
const FORMS = { "search-form": submitSearch, "server-form": submitServer };

const view = document.getElementById("view");

function bindEvents() {
  window.addEventListener("hashchange", render);

  document.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (!target) return;
    // The skip link goes to the page's heading; following its href would change the page.
    if (target.closest("[data-skip]")) {
      event.preventDefault();
      focusHeading();
      return;
    }
    const closer = target.closest("[data-close]");
    if (closer) {
      closer.closest("dialog")?.close();
      return;
    }
    const accountButton = target.closest("[data-account-action]");
    if (accountButton) {
      accountAction(accountButton.dataset.accountAction, accountButton.dataset.accountItem);
      return;
    }
    const entry = target.closest(".quick-entry");
    if (entry) {
      runQuick(Number(entry.dataset.index));
      return;
    }
    const card = target.closest("[data-profile]");
    if (card && !card.disabled) {
      chooseProfile(card.dataset.profile);
      changed("page");
      return;
    }
    const button = target.closest("[data-action]");
    if (button && !button.disabled) handleAction(button.dataset.action, button.dataset);
  });

  document.addEventListener("change", (event) => {
    const target = event.target;
    if (!(target instanceof HTMLSelectElement) || !view.contains(target)) return;
    const profile = activeProfile();
    if (target.dataset.select === "profile") {
      chooseProfile(target.value);
      changed("page");
    } else if (target.dataset.select === "version" && profile) chooseQuick(target.value, profile.loader);
    else if (target.dataset.select === "loader" && profile) chooseQuick(profile.game, target.value);
  });

  const draft = (event) => {
    const form = event.target.closest?.("#server-form");
    if (form) keepDraft(form);
  };
  view.addEventListener("input", draft);
  view.addEventListener("change", draft);

  view.addEventListener("submit", (event) => {
    event.preventDefault();
    FORMS[event.target.id]?.(event.target);
  });
}

async function start() {
  bindEvents();
  drawNav(currentPage());
  try {
    await loadProfiles();
    state.loaded = true;
  } catch (error) {
    state.loadError = error.message;
    showNotice(error.message, true);
    render();
    return;
  }
  render();
  startPolling();
  try {
    const releases = await api("/api/versions");
    state.releases = Array.isArray(releases) ? releases : [];
    changed("releases");
    if (currentPage() === "home") render();
  } catch (error) {
    showNotice(error.message, true);
  }
}

start();
