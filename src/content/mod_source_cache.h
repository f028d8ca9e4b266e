// What Modrinth told us about the files of a profile's folders, kept in the data directory per
// SHA-512 digest, so that the mods list says where each file comes from without asking again
// while nothing changed. Only the lookup (modrinth/mod_sources) asks Modrinth and writes here;
// the list reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"

namespace kestro {

// One reference of a Modrinth version to another project; either id may be empty.
struct modDependency {
  std::string ProjectID;
  std::string VersionID;
  std::string Kind;  // "required", "optional", "incompatible", "embedded"
  // The project's title and slug when Modrinth named it; empty otherwise.
  std::string ProjectTitle;
  std::string ProjectSlug;

  bool operator==(const modDependency&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{
        jsonField("projectId", &modDependency::ProjectID), jsonField("versionId", &modDependency::VersionID),
        jsonField("kind", &modDependency::Kind), jsonField("projectTitle", &modDependency::ProjectTitle),
        jsonField("projectSlug", &modDependency::ProjectSlug)};
  }
};

// The Modrinth version a file belongs to, and its project.
struct modSource {
  std::string SHA512;  // of the file, lower-case hexadecimal
  std::string ProjectID;
  std::string VersionID;
  std::string VersionNumber;
  std::string ProjectTitle;
  std::string ProjectSlug;
  std::string ProjectURL;  // the project's page on modrinth.com
  std::string IconURL;     // on Modrinth's CDN; empty when the project has none
  std::string ProjectType;
  std::vector<modDependency> Dependencies;
  std::string DatePublished;  // as Modrinth writes it

  bool operator==(const modSource&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("sha512", &modSource::SHA512),
                      jsonField("projectId", &modSource::ProjectID),
                      jsonField("versionId", &modSource::VersionID),
                      jsonField("versionNumber", &modSource::VersionNumber),
                      jsonField("projectTitle", &modSource::ProjectTitle),
                      jsonField("projectSlug", &modSource::ProjectSlug),
                      jsonField("projectUrl", &modSource::ProjectURL),
                      jsonField("iconUrl", &modSource::IconURL),
                      jsonField("projectType", &modSource::ProjectType),
                      jsonField("dependencies", &modSource::Dependencies),
                      jsonField("datePublished", &modSource::DatePublished)};
  }
};

// What one digest's lookup found: a source, or that Modrinth knows no such file.
struct cachedLookup {
  bool Known = false;
  timePoint Checked{};
  modSource Source;  // when Known

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("known", &cachedLookup::Known), jsonField("checked", &cachedLookup::Checked),
                      jsonField("source", &cachedLookup::Source)};
  }
};

// The digest of a file as it was when last measured: a file of the same size and time of last
// change is taken to hold the same bytes, so a folder is not read whole on every listing.
struct fileStamp {
  std::uint64_t Size = 0;
  std::int64_t Modified = 0;  // nanoseconds of the file clock
  std::string SHA512;
  std::int64_t Stamped = 0;  // nanoseconds of the file clock when SHA512 was read from the file

  bool operator==(const fileStamp&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("size", &fileStamp::Size), jsonField("modified", &fileStamp::Modified),
                      jsonField("sha512", &fileStamp::SHA512), jsonField("stamped", &fileStamp::Stamped)};
  }
};

struct sourceCache {
  std::map<std::string, cachedLookup> Digests;  // by SHA-512
  // By folder (relative to the data directory, with "/"), then by file name.
  std::map<std::string, std::map<std::string, fileStamp>> Folders;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("digests", &sourceCache::Digests),
                      jsonField("folders", &sourceCache::Folders)};
  }
};

// Modrinth may publish a file later that it did not know yet: such an answer is asked again
// after this long.
inline constexpr auto unknownSourceKeptFor = std::chrono::hours(24);

// The stored cache; a missing or unreadable one is empty, since it only saves requests.
sourceCache readSourceCache(const dataPaths& paths);
status writeSourceCache(const dataPaths& paths, const sourceCache& cache);

// The key of a folder inside the cache.
std::string sourceFolderKey(const dataPaths& paths, const std::filesystem::path& folder);

// The SHA-512 of each named file of folder (names that are no regular file are left out), read
// again only where the stamp in stamps no longer matches; the fresh stamps come back too. Without
// readChanged a file whose stamp does not match is left out instead of read: the list is drawn
// after every change and must not read a large folder whole each time.
result<std::map<std::string, fileStamp>> stampFiles(const std::filesystem::path& folder,
                                                    const std::vector<std::string>& names,
                                                    const std::map<std::string, fileStamp>& stamps,
                                                    bool readChanged = true);

// The answer the cache holds for a digest that is still current at now: the source when known,
// an empty optional inside when Modrinth does not know it; nothing when it must be asked.
std::optional<std::optional<modSource>> cachedSource(const sourceCache& cache, const std::string& sha512,
                                                     timePoint now = std::chrono::system_clock::now());

}  // namespace kestro
