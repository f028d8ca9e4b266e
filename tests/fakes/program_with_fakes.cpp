/*
 * Runs the launcher as a child process and talks to it over HTTP the way its page would. The
 * constructor stores an account, starts the process, takes the base URL from its output and cuts
 * the page token out of the front page. Every later request goes through client_ with that token,
 * and jobEnd() is a loop over get(). client_ is assigned last, so a null client_ means that
 * start-up stopped early and startError_ says where.
 */
#include "program_with_fakes.h"

#include <thread>

#include "account/account_store.h"
#include "base/files.h"
#include "base/utf8_path.h"
#include "content/data_paths.h"
#include "fake_microsoft.h"

namespace kestro {

using namespace std::chrono_literals;

programWithFakes::programWithFakes(const std::filesystem::path& program,
                                   const std::vector<std::string>& extraEnvironment) {
  // A player who signed in earlier, with a token that lasts through the test.
  const dataPaths paths{dataDir(), minecraftDir()};
  // Both files must exist before the launch below, since the child gets the same data folder on
  // its command line.
  if (!writeJSON(paths.accountSettingsFile(), accountSettings{testApplicationID}) ||
      !saveAccount(paths, gameAccount{testApplicationID, "0123456789abcdef0123456789abcdef",
                                      "2535400000000000", "Steve", "minecraft-access-token", "refresh-token",
                                      std::chrono::system_clock::now() + 2h})) {
    startError_ = "could not store the account";
    return;
  }
  launcher_ = std::make_unique<launcherProcess>(
      program,
      std::vector<std::string>{"--no-browser", "--port", "0", "--data-dir", utf8Path(dataDir()),
                               "--minecraft-dir", utf8Path(minecraftDir())},
      extraEnvironment);
  auto url = launcher_->readLine(30s);
  if (!url) {
    startError_ = "no URL: " + launcher_->errors();
    return;
  }
  base_ = *url;
  auto client = std::make_unique<httplib::Client>(base_);
  client->set_read_timeout(120s);
  auto page = client->Get("/");
  auto at = page ? page->body.find("name=\"kestro-token\" content=\"") : std::string::npos;
  if (at == std::string::npos) {
    startError_ = "no page token";
    return;
  }
  // The searched text is 29 characters long, so at + 29 is the first character of the content
  // value; the token is the 64 characters from there.
  token_ = page->body.substr(at + 29, 64);
  client_ = std::move(client);
}

programWithFakes::~programWithFakes() {
  // Without a client there is no token to send a quit with, so the process is left to launcher_'s
  // own destructor.
  if (!client_) return;
  client_->Post("/api/action", headers(), R"({"action":"quit"})", "application/json");
  launcher_->wait(10s);
}

httplib::Headers programWithFakes::headers() const { return {{"X-Kestro-Token", token_}, {"Origin", base_}}; }

jsonValue programWithFakes::action(const std::string& body) {
  if (!client_) return jsonValue{{"error", "not started"}};
  auto answer = client_->Post("/api/action", headers(), body, "application/json");
  if (!answer) return jsonValue{{"error", "no answer"}};
  const std::string text = answer->body;
  // The HTTP status is not looked at: a JSON error reply comes back as it is, and a body that is
  // not JSON becomes the error text.
  return parseJSON(text).value_or(jsonValue{{"error", text}});
}

jsonValue programWithFakes::get(const std::string& path) {
  if (!client_) return jsonValue();
  auto answer = client_->Get(path, headers());
  // Any status but 200 gives null, as does a body that does not parse, so callers cannot tell
  // these from no answer.
  if (!answer || answer->status != 200) return jsonValue();
  return parseJSON(answer->body).value_or(jsonValue());
}

jsonValue programWithFakes::jobEnd() {
  const auto until = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < until) {
    const jsonValue status = get("/api/status");
    if (status.is_object()) {
      const jsonValue& job = status["job"];
      const std::string phase = job.is_object() ? job.value("phase", "") : "";
      // An empty phase means no job is reported yet, so polling goes on; any phase outside the
      // three listed counts as the end, failures included.
      if (!phase.empty() && phase != "planning" && phase != "download" && phase != "running") return job;
    }
    std::this_thread::sleep_for(100ms);
  }
  return jsonValue{{"phase", "<still running>"}};
}

}  // namespace kestro
