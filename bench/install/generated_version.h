// The install benchmark's game version: a generated one of the real shape (assets, libraries,
// some limited to another system, the client, its logging configuration, a Java runtime with
// links), written as random bytes under a folder, with the documents that name them. Two
// versions share the files: the full one and one of about a quarter of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kestro::bench {

struct bodyFile {
  std::string host;
  std::string path;  // URL path, "/" first
  std::string sha1;
  std::int64_t size = 0;
  std::filesystem::path body;  // where the bytes live while the benchmark runs
  std::string contentType;

  std::string url() const { return "https://" + host + path; }
};

struct runtimeEntry {
  std::string name;  // path inside the runtime
  const bodyFile* file = nullptr;
  bool executable = false;
  bool core = false;  // part of every runtime, however small
};

struct runtimeLinkEntry {
  std::string name;
  std::string target;
  std::string targetName;  // the runtime path the target resolves to
};

// One installable version: which of the generated files it names.
struct versionSet {
  std::string id;
  std::string assetsID;
  std::string component;
  std::string runtimeName;
  std::vector<const bodyFile*> gameFiles;
  std::int64_t gameBytes = 0;
  std::size_t assetCount = 0, libraryCount = 0, runtimeCount = 0;
};

struct document {
  std::string host;
  std::string path;
  std::string body;
};

struct library {
  std::string name;
  std::string artifactPath;  // repository-relative
  const bodyFile* file = nullptr;
  std::string onlyOn;  // "" (every system) or an "os.name" the library is limited to
};

struct generatedVersion {
  std::vector<std::unique_ptr<bodyFile>> files;                 // every served body; pointers stay put
  std::vector<std::pair<std::string, const bodyFile*>> assets;  // name, object
  std::vector<library> libraries;
  const bodyFile* client = nullptr;
  const bodyFile* logging = nullptr;
  std::vector<runtimeEntry> runtime;
  std::vector<runtimeLinkEntry> runtimeLinks;
  std::vector<document> documents;
  versionSet full, quarter;
};

// The version the seed makes, its bodies written under the folder bodies; 0 < scale <= 1
// shrinks the file counts and the large files.
generatedVersion generateVersion(std::uint64_t seed, double scale, std::filesystem::path bodies);

}  // namespace kestro::bench
