// Forge's services played by the HTTPS fake: the promotion list, and installers built at test
// time from the real install profiles and version documents under fixtures/forge/<build>/. A
// modern installer is the stand-in installer with those documents added; every library they
// name is served as made-up bytes with its digest rewritten to match, and every digest of a file
// the installer generates is rewritten to what the stand-in installer writes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/zip_archive.h"
#include "fakes/fake_game.h"

namespace kestro {

struct forgeInstallerOptions {
  std::string installProfile = "install_profile.json";  // the fixture file to take
  // Changes the documents after their digests were rewritten and before they are archived;
  // version is null for a legacy installer.
  std::function<void(jsonValue& installProfile, jsonValue& version)> edit{};
  std::vector<zipEntry> extraEntries{};  // further archive entries, after the documents
};

struct servedForgeInstaller {
  std::string version;  // the Maven version it is served under: the fixture folder's name
  std::string url;      // of the installer jar; its ".sha1" is beside it
  std::string sha1;
  std::string archive;         // the installer's bytes
  jsonValue installProfile;    // as archived
  jsonValue versionDocument;   // as archived; null for a legacy installer
  std::string universalJar{};  // a legacy installer's universal jar entry
};

class fakeForge {
 public:
  explicit fakeForge(fakeGame& game) : game_(game) {}

  // The real promotion list of fixtures/forge/promotions_slim.json.
  void servePromotions();
  // A promotion list with these promotions only ("<game>-recommended" → build).
  void servePromotions(const jsonValue& promos);

  // Builds the installer of a fixture build and serves it, with the files it names.
  servedForgeInstaller serveInstaller(const std::string& build, const forgeInstallerOptions& options = {});

  // What the stand-in installer writes for a coordinate it generates.
  static std::string standInOutput(const std::string& coordinate);

  // The Forge Maven address of a version's installer.
  static std::string installerURL(const std::string& version);

 private:
  void serveLibraryArtifact(jsonValue& artifact);
  void serveLegacyLibraries(jsonValue& installProfile);

  fakeGame& game_;
};

}  // namespace kestro
