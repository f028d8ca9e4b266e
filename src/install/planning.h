// What planning makes and what it needs: the plan of one profile's game (every file to fetch
// with its digest and destination, the class path, native jars, merged arguments, the Java
// executable and the work that follows the downloads) and the planning host. The planner and
// each part planner (libraries, assets, Java runtime) share these records.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/job_context.h"
#include "content/data_paths.h"
#include "content/profiles.h"
#include "install/forge_setup.h"
#include "install/game_metadata.h"
#include "install/host_platform.h"
#include "net/downloads.h"
#include "net/http.h"

namespace kestro {

// An asset object copied under its readable name (old asset indexes).
struct assetCopy {
  std::filesystem::path source;
  std::filesystem::path destination;
  bool operator==(const assetCopy&) const = default;
};

// A symbolic link of the Java runtime, created after the downloads.
struct runtimeLink {
  std::filesystem::path path;  // absolute path of the link
  std::string target;          // exactly as the runtime manifest gives it
  bool operator==(const runtimeLink&) const = default;
};

struct gamePlan {
  gameMetadata meta;            // the base version's; MainClass is the loader layer's when there is one
  gameArguments argumentsList;  // base arguments merged with the loader layer's
  std::vector<downloadJob> downloads;  // sorted by destination, one job per destination
  std::vector<std::filesystem::path> natives;
  std::vector<std::filesystem::path> classpath;  // the client jar is always last
  std::filesystem::path nativeDir;
  std::filesystem::path assetsDir;
  std::filesystem::path java;
  std::filesystem::path loggingPath;  // empty without a logging configuration
  std::vector<assetCopy> assetDirCopies;
  std::vector<runtimeLink> runtimeLinks;
  std::filesystem::path librariesDir;
  std::shared_ptr<forgeSetup> forge;  // modern Forge only
  bool virtualAssets = false;
  std::string runtimeVersion;  // the loader layer's version id; empty for vanilla
};

// What planning needs of the launcher: the client for documents, where the data directory is,
// and the machine the game will run on (library rules, natives, the Java runtime).
struct planningHost {
  httpClient& http;
  dataPaths paths;
  hostPlatform platform;
  std::string osVersion;  // "major.minor.build", matched by library rules
};

}  // namespace kestro
