// Updates for every mod of a profile's mods folder, not only the managed three: one batch
// question to Modrinth for the whole folder (the newest version of each file's project for the
// profile's game version and loader), a plan of what "update all" would change, the update
// itself once the player confirmed that very plan, and the way back, for one mod or for the
// whole batch. Held mods are never offered or changed; the managed mods take part through
// their own install and rollback.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/mod_status.h"
#include "content/profiles.h"
#include "modrinth/modrinth_records.h"
#include "net/http.h"

namespace kestro {

// The most versions one batch answer may bring back before the launcher stops reading it.
inline constexpr std::uint64_t updateAnswerLimit = 12ull << 20;

// One mod with a newer version, as the page shows it.
struct modUpdate {
  std::string File;       // in the mods folder
  std::string ID;         // the mod id from its JAR
  std::string Name;       // as listed
  std::string From;       // the installed version, from its JAR
  std::string To;         // the new version's number
  std::string VersionID;  // Modrinth's id of the new version, for its changelog
  std::string ProjectID;
  std::string Type;      // "release", "beta" or "alpha"
  bool Managed = false;  // one of the three, updated through their own install

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("file", &modUpdate::File),
                      jsonField("id", &modUpdate::ID),
                      jsonField("name", &modUpdate::Name),
                      jsonField("from", &modUpdate::From),
                      jsonField("to", &modUpdate::To),
                      jsonField("versionId", &modUpdate::VersionID),
                      jsonField("projectId", &modUpdate::ProjectID),
                      jsonField("type", &modUpdate::Type),
                      jsonField("managed", &modUpdate::Managed)};
  }
};

// A mod an update requires that the profile does not have yet; "update all" installs it.
struct addedMod {
  std::string ProjectID;
  std::string For;  // the name of the mod whose new version requires it

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("projectId", &addedMod::ProjectID), jsonField("for", &addedMod::For)};
  }
};

// An update left out because it would break an installed mod.
struct brokenMod {
  std::string File;    // of the mod whose update is left out
  std::string Reason;  // a Korean sentence naming both mods

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("file", &brokenMod::File), jsonField("reason", &brokenMod::Reason)};
  }
};

// What "update all" would do now. The id digests every step, so a confirmation of an older plan
// (the folder or Modrinth's answer changed since) is refused rather than applied.
struct modUpdatePlan {
  std::string ID;
  std::string Message;
  std::vector<modUpdate> Updates;  // applied by "update all", in list order
  std::vector<addedMod> Adds;
  std::vector<brokenMod> Breaks;
  std::vector<std::string> Held;  // files held at their version, whatever Modrinth has

  static constexpr auto jsonFields() {
    return std::tuple{
        jsonField("id", &modUpdatePlan::ID),           jsonField("message", &modUpdatePlan::Message),
        jsonField("updates", &modUpdatePlan::Updates), jsonField("adds", &modUpdatePlan::Adds),
        jsonField("breaks", &modUpdatePlan::Breaks),   jsonField("held", &modUpdatePlan::Held)};
  }
};

// What the mods and the resource packs share. The file of a version an update installs: the first
// primary file whose name ends in extension (any letter case), else the first such file.
const remoteFile* updateFile(const projectVersion& version, std::string_view extension);
std::string listedSHA512(const remoteFile& file);  // lower-case, "" when not listed
bool fitsGame(const projectVersion& version, const std::string& loader, const std::string& game);

// Modrinth's batch answer for these SHA-512 digests: for each file it knows, keyed by the digest in
// lower case, the newest version of that file's project for the loader and game version.
result<std::map<std::string, projectVersion>> newestVersionsByHash(httpClient& client,
                                                                   const jobContext& context,
                                                                   const std::vector<std::string>& hashes,
                                                                   const std::string& loader,
                                                                   const std::string& game);

// Walking a project's versions newest first down to the installed file: the newest release
// above it, if any, and the installed file's version number, when the list reaches it.
struct releaseAfter {
  std::optional<projectVersion> release;
  std::string installed;
};
result<releaseAfter> newestReleaseAfter(httpClient& client, const jobContext& context,
                                        const std::string& projectID, const std::string& installedSHA512,
                                        const std::string& loader, const std::string& game,
                                        std::string_view extension);

// Asks Modrinth once for the whole folder and returns the plan. Only a mod whose newest version
// is a pre-release it was not allowed costs one more question, for its newest release.
result<modUpdatePlan> planModUpdates(const dataPaths& paths, httpClient& client, const profile& p,
                                     const jobContext& context = {});

// Applies the plan whose id the player confirmed, after asking again: a plan that no longer
// matches is refused. Every new file is verified by SHA-512 before anything is written, the
// replaced files are kept as each mod's previous version, and the batch is recorded for
// rollbackModUpdates. Returns the notice.
result<std::string> applyModUpdates(const dataPaths& paths, httpClient& client, const std::string& planID,
                                    const profile& p, const jobContext& context = {});

// Puts back the file that the last update of this mods-folder file replaced.
result<std::string> rollbackModUpdate(const dataPaths& paths, const std::string& file, const profile& p);

// Undoes the last "update all": every file it replaced back, every mod it added removed.
result<std::string> rollbackModUpdates(const dataPaths& paths, const profile& p);

// The changelog of one Modrinth version, asked for only when the player opens it.
result<std::string> versionChangelog(httpClient& client, const std::string& versionID,
                                     const jobContext& context = {});

// What the mods page shows beside the list: the choices made (held, beta) by key, the files
// with a previous version to go back to, and whether a batch can be undone.
jsonValue modUpdatesView(const dataPaths& paths, const profile& p, const std::vector<modStatus>& rows);

}  // namespace kestro
