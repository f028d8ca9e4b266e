// Updates for every mod of a profile's folder, beside the managed mods' own: the one check of the
// whole folder, the plan that "모두 업데이트" shows before anything changes, holding a mod at its
// version, betas per mod, the changelog when asked for, and the way back for one mod or the
// whole batch. The mods page draws these parts into its toolbar, its rows and below its list.
import { registerAction } from "../actions.js";
import { html } from "../html.js";
import { activeId, changed } from "../store.js";

// By profile: the last plan the launcher answered, and whether its panel is open.
const plans = {};
const planOpen = {};
// By Modrinth version id: the changelog once asked for.
const changelogs = {};

// A choice or an update changes what the plan would be, so the old one is not offered again.
function forgetPlan(reply, sent) {
  delete plans[sent.id];
  delete planOpen[sent.id];
}

registerAction("mod-update-check", {
  pending: "모든 모드의 업데이트를 확인하는 중…",
  cancellable: true,
  after(reply, sent) {
    plans[sent.id] = reply && Array.isArray(reply.updates) ? reply : null;
    planOpen[sent.id] = false;
  },
});
registerAction("mod-plan-open", {
  local() {
    const id = activeId();
    if (!plans[id]) return;
    planOpen[id] = true;
    changed("page");
    document.getElementById("mod-plan-title")?.focus();
  },
});
registerAction("mod-plan-close", {
  local() {
    for (const id of Object.keys(planOpen)) planOpen[id] = false;
    changed("page");
  },
});
registerAction("mod-update-all", { pending: "계획대로 업데이트하는 중…", cancellable: true, after: forgetPlan });
registerAction("mod-update-rollback", { after: forgetPlan });
registerAction("mod-update-rollback-all", { after: forgetPlan });
registerAction("mod-hold", { after: forgetPlan });
registerAction("mod-beta", { after: forgetPlan });
// Shown in its row when it arrives; the reply carries no notice, so there is no pending one that
// would stay behind.
registerAction("mod-changelog", {
  reload: false,
  after(reply, sent) {
    changelogs[sent.extra.item] = typeof reply?.changelog === "string" ? reply.changelog : "";
  },
});

function planOf(profile) {
  return plans[profile.id] ?? null;
}

function choiceOf(profile, mod) {
  const choices = profile.modUpdates?.choices ?? {};
  return choices[mod.id || mod.file] ?? { held: false, beta: false };
}

// The buttons of the toolbar: the check, then "update all" once it found something, and the
// way back from the last batch.
export function updateTools(profile) {
  const plan = planOf(profile);
  return html`<button type="button" class="button" data-action="mod-update-check">모든 모드 업데이트 확인</button>
    ${plan && plan.updates.length ? html`<button type="button" class="button primary" data-action="mod-plan-open">모두 업데이트</button>` : ""}
    ${profile.modUpdates?.batch ? html`<button type="button" class="button" data-action="mod-update-rollback-all">마지막 업데이트 전체 되돌리기</button>` : ""}`;
}

// What a row adds: its update from the plan, why an update was left out, and its own buttons.
export function rowUpdate(profile, mod) {
  const plan = planOf(profile);
  const update = plan?.updates.find((u) => u.file === mod.file);
  const broken = plan?.breaks.find((b) => b.file === mod.file);
  const choice = choiceOf(profile, mod);
  const changelog = update ? changelogs[update.versionId] : undefined;
  const notes = [];
  if (choice.held) notes.push(html`<span class="held">고정됨</span>`);
  if (update) notes.push(html`<span class="update-step">${update.from} → ${update.to}</span>${update.type === "release" ? "" : html` (${update.type})`}`);
  if (broken) notes.push(html`<span class="update-left-out">${broken.reason}</span>`);
  return {
    note: notes.map((part, index) => (index ? html` · ${part}` : part)),
    buttons: html`${update ? html`<button type="button" class="button" data-action="mod-changelog" data-item="${update.versionId}" aria-label="${mod.name} 변경 내역">변경 내역</button>` : ""}
      ${(profile.modUpdates?.rollback ?? []).includes(mod.file) ? html`<button type="button" class="button" data-action="mod-update-rollback" data-item="${mod.file}" aria-label="${mod.name} 이전 버전으로 되돌리기">되돌리기</button>` : ""}
      <button type="button" class="toggle" data-action="mod-hold" data-item="${mod.file}" data-enabled="${!choice.held}" aria-pressed="${!!choice.held}" aria-label="${mod.name} 버전 고정">버전 고정</button>
      <button type="button" class="toggle" data-action="mod-beta" data-item="${mod.file}" data-enabled="${!choice.beta}" aria-pressed="${!!choice.beta}" aria-label="${mod.name} 베타 허용">베타 허용</button>`,
    details: changelog === undefined ? "" : html`<pre class="changelog" aria-label="${mod.name} 변경 내역 본문">${changelog || "변경 내역이 없어요."}</pre>`,
  };
}

// The plan, shown before anything changes: from → to for each mod, what it installs with them,
// what it leaves out and why. Only its own button applies it, naming the plan it shows.
export function planPanel(profile) {
  const plan = planOf(profile);
  if (!plan || !planOpen[profile.id]) return "";
  return html`<section class="panel mod-plan" aria-labelledby="mod-plan-title">
    <h2 id="mod-plan-title" tabindex="-1">업데이트 계획</h2>
    <ul class="plan-steps">
      ${plan.updates.map((u) => html`<li class="plan-step">${u.name} ${u.from} → ${u.to}</li>`)}
    </ul>
    ${plan.adds.length ? html`<p class="plan-adds">함께 설치할 필수 모드: ${plan.adds.map((a) => `${a.projectId} (${a.for})`).join(", ")}</p>` : ""}
    ${plan.breaks.length ? html`<ul class="plan-breaks">${plan.breaks.map((b) => html`<li>${b.reason} 이 업데이트는 하지 않아요.</li>`)}</ul>` : ""}
    ${plan.held.length ? html`<p class="plan-held">고정한 모드 ${plan.held.length}개는 그대로 둬요.</p>` : ""}
    <p class="muted">바뀌는 파일마다 이전 버전을 보관해요.</p>
    <div class="actions">
      <button type="button" class="button primary" data-action="mod-update-all" data-item="${plan.id}">계획대로 업데이트</button>
      <button type="button" class="button" data-action="mod-plan-close">취소</button>
    </div>
  </section>`;
}
