// The actions that change profiles after they were made: edit, duplicate, delete into the
// trash, restore and empty the trash; and the route that remembers the player's choice.
#include "app/action_table.h"
#include "app/actions.h"
#include "app/api_server.h"
#include "base/file_removal.h"
#include "content/profile_edits.h"
#include "content/profile_trash.h"
#include "content/saved_servers.h"
#include "play/official_profiles.h"

namespace kestro {

namespace {

constexpr std::string_view deletedProfileServersGoTo = "vanilla";

result<jsonValue> editStoredProfile(actionCall& call) {
  const action& request = call.request;
  launcher& owner = call.owner();
  auto edited = editProfile(owner.paths(), *owner.http, call.profileOf(),
                            profileDraft{request.Name, request.Game, request.Kind, request.RAM});
  if (!edited) return fail(edited.error());
  return message(editNotice(*edited));
}

result<jsonValue> duplicateAction(actionCall& call) {
  auto copied = duplicateProfile(call.owner().paths(), call.profileOf());
  if (!copied) return fail(copied.error());
  // Written as a map: keys in sorted order.
  return jsonValue{{"id", copied->created.ID}, {"message", duplicateNotice(*copied)}};
}

// The profile goes to the trash with its folders; what pointed at it is pointed elsewhere or
// removed: the official launcher's entry first, since only that step may be refused for a
// reason the player can fix (the official launcher is open), then the move, then the saved
// servers and the crash report.
result<jsonValue> deleteToTrash(actionCall& call) {
  const profile& p = call.profileOf();
  launcher& owner = call.owner();
  const dataPaths paths = owner.paths();
  if (!p.ID.starts_with("custom-")) return fail(std::string(builtInDeleteRefusal));
  if (auto removed = removeOfficialEntries(paths, owner.official, p.ID); !removed)
    return fail(removed.error());
  auto moved = moveToTrash(paths, p);
  if (!moved) return fail(moved.error());
  const std::string done = "프로필을 휴지통으로 옮겼어요";
  if (auto rebound = rebindServers(paths, p.ID, deletedProfileServersGoTo); !rebound)
    return fail(wrapError(done + ". 저장한 서버를 바닐라 프로필로 옮기지 못했어요", rebound.error()));
  if (auto removed = removeFile(paths.crashPath(p.ID)); !removed)
    return fail(wrapError(done + ". 크래시 분석 결과를 지우지 못했어요", removed.error()));
  return message(done + ". 30일 안에 설치 화면의 휴지통에서 되돌릴 수 있어요.");
}

}  // namespace

void addProfileActions(actionTable& table) {
  table.add({.name = "profile-edit",
             .needsProfile = true,
             .job = jobGuard::profileIdle,
             .jobRefusal = std::string(profileBusyRefusal),
             .handler = editStoredProfile});
  // The copy reads the game folder, which a running game writes.
  table.add({.name = "profile-duplicate",
             .needsProfile = true,
             .job = jobGuard::profileIdle,
             .jobRefusal = std::string(profileBusyRefusal),
             .handler = duplicateAction});
  table.add({.name = "profile-delete",
             .needsProfile = true,
             .job = jobGuard::profileIdle,
             .jobRefusal = std::string(profileBusyRefusal),
             .handler = deleteToTrash});
  table.add({.name = "trash-restore", .handler = [](actionCall& call) -> result<jsonValue> {
               auto restored = restoreFromTrash(call.owner().paths(), call.request.Item);
               if (!restored) return fail(restored.error());
               return jsonValue{{"id", restored->ID}, {"message", "프로필을 되돌렸어요."}};
             }});
  table.add({.name = "trash-empty", .handler = [](actionCall& call) -> result<jsonValue> {
               if (auto emptied = emptyTrash(call.owner().paths()); !emptied) return fail(emptied.error());
               return message("휴지통을 비웠어요.");
             }});
}

void registerSelectionRoute(apiHandler& handler, launcher& owner) {
  handler.addJSONRoute("POST", "/api/selection", [&owner](const serverRequest& request) -> result<jsonValue> {
    const dataPaths paths = owner.paths();
    auto chosen = findProfile(paths, request.queryValue("id"));
    if (!chosen) return fail(chosen.error());
    if (auto kept = rememberSelection(paths, chosen->ID); !kept) return fail(kept.error());
    return jsonValue::object();
  });
}

}  // namespace kestro
