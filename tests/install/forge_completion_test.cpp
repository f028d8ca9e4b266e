#include "install/forge_completion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/files.h"
#include "base/folder_lock.h"
#include "base/utf8_path.h"
#include "fakes/fake_forge.h"
#include "fakes/fake_game.h"
#include "fakes/https_fake.h"
#include "install/game_plan.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the stand-in installer recorded about its start ("cwd=…", "arg=…", …).
std::vector<std::string> installerRecord(const fs::path& root, std::string_view prefix) {
  // A missing record reads as "", so an installer that never started gives an empty list. Values
  // keep the order of the file, so the "arg=" lines come back as the argument list in order.
  std::vector<std::string> found;
  std::istringstream lines(fileContent(root / "standin-installer-record.txt"));
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
  return found;
}

const profile forgeProfile1201{"quick-forge-1.20.1", "1.20.1", "1.20.1", "forge", 4};

class ForgeCompletion : public ::testing::Test {
 protected:
  // Release 1.20.1 with a runtime whose java starts the build machine's JVM, and Forge 47.4.10
  // as an installer around the stand-in.
  void serve(const forgeInstallerOptions& options = {}) {
    const std::string java = testJavaProgram();
    game.serveVersion(versionFixture("1.20.1"), fakeVersionOptions{.objects = 2, .clientJar = ""});
    game.serveManifest();
    game.serveRuntime("java-runtime-gamma", {currentPlatform().javaRuntimeKey}, java);
    forge.servePromotions();
    forge.serveInstaller("1.20.1-47.4.10", options);
  }

  // The plan of the Forge profile with every download in place, as the game job has it when
  // the installer's turn comes.
  gamePlan installed() {
    planningHost host{client, dataPaths{folder.path(), folder.path() / ".minecraft"}, currentPlatform(), ""};
    auto planned = planGame(host, jobContext{}, forgeProfile1201);
    // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function with a
    // result. On a failed plan the caller gets an empty one, whose null forge stops the test at
    // its own ASSERT_TRUE(plan.forge).
    EXPECT_TRUE(planned) << planned.error().text;
    if (!planned) return {};
    auto downloaded = completeDownloads(client, jobContext{}, planned->downloads);
    EXPECT_TRUE(downloaded) << downloaded.error().text;
    return *planned;
  }

  status complete(const gamePlan& plan, const jobContext& context = {}) {
    return completeForge(
        context, plan, currentPlatform(),
        [this](std::string_view phase, std::string_view detail, long long done, long long total) {
          // The cancellation test runs this on a second thread, so the list is guarded here and in
          // takeReports.
          std::lock_guard lock(reportsMutex);
          reports.push_back(std::string(phase) + "|" + std::string(detail) + "|" + std::to_string(done) +
                            "|" + std::to_string(total));
        });
  }

  std::vector<std::string> takeReports() {
    std::lock_guard lock(reportsMutex);
    // Taking also empties the list, so a later check sees only what was reported since this one.
    return std::exchange(reports, {});
  }

  fs::path root() const { return folder.path() / "game-cache" / "forge" / "1.20.1-47.4.10"; }
  fs::path receipt() const { return root() / ".kestro-forge-complete.json"; }
  fs::path log() const { return root() / "kestro-forge-install.log"; }
  std::string receiptValue() const {
    std::string value;
    return readJSON(receipt(), value) ? value : "<none>";
  }

  testFolder folder;
  // The order of these members matters: the game fake is built on the HTTPS fake, the Forge fake
  // on the game, and the client on the HTTPS fake's settings.
  httpsFake fake;
  fakeGame game{fake};
  fakeForge forge{game};
  httpClient client{fake.settings()};
  std::mutex reportsMutex;
  std::vector<std::string> reports;
  // The one report a run of the installer makes. Tests compare the whole list with it, so an extra
  // or a missing report fails them too.
  const std::string preparing = "planning|Forge 실행 파일을 준비하는 중|0|0";
};

TEST_F(ForgeCompletion, RunsTheInstallerOnceAndTrustsItsReceiptWhileTheGeneratedFilesVerify) {
  serve();
  const gamePlan plan = installed();
  ASSERT_TRUE(plan.forge);
  // One for each digest the installer's profile gives (MC_SLIM_SHA, MC_EXTRA_SHA, PATCHED_SHA); a
  // later test erases those three and gets an empty list.
  ASSERT_EQ(plan.forge->generated.size(), 3u);

  auto completed = complete(plan);
  ASSERT_TRUE(completed) << completed.error().text << "\n" << fileContent(log());
  EXPECT_EQ(takeReports(), std::vector<std::string>{preparing});
  EXPECT_EQ(receiptValue(), "1.20.1-forge-47.4.10");
  for (const auto& job : plan.forge->generated)
    EXPECT_TRUE(verifies(job.destination, job.file)) << job.destination;

  // The folder the installer found: the base version under its name, and a profile list.
  EXPECT_EQ(fileContent(root() / "versions" / "1.20.1" / "1.20.1.json"), fileContent(plan.forge->parentJSON));
  EXPECT_EQ(fileContent(root() / "versions" / "1.20.1" / "1.20.1.jar"), fileContent(plan.forge->parentJAR));
  EXPECT_EQ(fileContent(root() / "launcher_profiles.json"), R"({"profiles":{}})");
  // How it was run: headless, in the build folder, on that folder; both streams in the log.
  EXPECT_EQ(installerRecord(root(), "cwd="), std::vector<std::string>{utf8Path(root())});
  EXPECT_EQ(installerRecord(root(), "headless="), std::vector<std::string>{"true"});
  EXPECT_EQ(installerRecord(root(), "arg="), (std::vector<std::string>{"--installClient", utf8Path(root())}));
  const std::string written = fileContent(log());
  // Java ends a printed line with the system's line separator.
  const std::string lineEnd = currentPlatform().osName == "windows" ? "\r\n" : "\n";
  EXPECT_TRUE(written.contains("stand-in Forge installer" + lineEnd)) << written;
  EXPECT_TRUE(
      written.contains("wrote net/minecraftforge/forge/1.20.1-47.4.10/forge-1.20.1-47.4.10-client.jar"))
      << written;
  EXPECT_TRUE(written.contains("stand-in Forge installer done")) << written;
#ifdef _WIN32
  // The installer is a console program: the runtime's java.exe, never the game's javaw.exe.
  auto started = parseJSON(fileContent(root() / "standin-process.json"));
  ASSERT_TRUE(started) << started.error().text;
  EXPECT_EQ(pathFromUTF8((*started)["program"].get<std::string>()), plan.java.parent_path() / "java.exe");
  EXPECT_EQ((*started)["parsedArgv"],
            jsonValue({utf8Path(plan.java.parent_path() / "java.exe"), "-Djava.awt.headless=true", "-jar",
                       utf8Path(plan.forge->installer), "--installClient", utf8Path(root())}));
#endif

  // Intact: nothing is copied, logged, run or reported.
  for (const auto& file :
       {log(), root() / "standin-installer-record.txt", root() / "versions" / "1.20.1" / "1.20.1.jar"})
    fs::remove(file);
  // None of the three files just removed is a generated one, so the receipt and the digests still
  // hold. Removing them first is what makes their absence afterwards proof that no step ran.
  ASSERT_TRUE(complete(plan));
  EXPECT_TRUE(takeReports().empty());
  EXPECT_FALSE(fs::exists(log()));
  EXPECT_FALSE(fs::exists(root() / "standin-installer-record.txt"));
  EXPECT_FALSE(fs::exists(root() / "versions" / "1.20.1" / "1.20.1.jar"));

  // A generated file gone, or a receipt of another build: the installer runs again.
  const auto removeOne = [&] { fs::remove(plan.forge->generated[1].destination); };
  // The opposite case: every generated file is intact and only the recorded build differs, 47.4.9
  // against the plan's 47.4.10.
  const auto otherReceipt = [&] { ASSERT_TRUE(writeJSON(receipt(), std::string("1.20.1-forge-47.4.9"))); };
  for (const auto& spoil : std::vector<std::function<void()>>{removeOne, otherReceipt}) {
    spoil();
    ASSERT_TRUE(complete(plan));
    EXPECT_EQ(takeReports(), std::vector<std::string>{preparing});
    EXPECT_TRUE(fs::exists(root() / "standin-installer-record.txt"));
    EXPECT_EQ(receiptValue(), "1.20.1-forge-47.4.10");
    for (const auto& job : plan.forge->generated) EXPECT_TRUE(verifies(job.destination, job.file));
  }
}

TEST_F(ForgeCompletion, AFailedRunLeavesNoReceiptAndTheNextStartRunsTheInstallerAgain) {
  serve();
  const gamePlan plan = installed();
  ASSERT_TRUE(plan.forge);
  struct failureCase {
    std::string controlFile;
    std::string content;
    std::string error;
  };
  // The two ways a run can fail: the exit status counts even when the files are right, and the
  // files are checked against their digests apart from it. Both messages end with the path of the
  // log.
  const std::vector<failureCase> cases{
      // It wrote every file right, but said it failed.
      {"standin-installer-exit.txt", "1",
       "Forge 준비에 실패했어요 (exit status 1). 로그: " + utf8Path(log())},
      {"standin-installer-wrong.txt", "",
       "Forge가 생성한 파일이 공식 체크섬과 일치하지 않아요. 로그: " + utf8Path(log())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.controlFile);
    // The retry of the round before left a valid receipt and matching files, with which the
    // installer would not start at all and the control file would have no effect.
    fs::remove(receipt());
    kestro::writeBytes(root() / c.controlFile, c.content);
    auto failed = complete(plan);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, c.error);
    EXPECT_FALSE(fs::exists(receipt()));
    EXPECT_TRUE(fileContent(log()).contains("stand-in Forge installer")) << fileContent(log());

    fs::remove(root() / c.controlFile);
    // Drops what the failed run reported, so the comparison below sees the retry alone.
    takeReports();
    auto again = complete(plan);
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(takeReports(), std::vector<std::string>{preparing});
    EXPECT_EQ(receiptValue(), "1.20.1-forge-47.4.10");
  }
}

TEST_F(ForgeCompletion, AnInstallerAlreadyRunningInTheFolderKeepsASecondOneOut) {
  serve();
  const gamePlan plan = installed();
  ASSERT_TRUE(plan.forge);
  {
    // Another installer's turn, held here as its job would hold it.
    auto held = folderLock::take(root() / ".kestro-forge.lock");
    // Without a lock really held, the refusal below would prove nothing.
    ASSERT_TRUE(held && *held);
    // The lock is held by this same thread, so a completion that waited for it would never return;
    // it has to refuse at once.
    auto refused = complete(plan);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text,
              "다른 Forge 설치가 이 폴더에서 진행 중이에요. 끝난 뒤 다시 시도해 주세요.");
    EXPECT_FALSE(fs::exists(root() / "standin-installer-record.txt"));
    EXPECT_FALSE(fs::exists(receipt()));
  }
  // The lock went with the scope above, and the same plan now completes: the refusal left nothing
  // behind that stands in the way.
  auto completed = complete(plan);
  ASSERT_TRUE(completed) << completed.error().text;
  EXPECT_EQ(receiptValue(), "1.20.1-forge-47.4.10");
}

TEST_F(ForgeCompletion, CancellingKillsTheInstallerAndFailsWithItsLog) {
  serve();
  const gamePlan plan = installed();
  ASSERT_TRUE(plan.forge);
  kestro::writeBytes(root() / "standin-installer-hang.txt", "");

  std::stop_source stop;
  status outcome;
  // Completion blocks until the installer ends, so it gets its own thread. The outcome is read
  // only after the join, which makes the plain variable sufficient.
  std::thread runner([&] { outcome = complete(plan, jobContext(stop.get_token())); });
  // The installer is known to be running once it has said so in its log.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!fileContent(log()).contains("waiting until stopped") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  // Noted now but asserted only after the join: an ASSERT that returned earlier would destroy a
  // joinable thread, which terminates the whole test program.
  const bool hanging = fileContent(log()).contains("waiting until stopped");
  stop.request_stop();
  runner.join();
  ASSERT_TRUE(hanging) << fileContent(log());

  // A stop during the run is reported as a failed run with its log, unlike a stop before the
  // start, which the last test expects as errorKind::cancelled.
  ASSERT_FALSE(outcome);
  // Linux kills with a signal; Windows ends the process with an exit status of its choosing.
#ifdef _WIN32
  EXPECT_EQ(outcome.error().text, "Forge 준비에 실패했어요 (exit status 1). 로그: " + utf8Path(log()));
#else
  EXPECT_EQ(outcome.error().text, "Forge 준비에 실패했어요 (signal: killed). 로그: " + utf8Path(log()));
#endif
  EXPECT_FALSE(fs::exists(receipt()));
  const auto pid = installerRecord(root(), "pid=");
  // Exactly one pid line: the installer started once and was not started again after the kill.
  ASSERT_EQ(pid.size(), 1u);
  EXPECT_FALSE(processRuns(std::stoll(pid.front()))) << "the installer still runs";
}

TEST_F(ForgeCompletion, AnExistingProfileListStaysAndAnEmptyGeneratedListStillRunsOnce) {
  // No digest for any generated file: there is nothing to verify, but the installer must run.
  serve({.edit = [](jsonValue& profile, jsonValue&) {
    for (const auto* key : {"MC_SLIM_SHA", "MC_EXTRA_SHA", "PATCHED_SHA"}) profile["data"].erase(key);
  }});
  const gamePlan plan = installed();
  ASSERT_TRUE(plan.forge);
  ASSERT_TRUE(plan.forge->generated.empty());
  const std::string officialList = "{\"profiles\": {\"forge\": {}}, \"settings\": {}}";
  // Written before completion, with content unlike the empty list the step makes itself, so that
  // an overwrite would show.
  kestro::writeBytes(root() / "launcher_profiles.json", officialList);

  auto completed = complete(plan);
  ASSERT_TRUE(completed) << completed.error().text << "\n" << fileContent(log());
  EXPECT_EQ(takeReports(), std::vector<std::string>{preparing});
  EXPECT_EQ(receiptValue(), "1.20.1-forge-47.4.10");
  EXPECT_EQ(fileContent(root() / "launcher_profiles.json"), officialList);
  // With no generated file to verify, the receipt alone decides that this second call has nothing
  // to do.
  ASSERT_TRUE(complete(plan));
  EXPECT_TRUE(takeReports().empty());
}

TEST_F(ForgeCompletion, NothingRunsWithoutASetupOrAfterACancellationOrWithoutTheBaseVersion) {
  gamePlan vanilla;
  // A plan without a Forge setup succeeds without doing anything.
  ASSERT_TRUE(complete(vanilla));

  // Built by hand, with nothing served or downloaded: neither the java program, the installer nor
  // the base version exists at these paths.
  gamePlan plan;
  plan.java = folder.path() / "runtime" / "bin" / "java";
  plan.forge = std::make_shared<forgeSetup>();
  plan.forge->root = root();
  plan.forge->installer = root() / "forge-installer.jar";
  plan.forge->game = "1.20.1";
  plan.forge->version = "1.20.1-forge-47.4.10";
  plan.forge->parentJSON = folder.path() / "versions" / "1.20.1" / "client.json";
  plan.forge->parentJAR = folder.path() / "versions" / "1.20.1" / "1.20.1.jar";

  std::stop_source stop;
  stop.request_stop();
  // The base version is missing here as well, so getting cancelled instead of notFound shows that
  // the stop is looked at before the files are read.
  auto cancelled = complete(plan, jobContext(stop.get_token()));
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().is(errorKind::cancelled)) << cancelled.error().text;

  // The base version is not there: its read error, unchanged, and nothing started.
  auto missing = complete(plan);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(errorKind::notFound)) << missing.error().text;
  EXPECT_TRUE(missing.error().text.contains(utf8Path(plan.forge->parentJSON))) << missing.error().text;
  // Covers all three calls above: progress is reported only once the base version has been read,
  // so a refused start shows the player no preparing step.
  EXPECT_TRUE(takeReports().empty());
  EXPECT_FALSE(fs::exists(root() / "versions"));
  EXPECT_FALSE(fs::exists(log()));
}

}  // namespace
}  // namespace kestro
