// What the launcher reads from Modrinth's API, with Modrinth's own keys; every other key of its
// answers is ignored. Shared by discovery, the managed mods and the resource packs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"

namespace kestro {

// No mod or resource pack file downloaded from Modrinth may be larger (80 MiB).
inline constexpr std::uint64_t modrinthFileLimit = 83886080;

// One search hit, also sent on to the page with the same keys.
struct modProject {
  std::string ID;
  std::string Title;
  std::string Description;
  std::string Author;
  std::int64_t Downloads = 0;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("project_id", &modProject::ID), jsonField("title", &modProject::Title),
                      jsonField("description", &modProject::Description),
                      jsonField("author", &modProject::Author),
                      jsonField("downloads", &modProject::Downloads)};
  }
};

// One downloadable file of a version. Hashes maps an algorithm name ("sha512", "sha1") to the
// digest in lower-case hexadecimal. Size is the length Modrinth lists (0 when it lists none): a
// hint that lets a download be refused before it starts, never a promise about the body.
struct remoteFile {
  std::string URL;
  std::string Filename;
  bool Primary = false;
  std::map<std::string, std::string> Hashes;
  std::int64_t Size = 0;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("url", &remoteFile::URL), jsonField("filename", &remoteFile::Filename),
                      jsonField("primary", &remoteFile::Primary), jsonField("hashes", &remoteFile::Hashes),
                      jsonField("size", &remoteFile::Size)};
  }
};

// A version's reference to another project; either id may be empty.
struct versionDependency {
  std::string ProjectID;
  std::string VersionID;
  std::string Type;  // "required", "optional", "incompatible", "embedded", ...

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("project_id", &versionDependency::ProjectID),
                      jsonField("version_id", &versionDependency::VersionID),
                      jsonField("dependency_type", &versionDependency::Type)};
  }
};

// One version of a project.
struct projectVersion {
  std::string ID;
  std::string ProjectID;
  std::string Name;     // shown in messages
  std::string Version;  // the version text
  std::string Type;     // "release" or another channel
  std::vector<std::string> Games;
  std::vector<std::string> Loaders;
  std::vector<remoteFile> Files;
  std::vector<versionDependency> Dependencies;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &projectVersion::ID),
                      jsonField("project_id", &projectVersion::ProjectID),
                      jsonField("name", &projectVersion::Name),
                      jsonField("version_number", &projectVersion::Version),
                      jsonField("version_type", &projectVersion::Type),
                      jsonField("game_versions", &projectVersion::Games),
                      jsonField("loaders", &projectVersion::Loaders),
                      jsonField("files", &projectVersion::Files),
                      jsonField("dependencies", &projectVersion::Dependencies)};
  }
};

// The two facts of a project record that decide whether it may be installed.
struct projectRecord {
  std::string ClientSide;   // "required", "optional", "unsupported", ...
  std::string ProjectType;  // "mod", "resourcepack", ...

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("client_side", &projectRecord::ClientSide),
                      jsonField("project_type", &projectRecord::ProjectType)};
  }
};

}  // namespace kestro
