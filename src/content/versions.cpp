/*
 * Answers which game versions exist and where their loader lists lie, from two sources. The
 * carried catalog is decoded into one shared list that the lookup and the endpoint choice read;
 * the published manifest is read through the disk cache into a fresh object for each call.
 */
#include "content/versions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/carried_files.h"
#include "net/downloads.h"
#include "net/hosts.h"

namespace kestro {

bool releaseEntry::hasLoader(std::string_view loader) const {
  return std::find(Loaders.begin(), Loaders.end(), loader) != Loaders.end();
}

const std::vector<releaseEntry>& releaseCatalog() {
  // Decoding runs on the first call, and the language makes concurrent first callers wait for it.
  // Later calls return the same list, so references into it stay good.
  static const std::vector<releaseEntry> catalog = [] {
    std::vector<releaseEntry> entries;
    auto text = carriedFile("resources/catalog.json");
    status decoded = text ? decodeJSON(*text, entries) : fail("resources/catalog.json is not carried");
    if (!decoded) {
      // The catalog is part of the program itself; without it nothing can be planned.
      std::fprintf(stderr, "release catalog: %s\n", decoded.error().text.c_str());
      std::abort();
    }
    return entries;
  }();
  return catalog;
}

std::optional<releaseEntry> lookupRelease(std::string_view game) {
  for (const auto& entry : releaseCatalog())
    if (entry.ID == game) return entry;
  return std::nullopt;
}

std::string fabricEndpoint(std::string_view game) {
  auto release = lookupRelease(game);
  // A version outside the catalog yields no entry and so falls through to Fabric. The slash at the
  // end matters: fabricLayer appends the game id directly.
  if (release && release->LegacyFabric)
    return hosts::https(hosts::legacyFabricMetadata) + "v2/versions/loader/";
  return hosts::https(hosts::fabricMetadata) + "v2/versions/loader/";
}

const manifestEntry* versionsManifest::release(std::string_view game) const {
  auto found = std::find_if(Versions.begin(), Versions.end(), [&](const manifestEntry& entry) {
    return entry.ID == game && entry.Type == "release";
  });
  // The pointer reaches into Versions, so it must not outlive this manifest or a change to that
  // vector.
  return found == Versions.end() ? nullptr : &*found;
}

namespace {

// Where the manifest lies on the version metadata host.
std::string versionsManifestURL() {
  return hosts::https(hosts::versionMetadata) + "mc/game/version_manifest_v2.json";
}

}  // namespace

result<versionsManifest> readVersionsManifest(httpClient& client, const jobContext& context,
                                              const dataPaths& paths) {
  versionsManifest manifest;
  if (auto fetched =
          cachedCatalog(client, context, versionsManifestURL(), paths.versionManifestCache(), manifest);
      !fetched)
    return fail(fetched.error());
  return manifest;
}

}  // namespace kestro
