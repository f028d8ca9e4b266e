// The actions of self-update: asking the release feed, and installing the newer version it
// offered.
#include "app/action_table.h"
#include "base/korean_particles.h"
#include "net/update_feed.h"

namespace kestro {

namespace {

result<jsonValue> checkUpdate(actionCall& call, const jobContext& context) {
  launcher& owner = call.owner();
  return messageReply(owner.update.check(*owner.http, context, owner.updates, owner.root));
}

// Downloads the offered installer through the verified path and closes the launcher; start-up's
// last step then starts the installer, which waits until this process has ended.
result<jsonValue> installUpdate(actionCall& call, const jobContext& context) {
  launcher& owner = call.owner();
  auto offer = owner.update.offer();
  if (!offer) return fail("설치할 새 버전이 없어요. 먼저 업데이트를 확인해 주세요.");
  // Elsewhere the launcher comes from a package, which its own tools keep up to date.
  if (owner.platform.osName != "windows")
    return fail("이 컴퓨터에서는 런처를 설치한 패키지로 업데이트해 주세요. 런처가 직접 받지 않아요.");
  auto installer = downloadInstaller(*owner.http, context, *offer, updateDownloadFolder(owner.root));
  if (!installer) return fail(installer.error());
  owner.update.setPendingInstaller(*installer);
  stopAfterReply(call.route);
  return message("새 버전 " + withParticle(offer->version, particle::object) +
                 " 받았어요. 런처를 닫고 설치한 뒤 다시 열어요.");
}

}  // namespace

void addUpdateActions(actionTable& table) {
  table.add({.name = "update-check", .handler = downloadingAction(checkUpdate)});
  table.add({.name = "update-install",
             .job = jobGuard::noJob,
             .jobRefusal = "게임 또는 다운로드가 끝난 뒤 업데이트해 주세요.",
             .handler = downloadingAction(installUpdate)});
}

}  // namespace kestro
