// Where each file of a profile's folder comes from, asked of Modrinth by the file's SHA-512: one
// request for the versions of every file not yet known (POST /v2/version_files), one for their
// projects (GET /v2/projects), none when the cache in the data directory knows them all. What
// Modrinth answered is kept per digest (content/mod_source_cache), so the mods list reads it
// without a request.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/job_context.h"
#include "content/data_paths.h"
#include "content/mod_source_cache.h"
#include "content/profiles.h"
#include "net/http.h"

namespace kestro {

// What a lookup found for each file: its source, or an empty optional for a file Modrinth does
// not know (a mod made or changed by hand: "로컬").
using fileSources = std::map<std::string, std::optional<modSource>>;

// The most projects one lookup names in its project request; a folder of more mods still gets
// its versions, but the titles of what they require beyond this are left out.
inline constexpr std::size_t sourceProjectLimit = 200;

// The sources of the named files of folder. Files whose digest the cache answers cost nothing;
// the rest are asked of Modrinth together. Stores what it learnt and the folder's file stamps.
// A failed request changes nothing on disk and is returned.
result<fileSources> lookUpSources(httpClient& client, const dataPaths& paths,
                                  const std::filesystem::path& folder, const std::vector<std::string>& names,
                                  const jobContext& context = {});

// lookUpSources over every JAR of the profile's mods folder, enabled or not.
result<fileSources> lookUpModSources(httpClient& client, const dataPaths& paths, const profile& p,
                                     const jobContext& context = {});

}  // namespace kestro
