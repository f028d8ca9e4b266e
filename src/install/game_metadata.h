// The official version document as the launcher reads it: a version profile ("client.json", or a
// loader layer on top of one), with its libraries. The manifest that leads to it is in
// content/versions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "install/rules.h"
#include "net/downloads.h"

namespace kestro {

// Argument lists keep their raw elements: a string, or an object with rules and a value.
struct gameArguments {
  std::vector<jsonValue> JVM;
  std::vector<jsonValue> Game;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("jvm", &gameArguments::JVM), jsonField("game", &gameArguments::Game)};
  }
};

struct libraryDownloads {
  gameFile Artifact;
  std::map<std::string, gameFile> Classifiers;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("artifact", &libraryDownloads::Artifact),
                      jsonField("classifiers", &libraryDownloads::Classifiers)};
  }
};

struct gameLibrary {
  std::vector<std::string> Checksums;  // old Forge style: acceptable digests, main one first
  std::optional<bool> ClientRequired;  // old Forge style ("clientreq")
  std::string Name;                    // Maven coordinate
  std::string URL;                     // repository style: the repository root
  std::string SHA1;                    // repository style, may be empty
  std::int64_t Size = 0;               // repository style, 0 when not given
  std::vector<rule> Rules;
  std::map<std::string, std::string> Natives;  // platform → classifier
  libraryDownloads Downloads;                  // official style

  static constexpr auto jsonFields() {
    return std::tuple{
        jsonField("checksums", &gameLibrary::Checksums), jsonField("clientreq", &gameLibrary::ClientRequired),
        jsonField("name", &gameLibrary::Name),           jsonField("url", &gameLibrary::URL),
        jsonField("sha1", &gameLibrary::SHA1),           jsonField("size", &gameLibrary::Size),
        jsonField("rules", &gameLibrary::Rules),         jsonField("natives", &gameLibrary::Natives),
        jsonField("downloads", &gameLibrary::Downloads)};
  }
};

struct clientDownloads {
  gameFile Client;
  static constexpr auto jsonFields() { return std::tuple{jsonField("client", &clientDownloads::Client)}; }
};

struct javaVersion {
  std::string Component;
  static constexpr auto jsonFields() { return std::tuple{jsonField("component", &javaVersion::Component)}; }
};

struct clientLogging {
  gameFile File;
  std::string Argument;  // the JVM argument template that names the file
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("file", &clientLogging::File),
                      jsonField("argument", &clientLogging::Argument)};
  }
};

struct loggingConfig {
  clientLogging Client;
  static constexpr auto jsonFields() { return std::tuple{jsonField("client", &loggingConfig::Client)}; }
};

struct gameMetadata {
  std::string ID;
  std::string Type;
  std::string MainClass;
  std::string InheritsFrom;
  std::string MinecraftArguments;  // the old single-line form of the game arguments
  gameArguments Arguments;
  gameFile AssetIndex;
  clientDownloads Downloads;
  javaVersion JavaVersion;
  std::string Assets;
  std::vector<gameLibrary> Libraries;
  loggingConfig Logging;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &gameMetadata::ID),
                      jsonField("type", &gameMetadata::Type),
                      jsonField("mainClass", &gameMetadata::MainClass),
                      jsonField("inheritsFrom", &gameMetadata::InheritsFrom),
                      jsonField("minecraftArguments", &gameMetadata::MinecraftArguments),
                      jsonField("arguments", &gameMetadata::Arguments),
                      jsonField("assetIndex", &gameMetadata::AssetIndex),
                      jsonField("downloads", &gameMetadata::Downloads),
                      jsonField("javaVersion", &gameMetadata::JavaVersion),
                      jsonField("assets", &gameMetadata::Assets),
                      jsonField("libraries", &gameMetadata::Libraries),
                      jsonField("logging", &gameMetadata::Logging)};
  }
};

// Brings the old single-line arguments into the list form; both lists must exist afterwards.
status normalizeArguments(gameMetadata& meta);

}  // namespace kestro
