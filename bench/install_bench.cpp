// Install benchmark: a generated game version served over HTTPS on loopback by Debian's nginx,
// installed cold and then warm by the launcher itself (its own start-up in a child process, the
// page's "install" action on its API), next to floors on the same files: curl fetching the same
// URLs sixteen at a time, sha1sum reading the same bytes in one process, and sha1sum on every
// core. Prints figures; asserts nothing about timings.
//
// Run (from the source folder):
//   cmake --preset release && cmake --build build/release --target bench-install
// The target first runs bench/setup-install-bench, which installs nginx and perf when missing.
//
// Environment:
//   KESTRO_BENCH_SEED   seed of the generated version (decimal or 0x hexadecimal)
//   KESTRO_BENCH_SCALE  0 < scale <= 1 shrinks file counts and the large files, for quick runs
//   KESTRO_BENCH_RUNS   rounds of cold install, curl, warm install and sha1sum (default 5);
//                       the table gives medians
//   KESTRO_BENCH_LAUNCHER  another build of kestro-launcher-bench to measure (an older one, for
//                       a before-and-after table in one sitting)
//   KESTRO_BENCH_CA     "system" (default: the system CA bundle with the test CA appended, the
//                       size users' launchers read) or "test" (the test CA alone)
//   KESTRO_BENCH_PERF   a folder: round 1's cold and warm installs are recorded there by
//                       `perf record` (cold.data, warm.data)
//
// Every figure of the launcher is its own process's: processor time (user + system) from
// /proc while the job runs, peak resident memory (VmHWM) at the job's end, and the planning
// time from the action to the first game-file request nginx logged. nginx's own processor time
// is shown beside it.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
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
#include <iterator>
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
#include "bench_ca.h"
#include "fakes/test_ca.h"
#include "launcher_api.h"
#include "net/http.h"

extern char** environ;

namespace {

using kestro::bench::call;
using kestro::bench::pageToken;
using kestro::bench::statusKiB;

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

// The type a CDN would give each body; nginx serves every file as stored bytes.
constexpr std::string_view binaryType = "application/octet-stream";
constexpr std::string_view jarType = "application/java-archive";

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
// Serving: Debian's nginx on loopback, so the server's own processor time stays small and the
// figures are the client's.

std::string base64(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += digits[(group >> 18) & 63];
    out += digits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[group & 63] : '=';
  }
  return out;
}

std::string pem(std::string_view label, std::string_view der) {
  std::string text = "-----BEGIN " + std::string(label) + "-----\n";
  std::string encoded = base64(der);
  for (std::size_t i = 0; i < encoded.size(); i += 64) text += encoded.substr(i, 64) + "\n";
  return text + "-----END " + std::string(label) + "-----\n";
}

// Every body and document at <root>/<host>/<path>, the layout the server's configuration names.
// Bodies are hard links to the generated files, so the layout costs no copy.
void layOut(const generatedVersion& v, const fs::path& root) {
  for (const auto& file : v.files) {
    fs::path target = root / file->host / file->path.substr(1);
    fs::create_directories(target.parent_path());
    std::error_code linked;
    fs::create_hard_link(file->body, target, linked);
    if (linked) fs::copy_file(file->body, target, fs::copy_options::overwrite_existing);
  }
  for (const auto& doc : v.documents) {
    fs::path target = root / doc.host / doc.path.substr(1);
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << doc.body;
  }
}

int freeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("cannot find a free loopback port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

bool acceptsConnections(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// User plus system time of a live process, in seconds; 0 once it is gone.
double cpuSecondsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  double ticks = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index)
    if (index >= 14) ticks += std::strtod(field.c_str(), nullptr);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<pid_t> childrenOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

class nginxServer {
 public:
  nginxServer(const fs::path& work, const fs::path& root) : folder_(work / "nginx") {
    fs::create_directories(folder_ / "temporary");
    kestro::testCA authority;
    authority.writeCAFile(folder_ / "test-ca.pem");
    ca_ = kestro::bench::writeBenchCA(folder_ / "test-ca.pem", folder_ / "ca.pem");
    std::ofstream(folder_ / "server.pem") << pem("CERTIFICATE", authority.serverCertificateDER());
    std::ofstream(folder_ / "server.key") << pem("EC PRIVATE KEY", authority.serverKeyDER());
    fs::permissions(folder_ / "server.key", fs::perms::owner_read | fs::perms::owner_write);
    accessLog_ = folder_ / "access.log";
    port_ = freeLoopbackPort();

    const std::string dir = folder_.string();
    std::ofstream conf(folder_ / "nginx.conf");
    // One worker: the server's share of the two cores stays small and shows in its own figure.
    conf << "daemon off;\nmaster_process on;\nworker_processes 1;\n"
         << (geteuid() == 0 ? "user root;\n" : "") << "pid " << dir << "/nginx.pid;\n"
         << "error_log " << dir << "/error.log warn;\n"
         << "events { worker_connections 1024; }\n"
         << "http {\n"
         << "  log_format bench '$msec $request_time $status $body_bytes_sent $connection "
            "$ssl_session_reused $host $request_uri';\n"
         << "  access_log " << accessLog_.string() << " bench;\n"
         << "  default_type application/octet-stream;\n"
         << "  types { }\n"
         << "  sendfile on;\n  tcp_nodelay on;\n"
         << "  keepalive_requests 1000000;\n  keepalive_timeout 120s;\n"
         << "  client_body_temp_path " << dir << "/temporary/body;\n"
         << "  proxy_temp_path " << dir << "/temporary/proxy;\n"
         << "  fastcgi_temp_path " << dir << "/temporary/fastcgi;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << port_ << " ssl backlog=4096;\n"
         << "    ssl_certificate " << dir << "/server.pem;\n"
         << "    ssl_certificate_key " << dir << "/server.key;\n"
         << "    ssl_session_cache shared:bench:4m;\n"
         << "    root " << root.string() << "/$host;\n"
         << "    location / { }\n"
         << "  }\n"
         << "}\n";
    conf.close();

    std::string program = fs::exists("/usr/sbin/nginx") ? "/usr/sbin/nginx" : "nginx";
    std::vector<std::string> arguments{
        program, "-p", dir + "/", "-e", dir + "/error.log", "-c", dir + "/nginx.conf"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int spawned = posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawned != 0)
      throw std::runtime_error("cannot start nginx (" + std::string(std::strerror(spawned)) +
                               "); bench/setup-install-bench installs it");
    for (int tries = 0; tries < 200 && !acceptsConnections(port_); ++tries) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        throw std::runtime_error("nginx ended at once; see " + dir + "/error.log");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!acceptsConnections(port_))
      throw std::runtime_error("nginx does not listen; see " + dir + "/error.log");
  }

  ~nginxServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  nginxServer(const nginxServer&) = delete;
  nginxServer& operator=(const nginxServer&) = delete;

  int port() const { return port_; }
  const fs::path& caFile() const { return ca_.file; }
  const std::string& caDescription() const { return ca_.description; }
  const fs::path& accessLog() const { return accessLog_; }
  std::uintmax_t logSize() const {
    std::error_code ignored;
    auto size = fs::file_size(accessLog_, ignored);
    return ignored ? 0 : size;
  }
  // The master's and its workers' processor time so far.
  double cpuSeconds() const {
    double total = cpuSecondsOf(pid_);
    for (pid_t worker : childrenOf(pid_)) total += cpuSecondsOf(worker);
    return total;
  }

 private:
  fs::path folder_;
  kestro::bench::benchCA ca_;
  fs::path accessLog_;
  int port_ = 0;
  pid_t pid_ = 0;
};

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

// What the server logged between two moments.
struct requestTally {
  std::size_t total = 0;
  std::size_t gameFiles = 0;
  std::size_t connections = 0;
  std::size_t resumedConnections = 0;  // whose TLS session was resumed
  double firstGameFileStart = 0;       // Unix time the first game-file request began; 0 when none
  struct document {
    double start = 0, end = 0;  // Unix times
    std::string url;
  };
  std::vector<document> documents;  // the requests that were not for game files, in log order
};

requestTally tally(const nginxServer& server, std::uintmax_t from, const std::set<std::string>& gameURLs) {
  // nginx writes a line when it has sent an answer; the client may have read the answer a
  // moment before.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ifstream in(server.accessLog());
  in.seekg(static_cast<std::streamoff>(from));
  requestTally t;
  std::set<long> connections, resumed;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    double end = 0, took = 0;
    int status = 0;
    long long bytes = 0;
    long connection = 0;
    std::string reused, host, target;
    if (!(words >> end >> took >> status >> bytes >> connection >> reused >> host >> target)) continue;
    ++t.total;
    connections.insert(connection);
    if (reused == "r") resumed.insert(connection);
    if (gameURLs.contains("https://" + host + target)) {
      ++t.gameFiles;
      double start = end - took;
      if (t.firstGameFileStart == 0 || start < t.firstGameFileStart) t.firstGameFileStart = start;
    } else {
      t.documents.push_back({end - took, end, host + target});
    }
  }
  t.connections = connections.size();
  t.resumedConnections = resumed.size();
  return t;
}

double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------------------------
// Child processes.

struct processRun {
  int exitStatus = -1;  // the exit code, or -1 when the process did not exit normally
  double seconds = 0;
  long peakResidentKiB = 0;
  double cpuSeconds = 0;     // user + system, with the children it waited for
  long contextSwitches = 0;  // voluntary + involuntary
};

// A field of /proc/<pid>/status in KiB (VmHWM: peak, VmRSS: now); 0 once the process is gone.

// Waits for a spawned child, sampling its peak memory from /proc while it runs: the rusage of
// a spawned child is no use for that, because Linux carries the parent's own peak into a
// child's ru_maxrss across exec.
processRun awaitProcess(pid_t pid, clock_type::time_point started) {
  processRun run;
  // A pidfd wakes the wait the moment the child ends, so sampling costs no accuracy of its time.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  int waitStatus = 0;
  rusage usage{};
  for (;;) {
    run.peakResidentKiB = std::max(run.peakResidentKiB, statusKiB(pid, "VmHWM:"));
    if (pidfd >= 0) {
      pollfd ended{pidfd, POLLIN, 0};
      poll(&ended, 1, 5);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_t waited = wait4(pid, &waitStatus, WNOHANG, &usage);
    if (waited == pid) break;
    if (waited < 0 && errno != EINTR) {
      std::fprintf(stderr, "wait for %d: %s\n", static_cast<int>(pid), std::strerror(errno));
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

pid_t spawnProcess(const std::vector<std::string>& arguments, bool quietOutput, int outputPipe = -1,
                   int unusedEnd = -1) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quietOutput) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (outputPipe >= 0) posix_spawn_file_actions_adddup2(&actions, outputPipe, STDOUT_FILENO);
  if (unusedEnd >= 0) posix_spawn_file_actions_addclose(&actions, unusedEnd);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
    return 0;
  }
  return pid;
}

// Runs a program to its end.
processRun runProcess(const std::vector<std::string>& arguments, bool quietOutput = false) {
  auto started = clock_type::now();
  pid_t pid = spawnProcess(arguments, quietOutput);
  if (pid == 0) return {};
  return awaitProcess(pid, started);
}

// ---------------------------------------------------------------------------------------------
// The launcher: kestro-launcher-bench (launcher_on_loopback.cpp), the same start-up as the real
// program with its one HTTP client sent to the nginx. The installed program has no way to take
// these settings.

// One install of a profile by a launcher process of its own, started for it: the page's
// "install" action on the launcher's API, then its status polled until the job ends.
struct launcherRun {
  bool ok = false;
  std::string error;
  double startSeconds = 0;      // from spawning to the URL on standard output
  long idleKiB = 0;             // resident memory once serving, before the install
  double seconds = 0;           // from the action to the job's end
  double planSeconds = -1;      // from the action to the first game-file request
  double postedAt = 0;          // Unix time of the action
  double cpuSeconds = 0;        // the launcher's user + system time during the install
  long peakKiB = 0;             // the launcher's peak resident memory at the job's end
  double serverCPUSeconds = 0;  // nginx's during the install
  processRun process;           // the whole process, start to quit
  requestTally requests;
};

launcherRun runLauncher(const nginxServer& server, const fs::path& dataDir, const std::string& profileID,
                        const std::set<std::string>& gameURLs, const fs::path& perfData = {}) {
  launcherRun run;
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
  auto started = clock_type::now();
  const char* other = std::getenv("KESTRO_BENCH_LAUNCHER");
  pid_t pid =
      spawnProcess({other && *other ? other : KESTRO_LAUNCHER_BENCH, std::to_string(server.port()),
                    server.caFile().string(), "--no-browser", "--port", "0", "--data-dir", dataDir.string()},
                   false, ends[1], ends[0]);
  close(ends[1]);
  std::FILE* output = fdopen(ends[0], "r");
  if (pid == 0 || !output) {
    if (output) std::fclose(output);
    run.error = "cannot start the launcher";
    return run;
  }
  char line[512] = {};
  if (!std::fgets(line, sizeof line, output)) {
    std::fclose(output);
    run.process = awaitProcess(pid, started);
    run.error = "the launcher printed no URL";
    return run;
  }
  run.startSeconds = secondsSince(started);
  std::string baseURL = line;
  while (!baseURL.empty() && (baseURL.back() == '\n' || baseURL.back() == '\r')) baseURL.pop_back();

  kestro::httpClient client;
  const std::string token = pageToken(client, baseURL);
  run.idleKiB = statusKiB(pid, "VmRSS:");

  pid_t perf = 0;
  if (!perfData.empty()) {
    perf = spawnProcess({"perf", "record", "-F", "999", "--call-graph", "dwarf,16384", "-o",
                         perfData.string(), "-p", std::to_string(pid)},
                        true);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // perf attaches to every thread
  }

  std::uintmax_t logFrom = server.logSize();
  double serverBefore = server.cpuSeconds();
  double cpuBefore = cpuSecondsOf(pid);
  double postedAt = run.postedAt = unixNow();
  auto posted = clock_type::now();
  auto reply = token.empty()
                   ? kestro::result<kestro::httpResponse>(std::unexpected(kestro::makeError("no token")))
                   : call(client, "POST", baseURL + "/api/action", token,
                          json{{"action", "install"}, {"id", profileID}}.dump());
  std::string phase, detail;
  if (reply && reply->status == 200) {
    // The page polls every 1.25 s; the benchmark asks far more often so the end is seen within
    // a few milliseconds. Each answer costs the launcher well under a millisecond.
    for (;;) {
      auto status = call(client, "GET", baseURL + "/api/status", token);
      if (status && status->status == 200) {
        auto view = json::parse(status->body, nullptr, false);
        if (view.is_object() && view.contains("job")) {
          phase = view["job"].value("phase", "");
          detail = view["job"].value("detail", "");
        }
      }
      if (phase == "ready" || phase == "error" || phase == "crash") break;
      if (secondsSince(posted) > 600) {
        detail = "no end after 600 s";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.seconds = secondsSince(posted);
    run.cpuSeconds = cpuSecondsOf(pid) - cpuBefore;
    run.serverCPUSeconds = server.cpuSeconds() - serverBefore;
    run.peakKiB = statusKiB(pid, "VmHWM:");
  }
  if (perf > 0) {
    kill(perf, SIGINT);
    int status = 0;
    waitpid(perf, &status, 0);
  }
  run.requests = tally(server, logFrom, gameURLs);
  if (run.requests.firstGameFileStart > 0) run.planSeconds = run.requests.firstGameFileStart - postedAt;

  if (!token.empty())
    (void)call(client, "POST", baseURL + "/api/action", token, R"({"action":"quit"})");
  else
    kill(pid, SIGTERM);
  run.process = awaitProcess(pid, started);
  std::fclose(output);

  run.ok = reply && reply->status == 200 && phase == "ready";
  if (!run.ok)
    run.error = !reply ? reply.error().text
                       : "reply " + std::to_string(reply->status) + " " + reply->body + ", phase \"" + phase +
                             "\": " + detail;
  return run;
}

// ---------------------------------------------------------------------------------------------
// Floors.

struct curlFloor {
  bool ok = false;
  processRun process;
  std::size_t files = 0;
  std::int64_t bytes = 0;
  double serverCPUSeconds = 0;
  requestTally requests;
};

curlFloor runCurl(const nginxServer& server, const versionSet& set, const fs::path& work,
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
  std::vector<std::string> command{"curl",
                                   "--parallel",
                                   "--parallel-max",
                                   "16",
                                   "--parallel-immediate",
                                   "--http1.1",
                                   "--no-progress-meter",
                                   "--fail",
                                   "--create-dirs",
                                   "--retry",
                                   "1",
                                   "--retry-all-errors",
                                   "--retry-delay",
                                   "1",
                                   "--cacert",
                                   server.caFile().string()};
  for (const auto& host : hosts) {
    command.push_back("--connect-to");
    command.push_back(host + ":443:127.0.0.1:" + std::to_string(server.port()));
  }
  command.push_back("--config");
  command.push_back(config.string());

  curlFloor floor;
  std::uintmax_t logFrom = server.logSize();
  double serverBefore = server.cpuSeconds();
  floor.process = runProcess(command);
  floor.serverCPUSeconds = server.cpuSeconds() - serverBefore;
  floor.requests = tally(server, logFrom, gameURLs);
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

// sha1sum on every core: the files split into one list per core with about the same bytes each
// (largest first, each to the lightest list), one sha1sum per list, all at once. Wall time runs
// until the last ends; processor time and peak memory are summed over them.
processRun runParallelSHA1Sum(const versionSet& set) {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<const bodyFile*> files = set.gameFiles;
  std::sort(files.begin(), files.end(),
            [](const bodyFile* a, const bodyFile* b) { return a->size > b->size; });
  std::vector<std::vector<std::string>> commands(cores, std::vector<std::string>{"sha1sum", "--"});
  std::vector<std::int64_t> load(cores, 0);
  for (const bodyFile* file : files) {
    auto lightest = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    commands[lightest].push_back(file->body.string());
    load[lightest] += file->size;
  }
  auto started = clock_type::now();
  std::vector<pid_t> children;
  for (const auto& command : commands)
    if (pid_t pid = spawnProcess(command, true)) children.push_back(pid);
  processRun all;
  all.exitStatus = children.size() == commands.size() ? 0 : -1;
  for (pid_t pid : children) {
    processRun one = awaitProcess(pid, started);
    all.seconds = std::max(all.seconds, one.seconds);
    all.cpuSeconds += one.cpuSeconds;
    all.peakResidentKiB += one.peakResidentKiB;
    all.contextSwitches += one.contextSwitches;
    if (one.exitStatus != 0) all.exitStatus = one.exitStatus;
  }
  return all;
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
  if (!text || !*text) return 5;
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

double kibToMB(long kib) { return static_cast<double>(kib) * 1024.0 / 1e6; }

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
  launcherRun cold, warm;
  processRun sha1sum, sha1sumAll;
};

int bench() {
  const std::uint64_t seed = seedFromEnvironment();
  const double scale = scaleFromEnvironment();
  const int runs = runsFromEnvironment();
  const char* perfFolder = std::getenv("KESTRO_BENCH_PERF");
  temporaryFolder work;

  const std::string_view buildType = KESTRO_BENCH_BUILD_TYPE;
  std::printf("Kestro install benchmark (build %s, %u CPUs, seed 0x%llx, scale %.3g, %d rounds)\n",
              buildType.empty() ? "without a build type" : buildType.data(),
              std::thread::hardware_concurrency(), static_cast<unsigned long long>(seed), scale, runs);
  const char* other = std::getenv("KESTRO_BENCH_LAUNCHER");
  std::printf("  launcher: %s\n", other && *other ? other : KESTRO_LAUNCHER_BENCH);
  std::printf("  load average at the start: %s\n", loadAverage().c_str());
  std::fflush(stdout);

  auto started = clock_type::now();
  generatedVersion version = generator(seed, scale, work.path / "bodies").make();
  layOut(version, work.path / "served");
  std::set<std::string> gameURLs;
  for (const auto& file : version.files) gameURLs.insert(file->url());
  const versionSet& full = version.full;
  std::printf(
      "  version %-8s %5zu files, %7.1f MB (%zu assets, %zu libraries, client, logging, %zu runtime)\n",
      full.id.c_str(), full.gameFiles.size(), megabytes(full.gameBytes), full.assetCount, full.libraryCount,
      full.runtimeCount);
  std::printf("  generated in %.1f s\n", secondsSince(started));
  std::fflush(stdout);

  nginxServer server(work.path, work.path / "served");
  std::printf("  CA file: %s\n", server.caDescription().c_str());
  std::fflush(stdout);
  const long overflowsBefore = listenOverflows();

  // A failed install ends the rounds; a failed floor is reported and the rounds go on.
  bool failed = false, floorFailed = false;
  auto check = [&](const char* what, const launcherRun& run) {
    if (run.ok) return;
    failed = true;
    std::fprintf(stderr, "%s failed: %s\n", what, run.error.c_str());
  };

  std::vector<round> rounds;
  for (int r = 0; r < runs && !failed; ++r) {
    round one;
    fs::path data = work.path / ("data-" + std::to_string(r));
    fs::path perfCold, perfWarm;
    if (perfFolder && *perfFolder && r == 0) {
      fs::create_directories(perfFolder);
      perfCold = fs::path(perfFolder) / "cold.data";
      perfWarm = fs::path(perfFolder) / "warm.data";
    }
    auto curlRun = [&] {
      settle();
      one.curl = runCurl(server, full, work.path, gameURLs);
      if (!one.curl.ok) {
        floorFailed = true;
        std::fprintf(stderr, "curl floor failed: exit status %d, %zu of %zu files, %lld of %lld bytes\n",
                     one.curl.process.exitStatus, one.curl.files, full.gameFiles.size(),
                     static_cast<long long>(one.curl.bytes), static_cast<long long>(full.gameBytes));
      }
    };
    auto coldRun = [&] {
      settle();
      one.cold = runLauncher(server, data, "vanilla", gameURLs, perfCold);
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
      one.warm = runLauncher(server, data, "vanilla", gameURLs, perfWarm);
      check("warm install", one.warm);
    }
    settle();
    one.sha1sum = runSHA1Sum(full);
    one.sha1sumAll = runParallelSHA1Sum(full);
    for (const processRun* floor : {&one.sha1sum, &one.sha1sumAll})
      if (floor->exitStatus != 0) {
        floorFailed = true;
        std::fprintf(stderr, "sha1sum failed: exit status %d\n", floor->exitStatus);
      }
    std::error_code ignored;
    fs::remove_all(data, ignored);
    std::printf(
        "  round %d: cold %.3f s (%.2f s CPU), curl %.3f s (%.2f s CPU), warm %.3f s (%.2f s CPU), "
        "sha1sum %.3f s, on all cores %.3f s; load %s\n",
        r + 1, one.cold.seconds, one.cold.cpuSeconds, one.curl.process.seconds, one.curl.process.cpuSeconds,
        one.warm.seconds, one.warm.cpuSeconds, one.sha1sum.seconds, one.sha1sumAll.seconds,
        loadAverage().c_str());
    // Where the planning went: each document the job fetched before its first game file, from
    // the action's moment on.
    if (r == 0 && one.cold.ok) {
      std::printf("    planning of round 1's cold install, from the action (s):");
      for (const auto& doc : one.cold.requests.documents)
        std::printf(" [%.3f-%.3f %s]", doc.start - one.cold.postedAt, doc.end - one.cold.postedAt,
                    doc.url.substr(doc.url.rfind('/') + 1).c_str());
      std::printf(" first game file %.3f\n", one.cold.planSeconds);
    }
    std::fflush(stdout);
    rounds.push_back(std::move(one));
  }
  const long overflowsAfter = listenOverflows();

  auto gather = [&](auto pick, auto keep) {
    std::vector<double> values;
    for (const auto& one : rounds)
      if (keep(one)) values.push_back(pick(one));
    return spreadOf(std::move(values));
  };
  auto coldOK = [](const round& o) { return o.cold.ok; };
  auto warmOK = [](const round& o) { return o.warm.ok; };
  auto curlOK = [](const round& o) { return o.curl.ok; };
  auto sumOK = [](const round& o) { return o.sha1sum.exitStatus == 0; };
  auto sumAllOK = [](const round& o) { return o.sha1sumAll.exitStatus == 0; };

  struct tableRow {
    std::string name;
    spread wall, cpu, peak, plan, server;
    std::string requests;
  };
  auto sample = [&](auto keep) -> const round* {
    for (const auto& one : rounds)
      if (keep(one)) return &one;
    return nullptr;
  };
  std::vector<tableRow> table;
  {
    tableRow cold{"launcher, cold install (API)",
                  gather([](const round& o) { return o.cold.seconds; }, coldOK),
                  gather([](const round& o) { return o.cold.cpuSeconds; }, coldOK),
                  gather([](const round& o) { return kibToMB(o.cold.peakKiB); }, coldOK),
                  gather([](const round& o) { return o.cold.planSeconds; },
                         [](const round& o) { return o.cold.ok && o.cold.planSeconds >= 0; }),
                  gather([](const round& o) { return o.cold.serverCPUSeconds; }, coldOK),
                  ""};
    if (const round* s = sample(coldOK))
      cold.requests = std::to_string(s->cold.requests.gameFiles) + " / " +
                      std::to_string(s->cold.requests.total) + " / " +
                      std::to_string(s->cold.requests.connections) + " (" +
                      std::to_string(s->cold.requests.resumedConnections) + " resumed)";
    table.push_back(cold);
    tableRow warm{"launcher, warm install (API)",
                  gather([](const round& o) { return o.warm.seconds; }, warmOK),
                  gather([](const round& o) { return o.warm.cpuSeconds; }, warmOK),
                  gather([](const round& o) { return kibToMB(o.warm.peakKiB); }, warmOK),
                  gather([](const round& o) { return o.warm.planSeconds; },
                         [](const round& o) { return o.warm.ok && o.warm.planSeconds >= 0; }),
                  gather([](const round& o) { return o.warm.serverCPUSeconds; }, warmOK),
                  ""};
    if (const round* s = sample(warmOK))
      warm.requests = std::to_string(s->warm.requests.gameFiles) + " / " +
                      std::to_string(s->warm.requests.total) + " / " +
                      std::to_string(s->warm.requests.connections) + " (" +
                      std::to_string(s->warm.requests.resumedConnections) + " resumed)";
    table.push_back(warm);
    tableRow curl{"curl --parallel --parallel-max 16",
                  gather([](const round& o) { return o.curl.process.seconds; }, curlOK),
                  gather([](const round& o) { return o.curl.process.cpuSeconds; }, curlOK),
                  gather([](const round& o) { return kibToMB(o.curl.process.peakResidentKiB); }, curlOK),
                  {},
                  gather([](const round& o) { return o.curl.serverCPUSeconds; }, curlOK),
                  ""};
    if (const round* s = sample(curlOK))
      curl.requests = std::to_string(s->curl.requests.gameFiles) + " / " +
                      std::to_string(s->curl.requests.total) + " / " +
                      std::to_string(s->curl.requests.connections) + " (" +
                      std::to_string(s->curl.requests.resumedConnections) + " resumed)";
    table.push_back(curl);
    table.push_back(tableRow{"sha1sum, one process",
                             gather([](const round& o) { return o.sha1sum.seconds; }, sumOK),
                             gather([](const round& o) { return o.sha1sum.cpuSeconds; }, sumOK),
                             gather([](const round& o) { return kibToMB(o.sha1sum.peakResidentKiB); }, sumOK),
                             {},
                             {},
                             ""});
    table.push_back(
        tableRow{"sha1sum on all cores (one per core)",
                 gather([](const round& o) { return o.sha1sumAll.seconds; }, sumAllOK),
                 gather([](const round& o) { return o.sha1sumAll.cpuSeconds; }, sumAllOK),
                 gather([](const round& o) { return kibToMB(o.sha1sumAll.peakResidentKiB); }, sumAllOK),
                 {},
                 {},
                 ""});
  }

  auto cell = [](const spread& s, const char* format) {
    return s.count ? fmt(format, s.median) : std::string("-");
  };
  std::printf("\n  medians of %zu rounds; %zu game files, %.1f MB\n\n", rounds.size(), full.gameFiles.size(),
              megabytes(full.gameBytes));
  std::printf(
      "| run | wall s | CPU s | peak RSS MB | planning s | nginx CPU s | game files / requests / connections "
      "|\n");
  std::printf("|---|---:|---:|---:|---:|---:|---|\n");
  for (const auto& r : table)
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", r.name.c_str(), cell(r.wall, "%.3f").c_str(),
                cell(r.cpu, "%.2f").c_str(), cell(r.peak, "%.1f").c_str(), cell(r.plan, "%.3f").c_str(),
                cell(r.server, "%.2f").c_str(), r.requests.empty() ? "-" : r.requests.c_str());

  auto ratio = [&](auto pick, auto keep) { return gather(pick, keep); };
  auto bothCold = [](const round& o) { return o.cold.ok && o.curl.ok && o.sha1sum.exitStatus == 0; };
  auto bothWarm = [](const round& o) { return o.warm.ok && o.sha1sumAll.exitStatus == 0; };
  spread coldWall = ratio([](const round& o) { return o.cold.seconds / o.curl.process.seconds; }, bothCold);
  spread coldCPU = ratio(
      [](const round& o) { return o.cold.cpuSeconds / (o.curl.process.cpuSeconds + o.sha1sum.cpuSeconds); },
      bothCold);
  spread coldCPUCurl =
      ratio([](const round& o) { return o.cold.cpuSeconds / o.curl.process.cpuSeconds; }, bothCold);
  spread warmWall = ratio([](const round& o) { return o.warm.seconds / o.sha1sumAll.seconds; }, bothWarm);
  spread warmOne = ratio([](const round& o) { return o.warm.seconds / o.sha1sum.seconds; },
                         [](const round& o) { return o.warm.ok && o.sha1sum.exitStatus == 0; });
  auto ranged = [](const spread& s) {
    if (!s.count) return std::string("-");
    return fmt("%.2f", s.median) + fmt(" [%.2f", s.low) + fmt("-%.2f]", s.high);
  };
  spread idle = gather([](const round& o) { return kibToMB(o.cold.idleKiB); }, coldOK);
  spread start = gather([](const round& o) { return o.cold.startSeconds * 1000; }, coldOK);
  spread whole = gather([](const round& o) { return o.cold.process.cpuSeconds; }, coldOK);

  // On two cores the launcher and curl share the same two, so the wall goal is looser there.
  const bool fewCores = std::thread::hardware_concurrency() < 8;
  std::printf("\n  goals (median [lowest-highest] of the rounds' own ratios)\n");
  std::printf("  cold wall / curl wall                        %-22s target <= %s\n", ranged(coldWall).c_str(),
              fewCores ? "0.80 (fewer than 8 cores)" : "0.40");
  std::printf("  cold CPU / curl CPU                          %-22s target <= 1.00\n",
              ranged(coldCPUCurl).c_str());
  std::printf("  cold CPU / (curl CPU + sha1sum CPU)          %-22s\n", ranged(coldCPU).c_str());
  std::printf("  warm wall / sha1sum on all cores             %-22s target <= 0.90\n",
              ranged(warmWall).c_str());
  std::printf("  warm wall / sha1sum, one process             %-22s\n", ranged(warmOne).c_str());
  std::printf("  cold peak RSS                                %-22s target <= 32 MB\n",
              table[0].peak.count ? fmt("%.1f MB", table[0].peak.median).c_str() : "-");
  std::printf("  launcher idle RSS / time to serving          %s / %s\n",
              idle.count ? fmt("%.1f MB", idle.median).c_str() : "-",
              start.count ? fmt("%.0f ms", start.median).c_str() : "-");
  std::printf("  launcher CPU, whole process of a cold install %s\n",
              whole.count ? fmt("%.2f s", whole.median).c_str() : "-");
  if (overflowsBefore >= 0 && overflowsAfter >= 0)
    std::printf("  listen-queue overflows during the runs       %ld (whole system)\n",
                overflowsAfter - overflowsBefore);
  std::printf("  time spent in sync between steps             %.1f s (not part of any figure)\n",
              settleSeconds);
  std::printf("  load average at the end: %s\n", loadAverage().c_str());
  if (perfFolder && *perfFolder)
    std::printf("  profiles of round 1: %s/cold.data and warm.data (perf report -i ...)\n", perfFolder);
  std::fflush(stdout);
  return failed || floorFailed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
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
