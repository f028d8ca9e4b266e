// The actions of the official Minecraft Launcher and of the import from its game folder.
#include "app/action_table.h"
#include "content/local_import.h"
#include "play/official_profiles.h"

namespace kestro {

namespace {

officialHost officialHostOf(launcher& owner) {
  return officialHost{*owner.http, owner.paths(), owner.platform, owner.official};
}

}  // namespace

void addOfficialActions(actionTable& table) {
  table.add({.name = "official-prepare",
             .needsProfile = true,
             .job = jobGuard::profileIdle,
             .jobRefusal = std::string(profileBusyRefusal),
             .handler = [](actionCall& call) -> result<jsonValue> {
               const profile& p = call.profileOf();
               if (auto prepared = prepare(officialHostOf(call.owner()), p); !prepared)
                 return fail(prepared.error());
               return message("설치했어요. 공식 런처에서 Ulvo · " + p.Name + " 프로필을 선택하세요.");
             }});
  table.add({.name = "official-play",
             .needsProfile = true,
             .job = jobGuard::profileIdle,
             .jobRefusal = std::string(profileBusyRefusal),
             .handler = [](actionCall& call) -> result<jsonValue> {
               const profile& p = call.profileOf();
               launcher& owner = call.owner();
               if (auto prepared = prepare(officialHostOf(owner), p); !prepared)
                 return fail(prepared.error());
               if (auto opened = owner.official.open(); !opened) return fail(opened.error());
               return message("공식 런처에서 Ulvo · " + p.Name + " 프로필을 선택하고 플레이를 누르세요.");
             }});
  // The worlds and options are read while neither game may write them: no job of ours, and not
  // the official launcher with a game of its own.
  table.add({.name = "import-local-game",
             .needsProfile = true,
             .job = jobGuard::noJob,
             .jobRefusal = "게임을 종료하고 다시 시도해 주세요.",
             .handler = [](actionCall& call) -> result<jsonValue> {
               launcher& owner = call.owner();
               auto running = owner.official.running();
               if (!running) return fail(running.error());
               if (*running) return fail("공식 Minecraft Launcher와 게임을 닫은 뒤 가져와 주세요.");
               return messageReply(importLocalGame(owner.paths(), call.profileOf()));
             }});
}

}  // namespace kestro
