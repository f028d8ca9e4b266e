// The actions about the launcher itself and its profiles.
#include <chrono>
#include <thread>

#include "app/action_table.h"
#include "base/desktop_open.h"
#include "base/files.h"
#include "content/launcher_settings.h"
#include "content/profiles.h"

namespace kestro {

namespace {

constexpr std::string_view officialDownloadPage = "https://www.minecraft.net/download";

result<jsonValue> quit(actionCall& call) {
  // A game the player agreed to leave running is let go of as the launcher ends, and a later
  // launcher finds it again through its record.
  if (call.request.LeaveGameRunning) call.owner().game.leaveGameRunning();
  // Only the first quit starts the timer; a repeated one gets the same answer.
  stopAfterReply(call.route);
  return message("Ulvo 클라이언트를 종료했어요.");
}

result<jsonValue> downloadOfficial(actionCall& call) {
  if (auto opened = call.owner().openBrowser(std::string(officialDownloadPage)); !opened)
    return fail(opened.error());
  return message("공식 다운로드 페이지를 열었어요.");
}

result<jsonValue> createProfile(actionCall& call) {
  const action& request = call.request;
  launcher& owner = call.owner();
  auto created =
      create(owner.paths(), *owner.http, profileDraft{request.Name, request.Game, request.Kind, request.RAM});
  if (!created) return fail(created.error());
  // Written as a map: keys in sorted order.
  return jsonValue{{"id", created->ID}, {"message", "프로필을 만들었어요."}};
}

result<jsonValue> openProfileFolder(actionCall& call) {
  auto folder = call.owner().paths().gameDir(call.profileOf().ID);
  if (auto made = createPrivateDirectories(folder); !made) return fail(made.error());
  if (auto opened = openFolder(folder); !opened) return fail(opened.error());
  return message("프로필 폴더를 열었어요.");
}

// Whether the game is marked for the laptop's high-performance GPU before it starts. The other
// settings are kept as they are; a file that cannot be read is replaced, since all it could hold
// is what the page shows and sets.
result<jsonValue> setGPUPreference(actionCall& call) {
  const dataPaths paths = call.owner().paths();
  launcherSettings settings = readLauncherSettings(paths).value_or(launcherSettings{});
  settings.HighPerformanceGPU = call.request.Enabled;
  if (auto written = writeLauncherSettings(paths, settings); !written) return fail(written.error());
  return message(settings.HighPerformanceGPU ? "게임을 고성능 GPU로 실행하도록 설정했어요."
                                             : "GPU 선택을 Windows 그래픽 설정에 맡길게요.");
}

}  // namespace

void stopAfterReply(actionRoute& route) {
  std::call_once(route.quitOnce, [stop = route.stop] {
    std::thread([stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop->close();
    }).detach();
  });
}

void addLauncherActions(actionTable& table) {
  table.add({.name = "quit",
             .job = jobGuard::noJobOrGameLeftRunning,
             .jobRefusal = "게임 또는 다운로드가 끝난 뒤 런처를 닫아 주세요.",
             .handler = quit});
  table.add({.name = "download-official", .handler = downloadOfficial});
  table.add({.name = "create", .handler = createProfile});
  table.add({.name = "folder", .needsProfile = true, .handler = openProfileFolder});
  table.add({.name = "gpu-preference", .handler = setGPUPreference});
}

}  // namespace kestro
