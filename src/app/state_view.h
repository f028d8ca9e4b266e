// The read views of the page: the whole state (GET /api/state), the job and account alone
// (GET /api/status), one profile (GET /api/profile) and the release catalog (GET /api/versions).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/launcher.h"
#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/profiles.h"
#include "play/official_profiles.h"

namespace kestro {

class apiHandler;

// One profile as the page sees it: the profile's five fields, then its status. The official
// launcher's profile files (read once per view) tell whether it is installed there; the
// machine's physical memory (0 when unknown) what memory it is offered.
result<jsonValue> profileStatus(const dataPaths& paths, const std::vector<officialDocument>& documents,
                                const profile& p, std::uint64_t physicalBytes);

// The whole state: every profile with its status, the saved servers, the job and the account;
// beside them the machine's memory, the profile the player last chose, the trash and the
// launcher's own update.
result<jsonValue> state(launcher& owner);

void registerStateRoutes(apiHandler& handler, launcher& owner);

}  // namespace kestro
