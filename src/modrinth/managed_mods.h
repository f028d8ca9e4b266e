// The managed mods of the catalog (Fabric API, Sodium, Mod Menu): installed from Modrinth's
// newest release for the profile's game version, checked for updates, updated with one backup
// of the replaced file, and rolled back to that backup.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/profiles.h"
#include "modrinth/modrinth_records.h"
#include "net/http.h"

namespace kestro {

// One Modrinth version as read for a managed mod.
struct remoteMod {
  std::string Version;
  std::string Type;
  std::vector<remoteFile> Files;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("version_number", &remoteMod::Version),
                      jsonField("version_type", &remoteMod::Type), jsonField("files", &remoteMod::Files)};
  }
};

// One row of the update check: a managed mod and the release that would replace it.
struct update {
  std::string ID;
  std::string Name;     // as listed, from its JAR
  std::string Version;  // of the newer release

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &update::ID), jsonField("name", &update::Name),
                      jsonField("version", &update::Version)};
  }
};

// The answer of the update check: a notice and the updates found (never null).
struct updateCheck {
  std::string Message;
  std::vector<update> Updates;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("message", &updateCheck::Message),
                      jsonField("updates", &updateCheck::Updates)};
  }
};

// The release chosen for a managed mod and the file of it to install.
struct managedRelease {
  remoteMod release;
  remoteFile file;
};

// The newest release of a catalog mod for the profile's game version, and its JAR.
result<managedRelease> remote(httpClient& client, const std::string& modID, const profile& p,
                              const jobContext& context = {});

// Installs a catalog mod as <mod id>.jar, or with asUpdate replaces the managed copy by the
// newest release after keeping the replaced bytes as its backup. Returns the notice.
result<std::string> installManaged(const dataPaths& paths, httpClient& client, const std::string& modID,
                                   bool asUpdate, const profile& p, const jobContext& context = {});

// The managed mods whose file differs from their newest release.
result<updateCheck> checkUpdates(const dataPaths& paths, httpClient& client, const profile& p,
                                 const jobContext& context = {});

// Puts a managed mod's backup back in place of its file and removes the backup.
result<std::string> rollback(const dataPaths& paths, const std::string& modID, const profile& p);

}  // namespace kestro
