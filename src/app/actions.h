// POST /api/action: the body of every change the page asks for, and the launcher-wide actions.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "app/launcher.h"
#include "content/action.h"
#include "base/stop_signal.h"

namespace kestro {

class apiHandler;

inline constexpr std::uint64_t actionBodyLimit = 8192;

// Decodes a request body into an action: the first JSON value of at most 8192 bytes, with no
// key that an action does not have.
result<action> decodeAction(std::string_view body);

// {"message": text}
jsonValue message(std::string_view text);

struct profile;

// The actions about one profile, after its guards.
result<jsonValue> doAction(launcher& owner, const action& request, const profile& target);

// Registers POST /api/import: a whole JAR as the request body.
void registerImportRoute(apiHandler& handler, launcher& owner);

// Registers GET /api/modrinth: the project search of the discover page.
void registerModrinthRoute(apiHandler& handler, launcher& owner);

// Registers POST /api/action on the handler.
void registerActionRoute(apiHandler& handler, launcher& owner, std::shared_ptr<stopSignal> stop);

}  // namespace kestro
