// The routes of the page's log view: the logs of a profile's game folder, and one of them in
// capped ranges of rows.
#pragma once

#include "app/launcher.h"

namespace kestro {

class apiHandler;

// GET /api/logs?id=: the profile's logs, the launch logs first. GET /api/log?id=&name=&offset=:
// one listed log from offset, as rows, with where the next range starts.
void registerGameLogRoutes(apiHandler& handler, launcher& owner);

}  // namespace kestro
