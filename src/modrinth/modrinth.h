// Modrinth discovery: the project search of the discover page, the choice of a version and file
// that fits a profile, and the install of a project with every mod it requires into the
// profile's mods folder. An install resolves the whole tree against the mods already there and
// the client runtime's own, keeps every downloaded file in memory, and writes only when the
// tree is complete, so a failure halfway leaves the folder as it was.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "content/data_paths.h"
#include "content/mod_status.h"
#include "content/mods_folder.h"
#include "content/performance_sets.h"
#include "content/profiles.h"
#include "modrinth/modrinth_records.h"
#include "net/http.h"

namespace kestro {

// The most projects one install may visit, the most bytes of one file, and of all the files it
// holds together.
inline constexpr std::size_t discoveredProjectLimit = 24;
inline constexpr std::uint64_t modFileLimit = 83886080;          // 80 MiB
inline constexpr std::int64_t discoveredBytesLimit = 268435456;  // 256 MiB

// The most requests one install may make. A project costs three (its version, its record, its
// file), so 24 projects cost 72. The only reference that costs a request without adding a
// project is a version of a mod the client runtime carries, pinned by its id; each distinct id is
// asked once, and Modrinth keeps one version per file, so a real tree adds at most one per
// runtime mod (ten at most). Four per project leaves room for that and still bounds what a
// version document can ask for: without a bound, one document of 12 MiB could name a hundred
// thousand such versions and hold the request lock for as many round trips.
inline constexpr int discoveredRequestLimit = 4 * static_cast<int>(discoveredProjectLimit);

// The longest search text, in code points.
inline constexpr std::size_t searchQueryLimit = 80;
inline constexpr std::string_view searchResultCount = "18";

// The Modrinth search for the profile: mods that load on its game version with Fabric on the
// client, or resource packs for its game version when projectType is "resourcepack". The
// most downloaded projects come first when the trimmed query is empty.
result<std::vector<modProject>> searchProjects(httpClient& client, std::string_view query,
                                               std::string_view projectType, const profile& p);

// A version of a project and the file of it to install.
struct chosenVersion {
  remoteFile file;
  projectVersion version;
};

// The first version that fits the profile: of the asked project, the asked version when one is
// named (else a release), for the profile's exact game version and Fabric, with a primary
// ".jar" file. Either id may be empty, not both.
result<chosenVersion> modrinthVersion(httpClient& client, std::string_view projectID,
                                      std::string_view versionID, const profile& p,
                                      const jobContext& context = {});

// One file an install will write.
struct projectInstall {
  modMeta meta;  // read from the downloaded JAR
  projectVersion version;
  std::string data;  // the JAR's bytes
};

// The state of one install's resolution, made for one request and dropped after it.
struct modSetup {
  httpClient& client;
  dataPaths paths;
  profile target;
  // Every project reached, with the version chosen for it; recorded before its file is fetched,
  // so a cycle of requirements ends at the second visit.
  std::map<std::string, std::string> visited{};
  // The bytes of the files planned so far. Each counts from its download on, before what it
  // requires is followed, and a download may take only what is left, so no chain of
  // requirements holds more than the total in memory.
  std::int64_t plannedBytes = 0;
  // The profile's mods list, taken once before resolving; the client runtime's rows included.
  std::vector<modStatus> mods{};
  // What will be written, each mod after the mods it requires.
  std::vector<projectInstall> installs{};
  // Requests made so far, against discoveredRequestLimit.
  int requests = 0;
  // Version ids already settled in this install, with their project: the version chosen for a
  // visited project, or a pinned version that matched the client runtime's copy. Asked for again,
  // they settle the same way without a request.
  std::map<std::string, std::string> knownVersions{};
  // Stops every request of the install: a cancellation from the page or the install's deadline.
  jobContext context{};

  // Resolves one reference to a project (and maybe a version of it) and, depth first, every
  // mod it requires. Nothing is written.
  status resolve(const std::string& projectID, const std::string& versionID);

  // Takes one request from the install's allowance; refused when it is spent.
  status spendRequest();

  // The client runtime's mod that comes from this Modrinth project, if the profile's runtime
  // carries one.
  result<std::optional<performanceMod>> clientPacksProject(std::string_view projectID) const;
};

// Installs a Modrinth project and every mod it requires into the profile's mods folder as
// modrinth-<project id>.jar files, and returns the notice for the page.
result<std::string> installDiscovered(const dataPaths& paths, httpClient& client, std::string_view projectID,
                                      const profile& p, const jobContext& context = {});

}  // namespace kestro
