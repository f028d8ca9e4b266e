// Install benchmark: a generated game version, served over HTTPS on loopback by the tests' fake,
// installed cold and then warm through the launcher's own planning and download path, next to two
// floors on the same files: curl fetching the same URLs sixteen at a time, and sha1sum reading the
// same bytes. Prints figures; asserts nothing about timings.
//
// Run (from the source folder):
//   cmake --preset release && cmake --build build/release --target bench-install
//
// Environment:
//   KESTRO_BENCH_SEED   seed of the generated version (decimal or 0x hexadecimal)
//   KESTRO_BENCH_SCALE  0 < scale <= 1 shrinks file counts and the large files, for quick runs
//   KESTRO_BENCH_RUNS   rounds of cold install, curl, warm install and sha1sum (default 3);
//                       the table gives medians
//
// Each install runs in a child process of this program, so its peak resident memory is the
// launcher code's own and not the fake's, which serves from this process.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/digest.h"
#include "base/job_context.h"
#include "content/profiles.h"
#include "fakes/https_fake.h"
#include "fakes/test_ca.h"
#include "install/game_plan.h"
#include "install/host_platform.h"
#include "net/downloads.h"
#include "net/http.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using clock_type = std::chrono::steady_clock;

constexpr std::uint64_t defaultSeed = 0x4b657374726f;  // "Kestro"

constexpr std::string_view metaHost = "piston-meta.mojang.com";
constexpr std::string_view launcherMetaHost = "launchermeta.mojang.com";
constexpr std::string_view dataHost = "piston-data.mojang.com";
constexpr std::string_view librariesHost = "libraries.minecraft.net";
constexpr std::string_view assetsHost = "resources.download.minecraft.net";

constexpr std::string_view manifestPath = "/mc/game/version_manifest_v2.json";
constexpr std::string_view runtimeCatalogPath =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

// Game files go out as stored bytes, the way the real CDNs serve them. The fake's server
// compresses an "application/json" answer with Brotli on the fly whenever the client accepts it
// (ours does, curl does not), which takes seconds for an asset index and would time the fake's
// compressor; with a charset the type no longer matches, and the documents go out as they are.
constexpr std::string_view binaryType = "application/octet-stream";
constexpr std::string_view jarType = "application/java-archive";
constexpr std::string_view documentType = "application/json; charset=utf-8";

double secondsSince(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

double megabytes(std::int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// ---------------------------------------------------------------------------------------------
// The generated version.

struct bodyFile {
  std::string host;
  std::string path;  // URL path, "/" first
  std::string sha1;
  std::int64_t size = 0;
  fs::path body;  // where the bytes live while the benchmark runs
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

    json client{
        {"id", set.id},
        {"type", "release"},
        {"mainClass", "net.minecraft.client.main.Main"},
        {"minimumLauncherVersion", 21},
        {"complianceLevel", 1},
        {"releaseTime", "2025-06-17T10:45:27+00:00"},
        {"time", "2025-06-17T10:45:27+00:00"},
        {"arguments", json{{"game", game}, {"jvm", jvm}}},
        {"assetIndex", json{{"id", set.assetsID},
                            {"sha1", indexSHA1},
                            {"size", static_cast<std::int64_t>(indexBody.size())},
                            {"totalSize", set.gameBytes},
                            {"url", "https://" + std::string(metaHost) + indexPath}}},
        {"assets", set.assetsID},
        {"downloads", json{{"client", fileRecord(*v.client)}}},
        {"javaVersion", json{{"component", set.component},
                             {"majorVersion", set.component == "java-runtime-delta" ? 21 : 17}}},
        {"libraries", libraries},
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

  static void makeDocuments(generatedVersion& v) {
    document fullRuntime = runtimeManifestOf(v, 1);
    document quarterRuntime = runtimeManifestOf(v, 4);
    v.documents.push_back(fullRuntime);
    v.documents.push_back(quarterRuntime);
    document fullClient = versionDocuments(v, v.full, 1);
    document quarterClient = versionDocuments(v, v.quarter, 4);
    v.documents.push_back(fullClient);
    v.documents.push_back(quarterClient);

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
    v.documents.push_back(
        document{std::string(launcherMetaHost), std::string(runtimeCatalogPath), catalog.dump()});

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
    v.documents.push_back(document{std::string(metaHost), std::string(manifestPath), manifest.dump()});
  }

  std::mt19937_64 random_;
  double scale_;
  fs::path bodies_;
};

// ---------------------------------------------------------------------------------------------
// Serving.

// Each request reads its body from disk, as a file server would, so the bodies are not all held
// in memory; the fake answers from a string, so an answer in flight holds its whole body.
void serveAll(kestro::httpsFake& fake, const generatedVersion& v) {
  for (const auto& file : v.files) {
    fake.route(file->host, file->path,
               [body = file->body, type = file->contentType](const kestro::fakeRequest&) {
                 std::ifstream in(body, std::ios::binary);
                 std::string bytes;
                 std::error_code code;
                 auto size = fs::file_size(body, code);
                 if (!in || code) return kestro::fakeResponse{500, "cannot read " + body.string(), {}};
                 bytes.resize(size);
                 in.read(bytes.data(), static_cast<std::streamsize>(size));
                 if (static_cast<std::uintmax_t>(in.gcount()) != size)
                   return kestro::fakeResponse{500, "short read " + body.string(), {}};
                 return kestro::fakeResponse{200, std::move(bytes), {{"Content-Type", type}}};
               });
  }
  for (const auto& doc : v.documents)
    fake.serve(doc.host, doc.path,
               kestro::fakeResponse{200, doc.body, {{"Content-Type", std::string(documentType)}}});
}

// Two settings of the fake's server would make the floor measure the kernel instead of the
// transfers, so they are changed on its listening socket, which this process owns:
// - Nagle's algorithm is on, and an answer's headers and body go out as two TLS records, so a
//   small body waits for the client's delayed acknowledgement: about 40 ms a request. Accepted
//   sockets inherit TCP_NODELAY from the listening one.
// - The listen backlog is 5: sixteen clients connecting at once overflow it, and each dropped
//   SYN is sent again only after a second. Listening again raises the backlog.
bool tuneFakeListener(int port) {
  bool tuned = false;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::atoi(entry.path().filename().c_str());
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET || ntohs(address.sin_port) != port)
      continue;
    int listening = 0;
    length = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening) continue;
    int on = 1;
    tuned = setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 && listen(fd, SOMAXCONN) == 0;
  }
  return tuned;
}

// The system's count of connections dropped because a listen queue was full; -1 when unknown.
// Any drop during a run costs that connection a second, so the table says how many there were.
long listenOverflows() {
  std::ifstream in("/proc/net/netstat");
  std::string names, values;
  while (std::getline(in, names) && std::getline(in, values)) {
    if (!names.starts_with("TcpExt:")) continue;
    std::istringstream nameWords(names), valueWords(values);
    std::string name, value;
    while (nameWords >> name && valueWords >> value)
      if (name == "ListenOverflows") return std::strtol(value.c_str(), nullptr, 10);
  }
  return -1;
}

// What the fake saw between two moments.
struct requestTally {
  std::size_t total = 0;
  std::size_t gameFiles = 0;
  std::size_t distinctGameFiles = 0;
  std::size_t connections = 0;  // distinct client ports
};

requestTally tally(const std::vector<kestro::fakeRequest>& all, std::size_t from,
                   const std::set<std::string>& gameURLs) {
  requestTally t;
  std::set<int> ports;
  std::set<std::string> seen;
  for (std::size_t i = from; i < all.size(); ++i) {
    const auto& request = all[i];
    ++t.total;
    ports.insert(request.clientPort);
    std::string url = "https://" + request.host + request.path;
    if (gameURLs.contains(url)) {
      ++t.gameFiles;
      seen.insert(url);
    }
  }
  t.distinctGameFiles = seen.size();
  t.connections = ports.size();
  return t;
}

// ---------------------------------------------------------------------------------------------
// Child processes.

struct processRun {
  int exitStatus = -1;  // the exit code, or -1 when the process did not exit normally
  double seconds = 0;
  long peakResidentKiB = 0;
  double cpuSeconds = 0;     // user + system
  long contextSwitches = 0;  // voluntary + involuntary
};

// VmHWM of a live process, in KiB; 0 once it is gone.
long peakResidentOf(const std::string& statusFile) {
  std::ifstream in(statusFile);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Runs a program to its end. Its peak memory is sampled from /proc while it runs: the rusage of
// a spawned child is no use here, because Linux carries the parent's own peak into a child's
// ru_maxrss across exec.
processRun runProcess(const std::vector<std::string>& arguments, bool quietOutput = false) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quietOutput) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  processRun run;
  auto started = clock_type::now();
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
    return run;
  }
  // A pidfd wakes the wait the moment the child ends, so sampling costs no accuracy of its time.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
  int waitStatus = 0;
  rusage usage{};
  for (;;) {
    run.peakResidentKiB = std::max(run.peakResidentKiB, peakResidentOf(statusFile));
    if (pidfd >= 0) {
      pollfd ended{pidfd, POLLIN, 0};
      poll(&ended, 1, 5);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_t waited = wait4(pid, &waitStatus, WNOHANG, &usage);
    if (waited == pid) break;
    if (waited < 0 && errno != EINTR) {
      std::fprintf(stderr, "wait for %s: %s\n", argv[0], std::strerror(errno));
      if (pidfd >= 0) close(pidfd);
      return run;
    }
  }
  run.seconds = secondsSince(started);
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.contextSwitches = usage.ru_nvcsw + usage.ru_nivcsw;
  if (pidfd >= 0) close(pidfd);
  if (WIFEXITED(waitStatus)) run.exitStatus = WEXITSTATUS(waitStatus);
  return run;
}

// One install of a version into a data folder, measured by the child that ran it.
struct installRun {
  bool ok = false;
  std::string error;
  double planSeconds = 0;
  double downloadSeconds = 0;
  std::size_t jobs = 0;
  std::int64_t jobBytes = 0;
  long peakResidentKiB = 0;  // the child's own VmHWM at its end
  processRun process;
  requestTally requests;

  double seconds() const { return planSeconds + downloadSeconds; }
};

installRun runInstall(kestro::httpsFake& fake, const fs::path& dataDir, const std::string& versionID,
                      const fs::path& resultFile, const std::set<std::string>& gameURLs) {
  installRun run;
  std::size_t before = fake.received().size();
  run.process = runProcess({"/proc/self/exe", "--install-child", std::to_string(fake.port()),
                            fake.caFile().string(), dataDir.string(), versionID, resultFile.string()});
  run.requests = tally(fake.received(), before, gameURLs);
  json result;
  try {
    std::ifstream in(resultFile);
    result = json::parse(in);
  } catch (const std::exception&) {
    run.error =
        "the install process left no result (exit status " + std::to_string(run.process.exitStatus) + ")";
    return run;
  }
  run.ok = result.value("ok", false) && run.process.exitStatus == 0;
  run.error = result.value("error", "");
  run.planSeconds = result.value("planSeconds", 0.0);
  run.downloadSeconds = result.value("downloadSeconds", 0.0);
  run.jobs = result.value("jobs", std::size_t{0});
  run.jobBytes = result.value("jobBytes", std::int64_t{0});
  run.peakResidentKiB = result.value("peakResidentKiB", 0L);
  return run;
}

// The launcher's install as the play button runs it: plan the profile, then fetch (or keep)
// every file of the plan.
int installChild(const std::string& port, const fs::path& caFile, const fs::path& dataDir,
                 const std::string& versionID, const fs::path& resultFile) {
  json result{{"ok", false}};
  auto finish = [&](int code) {
    result["peakResidentKiB"] = peakResidentOf("/proc/self/status");
    std::ofstream(resultFile) << result.dump();
    return code;
  };

  // The settings the fake's settings() gives, rebuilt here because the fake lives in the parent.
  kestro::httpSettings settings;
  for (const auto& host : kestro::fakeHostNames()) settings.connectTo[host + ":443"] = "127.0.0.1:" + port;
  settings.caFile = caFile;
  kestro::httpClient client(settings);
  kestro::planningHost host{client, kestro::dataPaths{dataDir, dataDir / ".minecraft"},
                            kestro::linuxPlatform(), ""};
  kestro::profile benchProfile{"bench", "Bench", versionID, "vanilla", 4};
  std::stop_source stop;
  kestro::jobContext context(stop.get_token());

  auto started = clock_type::now();
  auto plan = kestro::planGame(host, context, benchProfile);
  result["planSeconds"] = secondsSince(started);
  if (!plan) {
    result["error"] = "planGame: " + plan.error().text;
    std::fprintf(stderr, "%s\n", result["error"].get<std::string>().c_str());
    return finish(1);
  }
  std::int64_t bytes = 0;
  for (const auto& job : plan->downloads) bytes += job.file.Size;
  result["jobs"] = plan->downloads.size();
  result["jobBytes"] = bytes;

  started = clock_type::now();
  auto done = kestro::completeDownloads(client, context, plan->downloads);
  result["downloadSeconds"] = secondsSince(started);
  if (!done) {
    result["error"] = "completeDownloads: " + done.error().text;
    std::fprintf(stderr, "%s\n", result["error"].get<std::string>().c_str());
    return finish(1);
  }
  result["ok"] = true;
  return finish(0);
}

// ---------------------------------------------------------------------------------------------
// Floors.

struct curlFloor {
  bool ok = false;
  processRun process;
  std::size_t files = 0;
  std::int64_t bytes = 0;
  requestTally requests;
};

curlFloor runCurl(kestro::httpsFake& fake, const versionSet& set, const fs::path& work,
                  const std::set<std::string>& gameURLs) {
  fs::path into = work / "curl-out";
  fs::create_directories(into);
  fs::path config = work / "curl.conf";
  std::set<std::string> hosts;
  {
    std::ofstream out(config);
    for (const bodyFile* file : set.gameFiles) {
      out << "url = \"" << file->url() << "\"\n";
      out << "output = \"" << (into / file->host / file->path.substr(1)).string() << "\"\n";
      hosts.insert(file->host);
    }
  }
  std::vector<std::string> command{"curl", "--parallel", "--parallel-max", "16", "--parallel-immediate",
                                   "--http1.1", "--no-progress-meter", "--fail", "--create-dirs",
                                   // One retry, as our downloads get one: the fake closes a kept
                                   // connection after a second idle, and a request can race it.
                                   "--retry", "1", "--retry-all-errors", "--retry-delay", "1", "--cacert",
                                   fake.caFile().string()};
  for (const auto& host : hosts) {
    command.push_back("--connect-to");
    command.push_back(host + ":443:127.0.0.1:" + std::to_string(fake.port()));
  }
  command.push_back("--config");
  command.push_back(config.string());

  curlFloor floor;
  std::size_t before = fake.received().size();
  floor.process = runProcess(command);
  floor.requests = tally(fake.received(), before, gameURLs);
  for (const auto& entry : fs::recursive_directory_iterator(into))
    if (entry.is_regular_file()) ++floor.files, floor.bytes += static_cast<std::int64_t>(entry.file_size());
  floor.ok =
      floor.process.exitStatus == 0 && floor.files == set.gameFiles.size() && floor.bytes == set.gameBytes;
  std::error_code ignored;
  fs::remove_all(into, ignored);
  return floor;
}

processRun runSHA1Sum(const versionSet& set) {
  std::vector<std::string> command{"sha1sum", "--"};
  for (const bodyFile* file : set.gameFiles) command.push_back(file->body.string());
  return runProcess(command, true);
}

// ---------------------------------------------------------------------------------------------

std::uint64_t seedFromEnvironment() {
  const char* text = std::getenv("KESTRO_BENCH_SEED");
  if (!text || !*text) return defaultSeed;
  return std::strtoull(text, nullptr, 0);
}

double scaleFromEnvironment() {
  const char* text = std::getenv("KESTRO_BENCH_SCALE");
  if (!text || !*text) return 1.0;
  double scale = std::strtod(text, nullptr);
  if (!(scale > 0) || scale > 1) {
    std::fprintf(stderr, "KESTRO_BENCH_SCALE must be in (0, 1]; using 1\n");
    return 1.0;
  }
  return scale;
}

int runsFromEnvironment() {
  const char* text = std::getenv("KESTRO_BENCH_RUNS");
  if (!text || !*text) return 3;
  long runs = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp(runs, 1L, 20L));
}

struct temporaryFolder {
  fs::path path;
  temporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "kestro-install-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path = pattern;
  }
  ~temporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

std::string fmt(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string mib(long kib) { return fmt("%.1f MiB", static_cast<double>(kib) / 1024.0); }

void row(const std::string& label, const std::string& value, const std::string& note = "") {
  std::printf("  %-44s %-12s %s\n", label.c_str(), value.c_str(), note.c_str());
}

// Median and extremes of the successful rounds' figures.
struct spread {
  double median = 0, low = 0, high = 0;
  std::size_t count = 0;
};

spread spreadOf(std::vector<double> values) {
  spread s;
  s.count = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  s.median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  s.low = values.front();
  s.high = values.back();
  return s;
}

// Earlier runs leave hundreds of megabytes of dirty pages; writing them back while the next run
// is measured would charge that run for it.
double settleSeconds = 0;
void settle() {
  auto started = clock_type::now();
  ::sync();
  settleSeconds += secondsSince(started);
}

struct round {
  curlFloor curl;
  installRun cold, warm;
  processRun sha1sum;
};

int bench() {
  const std::uint64_t seed = seedFromEnvironment();
  const double scale = scaleFromEnvironment();
  const int runs = runsFromEnvironment();
  temporaryFolder work;

  const std::string_view buildType = KESTRO_BENCH_BUILD_TYPE;
  std::printf("Kestro install benchmark (build %s, %u CPUs, seed 0x%llx, scale %.3g, %d rounds)\n",
              buildType.empty() ? "without a build type" : buildType.data(),
              std::thread::hardware_concurrency(), static_cast<unsigned long long>(seed), scale, runs);
  std::fflush(stdout);

  auto started = clock_type::now();
  generatedVersion version = generator(seed, scale, work.path / "bodies").make();
  std::set<std::string> gameURLs;
  for (const auto& file : version.files) gameURLs.insert(file->url());
  for (const versionSet* set : {&version.full, &version.quarter})
    std::printf(
        "  version %-8s %5zu files, %7.1f MB (%zu assets, %zu libraries, client, logging, %zu runtime)\n",
        set->id.c_str(), set->gameFiles.size(), megabytes(set->gameBytes), set->assetCount, set->libraryCount,
        set->runtimeCount);
  std::printf("  generated in %.1f s\n", secondsSince(started));
  std::fflush(stdout);

  kestro::httpsFake fake;
  serveAll(fake, version);
  if (!tuneFakeListener(fake.port()))
    std::printf(
        "  note: the fake's listening socket was not found; expect ~40 ms a small answer and 1 s stalls\n");
  const long overflowsBefore = listenOverflows();

  const versionSet& full = version.full;
  // A failed install ends the rounds; a failed floor is reported and the rounds go on.
  bool failed = false, floorFailed = false;
  auto check = [&](const char* what, const installRun& run) {
    if (run.ok) return;
    failed = true;
    std::fprintf(stderr, "%s failed: %s\n", what, run.error.c_str());
  };

  std::vector<round> rounds;
  for (int r = 0; r < runs && !failed; ++r) {
    round one;
    fs::path data = work.path / ("data-" + std::to_string(r));
    auto curlRun = [&] {
      settle();
      one.curl = runCurl(fake, full, work.path, gameURLs);
      if (!one.curl.ok) {
        floorFailed = true;
        std::fprintf(stderr, "curl floor failed: exit status %d, %zu of %zu files, %lld of %lld bytes\n",
                     one.curl.process.exitStatus, one.curl.files, full.gameFiles.size(),
                     static_cast<long long>(one.curl.bytes), static_cast<long long>(full.gameBytes));
      }
    };
    auto coldRun = [&] {
      settle();
      one.cold = runInstall(fake, data, full.id, work.path / "cold.json", gameURLs);
      check("cold install", one.cold);
    };
    // The two transfers take turns going first, so neither always meets the machine in the
    // state the other left.
    if (r % 2 == 0)
      curlRun(), coldRun();
    else
      coldRun(), curlRun();
    if (one.cold.ok) {
      settle();
      one.warm = runInstall(fake, data, full.id, work.path / "warm.json", gameURLs);
      check("warm install", one.warm);
    }
    settle();
    one.sha1sum = runSHA1Sum(full);
    if (one.sha1sum.exitStatus != 0) {
      floorFailed = true;
      std::fprintf(stderr, "sha1sum failed: exit status %d\n", one.sha1sum.exitStatus);
    }
    std::error_code ignored;
    fs::remove_all(data, ignored);
    std::printf("  round %d: cold %.3f s, curl %.3f s, warm %.3f s, sha1sum %.3f s\n", r + 1,
                one.cold.seconds(), one.curl.process.seconds, one.warm.seconds(), one.sha1sum.seconds);
    std::fflush(stdout);
    rounds.push_back(std::move(one));
  }

  installRun quarter;
  if (!failed) {
    settle();
    quarter = runInstall(fake, work.path / "data-quarter", version.quarter.id, work.path / "quarter.json",
                         gameURLs);
    check("quarter install", quarter);
  }
  const long overflowsAfter = listenOverflows();

  // Figures of the rounds where the measured step succeeded.
  auto gather = [&](auto pick, auto keep) {
    std::vector<double> values;
    for (const auto& one : rounds)
      if (keep(one)) values.push_back(pick(one));
    return spreadOf(std::move(values));
  };
  auto coldOK = [](const round& one) { return one.cold.ok; };
  auto curlOK = [](const round& one) { return one.curl.ok; };
  auto warmOK = [](const round& one) { return one.warm.ok; };
  auto sumOK = [](const round& one) { return one.sha1sum.exitStatus == 0; };
  auto bothColdOK = [](const round& one) { return one.cold.ok && one.curl.ok; };
  auto bothWarmOK = [](const round& one) { return one.warm.ok && one.sha1sum.exitStatus == 0; };

  auto seconds = [](const spread& s) { return s.count ? fmt("%.3f s", s.median) : std::string("failed"); };
  auto range = [](const spread& s, const char* unit) {
    if (s.count < 2) return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "[%.3f-%.3f%s]", s.low, s.high, unit);
    return std::string(text);
  };
  auto rate = [&](const spread& s) {
    return s.count && s.median > 0 ? fmt("%7.1f MB/s  ", megabytes(full.gameBytes) / s.median)
                                   : std::string();
  };
  auto cpu = [](const spread& time, const spread& switches) {
    if (!time.count) return std::string("-");
    return fmt("%.2f s", time.median) + fmt(", %.0f context switches", switches.median);
  };

  spread cold = gather([](const round& o) { return o.cold.seconds(); }, coldOK);
  spread coldPlan = gather([](const round& o) { return o.cold.planSeconds; }, coldOK);
  spread coldDownload = gather([](const round& o) { return o.cold.downloadSeconds; }, coldOK);
  spread coldCPU = gather([](const round& o) { return o.cold.process.cpuSeconds; }, coldOK);
  spread coldSwitches = gather([](const round& o) { return double(o.cold.process.contextSwitches); }, coldOK);
  spread curl = gather([](const round& o) { return o.curl.process.seconds; }, curlOK);
  spread curlCPU = gather([](const round& o) { return o.curl.process.cpuSeconds; }, curlOK);
  spread curlSwitches = gather([](const round& o) { return double(o.curl.process.contextSwitches); }, curlOK);
  spread coldRatio =
      gather([](const round& o) { return o.cold.seconds() / o.curl.process.seconds; }, bothColdOK);
  spread warm = gather([](const round& o) { return o.warm.seconds(); }, warmOK);
  spread warmPlan = gather([](const round& o) { return o.warm.planSeconds; }, warmOK);
  spread warmCheck = gather([](const round& o) { return o.warm.downloadSeconds; }, warmOK);
  spread warmCPU = gather([](const round& o) { return o.warm.process.cpuSeconds; }, warmOK);
  spread warmSwitches = gather([](const round& o) { return double(o.warm.process.contextSwitches); }, warmOK);
  spread sha1sum = gather([](const round& o) { return o.sha1sum.seconds; }, sumOK);
  spread warmRatio = gather([](const round& o) { return o.warm.seconds() / o.sha1sum.seconds; }, bothWarmOK);

  long coldPeak = 0, warmPeak = 0, curlPeak = 0;
  std::size_t warmGameRequests = 0, warmRequests = 0;
  const round* sample = nullptr;  // a successful round for the request counts
  for (const auto& one : rounds) {
    coldPeak = std::max(coldPeak, one.cold.peakResidentKiB);
    warmPeak = std::max(warmPeak, one.warm.peakResidentKiB);
    curlPeak = std::max(curlPeak, one.curl.process.peakResidentKiB);
    warmGameRequests += one.warm.requests.gameFiles;
    warmRequests += one.warm.requests.total;
    if (one.cold.ok && one.curl.ok && !sample) sample = &one;
  }

  std::printf("\n  medians of %zu rounds, [lowest-highest]\n", rounds.size());
  row("game files / bytes (full version)", std::to_string(full.gameFiles.size()),
      fmt("%.1f MB", megabytes(full.gameBytes)));
  for (const auto& one : rounds)
    if (one.cold.ok && (one.cold.jobs != full.gameFiles.size() || one.cold.jobBytes != full.gameBytes)) {
      row("planned downloads (differs from the set!)", std::to_string(one.cold.jobs),
          fmt("%.1f MB", megabytes(one.cold.jobBytes)));
      break;
    }
  row("cold install: planGame + downloads", seconds(cold), rate(cold) + range(cold, " s"));
  row("  planning", seconds(coldPlan), range(coldPlan, " s"));
  row("  downloads", seconds(coldDownload), rate(coldDownload) + range(coldDownload, " s"));
  row("  CPU of the process", cpu(coldCPU, coldSwitches));
  if (sample)
    row("  requests / connections",
        std::to_string(sample->cold.requests.total) + " / " +
            std::to_string(sample->cold.requests.connections),
        std::to_string(sample->cold.requests.gameFiles) + " for game files");
  row("curl floor: --parallel-max 16", seconds(curl), rate(curl) + range(curl, " s"));
  row("  CPU of the process", cpu(curlCPU, curlSwitches));
  if (sample)
    row("  requests / connections", std::to_string(sample->curl.requests.total) + " / " +
                                        std::to_string(sample->curl.requests.connections));
  row("cold / curl", coldRatio.count ? fmt("%.2f", coldRatio.median) : "-",
      "target <= 1.25  " + range(coldRatio, ""));
  row("warm install: everything present", seconds(warm), range(warm, " s"));
  row("  planning", seconds(warmPlan), range(warmPlan, " s"));
  row("  checking files", seconds(warmCheck), range(warmCheck, " s"));
  row("  CPU of the process", cpu(warmCPU, warmSwitches));
  row("  game-file requests in the warm runs", std::to_string(warmGameRequests),
      "(" + std::to_string(warmRequests) + " requests in all)");
  row("sha1sum floor: one process, every file", seconds(sha1sum), range(sha1sum, " s"));
  row("warm / sha1sum", warmRatio.count ? fmt("%.2f", warmRatio.median) : "-",
      "target < 1  " + range(warmRatio, ""));
  row("peak resident memory, cold install", coldPeak ? mib(coldPeak) : "-",
      std::to_string(full.gameFiles.size()) + " files");
  row("peak resident memory, warm install", warmPeak ? mib(warmPeak) : "-",
      std::to_string(full.gameFiles.size()) + " files");
  row("peak resident memory, quarter cold install", quarter.ok ? mib(quarter.peakResidentKiB) : "-",
      std::to_string(version.quarter.gameFiles.size()) + " files" +
          (quarter.ok ? fmt(", %.3f s", quarter.seconds()) : std::string()));
  row("peak resident memory, curl", curlPeak ? mib(curlPeak) : "-");
  if (overflowsBefore >= 0 && overflowsAfter >= 0)
    row("listen-queue overflows during the runs", std::to_string(overflowsAfter - overflowsBefore),
        "(whole system; each one stalls a connection 1 s)");
  row("time spent in sync between steps", fmt("%.1f s", settleSeconds), "(not part of any figure)");
  std::fflush(stdout);
  return failed || floorFailed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 7 && std::string_view(argv[1]) == "--install-child")
      return installChild(argv[2], argv[3], argv[4], argv[5], argv[6]);
    if (argc != 1) {
      std::fprintf(stderr,
                   "usage: %s (no arguments; see the environment variables at the top of the source)\n",
                   argv[0]);
      return 2;
    }
    return bench();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "install benchmark: %s\n", e.what());
    return 1;
  }
}
