// The launcher for the browser tests that need the outside services: the same start-up as the
// real program (kestro::run with the same options), with its one HTTP client sent to the HTTPS
// fake that runs in this process. It exists only in test builds; the program players run has
// no way to take these settings.
//
// The fake serves release 1.21.11 and its Java runtime. The client jar is held back until a
// line "release" arrives on standard input, so a test can look at the page while the download
// is under way and then let the install finish.
//
// It also plays Modrinth for the managed mods and resource packs: Sodium 0.5.0 for 1.20.1, with
// 0.6.0 released once a line "sodium-update" arrives, and a resource pack for 1.21.11.
//
// And Forge: releases 1.20.1 and 1.8.9 with the stand-in game as their client jar and Linux
// runtimes whose java starts the build machine's JVM, Forge 47.4.10 for 1.20.1 (a modern
// installer around the stand-in installer) and 11.15.1.2318 for 1.8.9 (a legacy installer under
// its long name), so that both generations install and play through this program.
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "base/zip_archive.h"
#include "fakes/fake_forge.h"
#include "fakes/fake_game.h"
#include "fakes/fake_modrinth.h"
#include "fakes/https_fake.h"

namespace {

struct gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;

  void wait() {
    std::unique_lock lock(mutex);
    opened.wait(lock, [&] { return open; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
};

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

  return [modrinth, sodium] { modrinth->newestVersion(sodium("SoDi0060", "0.6.0")); };
}

}  // namespace

int main(int count, char** values) {
  using namespace kestro;
  httpsFake fake;
  fakeGame game(fake);
  auto document =
      jsonValue::parse(readText(std::string(KESTRO_TEST_SOURCE_DIR) + "/fixtures/mojang/1.21.11.json"));
  const std::string clientJar = madeUpJar("1.21.11 client held back", false);
  auto served = game.serveVersion(document, fakeVersionOptions{.clientJar = clientJar});
  const std::string standIn = readText(KESTRO_STANDIN_GAME);
  for (const std::string id : {"1.20.1", "1.8.9"})
    game.serveVersion(versionFixture(id), fakeVersionOptions{.objects = 3, .clientJar = standIn});
  game.serveManifest();
  game.serveRuntime("java-runtime-delta", {"linux", "windows-x64"});
  const std::string java = std::string("#!/bin/sh\nexec '") + KESTRO_TEST_JAVA + "' \"$@\"\n";
  for (const std::string component : {"java-runtime-gamma", "jre-legacy"})
    game.serveRuntime(component, {"linux"}, java);
  fakeForge forge(game);
  forge.servePromotions();
  forge.serveInstaller("1.20.1-47.4.10");
  forge.serveInstaller("1.8.9-11.15.1.2318-1.8.9",
                       forgeInstallerOptions{.installProfile = "install_profile.before-2021-reimport.json"});

  static gate clientGate;
  auto [host, path] = splitURL(served["downloads"]["client"]["url"].get<std::string>());
  fake.route(host, path, [clientJar](const fakeRequest&) {
    clientGate.wait();
    return fakeResponse{200, clientJar, {}};
  });
  auto releaseSodiumUpdate = serveManagedModsAndPacks(fake);
  // The reader ends with standard input; the gate then stays as it is.
  std::thread([releaseSodiumUpdate] {
    for (std::string line; std::getline(std::cin, line);) {
      if (line == "release") clientGate.release();
      if (line == "sodium-update") releaseSodiumUpdate();
    }
  }).detach();

  std::vector<std::string> arguments(values + 1, values + count);
  auto outcome = run(arguments, "kestro-launcher-with-fakes", fake.settings());
  // Whatever still waits on the fake must not keep the process from ending.
  clientGate.release();
  if (!outcome) {
    std::fprintf(stderr, "%s\n", outcome.error().text.c_str());
    return 1;
  }
  return *outcome;
}
