// Resource packs from Modrinth, installed into a profile's resourcepacks folder. The player
// switches a pack on in the game's own menu; the launcher only puts the file in place.
#pragma once

#include <string>

#include "base/error.h"
#include "content/data_paths.h"
#include "content/profiles.h"
#include "net/http.h"

namespace kestro {

// The game shows only packs whose pack.mcmeta stands at the top of the archive; bytes that are
// no ZIP archive at all are no pack either.
bool hasTopLevelPackMeta(std::string bytes);

// Installs the newest release of a pack for the profile's game version as
// resourcepacks/modrinth-<project id>.zip, replacing an earlier copy. Any profile kind may take
// packs. Returns the notice.
result<std::string> installResourcePack(const dataPaths& paths, httpClient& client,
                                        const std::string& projectID, const profile& p,
                                        const jobContext& context = {});

}  // namespace kestro
