#include "app/actions.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "account/account_store.h"
#include "app/api_server.h"
#include "account/browser_login.h"
#include "play/crash_analysis.h"
#include "content/data_paths.h"
#include "base/files.h"
#include "play/game_job.h"
#include "content/mods.h"
#include "base/platform.h"
#include "content/profiles.h"
#include "content/saved_servers.h"

namespace kestro {

namespace {

constexpr std::string_view badRequestText = "요청 형식이 올바르지 않습니다.";
constexpr std::string_view officialDownloadPage = "https://www.minecraft.net/download";

// What one handler instance remembers between actions.
struct actionContext {
  launcher& owner;
  std::shared_ptr<stopSignal> stop;
  std::once_flag quitOnce;
};

result<jsonValue> quit(actionContext& context) {
  if (context.owner.game.busy()) return fail("게임 또는 다운로드가 끝난 뒤 런처를 닫아 주세요.");
  // Only the first quit starts the timer; a repeated one gets the same answer. The delay lets
  // the reply reach the page before the server closes.
  std::call_once(context.quitOnce, [stop = context.stop] {
    std::thread([stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop->close();
    }).detach();
  });
  return message("Ulvo 클라이언트를 종료했어요.");
}

result<jsonValue> downloadOfficial(launcher& owner) {
  if (auto opened = owner.openBrowser(std::string(officialDownloadPage)); !opened) return fail(opened.error());
  return message("공식 다운로드 페이지를 열었어요.");
}

// The names of actions whose work belongs to parts of the launcher that this build does not
// have yet; they answer with an error instead of pretending to succeed.
bool notYetAvailable(std::string_view name) {
  for (std::string_view pending :
       {"mod-install", "mod-update", "mod-updates", "mod-rollback",
        "mod-discover-install", "official-prepare", "official-play", "import-local-game"})
    if (name == pending) return true;
  return false;
}

result<jsonValue> notAvailable() { return fail("이 기능은 아직 이 버전의 런처에서 사용할 수 없어요."); }

}  // namespace

result<jsonValue> doAction(launcher& owner, const action& act, const profile& p) {
  if (act.Action.starts_with("mod-") && !canCustomize(p) &&
      !(act.Action == "mod-discover-install" && act.ProjectType == "resourcepack"))
    return fail("Ulvo 클라이언트 또는 Fabric 프로필에서 모드를 관리해 주세요.");
  if ((act.Action.starts_with("mod-") || act.Action.starts_with("official-")) && owner.game.uses(p.ID))
    return fail("이 프로필의 게임 또는 설치가 끝난 뒤 다시 시도해 주세요.");
  if (act.Action == "play" || act.Action == "install") {
    const jobGoal goal = act.Action == "play" ? jobGoal::play : jobGoal::install;
    auto notice = startGame(owner.jobHost(), {.goal = goal}, p);
    if (!notice) return fail(notice.error());
    return message(*notice);
  }
  if (act.Action == "folder") {
    auto folder = dataPaths{owner.root, owner.minecraft}.gameDir(p.ID);
    if (auto made = createPrivateDirectories(folder); !made) return fail(made.error());
    if (auto opened = openFolder(folder); !opened) return fail(opened.error());
    return message("프로필 폴더를 열었어요.");
  }
  dataPaths paths{owner.root, owner.minecraft};
  if (act.Action == "mod-toggle") return toggle(paths, act.Item, act.Enabled, p);
  if (act.Action == "crash-read") return crashReadReply(paths, p.ID);
  if (act.Action == "crash-analyze") {
    if (owner.game.uses(p.ID)) return fail("게임을 종료한 뒤 분석해 주세요.");
    return crashAnalyzeReply(paths, p.ID);
  }
  if (notYetAvailable(act.Action)) return notAvailable();
  return fail("알 수 없는 작업입니다.");
}

namespace {

result<jsonValue> dispatch(actionContext& context, const serverRequest& request) {
  auto body = request.body(actionBodyLimit);
  if (!body) return fail(std::string(badRequestText));
  auto decoded = decodeAction(*body);
  if (!decoded) return fail(decoded.error());
  const action& act = *decoded;
  launcher& owner = context.owner;
  dataPaths paths{owner.root, owner.minecraft};

  if (act.Action == "quit") return quit(context);
  if (act.Action == "download-official") return downloadOfficial(owner);
  if (act.Action == "create") return create(paths, *owner.http, act);
  if (act.Action == "server-play" || act.Action == "server-save" || act.Action == "server-delete" ||
      act.Action == "server-official") {
    serverHandOver handOver{
        [&](const profile& bound, const std::string& address) -> result<jsonValue> {
          auto notice = startGame(owner.jobHost(), {.goal = jobGoal::play, .serverAddress = address}, bound);
          if (!notice) return fail(notice.error());
          return message(*notice);
        },
        [&](const profile& bound) {
          action official;
          official.Action = "official-play";
          return doAction(owner, official, bound);
        },
    };
    return serverAction(paths, act, handOver);
  }
  if (act.Action == "cancel-download") return owner.game.cancelDownload();
  if (act.Action == "account-open") return openLogin(owner);
  if (act.Action == "account-login") return startLogin(owner, act.ClientID);
  if (act.Action == "account-logout") {
    if (owner.game.busy()) return fail("게임을 닫은 뒤 계정 연결을 해제해 주세요.");
    return logout(owner);
  }

  auto found = findProfile(paths, act.ID);
  if (!found) return fail(found.error());
  return doAction(owner, act, *found);
}

}  // namespace

result<action> decodeAction(std::string_view body) {
  // Bytes past the limit are never looked at; a value cut off by it does not decode.
  if (body.size() > actionBodyLimit) body = body.substr(0, actionBodyLimit);
  auto value = parseFirstJSON(body);
  action decoded;
  if (!value || !fromJSON(*value, decoded, decodeOptions{.refuseUnknownKeys = true}))
    return fail(std::string(badRequestText));
  return decoded;
}

jsonValue message(std::string_view text) { return jsonValue{{"message", std::string(text)}}; }

void registerImportRoute(apiHandler& handler, launcher& owner) {
  handler.addJSONRoute("POST", "/api/import", [&owner](const serverRequest& request) -> result<jsonValue> {
    dataPaths paths{owner.root, owner.minecraft};
    auto target = findProfile(paths, request.queryValue("id"));
    if (!target) return fail(target.error());
    // Refused before a byte of the upload is read.
    if (owner.game.uses(target->ID)) return fail("이 프로필의 게임 또는 설치가 끝난 뒤 모드를 변경해 주세요.");
    if (!canCustomize(*target)) return fail("Ulvo 클라이언트 또는 Fabric 프로필에서 모드를 추가해 주세요.");
    auto body = request.body(importLimit);
    if (!body || body->size() > importLimit) return fail("JAR 파일을 읽지 못했습니다. 최대 크기는 80 MiB입니다.");
    return importMod(paths, std::move(*body), *target);
  });
}

void registerModrinthRoute(apiHandler& handler, launcher& owner) {
  handler.addJSONRoute(
      "GET", "/api/modrinth",
      [&owner](const serverRequest& request) -> result<jsonValue> {
        dataPaths paths{owner.root, owner.minecraft};
        auto target = findProfile(paths, request.queryValue("id"));
        if (!target) return fail(target.error());
        if (request.queryValue("type") != "resourcepack" && !canCustomize(*target))
          return fail("모드를 설치할 수 있는 프로필을 선택해 주세요.");
        // The search itself belongs to the Modrinth part of the launcher, which this build does
        // not have yet: the page shows this answer where the results would be.
        return notAvailable();
      },
      // A search waits on Modrinth, so it never holds up the page's other requests.
      false);
}

void registerActionRoute(apiHandler& handler, launcher& owner, std::shared_ptr<stopSignal> stop) {
  auto context = std::make_shared<actionContext>(owner, std::move(stop));
  handler.addJSONRoute("POST", "/api/action",
                       [context](const serverRequest& request) { return dispatch(*context, request); });
}

}  // namespace kestro
