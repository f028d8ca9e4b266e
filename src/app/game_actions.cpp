// The actions of the game job and of its crash analysis.
#include "app/action_table.h"
#include "play/crash_analysis.h"
#include "play/game_job.h"

namespace kestro {

void addGameActions(actionTable& table) {
  table.add({.name = "play", .needsProfile = true, .handler = [](actionCall& call) {
               return messageReply(
                   startGame(call.owner().jobHost(), {.goal = jobGoal::play}, call.profileOf()));
             }});
  table.add({.name = "install", .needsProfile = true, .handler = [](actionCall& call) {
               return messageReply(
                   startGame(call.owner().jobHost(), {.goal = jobGoal::install}, call.profileOf()));
             }});
  // Stops a mod or resource pack download of an action in flight, else the game job's download.
  table.add({.name = "cancel-download", .takesRequestLock = false, .handler = [](actionCall& call) {
               if (call.owner().modDownloads.cancel())
                 return messageReply(std::string("다운로드를 취소하는 중이에요."));
               return messageReply(call.owner().game.cancelDownload());
             }});
  // Ends the running game with everything it started, whatever profile it is for: there is only
  // one, and the job bar that offers this shows no other.
  table.add({.name = "game-stop",
             .handler = [](actionCall& call) { return messageReply(call.owner().game.stopGame()); }});
  table.add({.name = "crash-read", .needsProfile = true, .handler = [](actionCall& call) {
               return crashReadReply(call.owner().paths(), call.profileOf().ID);
             }});
  table.add({.name = "crash-analyze",
             .needsProfile = true,
             .job = jobGuard::profileIdle,
             .jobRefusal = "게임을 종료한 뒤 분석해 주세요.",
             .handler = [](actionCall& call) {
               return crashAnalyzeReply(call.owner().paths(), call.profileOf());
             }});
  // The mods added or updated since the last good launch, switched off in one go.
  table.add({.name = "crash-mods-off",
             .needsProfile = true,
             .mods = modGuard::customizable,
             .job = jobGuard::profileIdle,
             .jobRefusal = std::string(profileBusyRefusal),
             .handler = [](actionCall& call) {
               return messageReply(switchOffChangedMods(call.owner().paths(), call.profileOf()));
             }});
}

}  // namespace kestro
