// The client runtime folder of Fabric profiles: its locked rows in the mods list, the check of
// what it may hold, the downloads that fill it and the verification before a launch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/job_context.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/mod_status.h"
#include "content/performance_sets.h"
#include "content/profiles.h"
#include "net/downloads.h"
#include "net/http.h"

namespace kestro {

// The locked rows of a runtime folder for a game version's set: one per mod in set order, then
// the client mod. A mod counts as enabled when <id>.jar is a regular file (a link is not) of the
// set's size; no digest is computed. The client counts as enabled when anything is at
// kestro-client.jar. An error reading the set is returned.
result<std::vector<modStatus>> performanceStatus(const std::filesystem::path& runtimeDir,
                                                 std::string_view game);

// Refuses a runtime folder that holds a JAR the set does not name (any letter case of ".jar"), or
// a non-regular entry under a JAR name; other files are ignored. A missing folder passes. The
// folder itself must not be a link.
status checkPerformanceDirectory(const std::filesystem::path& runtimeDir,
                                 const std::vector<performanceMod>& mods);

// The download jobs of a game version's set into runtimeDir, one <id>.jar per mod in set order.
result<std::vector<downloadJob>> planPerformance(const std::filesystem::path& runtimeDir,
                                                 std::string_view game);

// Refuses an enabled JAR in the profile's mods folder whose id (in any letter case) is the
// client's, the compatibility mod's or a set mod's: Fabric will not load one id twice. A disabled
// copy is allowed, and the runtime's own locked rows are not copies.
status checkClientDuplicates(const std::vector<performanceMod>& mods, const dataPaths& paths,
                             const profile& p);

// The compatibility mod of 1.21.11: no code, only metadata that turns off one Sodium option and
// lets it load beside Sodium 0.8.14 alone. The same bytes every time.
result<std::string> compatibilityJar();

// Writes the compatibility mod to the file unless the very same bytes are there.
status installCompatibilityJar(const std::filesystem::path& jar);

// After the downloads of a profile with the client runtime: every set JAR must have its SHA-512
// and mod id, the compatibility mod (1.21.11) and the profile's game options are put in place,
// duplicates in the mods folder are refused, and the carried client JAR is written when the one
// in the folder differs. Nothing is deleted or repaired here.
status verifyPerformance(const dataPaths& paths, const profile& p);

// Fills the profile's runtime folder without a game install: the set's files one after another
// (a file that already has its SHA-1 and size is not fetched again), then verifyPerformance. The
// first failure ends it.
status installPerformance(httpClient& client, const jobContext& context, const dataPaths& paths,
                          const profile& p);

}  // namespace kestro
