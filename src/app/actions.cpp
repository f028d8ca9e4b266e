#include "app/actions.h"

#include <optional>

#include "app/action_table.h"
#include "app/api_server.h"
#include "content/mods_folder.h"

namespace kestro {

namespace {

constexpr std::string_view badRequestText = "요청 형식이 올바르지 않습니다.";
constexpr std::string_view unknownActionText = "알 수 없는 작업입니다.";

// With customizableUnlessResourcePack, a ProjectType of exactly "resourcepack" passes without
// asking canCustomize; any other value, an empty one included, needs a customizable profile.
bool modGuardRefuses(modGuard guard, const action& request, const profile& target) {
  switch (guard) {
    case modGuard::none: return false;
    case modGuard::customizable: return !canCustomize(target);
    case modGuard::customizableUnlessResourcePack:
      return request.ProjectType != "resourcepack" && !canCustomize(target);
  }
  return false;
}

bool jobGuardRefuses(jobGuard guard, playState& game, const action& request, const profile* target) {
  switch (guard) {
    case jobGuard::none: return false;
    case jobGuard::noJob: return game.busy();
    case jobGuard::noJobOrGameLeftRunning:
      return game.busy() && !(request.LeaveGameRunning && game.gameRunning());
    case jobGuard::profileIdle: return target && game.uses(target->ID);
  }
  return false;
}

result<jsonValue> runRow(actionRoute& route, const actionRow& row, const action& request,
                         const profile* target) {
  if (target && modGuardRefuses(row.mods, request, *target)) return fail(std::string(modProfileRefusal));
  if (jobGuardRefuses(row.job, route.owner.game, request, target)) return fail(row.jobRefusal);
  actionCall call{route, request, target};
  return row.handler(call);
}

result<jsonValue> dispatch(actionRoute& route, const serverRequest& request) {
  auto body = request.body(actionBodyLimit);
  if (!body) return fail(std::string(badRequestText));
  auto decoded = decodeAction(*body);
  if (!decoded) return fail(decoded.error());
  const action& act = *decoded;

  const actionRow* row = route.table.find(act.Action);
  // The body is read and decoded before the lock, so a slow upload keeps no other request
  // waiting.
  std::unique_lock lock(route.owner.mu, std::defer_lock);
  if (!row || row->takesRequestLock) lock.lock();
  // The profile is looked up before an unknown name is refused, so a missing profile is what
  // the page hears first.
  std::optional<profile> target;
  if (!row || row->needsProfile) {
    auto found = findProfile(route.owner.paths(), act.ID);
    if (!found) return fail(found.error());
    target = std::move(*found);
  }
  if (!row) return fail(std::string(unknownActionText));
  return runRow(route, *row, act, target ? &*target : nullptr);
}

}  // namespace

void actionTable::add(actionRow row) { rows_.push_back(std::move(row)); }

// The result points into rows_, and a later add may move the rows and leave it dangling. If two
// rows share a name, the first one added wins.
const actionRow* actionTable::find(std::string_view name) const {
  for (const auto& row : rows_)
    if (row.name == name) return &row;
  return nullptr;
}

jsonValue message(std::string_view text) { return jsonValue{{"message", std::string(text)}}; }

result<action> decodeAction(std::string_view body) {
  // Bytes past the limit are never looked at; a value cut off by it does not decode.
  if (body.size() > actionBodyLimit) body = body.substr(0, actionBodyLimit);
  auto value = parseFirstJSON(body);
  action decoded;
  // Decoding lets null stand for "nothing given", which is right for a field but would turn a
  // body of null into an action with no name and no profile.
  if (!value || !value->is_object() || !fromJSON(*value, decoded, decodeOptions{.refuseUnknownKeys = true}))
    return fail(std::string(badRequestText));
  return decoded;
}

launcher& actionCall::owner() const { return route.owner; }

// Uses the caller's profile as it is, without a new findProfile, and calls runRow directly, so the
// request lock already held is not taken a second time.
result<jsonValue> actionCall::handOver(std::string_view name, const profile& other) const {
  const actionRow* row = route.table.find(name);
  if (!row) return fail(std::string(unknownActionText));
  action request;
  request.Action = std::string(name);
  request.ID = other.ID;
  return runRow(route, *row, request, &other);
}

actionHandler downloadingAction(
    std::function<result<jsonValue>(actionCall& call, const jobContext& context)> body) {
  return [body = std::move(body)](actionCall& call) -> result<jsonValue> {
    launcher& owner = call.owner();
    auto turn = owner.modDownloads.begin(owner.modDownloadTimeout);
    auto reply = body(call, turn.context());
    if (reply || !turn.context().done()) return reply;
    if (reply.error().is(errorKind::cancelled) || turn.context().cancelled())
      return fail(std::string(downloadCancelledText));
    return fail(std::string(downloadTimedOutText));
  };
}

void registerActionRoute(apiHandler& handler, launcher& owner, std::shared_ptr<stopSignal> stop) {
  auto route = std::shared_ptr<actionRoute>(new actionRoute{owner, std::move(stop), {}, {}});
  addLauncherActions(route->table);
  addAccountActions(route->table);
  addGameActions(route->table);
  addServerActions(route->table);
  addModActions(route->table);
  addModUpdateActions(route->table);
  addOfficialActions(route->table);
  addProfileActions(route->table);
  addUpdateActions(route->table);
  // The dispatcher takes the request lock itself, for every row that needs it.
  handler.addJSONRoute(
      "POST", "/api/action", [route](const serverRequest& request) { return dispatch(*route, request); },
      false);
}

}  // namespace kestro
