// The launcher for the browser tests that need the outside services: the same start-up as the
// real program (kestro::run with the same options), with its one HTTP client sent to the HTTPS
// fake that runs in this process. It exists only in test builds; the program players run has
// no way to take these settings.
//
// The fake serves release 1.21.11 and its Java runtime. The client jar is held back until a
// line "release" arrives on standard input, so a test can look at the page while the download
// is under way and then let the install finish.
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "fakes/fake_game.h"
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

}  // namespace

int main(int count, char** values) {
  using namespace kestro;
  httpsFake fake;
  fakeGame game(fake);
  auto document =
      jsonValue::parse(readText(std::string(KESTRO_TEST_SOURCE_DIR) + "/fixtures/mojang/1.21.11.json"));
  const std::string clientJar = madeUpJar("1.21.11 client held back", false);
  auto served = game.serveVersion(document, fakeVersionOptions{.clientJar = clientJar});
  game.serveManifest();
  game.serveRuntime("java-runtime-delta", {"linux", "windows-x64"});

  static gate clientGate;
  auto [host, path] = splitURL(served["downloads"]["client"]["url"].get<std::string>());
  fake.route(host, path, [clientJar](const fakeRequest&) {
    clientGate.wait();
    return fakeResponse{200, clientJar, {}};
  });
  // The reader ends with standard input; the gate then stays as it is.
  std::thread([] {
    for (std::string line; std::getline(std::cin, line);)
      if (line == "release") clientGate.release();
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
