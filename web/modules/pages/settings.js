// Settings: the official launcher, the account, the import from the official game folder, the
// profile folder, the laptop's GPU for the game, the launcher's own update and quitting the
// launcher.
import { registerAction, runAction } from "../actions.js";
import { askToConfirm } from "../dialogs/confirm.js";
import { flag, html, put } from "../html.js";
import { stopPolling } from "../launcher.js";
import { pageHead } from "../parts.js";
import { accountName, jobActive, state } from "../store.js";

registerAction("official-play", { pending: "공식 런처를 여는 중…" });
// The launcher is going away: stop asking it anything and leave a last word in the window.
function farewell(text) {
  state.quit = true;
  stopPolling();
  document.getElementById("job").hidden = true;
  put(document.getElementById("view"), html`<p class="farewell">${text}</p>`);
}

registerAction("update-check", { pending: "업데이트를 확인하는 중…", cancellable: true });
registerAction("update-install", {
  // The launcher downloads the installer and closes; the installer replaces it and opens it again.
  async local() {
    const version = state.launcherUpdate?.available?.version ?? "";
    const confirmed = await askToConfirm({
      title: "런처 업데이트",
      text: `새 버전(${version})을 받아 설치해요. 런처가 닫히고, 설치가 끝나면 다시 열려요. 업데이트할까요?`,
      confirm: "업데이트",
    });
    if (confirmed) await runAction("update-install");
  },
  pending: "새 버전을 다운로드하는 중…",
  cancellable: true,
  reload: false,
  after() {
    farewell("새 버전을 설치하고 있어요. 설치가 끝나면 런처가 다시 열려요. 이 창을 닫아도 돼요.");
  },
});
registerAction("quit", {
  // While the game runs the launcher may go and leave it running, once the player agrees; a
  // download or install still has to end first, as the launcher answers.
  async local() {
    if (state.job?.phase !== "running" || !jobActive()) {
      await runAction("quit");
      return;
    }
    const confirmed = await askToConfirm({
      title: "Ulvo 클라이언트 종료",
      text: "게임은 계속 실행돼요. 게임의 출력은 계속 kestro-launch.log에 기록돼요. 런처를 닫을까요?",
      confirm: "런처 닫기",
    });
    if (confirmed) await runAction("quit", { leaveGameRunning: true });
  },
  reload: false,
  after() {
    farewell("Ulvo 클라이언트를 종료했어요. 이 창을 닫아도 돼요.");
  },
});

function setting(title, text, buttons) {
  return html`<section class="panel setting">
      <div class="setting-text"><h2>${title}</h2>${text}</div>
      <div class="actions">${buttons}</div>
    </section>`;
}

function updateSetting(off) {
  const update = state.launcherUpdate;
  if (!update) return "";
  if (!update.enabled)
    return setting("런처 업데이트", html`<p>지금 버전: ${update.current}. 이 런처는 업데이트를 확인하지 않아요.</p>`, "");
  const available = update.available;
  return setting(
    "런처 업데이트",
    html`<p>지금 버전: ${update.current}.${available ? html` 새 버전(${available.version})을 받을 수 있어요.` : ""}</p>${
      available?.notes ? html`<p class="update-notes">${available.notes}</p>` : ""
    }`,
    html`<button type="button" class="button" data-action="update-check">업데이트 확인</button>${
      available ? html`<button type="button" class="button primary" data-action="update-install"${flag("disabled", off)}>업데이트</button>` : ""
    }`,
  );
}

// On: the game's Java is marked for the high-performance GPU before every start, as Windows'
// graphics settings would mark it. Off: the launcher leaves that mark as it finds it.
function gpuSetting(on) {
  const label = on ? "켜짐" : "꺼짐";
  return setting(
    "노트북 고성능 GPU",
    html`<p>Windows 노트북에서 게임이 내장 GPU 대신 고성능 GPU로 실행되게 해요. 끄면 Windows 그래픽 설정에서 정한 대로 실행돼요.</p>`,
    html`<button type="button" class="toggle" data-action="gpu-preference" data-enabled="${!on}" aria-pressed="${on}" aria-label="노트북 고성능 GPU ${label}">${label}</button>`,
  );
}

export function render(profile) {
  const name = accountName();
  const off = jobActive();
  return html`
    ${pageHead("설정")}
    ${setting(
      "공식 런처로 실행",
      html`<p>${profile.name} 프로필을 공식 Minecraft Launcher에 설치하고 실행해요.</p>`,
      html`${profile.kind === "forge" ? "" : html`<button type="button" class="button" data-action="official-play"${flag("disabled", off)}>공식 런처 열기</button>`}<button type="button" class="button" data-action="download-official">공식판 다운로드</button>`,
    )}
    ${setting(
      "Microsoft 계정",
      html`<p>${name ? html`${name} 계정에 연결했어요.` : "연결된 계정이 없어요."}</p>`,
      html`<button type="button" class="button" data-action="account-dialog">계정 관리</button>`,
    )}
    ${setting(
      "기존 마크에서 가져오기",
      html`<p>공식 게임 폴더의 설정, 서버 목록과 월드를 선택한 프로필로 복사해요.</p>`,
      html`<button type="button" class="button" data-action="import-local-game"${flag("disabled", off)}>가져오기</button>`,
    )}
    ${gpuSetting(state.settings?.HighPerformanceGPU ?? true)}
    ${setting("프로필 폴더", html`<p class="path">${profile.dir}</p>`, html`<button type="button" class="button" data-action="folder">열기</button>`)}
    ${updateSetting(off)}
    ${setting(
      "Ulvo 클라이언트 종료",
      html`<p>런처를 닫아요. 다운로드가 끝난 뒤에 종료할 수 있고, 실행 중인 게임은 계속돼요.</p>`,
      html`<button type="button" class="button danger" data-action="quit">종료</button>`,
    )}`;
}
