/*
 * Builds Forge installer jars from fixture documents and serves them, together with the libraries
 * they name, through fakeGame. An install profile that contains versionInfo takes the legacy path,
 * and one without it is paired with a separate version.json. On both paths the order matters:
 * digests are rewritten first, then the caller's edit runs, then the documents are archived, and
 * only then is the finished jar hashed and served. A fixture that cannot be read throws, which
 * stops the test at its cause.
 */
#include "fakes/fake_forge.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/digest.h"
#include "install/maven.h"

namespace kestro {

namespace {

std::string forgeFixtureText(const std::string& relative) {
  std::ifstream in(std::string(KESTRO_TEST_SOURCE_DIR) + "/fixtures/forge/" + relative, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  // A file that cannot be opened also gives empty text, so this one check covers both a missing
  // and an empty fixture.
  if (text.empty()) throw std::runtime_error("no fixture forge/" + relative);
  return text;
}

std::string forgeSHA1(std::string_view bytes) { return digestHex(digestAlgorithm::sha1, bytes); }

// The stand-in installer's own entries: its classes and the manifest that names its main class.
std::vector<zipEntry> standInInstallerEntries() {
  auto archive = zipArchive::openFile(KESTRO_STANDIN_FORGE_INSTALLER);
  if (!archive) throw std::runtime_error(archive.error().text);
  std::vector<zipEntry> entries;
  for (const auto& entry : archive->entries()) {
    // Only names and bytes are carried over, so directories and other special entries are dropped.
    if (!entry.regular) continue;
    entries.push_back({entry.name, archive->readEntryAt(entry.index, 1 << 20).value()});
  }
  return entries;
}

}  // namespace

std::string fakeForge::standInOutput(const std::string& coordinate) {
  // The coordinate is part of the text, so each generated library has its own digest. The final
  // newline counts towards both digest and size.
  return "kestro stand-in output " + coordinate + "\n";
}

std::string fakeForge::installerURL(const std::string& version) {
  // The version appears twice: "1.20.1-47.4.10" gives the folder 1.20.1-47.4.10 and the file
  // forge-1.20.1-47.4.10-installer.jar.
  return "https://maven.minecraftforge.net/net/minecraftforge/forge/" + version + "/forge-" + version +
         "-installer.jar";
}

void fakeForge::servePromotions() {
  game_.serve("https://files.minecraftforge.net/net/minecraftforge/forge/promotions_slim.json",
              forgeFixtureText("promotions_slim.json"));
}

void fakeForge::servePromotions(const jsonValue& promos) {
  jsonValue document{{"homepage", "https://files.minecraftforge.net/net/minecraftforge/forge/"},
                     {"promos", promos}};
  game_.serve("https://files.minecraftforge.net/net/minecraftforge/forge/promotions_slim.json",
              document.dump());
}

// Rewrites the artifact inside the caller's document. The jar is seeded with the path alone, so a
// library named by both the version document and the install profile gets the same content from
// either.
void fakeForge::serveLibraryArtifact(jsonValue& artifact) {
  const auto url = artifact.at("url").get<std::string>();
  auto served = game_.serve(url, madeUpJar(artifact.at("path").get<std::string>(), false));
  artifact["sha1"] = served.sha1;
  artifact["size"] = served.size;
}

// Legacy libraries carry a coordinate and a repository, sometimes an old Forge checksum list:
// the first checksum becomes the served file's digest, and a library without one publishes a
// ".sha1" beside it. The universal jar is inside the installer and a library the client does not
// need is not served at all.
void fakeForge::serveLegacyLibraries(jsonValue& installProfile) {
  const auto universal = installProfile["install"]["path"].get<std::string>();
  for (auto& library : installProfile["versionInfo"]["libraries"]) {
    const auto name = library.at("name").get<std::string>();
    // The universal jar is recognised by its coordinate, which the profile's "path" repeats. A
    // library without "clientreq" counts as needed.
    if (name == universal || library.value("clientreq", true) == false) continue;
    std::string root = library.value("url", "https://libraries.minecraft.net/");
    // The suffix match covers http and https alike. Only the address served changes; the document
    // keeps its old url, so the launcher has to make the same move to find the file.
    if (root.ends_with("://files.minecraftforge.net/maven/")) root = "https://maven.minecraftforge.net/";
    const auto path = mavenArtifact(name).value();
    auto served = game_.serve(root + path, madeUpJar(path, false));
    if (library.contains("checksums"))
      library["checksums"][0] = served.sha1;
    else
      game_.serve(root + path + ".sha1", served.sha1);
  }
}

servedForgeInstaller fakeForge::serveInstaller(const std::string& build,
                                               const forgeInstallerOptions& options) {
  servedForgeInstaller served;
  served.version = build;
  served.installProfile = jsonValue::parse(forgeFixtureText(build + "/" + options.installProfile));
  std::vector<zipEntry> entries = standInInstallerEntries();

  if (served.installProfile.contains("versionInfo")) {
    serveLegacyLibraries(served.installProfile);
    std::string entry = served.installProfile["install"]["filePath"].get<std::string>();
    // Names inside the archive are relative, so a leading slash in filePath is dropped before it
    // becomes the entry name.
    if (entry.starts_with('/')) entry.erase(0, 1);
    served.universalJar = madeUpJar("forge universal " + build, false);
    if (options.edit) options.edit(served.installProfile, served.versionDocument);
    entries.push_back({"install_profile.json", served.installProfile.dump(2)});
    entries.push_back({entry, served.universalJar});
  } else {
    served.versionDocument = jsonValue::parse(forgeFixtureText(build + "/version.json"));
    for (auto& library : served.versionDocument["libraries"]) {
      auto& artifact = library["downloads"]["artifact"];
      // There are three cases: an artifact with a url is downloaded, one with only a path is
      // generated by the installer, and one with neither is left as it is.
      if (!artifact.value("url", "").empty()) {
        serveLibraryArtifact(artifact);
      } else if (!artifact.value("path", "").empty()) {
        // The installer makes it: its digest is that of the stand-in's output.
        auto output = standInOutput(library.at("name").get<std::string>());
        artifact["sha1"] = forgeSHA1(output);
        artifact["size"] = output.size();
      }
    }
    for (auto& library : served.installProfile["libraries"]) {
      auto& artifact = library["downloads"]["artifact"];
      if (!artifact.value("url", "").empty()) serveLibraryArtifact(artifact);
    }
    auto& data = served.installProfile["data"];
    for (auto& [key, value] : data.items()) {
      // Works on pairs of keys. If X has the client value "[a:b:c]" and X_SHA exists, the client
      // value of X_SHA becomes the quoted SHA-1 of standInOutput("a:b:c"). Requiring the partner
      // key also means that the assignment below replaces a value and adds no key to the object
      // being iterated.
      if (!data.contains(key + "_SHA")) continue;
      auto client = value.value("client", "");
      // The size test comes first because front() and back() need a non-empty string. Values that
      // are not a bracketed coordinate keep the digest from the fixture.
      if (client.size() < 2 || client.front() != '[' || client.back() != ']') continue;
      data[key + "_SHA"]["client"] =
          "'" + forgeSHA1(standInOutput(client.substr(1, client.size() - 2))) + "'";
    }
    if (options.edit) options.edit(served.installProfile, served.versionDocument);
    entries.push_back({"install_profile.json", served.installProfile.dump(2)});
    entries.push_back({"version.json", served.versionDocument.dump(2)});
  }
  entries.insert(entries.end(), options.extraEntries.begin(), options.extraEntries.end());

  served.archive = writeZip(entries).value();
  served.url = installerURL(build);
  // Taken from the finished archive, so it covers the edits and extra entries too; the ".sha1"
  // file beside the jar carries the same value.
  served.sha1 = forgeSHA1(served.archive);
  game_.serve(served.url, served.archive);
  game_.serve(served.url + ".sha1", served.sha1 + "\n");
  return served;
}

}  // namespace kestro
