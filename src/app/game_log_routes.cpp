/*
 * Answers the log view's two requests: the list of a profile's logs, and one range of a chosen
 * log. Both look the profile up afresh on each request and stop at the first step that fails, with
 * that step's error as the reply. Both are registered with addJSONRoute's default, so they run
 * under the launcher's request lock.
 */
#include "app/game_log_routes.h"

#include <charconv>

#include "app/api_server.h"
#include "content/profiles.h"
#include "play/crash_analysis.h"
#include "play/game_log.h"

namespace kestro {

namespace {

constexpr std::string_view badOffsetText = "로그 위치가 올바르지 않아요.";

// Empty text means the start of the log. The whole text must be an unsigned decimal number that
// fits 64 bits: "120" gives 120, while "12a" stops before its end and "-1" does not parse, so both
// fail.
result<std::uint64_t> offsetOf(std::string_view text) {
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (problem != std::errc() || end != text.data() + text.size()) return fail(std::string(badOffsetText));
  return value;
}

}  // namespace

void registerGameLogRoutes(apiHandler& handler, launcher& owner) {
  handler.addJSONRoute("GET", "/api/logs", [&owner](const serverRequest& request) -> result<jsonValue> {
    const dataPaths paths = owner.paths();
    auto found = findProfile(paths, request.queryValue("id"));
    if (!found) return fail(found.error());
    auto logs = listGameLogs(paths.gameDir(found->ID));
    if (!logs) return fail(logs.error());
    return jsonValue{{"logs", toJSON(*logs)}};
  });
  handler.addJSONRoute("GET", "/api/log", [&owner](const serverRequest& request) -> result<jsonValue> {
    const dataPaths paths = owner.paths();
    auto found = findProfile(paths, request.queryValue("id"));
    if (!found) return fail(found.error());
    auto offset = offsetOf(request.queryValue("offset"));
    if (!offset) return fail(offset.error());
    const std::string name = request.queryValue("name");
    // While the profile's job runs, the game may be writing its launch log and its latest.log.
    const bool growing = owner.game.uses(found->ID) && (name == launchLogName || name == "logs/latest.log");
    auto range = readGameLog(paths.gameDir(found->ID), name, *offset, growing);
    if (!range) return fail(range.error());
    jsonValue reply = toJSON(*range);
    // The same value readGameLog was given, so the reply cannot disagree with how the range was
    // read.
    reply["growing"] = growing;
    return reply;
  });
}

}  // namespace kestro
