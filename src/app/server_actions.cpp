// The actions of the saved servers: keeping the list, and joining a server through the game job
// or the official launcher.
#include "app/action_table.h"
#include "content/saved_servers.h"
#include "play/game_job.h"

namespace kestro {

namespace {

constexpr std::string_view serversSavedText = "서버 목록을 저장했어요.";

result<jsonValue> saved(const status& done) {
  if (!done) return fail(done.error());
  return message(serversSavedText);
}

}  // namespace

void addServerActions(actionTable& table) {
  table.add({.name = "server-save", .handler = [](actionCall& call) {
               const action& request = call.request;
               return saved(saveServer(call.owner().paths(),
                                       serverDraft{request.Item, request.Name, request.Address, request.ID}));
             }});
  table.add({.name = "server-delete", .handler = [](actionCall& call) {
               return saved(deleteServer(call.owner().paths(), call.request.Item));
             }});
  table.add({.name = "server-play", .handler = [](actionCall& call) -> result<jsonValue> {
               auto join = findServerToJoin(call.owner().paths(), call.request.Item);
               if (!join) return fail(join.error());
               return messageReply(startGame(call.owner().jobHost(),
                                             {.goal = jobGoal::play, .serverAddress = join->address},
                                             join->bound));
             }});
  // The official launcher joins no server by itself: the player picks it there.
  table.add({.name = "server-official", .handler = [](actionCall& call) -> result<jsonValue> {
               auto join = findServerToJoin(call.owner().paths(), call.request.Item);
               if (!join) return fail(join.error());
               return call.handOver("official-play", join->bound);
             }});
}

}  // namespace kestro
