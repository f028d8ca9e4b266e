// POST /api/action: the body of every change the page asks for, looked up in the action table.
// Also the two other routes of the mods pages: POST /api/import and GET /api/modrinth.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "app/action.h"
#include "app/launcher.h"
#include "base/error.h"
#include "base/stop_signal.h"

namespace kestro {

class apiHandler;

inline constexpr std::uint64_t actionBodyLimit = 8192;

// Decodes a request body into an action: the first JSON value of at most 8192 bytes, with no
// key that an action does not have.
result<action> decodeAction(std::string_view body);

// Registers POST /api/action on the handler, with every subsystem's rows.
void registerActionRoute(apiHandler& handler, launcher& owner, std::shared_ptr<stopSignal> stop);

// Registers POST /api/import: a whole JAR as the request body.
void registerImportRoute(apiHandler& handler, launcher& owner);

// Registers GET /api/modrinth: the project search of the discover page.
void registerModrinthRoute(apiHandler& handler, launcher& owner);

// Registers POST /api/selection?id=<profile id>: the profile the player chose, kept for the page
// after a restart. A route of its own rather than an action: choosing is no change the player
// is told about, and it never disables the page as an action in flight does.
void registerSelectionRoute(apiHandler& handler, launcher& owner);

}  // namespace kestro
