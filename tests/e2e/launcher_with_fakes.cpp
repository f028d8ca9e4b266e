// The launcher for the browser tests that need the outside services: the same start-up as the
// real program (kestro::run with the same options), with its one HTTP client sent to the HTTPS
// fake that runs in this process. It exists only in test builds; the program players run has
// no way to take these settings.
//
// The fake serves release 1.21.11 and its Java runtime. The client jar is held back until a
// line "release" arrives on standard input, so a test can look at the page while the download
// is under way and then let the install finish. It also serves a small Modrinth catalog of
// Fabric mods for 1.21.11 (serveModrinthCatalog), and plays Modrinth for the managed mods and
// resource packs: Sodium 0.5.0 for 1.20.1, with 0.6.0 released once a line "sodium-update"
// arrives, a resource pack for 1.21.11, and a second one whose file never arrives while the
// process lives, so a test can cancel its download (a line "held: slow-pack.zip" on standard
// output says the download has begun). Two more mods for 1.20.1 get newer releases when a line
// "mod-updates-release" arrives (serveModsToUpdate).
//
// Until the client jar is released, the asset objects of 1.21.11 arrive slowly, a round of the
// download's workers at a time, so that the page has a speed and a time left to show.
//
// And Forge: releases 1.20.1 and 1.8.9 with the stand-in game as their client jar and Linux
// runtimes whose java starts the build machine's JVM, Forge 47.4.10 for 1.20.1 (a modern
// installer around the stand-in installer) and 11.15.1.2318 for 1.8.9 (a legacy installer under
// its long name), so that both generations install and play through this program.
//
// And what the official launcher's profile of the built-in Fabric profile needs: Fabric's loader
// list and profile document for 1.21.11, and stand-ins for the files of its performance set.
//
// And the Microsoft sign-in, whose device code waits for the player for as long as a test looks:
// the fake plays the identity, Xbox and Minecraft services, and the program plays the player's
// browser for the launcher (BROWSER names this program with --play-browser): it presses the sign-in page's
// accept button and follows it back to the launcher's loopback listener. A line "player <id> <name> <face
// RRGGBBAA> <hat RRGGBBAA>" on standard input makes that player the one who signs in next, with a skin of
// those colours on the texture host ("none" for the face: a web page where the skin should be).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "base/carried_files.h"
#include "base/digest.h"
#include "base/text.h"
#include "base/zip_archive.h"
#include "fakes/fake_forge.h"
#include "fakes/fake_game.h"
#include "fakes/fake_microsoft.h"
#include "fakes/fake_modrinth.h"
#include "fakes/https_fake.h"
#include "fakes/png_image.h"
#include "fakes/test_ca.h"
#include "net/hosts.h"

namespace {

struct gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;

  void wait() {
    std::unique_lock lock(mutex);
    opened.wait(lock, [&] { return open; });
  }
  void waitAtMost(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    opened.wait_for(lock, delay, [&] { return open; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
};

// The files held back until the process ends.
gate& heldFiles() {
  static gate held;
  return held;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sodium's releases for 1.20.1 and a resource pack for 1.21.11. Returns what releases Sodium
// 0.6.0.
std::function<void()> serveManagedModsAndPacks(kestro::httpsFake& fake) {
  using namespace kestro;
  auto modrinth = std::make_shared<modrinthFake>(fake);
  auto sodium = [](const std::string& id, const std::string& number) {
    fakeModVersion v;
    v.id = id;
    v.projectID = "AANobbMI";
    v.number = number;
    v.games = {"1.20.1"};
    v.files = {
        {"sodium-fabric-" + number + "+mc1.20.1.jar", fabricJar("sodium", "Sodium", number), true, ""}};
    return v;
  };
  modrinth->project("AANobbMI", "mod", "required", "sodium");
  modrinth->version(sodium("SoDi0050", "0.5.0"));

  fakeModVersion pack;
  pack.id = "PaCkV001";
  pack.projectID = "PaCk0001";
  pack.number = "1.0";
  pack.games = {"1.21.11"};
  pack.loaders = {"minecraft"};
  std::vector<zipEntry> entries{{"pack.mcmeta", R"({"pack":{"pack_format":75,"description":"테스트"}})"},
                                {"assets/minecraft/textures/block/stone.png", "stone"}};
  pack.files = {{"test-pack.zip", *writeZip(entries), true, ""}};
  modrinth->project("PaCk0001", "resourcepack", "required");
  modrinth->version(pack);

  fakeModVersion slow = pack;
  slow.id = "SLoWPV01";
  slow.projectID = "SLoWPaCK";
  slow.files = {{"slow-pack.zip", *writeZip(entries), true, ""}};
  modrinth->project("SLoWPaCK", "resourcepack", "required");
  modrinth->version(slow);
  fake.route(std::string(modrinthHosts::cdn), modrinthFake::cdnPath(slow.projectID, slow.id, "slow-pack.zip"),
             [](const fakeRequest&) {
               // Tells the test that the launcher is downloading it now.
               std::printf("held: slow-pack.zip\n");
               std::fflush(stdout);
               heldFiles().wait();
               return fakeResponse{404, "", {}};
             });

  return [modrinth, sodium] { modrinth->newestVersion(sodium("SoDi0060", "0.6.0")); };
}

// A few Fabric mods for 1.21.11 on Modrinth. Trail Maps requires Trail Core, which requires
// Trail Base (two levels), and Sodium, which the client runtime of 1.21.11 carries; Server
// Tools is for servers only. The search answers the hits whose title holds the query, in any
// letter case, and nothing for resource packs.
std::unique_ptr<kestro::modrinthFake> serveModrinthCatalog(kestro::httpsFake& fake) {
  using namespace kestro;
  auto modrinth = std::make_unique<modrinthFake>(fake);
  struct published {
    std::string project, version, id, title, description, author, clientSide;
    std::int64_t downloads;
    std::vector<versionDependency> needs;
  };
  const std::vector<published> mods{
      {"TRAILMAP",
       "TRAILMV1",
       "trailmaps",
       "Trail Maps",
       "지나온 길을 지도에 남겨요.",
       "kestro-test",
       "required",
       1234567,
       {{"TRA1LC0R", "", "required"}, {"AANobbMI", "", "required"}, {"OPT10NAL", "", "optional"}}},
      {"TRA1LC0R",
       "TRAILCV1",
       "trailcore",
       "Trail Core",
       "Trail 모드들의 공통 코드",
       "kestro-test",
       "required",
       45678,
       {{"TRA1LBA5", "", "required"}}},
      {"TRA1LBA5",
       "TRAILBV1",
       "trailbase",
       "Trail Base",
       "가장 아래의 라이브러리",
       "kestro-test",
       "required",
       9012,
       {}},
      {"SERVERON",
       "SERVERV1",
       "servertools",
       "Server Tools",
       "서버 전용 도구",
       "someone",
       "unsupported",
       345,
       {}},
  };
  auto hits = std::make_shared<std::vector<modProject>>();
  for (const auto& mod : mods) {
    modrinth->project(mod.project, "mod", mod.clientSide);
    fakeModVersion version;
    version.id = mod.version;
    version.projectID = mod.project;
    version.name = mod.title + " 1.0.0";
    version.games = {"1.21.11"};
    version.files = {{mod.id + "-1.0.0+mc1.21.11.jar", fabricJar(mod.id, mod.title, "1.0.0"), true, ""}};
    version.dependencies = mod.needs;
    modrinth->version(version);
    hits->push_back(modProject{mod.project, mod.title, mod.description, mod.author, mod.downloads});
  }
  // The one icon of the catalog, shown by the mods list once the player asked for the sources; a
  // browser test that does so answers it itself, since the page loads it from Modrinth's CDN.
  modrinth->projectIcon("TRAILMAP", "https://" + std::string(hosts::modrinthCDN) + "/data/TRAILMAP/icon.png");
  fake.route(std::string(hosts::modrinthAPI), "/v2/search", [hits](const fakeRequest& request) {
    jsonValue found = jsonValue::array();
    std::string target = request.target;
    auto value = [&](const std::string& key) {
      auto at = target.find(key + "=");
      if (at == std::string::npos) return std::string();
      auto end = target.find('&', at);
      return target.substr(at + key.size() + 1,
                           end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
    };
    // Letters and digits travel as they are, which is all the tests type.
    std::string query = lowerASCII(value("query"));
    if (value("facets").find("project_type%3Amod") != std::string::npos) {
      for (const auto& hit : *hits)
        if (lowerASCII(hit.Title).find(query) != std::string::npos)
          found.push_back({{"project_id", hit.ID},
                           {"project_type", "mod"},
                           {"title", hit.Title},
                           {"description", hit.Description},
                           {"author", hit.Author},
                           {"downloads", hit.Downloads},
                           {"categories", {"fabric"}}});
    }
    return fakeResponse{200, jsonValue{{"hits", found}, {"total_hits", found.size()}}.dump(), {}};
  });
  return modrinth;
}

// Two mods of the catalog for 1.20.1 at 1.0.0, Lantern and Hold Fast, and a resource pack at 1.0,
// with newer releases (and a beta of Lantern before them) published once a line
// "mod-updates-release" arrives. Served by the
// catalog's fake, which answers the batch update lookups of this process.
std::function<void()> serveModsToUpdate(kestro::modrinthFake& modrinth) {
  using namespace kestro;
  auto version = [](const std::string& project, const std::string& id, const std::string& title,
                    const std::string& number, const std::string& type) {
    fakeModVersion v;
    v.id = id;
    v.projectID = project;
    v.number = number;
    v.type = type;
    v.games = {"1.20.1"};
    std::string mod = lowerASCII(title);
    std::erase(mod, ' ');
    v.files = {{mod + "-" + number + ".jar", fabricJar(mod, title, number), true, ""}};
    return v;
  };
  modrinth.project("LaNtErN1", "mod", "required");
  modrinth.version(version("LaNtErN1", "LaNtV100", "Lantern", "1.0.0", "release"));
  modrinth.project("HoLdMoD1", "mod", "required");
  modrinth.version(version("HoLdMoD1", "HoLdV100", "Hold Fast", "1.0.0", "release"));
  auto pack = [](const std::string& id, const std::string& number) {
    fakeModVersion v;
    v.id = id;
    v.projectID = "PaCkUpD1";
    v.number = number;
    v.games = {"1.20.1"};
    v.loaders = {"minecraft"};
    std::vector<zipEntry> entries{
        {"pack.mcmeta", R"({"pack":{"pack_format":15,"description":"돌 )" + number + "\"}}"}};
    v.files = {{"stone-" + number + ".zip", *writeZip(entries), true, ""}};
    return v;
  };
  modrinth.project("PaCkUpD1", "resourcepack", "required");
  modrinth.version(pack("PaCkV100", "1.0"));
  return [&modrinth, version, pack] {
    modrinth.newestVersion(pack("PaCkV110", "1.1"));
    modrinth.newestVersion(version("LaNtErN1", "LaNtV110", "Lantern", "1.1.0", "release"));
    modrinth.newestVersion(version("LaNtErN1", "LaNtV12b", "Lantern", "1.2.0-beta", "beta"));
    modrinth.newestVersion(version("HoLdMoD1", "HoLdV110", "Hold Fast", "1.1.0", "release"));
  };
}

// The 1.21.11 performance set as this program carries it, each file replaced by a stand-in JAR
// of the same mod id that the fake serves: the real set names the publishers' files, which no
// test may fetch. Returns the set to carry in place of the real one.
std::map<std::string, std::string> servePerformanceStandIns(kestro::fakeGame& game) {
  using namespace kestro;
  const std::string name = "resources/performance/performance.json";
  jsonValue set = jsonValue::parse(std::string(carriedFile(name).value()));
  for (auto& mod : set) {
    const std::string id = mod.at("id").get<std::string>();
    const std::string jar =
        fabricJar(id, mod.at("name").get<std::string>(), mod.at("version").get<std::string>());
    // The same project and version in the address, which tell the mod resolver that the runtime
    // carries the project; only the file name is plain.
    const std::string url = mod.at("url").get<std::string>();
    auto served = game.serve(url.substr(0, url.rfind('/') + 1) + id + ".jar", jar);
    mod["url"] = served.url;
    mod["sha1"] = served.sha1;
    mod["sha512"] = digestHex(digestAlgorithm::sha512, jar);
    mod["size"] = served.size;
  }
  return {{name, set.dump()}};
}

}  // namespace

// The player's browser on the sign-in page the launcher opened; any other address it is asked to
// open is left alone. The fake's port and CA come from the program that runs the fake.
int playBrowser(const std::string& url) {
  using namespace kestro;
  if (!url.starts_with("https://login.microsoftonline.com/")) return 0;
  // A player whose browser never gets back to the launcher (a VPN, a security program): the
  // page opens and nothing follows.
  if (std::getenv("KESTRO_BROWSER_NEVER_RETURNS")) return 0;
  httpSettings settings;
  const char* port = std::getenv("KESTRO_FAKE_PORT");
  const char* ca = std::getenv("KESTRO_FAKE_CA");
  if (!port || !ca) return 2;
  for (const auto& host : fakeHostNames())
    settings.connectTo[host + ":443"] = std::string("127.0.0.1:") + port;
  settings.caFile = ca;
  httpClient browser(settings);
  httpRequest page;
  page.url = url;
  auto shown = browser.send(page, {}, 1 << 20);
  if (!shown || shown->status != 200) return 1;
  auto buttons = jsonValue::parse(shown->body, nullptr, false);
  if (!buttons.is_object() || !buttons["accept"].is_string()) return 1;
  httpClient loopback;
  httpRequest back;
  back.url = buttons["accept"].get<std::string>();
  return loopback.send(back, {}, 4096) ? 0 : 1;
}

int main(int count, char** values) {
  using namespace kestro;
  if (count == 3 && std::string(values[1]) == "--play-browser") return playBrowser(values[2]);
  httpsFake fake;
  fakeMicrosoft microsoft(fake);
  setenv("KESTRO_FAKE_PORT", std::to_string(fake.port()).c_str(), 1);
  setenv("KESTRO_FAKE_CA", fake.caFile().c_str(), 1);
  setenv("BROWSER", (std::filesystem::read_symlink("/proc/self/exe").string() + " --play-browser %s").c_str(),
         1);
  fakeGame game(fake);
  auto document =
      jsonValue::parse(readText(std::string(KESTRO_TEST_SOURCE_DIR) + "/fixtures/mojang/1.21.11.json"));
  const std::string clientJar = madeUpJar("1.21.11 client held back", false);
  // Enough objects for ten rounds of the download's workers.
  auto served = game.serveVersion(document, fakeVersionOptions{.objects = 160, .clientJar = clientJar});
  const std::vector<std::string> slowObjects = [&] {
    std::vector<std::string> objects;
    for (const auto& url : game.gameFileURLs())
      if (splitURL(url).first == hosts::assetObjects) objects.push_back(url);
    return objects;
  }();
  const std::string standIn = readText(KESTRO_STANDIN_GAME);
  for (const std::string id : {"1.20.1", "1.8.9"})
    game.serveVersion(versionFixture(id), fakeVersionOptions{.objects = 3, .clientJar = standIn});
  game.serveManifest();
  game.serveFabric("1.21.11", false);
  const carriedFilesOverride performanceSet(servePerformanceStandIns(game));
  game.serveRuntime("java-runtime-delta", {"linux", "windows-x64"});
  const std::string java = std::string("#!/bin/sh\nexec '") + KESTRO_TEST_JAVA + "' \"$@\"\n";
  for (const std::string component : {"java-runtime-gamma", "jre-legacy"})
    game.serveRuntime(component, {"linux"}, java);
  fakeForge forge(game);
  forge.servePromotions();
  forge.serveInstaller("1.20.1-47.4.10");
  forge.serveInstaller("1.8.9-11.15.1.2318-1.8.9",
                       forgeInstallerOptions{.installProfile = "install_profile.before-2021-reimport.json"});
  // The catalog comes last: its search answers for every Modrinth fake of this process.
  auto releaseSodiumUpdate = serveManagedModsAndPacks(fake);
  auto modrinth = serveModrinthCatalog(fake);
  auto releaseModUpdates = serveModsToUpdate(*modrinth);
  microsoft.devicePolls.assign(100000, "authorization_pending");

  static gate clientGate;
  auto [host, path] = splitURL(served["downloads"]["client"]["url"].get<std::string>());
  fake.route(host, path, [clientJar](const fakeRequest&) {
    clientGate.wait();
    return fakeResponse{200, clientJar, {}};
  });
  // Each round of objects is done a second and a half after the one before: many seconds of
  // steady progress, and nothing left to wait for once the client jar is released.
  for (const auto& url : slowObjects) {
    auto [objectHost, objectPath] = splitURL(url);
    fake.slowDown(objectHost, objectPath, [] { clientGate.waitAtMost(std::chrono::milliseconds(1500)); });
  }
  // The reader ends with standard input; the gate then stays as it is.
  std::thread([releaseSodiumUpdate, releaseModUpdates, &microsoft] {
    for (std::string line; std::getline(std::cin, line);) {
      if (line == "release") clientGate.release();
      if (line == "sodium-update") releaseSodiumUpdate();
      if (line == "mod-updates-release") releaseModUpdates();
      if (line.starts_with("player ")) {
        std::istringstream words(line.substr(7));
        std::string id, name, face, hat;
        words >> id >> name >> face >> hat;
        microsoft.playerID = id;
        microsoft.playerName = name;
        // "none" for the face: the texture host answers with a web page instead of a picture.
        const std::string picture =
            face == "none" ? std::string("<html>no skin here</html>")
                           : skinImage(std::stoul(face, nullptr, 16), std::stoul(hat, nullptr, 16));
        microsoft.skinURL = microsoft.serveSkin(id, fakeResponse{200, picture, {}});
        std::printf("player: %s\n", name.c_str());
        std::fflush(stdout);
      }
    }
  }).detach();

  std::vector<std::string> arguments(values + 1, values + count);
  auto outcome = run(arguments, "kestro-launcher-with-fakes", fake.settings());
  // Whatever still waits on the fake must not keep the process from ending.
  clientGate.release();
  heldFiles().release();
  if (!outcome) {
    std::fprintf(stderr, "%s\n", outcome.error().text.c_str());
    return 1;
  }
  return *outcome;
}
