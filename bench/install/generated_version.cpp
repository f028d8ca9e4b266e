#include "install/generated_version.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>

#include "base/digest.h"

namespace kestro::bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr std::string_view metaHost = "piston-meta.mojang.com";
constexpr std::string_view launcherMetaHost = "launchermeta.mojang.com";
constexpr std::string_view dataHost = "piston-data.mojang.com";
constexpr std::string_view librariesHost = "libraries.minecraft.net";
constexpr std::string_view assetsHost = "resources.download.minecraft.net";

constexpr std::string_view manifestPath = "/mc/game/version_manifest_v2.json";
constexpr std::string_view runtimeCatalogPath =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

// The type a CDN would give each body; nginx serves every file as stored bytes.
constexpr std::string_view binaryType = "application/octet-stream";
constexpr std::string_view jarType = "application/java-archive";

class generator {
 public:
  generator(std::uint64_t seed, double scale, fs::path bodies)
      : random_(seed), scale_(scale), bodies_(std::move(bodies)) {}

  generatedVersion make() {
    generatedVersion v;
    fs::create_directories(bodies_);
    makeAssets(v);
    makeLibraries(v);
    v.client = add(v, dataHost, scaled(25ll << 20), jarType,
                   [](const std::string& sha1) { return "/v1/objects/" + sha1 + "/client.jar"; });
    v.logging = addText(v, dataHost, loggingConfig(),
                        [](const std::string& sha1) { return "/v1/objects/" + sha1 + "/client-1.21.2.xml"; });
    makeRuntime(v);

    v.full = versionSet{"1.21.11", "29", "java-runtime-delta", "21.0.7", {}, 0, 0, 0, 0};
    v.quarter = versionSet{"1.20.1", "5", "java-runtime-gamma", "17.0.15", {}, 0, 0, 0, 0};
    fillSet(v, v.full, 1);
    fillSet(v, v.quarter, 4);
    makeDocuments(v);
    return v;
  }

 private:
  std::uint64_t next() { return random_(); }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  // Sizes spread evenly over orders of magnitude, as real game files are: many small, few large.
  std::int64_t logUniform(std::int64_t low, std::int64_t high) {
    double l = std::log(static_cast<double>(low)), h = std::log(static_cast<double>(high));
    return std::llround(std::exp(l + unit() * (h - l)));
  }
  std::size_t count(std::size_t full, std::size_t minimum) const {
    return std::max<std::size_t>(minimum,
                                 static_cast<std::size_t>(std::llround(static_cast<double>(full) * scale_)));
  }
  std::int64_t scaled(std::int64_t bytes) const {
    return std::max<std::int64_t>(64 << 10, std::llround(static_cast<double>(bytes) * scale_));
  }

  // Random bytes to a file, hashed on the way.
  std::string writeRandom(const fs::path& file, std::int64_t size) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + file.string());
    kestro::hasher sha1(kestro::digestAlgorithm::sha1);
    std::vector<std::uint64_t> chunk(8192);
    for (std::int64_t left = size; left > 0;) {
      for (auto& word : chunk) word = next();
      auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, chunk.size() * sizeof(std::uint64_t)));
      std::string_view piece(reinterpret_cast<const char*>(chunk.data()), n);
      if (std::fwrite(piece.data(), 1, n, out) != n) {
        std::fclose(out);
        throw std::runtime_error("cannot write " + file.string());
      }
      sha1.update(piece);
      left -= static_cast<std::int64_t>(n);
    }
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + file.string());
    return sha1.finishHex();
  }

  template <class PathOf>
  const bodyFile* add(generatedVersion& v, std::string_view host, std::int64_t size, std::string_view type,
                      PathOf pathOf) {
    auto file = std::make_unique<bodyFile>();
    file->host = host;
    file->size = size;
    file->contentType = type;
    file->body = bodies_ / std::to_string(v.files.size());
    file->sha1 = writeRandom(file->body, size);
    file->path = pathOf(file->sha1);
    v.files.push_back(std::move(file));
    return v.files.back().get();
  }

  template <class PathOf>
  const bodyFile* addText(generatedVersion& v, std::string_view host, const std::string& text,
                          PathOf pathOf) {
    auto file = std::make_unique<bodyFile>();
    file->host = host;
    file->size = static_cast<std::int64_t>(text.size());
    file->contentType = binaryType;
    file->body = bodies_ / std::to_string(v.files.size());
    std::ofstream(file->body, std::ios::binary) << text;
    file->sha1 = kestro::digestHex(kestro::digestAlgorithm::sha1, text);
    file->path = pathOf(file->sha1);
    v.files.push_back(std::move(file));
    return v.files.back().get();
  }

  static std::string loggingConfig() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Configuration status=\"WARN\">\n"
           "  <Appenders>\n"
           "    <Console name=\"SysOut\" target=\"SYSTEM_OUT\"><XMLLayout /></Console>\n"
           "    <RollingRandomAccessFile name=\"File\" fileName=\"logs/latest.log\"\n"
           "        filePattern=\"logs/%d{yyyy-MM-dd}-%i.log.gz\">\n"
           "      <PatternLayout pattern=\"[%d{HH:mm:ss}] [%t/%level]: %msg{nolookups}%n\" />\n"
           "      <Policies><TimeBasedTriggeringPolicy /><OnStartupTriggeringPolicy /></Policies>\n"
           "    </RollingRandomAccessFile>\n"
           "  </Appenders>\n"
           "  <Loggers>\n"
           "    <Root level=\"info\"><AppenderRef ref=\"SysOut\" /><AppenderRef ref=\"File\" /></Root>\n"
           "  </Loggers>\n"
           "</Configuration>\n";
  }

  void makeAssets(generatedVersion& v) {
    static constexpr const char* kinds[] = {
        "minecraft/sounds/ambient/cave/cave%zu.ogg",
        "minecraft/sounds/block/stone/break%zu.ogg",
        "minecraft/sounds/mob/zombie/say%zu.ogg",
        "minecraft/sounds/music/game/track%zu.ogg",
        "minecraft/lang/lang_%zu.json",
        "minecraft/textures/gui/title/background/panorama_%zu.png",
        "icons/icon_%zux%zu.png",
        "realms/textures/realm_%zu.png",
    };
    std::size_t n = count(4000, 8);
    for (std::size_t i = 0; i < n; ++i) {
      char name[160];
      std::snprintf(name, sizeof name, kinds[i % std::size(kinds)], i, i);
      const bodyFile* object =
          add(v, assetsHost, logUniform(200, 40 << 10), binaryType,
              [](const std::string& sha1) { return "/" + sha1.substr(0, 2) + "/" + sha1; });
      v.assets.emplace_back(name, object);
    }
  }

  void makeLibraries(generatedVersion& v) {
    static constexpr const char* groups[] = {
        "com.mojang",   "org.lwjgl",        "io.netty", "com.google.guava", "org.apache.logging.log4j",
        "it.unimi.dsi", "net.java.dev.jna", "org.joml", "com.ibm.icu",      "commons-io"};
    std::size_t n = count(300, 4);
    // A few libraries belong to another system, as the macOS natives of a real version do: the
    // documents name them and the fake serves them, but a Linux install must not fetch them.
    std::size_t foreign = std::max<std::size_t>(1, n / 25);
    for (std::size_t i = 0; i < n + foreign; ++i) {
      library lib;
      std::string group = groups[i % std::size(groups)];
      std::string artifact = "bench-lib" + std::to_string(i);
      std::string version = "1." + std::to_string(i % 7) + ".0";
      std::string classifier;
      if (i >= n) {
        lib.onlyOn = "osx";
        classifier = "natives-macos";
      } else if (i % 20 == 19) {
        lib.onlyOn = "linux";
        classifier = "natives-linux";
      }
      lib.name = group + ":" + artifact + ":" + version + (classifier.empty() ? "" : ":" + classifier);
      std::string folder = group;
      std::replace(folder.begin(), folder.end(), '.', '/');
      lib.artifactPath = folder + "/" + artifact + "/" + version + "/" + artifact + "-" + version +
                         (classifier.empty() ? "" : "-" + classifier) + ".jar";
      lib.file = add(v, librariesHost, logUniform(50 << 10, 3 << 20), jarType,
                     [&](const std::string&) { return "/" + lib.artifactPath; });
      v.libraries.push_back(std::move(lib));
    }
  }

  void makeRuntime(generatedVersion& v) {
    auto addFile = [&](const std::string& name, std::int64_t size, bool executable, bool core) {
      std::string base = name.substr(name.rfind('/') + 1);
      const bodyFile* file = add(v, dataHost, size, binaryType,
                                 [&](const std::string& sha1) { return "/v1/objects/" + sha1 + "/" + base; });
      v.runtime.push_back(runtimeEntry{name, file, executable, core});
    };
    for (const char* tool : {"bin/java", "bin/keytool", "bin/jfr", "bin/jrunscript", "bin/jwebserver",
                             "bin/rmiregistry", "lib/jspawnhelper", "lib/jexec"})
      addFile(tool, logUniform(12 << 10, 20 << 10), true, true);
    addFile("lib/modules", scaled(60ll << 20), false, true);
    addFile("lib/server/libjvm.so", scaled(22ll << 20), false, true);
    addFile("lib/server/classes.jsa", scaled(14ll << 20), false, true);
    addFile("legal/java.base/ADDITIONAL_LICENSE_INFO", 2 << 10, false, true);
    addFile("legal/java.base/LICENSE", 19 << 10, false, true);

    std::size_t n = count(400, 8);
    static constexpr const char* modules[] = {"java.base",     "java.compiler",  "java.datatransfer",
                                              "java.desktop",  "java.logging",   "java.management",
                                              "java.naming",   "java.sql",       "java.xml",
                                              "jdk.crypto.ec", "jdk.httpserver", "jdk.unsupported"};
    for (std::size_t i = 0; i < n; ++i) {
      std::string name;
      switch (i % 4) {
        case 0: name = "lib/libbench" + std::to_string(i) + ".so"; break;
        case 1: name = "conf/security/policy/bench" + std::to_string(i) + ".policy"; break;
        case 2: name = "lib/security/bench" + std::to_string(i) + ".dat"; break;
        default:
          name =
              "legal/" + std::string(modules[i % std::size(modules)]) + "/NOTICE" + std::to_string(i) + ".md";
      }
      addFile(name, logUniform(1 << 10, 2 << 20), false, false);
    }
    // Every module's legal folder links its shared licence texts to java.base's, as real
    // runtimes do.
    for (std::size_t m = 1; m < std::size(modules); ++m)
      for (const char* text : {"ADDITIONAL_LICENSE_INFO", "LICENSE"})
        v.runtimeLinks.push_back(runtimeLinkEntry{"legal/" + std::string(modules[m]) + "/" + text,
                                                  std::string("../java.base/") + text,
                                                  std::string("legal/java.base/") + text});
  }

  // A version takes every step-th generated file (all of them for step 1), plus the runtime's
  // core files and the client.
  static void fillSet(generatedVersion& v, versionSet& set, std::size_t step) {
    auto take = [&](const bodyFile* file) {
      set.gameFiles.push_back(file);
      set.gameBytes += file->size;
    };
    for (std::size_t i = 0; i < v.assets.size(); i += step, ++set.assetCount) take(v.assets[i].second);
    for (std::size_t i = 0; i < v.libraries.size(); i += step)
      if (v.libraries[i].onlyOn != "osx") take(v.libraries[i].file), ++set.libraryCount;
    take(v.client);
    take(v.logging);
    for (std::size_t i = 0; i < v.runtime.size(); ++i)
      if (v.runtime[i].core || i % step == 0) take(v.runtime[i].file), ++set.runtimeCount;
  }

  static json fileRecord(const bodyFile& file) {
    return json{{"sha1", file.sha1}, {"size", file.size}, {"url", file.url()}};
  }

  static std::string pretty(const json& value) { return value.dump(2); }

  // The version's libraries; every step-th one, and every one of another system.
  static json libraryRecords(const generatedVersion& v, std::size_t step) {
    json libraries = json::array();
    for (std::size_t i = 0; i < v.libraries.size(); ++i) {
      const library& lib = v.libraries[i];
      // Every version names the other system's libraries too, as real ones do.
      if (i % step != 0 && lib.onlyOn != "osx") continue;
      json artifact = fileRecord(*lib.file);
      artifact["path"] = lib.artifactPath;
      json entry{{"name", lib.name}, {"downloads", json{{"artifact", artifact}}}};
      if (!lib.onlyOn.empty())
        entry["rules"] = json::array({json{{"action", "allow"}, {"os", json{{"name", lib.onlyOn}}}}});
      libraries.push_back(std::move(entry));
    }
    return libraries;
  }

  // The game's and the JVM's arguments as a current version names them, rules and all.
  static json gameArguments() {
    json game = json::array({"--username",    "${auth_player_name}",  "--version",   "${version_name}",
                             "--gameDir",     "${game_directory}",    "--assetsDir", "${assets_root}",
                             "--assetIndex",  "${assets_index_name}", "--uuid",      "${auth_uuid}",
                             "--accessToken", "${auth_access_token}", "--clientId",  "${clientid}",
                             "--xuid",        "${auth_xuid}",         "--userType",  "${user_type}",
                             "--versionType", "${version_type}"});
    game.push_back(
        json{{"rules", json::array({json{{"action", "allow"}, {"features", json{{"is_demo_user", true}}}}})},
             {"value", "--demo"}});
    game.push_back(
        json{{"rules",
              json::array({json{{"action", "allow"}, {"features", json{{"has_custom_resolution", true}}}}})},
             {"value", json::array({"--width", "${resolution_width}", "--height", "${resolution_height}"})}});
    return game;
  }

  static json jvmArguments() {
    json jvm = json::array();
    jvm.push_back(json{{"rules", json::array({json{{"action", "allow"}, {"os", json{{"name", "osx"}}}}})},
                       {"value", json::array({"-XstartOnFirstThread"})}});
    jvm.push_back(json{{"rules", json::array({json{{"action", "allow"}, {"os", json{{"arch", "x86"}}}}})},
                       {"value", "-Xss1M"}});
    for (const char* argument :
         {"-Djava.library.path=${natives_directory}", "-Djna.tmpdir=${natives_directory}",
          "-Dminecraft.launcher.brand=${launcher_name}", "-Dminecraft.launcher.version=${launcher_version}",
          "-cp", "${classpath}"})
      jvm.push_back(argument);
    return jvm;
  }

  // The documents of one version; returns its profile document ("client.json").
  static document versionDocuments(generatedVersion& v, const versionSet& set, std::size_t step) {
    // The asset index.
    json objects = json::object();
    for (std::size_t i = 0; i < v.assets.size(); i += step)
      objects[v.assets[i].first] =
          json{{"hash", v.assets[i].second->sha1}, {"size", v.assets[i].second->size}};
    std::string indexBody = json{{"objects", objects}}.dump();
    std::string indexSHA1 = kestro::digestHex(kestro::digestAlgorithm::sha1, indexBody);
    std::string indexPath = "/v1/packages/" + indexSHA1 + "/" + set.assetsID + ".json";
    v.documents.push_back(document{std::string(metaHost), indexPath, indexBody});

    json client{
        {"id", set.id},
        {"type", "release"},
        {"mainClass", "net.minecraft.client.main.Main"},
        {"minimumLauncherVersion", 21},
        {"complianceLevel", 1},
        {"releaseTime", "2025-06-17T10:45:27+00:00"},
        {"time", "2025-06-17T10:45:27+00:00"},
        {"arguments", json{{"game", gameArguments()}, {"jvm", jvmArguments()}}},
        {"assetIndex", json{{"id", set.assetsID},
                            {"sha1", indexSHA1},
                            {"size", static_cast<std::int64_t>(indexBody.size())},
                            {"totalSize", set.gameBytes},
                            {"url", "https://" + std::string(metaHost) + indexPath}}},
        {"assets", set.assetsID},
        {"downloads", json{{"client", fileRecord(*v.client)}}},
        {"javaVersion", json{{"component", set.component},
                             {"majorVersion", set.component == "java-runtime-delta" ? 21 : 17}}},
        {"libraries", libraryRecords(v, step)},
        {"logging", json{{"client", json{{"argument", "-Dlog4j.configurationFile=${path}"},
                                         {"file", json{{"id", "client-1.21.2.xml"},
                                                       {"sha1", v.logging->sha1},
                                                       {"size", v.logging->size},
                                                       {"url", v.logging->url()}}},
                                         {"type", "log4j2-xml"}}}}},
    };
    std::string clientBody = pretty(client);
    std::string clientSHA1 = kestro::digestHex(kestro::digestAlgorithm::sha1, clientBody);
    return document{std::string(metaHost), "/v1/packages/" + clientSHA1 + "/" + set.id + ".json", clientBody};
  }

  static document runtimeManifestOf(generatedVersion& v, std::size_t step) {
    json files = json::object();
    std::set<std::string> folders;
    auto addFolders = [&](const std::string& name) {
      for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        folders.insert(name.substr(0, slash));
    };
    std::set<std::string> present;
    for (std::size_t i = 0; i < v.runtime.size(); ++i) {
      const runtimeEntry& entry = v.runtime[i];
      if (!entry.core && i % step != 0) continue;
      files[entry.name] = json{{"type", "file"},
                               {"executable", entry.executable},
                               {"downloads", json{{"raw", fileRecord(*entry.file)}}}};
      addFolders(entry.name);
      present.insert(entry.name);
    }
    for (const auto& link : v.runtimeLinks) {
      if (!present.contains(link.targetName)) continue;
      files[link.name] = json{{"type", "link"}, {"target", link.target}};
      addFolders(link.name);
    }
    for (const auto& folder : folders) files[folder] = json{{"type", "directory"}};
    std::string body = json{{"files", files}}.dump();
    std::string sha1 = kestro::digestHex(kestro::digestAlgorithm::sha1, body);
    return document{std::string(metaHost), "/v1/packages/" + sha1 + "/manifest.json", body};
  }

  // The runtime catalog: each system's runtimes, the two versions' ones among them.
  static document runtimeCatalog(const generatedVersion& v, const document& fullRuntime,
                                 const document& quarterRuntime) {
    auto runtimeRelease = [](const document& manifest, const std::string& name) {
      return json::array(
          {json{{"availability", json{{"group", 1}, {"progress", 100}}},
                {"manifest", json{{"sha1", kestro::digestHex(kestro::digestAlgorithm::sha1, manifest.body)},
                                  {"size", static_cast<std::int64_t>(manifest.body.size())},
                                  {"url", "https://" + manifest.host + manifest.path}}},
                {"version", json{{"name", name}, {"released", "2025-04-15T17:01:25+00:00"}}}}});
    };
    json components{{"java-runtime-delta", runtimeRelease(fullRuntime, v.full.runtimeName)},
                    {"java-runtime-gamma", runtimeRelease(quarterRuntime, v.quarter.runtimeName)},
                    {"jre-legacy", json::array()},
                    {"minecraft-java-exe", json::array()}};
    json catalog = json::object();
    for (const char* system : {"gamecore", "linux", "linux-i386", "mac-os", "mac-os-arm64", "windows-arm64",
                               "windows-x64", "windows-x86"})
      catalog[system] = components;
    return document{std::string(launcherMetaHost), std::string(runtimeCatalogPath), catalog.dump()};
  }

  // The version manifest: both versions, with snapshots between them.
  static document versionManifest(const generatedVersion& v, const document& fullClient,
                                  const document& quarterClient) {
    json versions = json::array();
    auto listed = [](const versionSet& set, const document& client) {
      return json{{"id", set.id},
                  {"type", "release"},
                  {"url", "https://" + client.host + client.path},
                  {"time", "2025-06-17T10:45:27+00:00"},
                  {"releaseTime", "2025-06-17T10:45:27+00:00"},
                  {"sha1", kestro::digestHex(kestro::digestAlgorithm::sha1, client.body)},
                  {"complianceLevel", 1}};
    };
    versions.push_back(listed(v.full, fullClient));
    // Snapshots between the two releases, never fetched, so the manifest is not a two-line toy.
    for (int week = 40; week >= 1; --week) {
      char id[16];
      std::snprintf(id, sizeof id, "24w%02da", week);
      std::string sha1 = kestro::digestHex(kestro::digestAlgorithm::sha1, id);
      versions.push_back(
          json{{"id", id},
               {"type", "snapshot"},
               {"url", "https://" + std::string(metaHost) + "/v1/packages/" + sha1 + "/" + id + ".json"},
               {"time", "2024-10-02T12:00:00+00:00"},
               {"releaseTime", "2024-10-02T12:00:00+00:00"},
               {"sha1", sha1},
               {"complianceLevel", 1}});
    }
    versions.push_back(listed(v.quarter, quarterClient));
    json manifest{{"latest", json{{"release", v.full.id}, {"snapshot", v.full.id}}}, {"versions", versions}};
    return document{std::string(metaHost), std::string(manifestPath), manifest.dump()};
  }

  static void makeDocuments(generatedVersion& v) {
    document fullRuntime = runtimeManifestOf(v, 1);
    document quarterRuntime = runtimeManifestOf(v, 4);
    v.documents.push_back(fullRuntime);
    v.documents.push_back(quarterRuntime);
    document fullClient = versionDocuments(v, v.full, 1);
    document quarterClient = versionDocuments(v, v.quarter, 4);
    v.documents.push_back(fullClient);
    v.documents.push_back(quarterClient);

    v.documents.push_back(runtimeCatalog(v, fullRuntime, quarterRuntime));
    v.documents.push_back(versionManifest(v, fullClient, quarterClient));
  }

  std::mt19937_64 random_;
  double scale_;
  fs::path bodies_;
};

}  // namespace

generatedVersion generateVersion(std::uint64_t seed, double scale, std::filesystem::path bodies) {
  return generator(seed, scale, std::move(bodies)).make();
}

}  // namespace kestro::bench
