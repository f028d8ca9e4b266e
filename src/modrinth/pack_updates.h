// The resource packs of a profile's resourcepacks folder, for every profile kind: listed as they
// are on disk, checked against Modrinth by each file's SHA-512 (where a pack comes from, its
// version, a newer release), updated one at a time with the replaced file kept, and rolled back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/profiles.h"
#include "net/http.h"

namespace kestro {

// One pack as the page shows it. What Modrinth knows is filled in by checkResourcePacks only.
struct packStatus {
  std::string File;
  std::int64_t Size = 0;
  std::string ProjectID;  // empty: Modrinth does not know the file ("로컬")
  std::string Version;    // the installed version's number, when Modrinth knows the file
  std::string Update;     // the newer release's number; empty when there is none
  std::string UpdateID;   // its Modrinth version id, for the changelog
  bool Rollback = false;  // the file an update replaced is kept

  static constexpr auto jsonFields() {
    return std::tuple{
        jsonField("file", &packStatus::File),           jsonField("size", &packStatus::Size),
        jsonField("projectId", &packStatus::ProjectID), jsonField("version", &packStatus::Version),
        jsonField("update", &packStatus::Update),       jsonField("updateId", &packStatus::UpdateID),
        jsonField("rollback", &packStatus::Rollback)};
  }
};

// The ZIP files of the folder, in name order, without asking anyone.
result<std::vector<packStatus>> listResourcePacks(const dataPaths& paths, const profile& p);

// The list with what Modrinth knows: one batch question for the whole folder, and one look at
// the version list of each pack that has something newer (for its release and the installed
// version's number). Releases only: packs have no beta choice.
result<std::vector<packStatus>> checkResourcePacks(const dataPaths& paths, httpClient& client,
                                                   const profile& p, const jobContext& context = {});

// Replaces one pack by its newest release after checking its SHA-512 and its pack.mcmeta,
// keeping the replaced file. Returns the notice.
result<std::string> updateResourcePackFile(const dataPaths& paths, httpClient& client,
                                           const std::string& file, const profile& p,
                                           const jobContext& context = {});

// Puts back the file the pack's last update replaced.
result<std::string> rollbackResourcePack(const dataPaths& paths, const std::string& file, const profile& p);

}  // namespace kestro
