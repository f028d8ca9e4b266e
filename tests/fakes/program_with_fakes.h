// kestro-launcher-with-fakes as a child process, driven through its API as the page drives it:
// a player who signed in earlier, a data folder whose path holds Hangul and a space, and an
// official game folder of the test's own.
#pragma once

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "launcher_process.h"
#include "test_folder.h"

namespace kestro {

class programWithFakes {
 public:
  // Starts the program (the test binary knows its path as KESTRO_LAUNCHER_WITH_FAKES_PATH on
  // Linux); started() says whether it answered. extraEnvironment entries are "NAME=value".
  explicit programWithFakes(const std::filesystem::path& program,
                            const std::vector<std::string>& extraEnvironment = {});
  ~programWithFakes();  // quits the program
  programWithFakes(const programWithFakes&) = delete;
  programWithFakes& operator=(const programWithFakes&) = delete;

  bool started() const { return client_ != nullptr; }
  // The program's process, for a test that signals it or waits for its end.
  launcherProcess& process() { return *launcher_; }
  std::string startError() const { return startError_; }

  // The reply of POST /api/action with body, or {"error": …} when nothing answered.
  jsonValue action(const std::string& body);
  // The reply of a GET route, or null when nothing answered.
  jsonValue get(const std::string& path);
  // Polls the job as the page does, until it has ended.
  jsonValue jobEnd();

  std::filesystem::path dataDir() const { return folder_.path() / "데이터 폴더"; }
  std::filesystem::path minecraftDir() const { return folder_.path() / "official game"; }
  std::filesystem::path gameDir(const std::string& id) const { return dataDir() / "instances" / id; }

 private:
  httplib::Headers headers() const;

  testFolder folder_;
  std::unique_ptr<launcherProcess> launcher_;
  std::unique_ptr<httplib::Client> client_;
  std::string base_;
  std::string token_;
  std::string startError_;
};

}  // namespace kestro
